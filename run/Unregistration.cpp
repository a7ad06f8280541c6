// A shared library's unregistration, run in a copy of the uninstaller
// that the run starts for it: a library that crashes or never returns ends
// that copy, never the run.
#include "run/Unregistration.h"

#include <ole2.h>

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/RunLog.h"
#include "ui/ProgressDialog.h"

const char kUnregisterCommand[] = "|tvun unregister|";

DWORD UnregisterTimeLimit = 60000;

namespace {

typedef HRESULT(STDAPICALLTYPE* UnregisterServerProc)();

// The longest path the copy takes, in bytes: the longest a wide call
// takes, in UTF-8. Longer ones load nothing.
const DWORD kPathRoom = 3 * 32767;

// What the copy reads first: the block's encoding, which chooses its calls
// as it chose the run's.
const char kAnsiTag = 'A';
const char kUtf8Tag = 'U';

// An exception that nothing handles ends the copy with its code and shows
// nothing: the error mode alone keeps no system's crash dialog away.
LONG WINAPI EndWithException(EXCEPTION_POINTERS* exception)
{
    (void)exception;
    return EXCEPTION_EXECUTE_HANDLER;
}

HRESULT CallUnregisterServer(const char* path)
{
    OleInitialize(NULL);
    // By the full path, its own dependencies looked for beside it; a missing
    // one fails the load without a system dialog.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
    HMODULE library = CallOnPath(LoadLibraryExA, LoadLibraryExW, static_cast<HMODULE>(NULL), path, nullptr,
                                 static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
    SetErrorMode(previousMode | SEM_NOGPFAULTERRORBOX);
    HRESULT result = S_OK;
    if (library != NULL) {
        FARPROC found = GetProcAddress(library, "DllUnregisterServer");
        if (found != NULL) {
            // Through void (*)(void), which matches every function type.
            UnregisterServerProc unregister =
                reinterpret_cast<UnregisterServerProc>(reinterpret_cast<void (*)(void)>(found));
            result = unregister();
        }
        FreeLibrary(library);
    }
    OleUninitialize();
    return result;
}

// Waits for the copy, serving the queue: a window of an interactive run
// stays alive. WAIT_OBJECT_0 when it ended within the limit.
DWORD WaitServingMessages(HANDLE process)
{
    DWORD started = GetTickCount();
    for (;;) {
        DWORD waited = GetTickCount() - started;
        DWORD left = waited < UnregisterTimeLimit ? UnregisterTimeLimit - waited : 0;
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1)
            return woke;
        // A quit message taken here is kept in the window's own mark.
        PumpMessages();
    }
}

}  // namespace

int32_t UnregisterFromInput()
{
    SetUnhandledExceptionFilter(EndWithException);
    // The tag and the whole path were in the pipe, and its writing end
    // closed, before this copy started: it reads to the end.
    ByteBuffer input;
    HANDLE pipe = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        char chunk[512];
        DWORD length = 0;
        BOOL read = ReadFile(pipe, chunk, sizeof(chunk), &length, NULL);
        if (!read || length == 0 || static_cast<DWORD>(input.Length) > kPathRoom)
            break;
        input.Append(chunk, static_cast<int32_t>(length));
    }
    if (input.Length < 2 || static_cast<DWORD>(input.Length) > kPathRoom + 1)
        return S_OK;
    ChooseNameCalls(input.Data[0] == kUtf8Tag);
    return CallUnregisterServer(input.CStr() + 1);
}

UnregisterResult UnregisterLibrary(const OwnPath& own, const char* path)
{
    LogFormat("note\tunregistering %s\r\n", path);
    FlushRunLog();
    UnregisterResult result = {Unregistered, S_OK};
    DWORD length = static_cast<DWORD>(lstrlenA(path));
    // What the copy could not take would load nothing there either.
    if (length >= kPathRoom)
        return result;

    // The tag and the path are written whole before the copy starts, and
    // the writing end closed first: the copy inherits the reading end only,
    // and reads to the end of the pipe, which holds them all.
    SECURITY_ATTRIBUTES inherited;
    ZeroMemory(&inherited, sizeof(inherited));
    inherited.nLength = sizeof(inherited);
    inherited.bInheritHandle = TRUE;
    HANDLE reading = NULL;
    HANDLE writing = NULL;
    ByteBuffer message;
    message.AppendByte(TextsAreUtf8() ? kUtf8Tag : kAnsiTag).Append(path, static_cast<int32_t>(length));
    DWORD size = static_cast<DWORD>(message.Length);
    BOOL piped = CreatePipe(&reading, &writing, &inherited, size);
    PROCESS_INFORMATION process;
    BOOL started = FALSE;
    if (piped) {
        DWORD written = 0;
        BOOL wrote = WriteFile(writing, message.Data, size, &written, NULL);
        CloseHandle(writing);
        started = wrote && written == size && StartOwnCopy(own, kUnregisterCommand, reading, process);
    }
    result.code = GetLastError();
    if (piped)
        CloseHandle(reading);
    if (!started) {
        result.end = UnregisterNotStarted;
        return result;
    }

    DWORD woke = WaitServingMessages(process.hProcess);
    if (woke == WAIT_OBJECT_0) {
        DWORD exitCode = S_OK;
        GetExitCodeProcess(process.hProcess, &exitCode);
        result.code = exitCode;
        if (static_cast<int32_t>(exitCode) < 0)
            result.end = UnregisterFailed;
    } else {
        // Ended, and waited for briefly: the library stays loaded, and the
        // file cannot be deleted, until its copy is gone.
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
        WaitForSingleObject(process.hProcess, 5000);
        result.end = UnregisterTimedOut;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

void LogUnregisterResult(const UnregisterResult& result)
{
    if (result.end == Unregistered)
        return;
    LogFormat("; unregistration failed: ");
    if (result.end == UnregisterFailed)
        LogFormat("0x%8x", result.code);
    else if (result.end == UnregisterTimedOut)
        LogFormat("no return within %u s, stopped", UnregisterTimeLimit / 1000);
    else
        LogFormat("not started; %e", result.code);
}
