// Which running programs hold files that the run is to remove: the process
// and module list for programs and loaded libraries, and on Windows Vista
// and later the Restart Manager for any other open file.
#ifndef TVUN_RUN_HOLDERS_H
#define TVUN_RUN_HOLDERS_H

#include <stdint.h>
#include <windows.h>
#include <restartmanager.h>

#include "core/ByteBuffer.h"

// The Restart Manager's calls. rstrtmgr.dll is loaded from the system
// folder on first use, never imported, so that the uninstaller starts
// where it is missing; a test binds its own functions first (Wine's
// Restart Manager never names a holder).
struct RestartManagerCalls {
    DWORD(WINAPI* StartSession)(DWORD* session, DWORD flags, WCHAR* key);
    DWORD(WINAPI* RegisterResources)(DWORD session, UINT fileCount, LPCWSTR* files, UINT processCount,
                                     RM_UNIQUE_PROCESS* processes, UINT serviceCount, LPCWSTR* services);
    DWORD(WINAPI* GetList)(DWORD session, UINT* needed, UINT* count, RM_PROCESS_INFO* processes, DWORD* reasons);
    DWORD(WINAPI* EndSession)(DWORD session);
};
extern RestartManagerCalls RestartManager;

// What holds the watched files now: in files one line for each file and
// process, "program <TAB> path" (a loaded file's as the system names it,
// another's as listed), the program by its file's name (on the 95 family
// with its path) or as the Restart Manager names it, both in the run's
// encoding; in
// processes, for each line, the process id (4 bytes).
struct HolderList {
    ByteBuffer files;
    ByteBuffer processes;
    uint8_t log;
};

// Fills holders afresh for the listed files (watched, one path a line),
// with log 1 each also in the run's log: "in use <TAB> path <TAB> program
// (process N)". A program file or library is found when a process has it
// loaded; any other file, when it cannot be opened for deletion and the
// Restart Manager names who holds it. This process is never named.
void FindHolders(ByteBuffer& watched, HolderList& holders, uint8_t log);

// 1 when another process has the file loaded as its program or a library:
// Windows refuses its deletion with access denied.
uint8_t IsRunningImage(const char* path);

// Asks each program of the list once to close: WM_CLOSE to its visible
// top-level windows. The shell is never asked.
void AskHoldersToClose(const HolderList& holders);

#endif
