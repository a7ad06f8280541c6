// Starts a program by its path alone and waits for it while serving the
// thread's message queue.
#include "run/RunAndWait.h"

#include <windows.h>

#include "core/NameCalls.h"
#include "ui/ProgressDialog.h"

int32_t RunAndWait(const char* programPath)
{
    PROCESS_INFORMATION process;
    // An environment block with no variable at all: the program inherits
    // nothing of ours.
    char environment[2] = {0, 0};
    BOOL started = CreateNamedProcess(programPath, CREATE_DEFAULT_ERROR_MODE, environment, &process);
    if (!started)
        return -1;

    // The wait wakes only for messages that arrived since the queue was last
    // looked at, so every wake-up serves all that is queued.
    bool quit = false;
    while (!quit) {
        DWORD woke = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        quit = !PumpMessages();
    }

    int32_t result = 0;
    if (!quit) {
        Sleep(50);
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        result = exitCode != 0 ? 1 : 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}
