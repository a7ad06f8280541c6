// The uninstaller's own executable: its path, and the calls that open it,
// schedule its deletion and start a copy of it.
#ifndef TVUN_RUN_OWNPATH_H
#define TVUN_RUN_OWNPATH_H

#include <stdint.h>
#include <windows.h>

// On the NT family Wide is the path as the file system holds it, whatever
// the ANSI code page can spell, and every call on the file itself takes
// it; Ansi is the same path in the code page (a character it lacks shown
// as the code page's best fit or "?"), for the log and for matching the
// block's lines. The 95 family has no wide calls: Wide is empty and Ansi is
// the path. Both are empty when the path could not be had whole.
struct OwnPath {
    WCHAR Wide[MAX_PATH + 1];
    // Room for every character in up to 3 bytes.
    char Ansi[3 * MAX_PATH + 1];
};

// The running executable's path.
void FindOwnPath(OwnPath& own);

// Opened for reading, shared for reading; INVALID_HANDLE_VALUE on failure.
HANDLE OpenOwnFile(const OwnPath& own);
// MoveFileEx's delayed delete; nonzero when it took the file.
BOOL ScheduleOwnDeletion(const OwnPath& own);
// Starts the executable with the command line (plain ASCII, shorter than
// kMaxCommandLine), its standard input the given handle (inherited, with
// every other inheritable handle).
const int kMaxCommandLine = 32;
BOOL StartOwnCopy(const OwnPath& own, const char* commandLine, HANDLE input, PROCESS_INFORMATION& process);

#endif
