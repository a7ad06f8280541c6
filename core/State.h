// Process-wide state that every part of a run shares: the caption, the
// three failure lists and what goes at the restart.
#ifndef TVUN_CORE_STATE_H
#define TVUN_CORE_STATE_H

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

#endif
