// A shared library's unregistration, run in a copy of the uninstaller
// that the run starts for it: a library that crashes or never returns ends
// that copy, never the run.
#ifndef TVUN_RUN_UNREGISTRATION_H
#define TVUN_RUN_UNREGISTRATION_H

#include <stdint.h>
#include <windows.h>

#include "run/OwnPath.h"

// The whole command line of that copy. The library's path comes through
// its standard input, a pipe that the starting run hands over, after a tag
// of the block's encoding: anybody can give a command line to a copy that
// the elevation prompt then runs with an administrator's rights, but no
// handle passes that way.
extern const char kUnregisterCommand[];

// In the copy: chooses the calls on names as the run did, then loads the
// library named on standard input as the run always has (by its full path, its dependencies looked for beside it, no system
// dialog for a missing one, inside OLE initialisation), calls its
// DllUnregisterServer, and returns what it returned, or S_OK when there is
// nothing to call. Nothing else: no block is read, nothing removed.
int32_t UnregisterFromInput();

// How long a library's DllUnregisterServer may take, in milliseconds
// (60 s); its copy is then ended. Tests shorten it.
extern DWORD UnregisterTimeLimit;

enum UnregisterEnd {
    // DllUnregisterServer returned success, or the file has nothing to
    // call: not a library that loads, or no such export.
    Unregistered,
    // It returned a failure code, or the library's code ended its copy
    // with an exception: Code holds the one or the other.
    UnregisterFailed,
    UnregisterTimedOut,
    // The copy did not start: Code holds the error.
    UnregisterNotStarted
};
struct UnregisterResult {
    UnregisterEnd end;
    DWORD code;
};

// Logs "note <TAB> unregistering PATH" and flushes the log, so that the log
// of a run killed there names the library; then runs the copy for it and
// waits, serving the thread's message queue, up to the time limit.
UnregisterResult UnregisterLibrary(const OwnPath& own, const char* path);

// "; unregistration failed: ..." in the log when it did not succeed.
void LogUnregisterResult(const UnregisterResult& result);

#endif
