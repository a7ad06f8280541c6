// Third and fourth removal steps: deletes the listed files, then removes
// the listed directories, recording what could not be removed and what
// goes at the restart.
#ifndef TVUN_RUN_FILEREMOVAL_H
#define TVUN_RUN_FILEREMOVAL_H

#include "core/ByteBuffer.h"
#include "info/InstallationPath.h"

// A path's attributes, INVALID_FILE_ATTRIBUTES with the last error when
// they cannot be read.
DWORD ListedAttributes(const char* path);

// Writes the attributes back without the read-only bit whenever they can
// be read.
void ClearReadOnly(const char* path);

// One path of a step (the shared-file step deletes through the first too):
// removed first, the read-only bit cleared and the removal tried again only
// after a failure. ERROR_SUCCESS when it is removed, else the last error,
// which decides whether the step records it.
DWORD DeleteListedFile(const char* path);
DWORD RemoveListedDirectory(const char* path);

// What the steps remove with (the shared-file step deletes through the
// first too): as the two above, and what is in use goes at the restart,
// ERROR_SUCCESS_REBOOT_REQUIRED when it was scheduled. A file whose
// deletion fails with a sharing violation, or with access denied while a
// program runs it or has it loaded; a directory that still holds, or is
// held with, nothing but what RemovedAtRestart lists.
DWORD DeleteOrSchedule(const char* path);
DWORD RemoveOrSchedule(const char* path);

// 1 for an error of the two above that leaves the path: neither removed
// nor already gone. The step then records the line.
uint8_t IsLeft(DWORD error);
// Appends the line exactly as read, then CR LF.
void RecordFailure(ByteBuffer& failures, const ByteBuffer& line);

// Records a line that the path rule refuses, which no step tries, and logs
// the rule's reason.
void RecordRefusedPath(ByteBuffer& failures, ByteBuffer& line, PathVerdict verdict);

// How a step removes one listed path: ERROR_SUCCESS, the error that
// decides whether the line is recorded (IsLeft), or
// ERROR_SUCCESS_REBOOT_REQUIRED for a path left to the restart.
typedef DWORD (*ListedRemover)(const char* path);

// The loop of both steps: each line once, in section order; lines of 2
// bytes or fewer skipped; one that the path rule refuses recorded without
// being tried; every other one removed by remove, logged, and recorded in
// failures when it is left, or in atRestart when the restart removes it.
// tvpack check runs it with removers that only look.
void RemoveListedLines(ByteBuffer& text, ListedRemover remove, ByteBuffer& failures, ByteBuffer& atRestart);

// Out of every listed directory, so that none is held as the process's
// current one; on a machine without a C: drive, into the system folder.
void LeaveListedDirectories();

void RemoveFiles(ByteBuffer& filesText, uint8_t silent, HWND progress);
void RemoveDirectories(ByteBuffer& directoriesText, uint8_t silent, HWND progress);

#endif
