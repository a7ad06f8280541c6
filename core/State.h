// Process-wide state that every part of a run shares: the caption, the
// three failure lists and what goes at the restart, with the list helpers
// and the platform fact that the run and tvpack check ask of them.
#ifndef TVUN_CORE_STATE_H
#define TVUN_CORE_STATE_H

#include <stdint.h>
#include <windows.h>

#include "core/ByteBuffer.h"

// The caption of every message box: kDefaultCaption, "Tarvex Uninstaller",
// or for the length of a run the block's own caption, of any length, which
// every dialog of the run then shows as well.
extern const char kDefaultCaption[];
extern const char* Caption;

// Each entry is followed by CR LF. Constructed before WinMain in this
// order and released at exit in the reverse order.
extern ByteBuffer FailedRegistryKeys;
extern ByteBuffer FailedFiles;
extern ByteBuffer FailedDirectories;
// The product's files and directories whose deletion waits for the next
// start of Windows, in the order they were scheduled; never the uninstaller
// or the folders that hold it.
extern ByteBuffer RemovedAtRestart;

// The entries of a failure list, each ended by CR LF (a lone LF inside one
// is no end).
int32_t CountEntries(const ByteBuffer& list);
// What the three lists hold: the elements a run leaves, which its Details
// window lists.
inline int32_t CountLeft()
{
    return CountEntries(FailedFiles) + CountEntries(FailedDirectories) + CountEntries(FailedRegistryKeys);
}

// The version that Windows reports; false when it cannot be read.
bool ReadWindowsVersion(OSVERSIONINFOA& version);
// The NT family, on which a run first probes its rights to the listed keys.
inline bool IsNtFamily()
{
    OSVERSIONINFOA version;
    return ReadWindowsVersion(version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

#endif
