// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows.
#ifndef TVUN_RUN_SELFREMOVAL_H
#define TVUN_RUN_SELFREMOVAL_H

#include <stdint.h>

#include "core/ByteBuffer.h"
#include "run/OwnPath.h"

// With the delayed delete (the NT family), the listed directories that the
// run could not remove because they hold the executable follow it. The
// rename file of the 95 family gets the executable only. ownText is its
// path as the run's texts spell it, for the log and the match with the
// Directories lines.
void ScheduleSelfRemoval(const OwnPath& own, const char* ownText, ByteBuffer& failedDirectories);

// Where the delayed delete refused the file (with the error refused): its
// short path into the rename file, and the line of the log, which names it
// as shown. A file without a short path (GetShortPathNameA failed) is
// logged as failed and the rename file left alone.
void ScheduleThroughRenameFile(const char* path, const char* shown, DWORD refused);

// The Directories lines (fully qualified ones, trailing backslashes and
// letter case aside) that name a folder holding path, spelt as in path,
// deepest first, one a line with CR LF. Duplicates count once; a root
// never holds. Both in the encoding of the block's texts.
void ListFoldersHolding(const char* path, ByteBuffer& directories, ByteBuffer& folders);

// The fallback where the delayed delete is refused: adds "NUL=" + short
// path to the [Rename] section of wininit.ini in the Windows directory.
// Gives SaveToFile's result, or 0 when the file exists but could not be
// read whole and was left alone so that none of its lines is lost.
int32_t AddRenameEntry(const char* windowsDirectory, const char* shortPath);

#endif
