// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows, and of what else the run leaves to the restart.
#ifndef TVUN_RUN_SELFREMOVAL_H
#define TVUN_RUN_SELFREMOVAL_H

#include <stdint.h>

#include "core/ByteBuffer.h"
#include "run/OwnPath.h"

// The delayed delete of a path of the run's texts (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT, through the run's calls on names), unless a
// test refuses it (Wine never does).
extern BOOL (*DelayedMove)(const char* path);
BOOL DelayedDelete(const char* path);

// With the delayed delete (the NT family), the listed directories that the
// run could not remove because they hold the executable follow it. The
// rename file of the 95 family gets the executable only. ownText is its
// path as the run's texts spell it, for the log and the match with the
// lines. Once the executable is scheduled, lines naming it leave
// failedFiles, and a folder that follows it leaves failedDirectories when
// it holds nothing but what goes at the restart (removedAtRestart, the
// executable, the folders before it).
void ScheduleSelfRemoval(const OwnPath& own, const char* ownText, ByteBuffer& failedFiles,
                         ByteBuffer& failedDirectories, ByteBuffer& removedAtRestart);

// Where the delayed delete refused the file (with the error refused): its
// short path into the rename file, and the line of the log, which names it
// as shown. A file without a short path (GetShortPathNameA failed) is
// logged as failed and the rename file left alone. 1 when the rename file
// took it.
uint8_t ScheduleThroughRenameFile(const char* path, const char* shown, DWORD refused);

// A listed file or directory that the run leaves to the restart: the
// delayed delete, else where the system has none (the 95 family,
// ERROR_CALL_NOT_IMPLEMENTED) the rename file for a file (isFile 1), with
// its line of the log. 1 when scheduled, 0 when refused.
uint8_t ScheduleDeletion(const char* path, uint8_t isFile);

// 1 when every entry of the directory (spelt without a backslash at its
// end) is named by a line of listed (the letter case of single-byte
// characters ignored), none too; 0 when it holds anything else or cannot
// be read.
uint8_t HoldsOnlyListed(const char* directory, ByteBuffer& listed);

// A line names the path path[0, length): the letter case of single-byte
// characters ignored, double-byte ones compared as they are, backslashes at
// the line's end no part of the name.
bool NamesFolder(const ByteBuffer& line, const char* path, int32_t length);

// Takes out every line that names the path, as NamesFolder compares them.
void TakeOutLines(ByteBuffer& lines, const char* path);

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
