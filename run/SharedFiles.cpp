// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#include "run/SharedFiles.h"

#include <ole2.h>

#include "core/RunLog.h"
#include "core/State.h"
#include "res/resource.h"
#include "run/AnsiPath.h"
#include "run/FileRemoval.h"
#include "ui/ProgressDialog.h"
#include "ui/SharedFilePrompt.h"

const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

namespace {

typedef HRESULT(STDAPICALLTYPE* UnregisterServerProc)();

struct StepFlags {
    uint8_t silent;
    uint8_t yesToAll;
    uint8_t noToAll;
};

}  // namespace

SharedCount ReadSharedCount(HKEY key, const char* path)
{
    SharedCount count = {CountMissing, 0, ERROR_SUCCESS};
    DWORD size = sizeof(count.value);
    LONG queried =
        RegQueryValueExA(key, path, NULL, NULL, reinterpret_cast<BYTE*>(&count.value), &size);
    if (queried == ERROR_SUCCESS) {
        count.state = CountRead;
        return count;
    }
    // A value longer than 4 bytes (ERROR_MORE_DATA), or one that cannot be
    // read at all, is another program's count that this one cannot tell.
    count.value = 0;
    count.error = static_cast<DWORD>(queried);
    if (queried != ERROR_FILE_NOT_FOUND)
        count.state = CountUnreadable;
    return count;
}

SharedVerdict DecideSharedCount(const SharedCount& count)
{
    if (count.state == CountUnreadable)
        return KeepInUse;
    if (count.value != 0 && count.value != 1)
        return LowerCount;
    return Unused;
}

namespace {

void WriteCount(HKEY key, const char* path, DWORD count)
{
    RegSetValueExA(key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
}

// Count value first, so that the library's own unregistration already sees
// the file as released; the file itself last, deleted as the files step
// deletes its files. A file that stays is recorded with them.
DWORD RemoveSharedFile(HKEY key, ByteBuffer& line)
{
    const char* path = line.CStr();
    RegDeleteValueA(key, path);
    UnregisterDll(path);
    DWORD error = DeleteListedFile(path);
    if (IsLeft(error))
        RecordFailure(FailedFiles, line);
    return error;
}

// "count 1 -> deleted; answered Yes"; for a file that was to go, removed,
// already gone, or left with the error.
void LogShared(const char* path, const SharedCount& count, uint8_t removing, const char* answer, DWORD error)
{
    const char* outcome = "kept";
    if (removing)
        outcome = IsLeft(error) ? "left" : error == ERROR_SUCCESS ? "removed" : "already gone";
    LogFormat("%s\t%s\tcount ", outcome, path);
    LogFormat(count.state == CountRead ? "%u" : "none", count.value);
    LogFormat(" -> %s; %s", removing ? "deleted" : "0", answer);
    if (removing && IsLeft(error))
        LogFormat("; %e", error);
    LogFormat("\r\n");
}

void ReleaseOne(HKEY key, ByteBuffer& line, StepFlags& flags, HINSTANCE instance, HWND progress)
{
    const char* path = line.CStr();
    SharedCount count = ReadSharedCount(key, path);
    SharedVerdict verdict = DecideSharedCount(count);
    if (verdict == KeepInUse) {
        LogFormat("kept\t%s\tcount unreadable, so in use: value and file left as they are; %e\r\n", path,
                  count.error);
        return;
    }
    if (verdict == LowerCount) {
        WriteCount(key, path, count.value - 1);
        LogFormat("lowered\t%s\tcount %u -> %u\r\n", path, count.value, count.value - 1);
        return;
    }

    uint8_t remove = 1;
    const char* answer = "answered Yes";
    if (flags.noToAll) {
        remove = 0;
        answer = "not asked: No to all before";
    } else if (flags.yesToAll) {
        answer = flags.silent ? "not asked: silent run" : "not asked: Yes to all before";
    } else {
        INT_PTR asked = AskRemoveSharedFile(instance, progress, path);
        switch (asked) {
        case IDC_SHARED_NO_TO_ALL:
            flags.noToAll = 1;
            remove = 0;
            answer = "answered No to all";
            break;
        case IDC_SHARED_NO:
            remove = 0;
            answer = "answered No";
            break;
        case IDC_SHARED_YES_TO_ALL:
            flags.yesToAll = 1;
            answer = "answered Yes to all";
            break;
        case IDC_SHARED_YES:
            break;
        default:
            answer = "the question could not be shown";
            break;
        }
    }
    if (!remove) {
        WriteCount(key, path, 0);
        LogShared(path, count, 0, answer, ERROR_SUCCESS);
        return;
    }
    DWORD error = RemoveSharedFile(key, line);
    LogShared(path, count, 1, answer, error);
}

}  // namespace

void UnregisterDll(const char* path)
{
    OleInitialize(NULL);
    // By the full path, its own dependencies looked for beside it; a missing
    // one fails the load without a system dialog, which a silent run must
    // never show.
    UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previousMode);
    if (library == NULL) {
        OleUninitialize();
        return;
    }
    FARPROC found = GetProcAddress(library, "DllUnregisterServer");
    if (found != NULL) {
        // Through void (*)(void), which matches every function type.
        UnregisterServerProc unregister =
            reinterpret_cast<UnregisterServerProc>(reinterpret_cast<void (*)(void)>(found));
        unregister();
    }
    FreeLibrary(library);
    OleUninitialize();
}

void ReleaseSharedFiles(ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress)
{
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_SHARED);
    LogHeading("Shared files");
    if (sharedText.Length == 0)
        return;

    // A silent run asks nothing: every unused file goes.
    StepFlags flags = {silent, silent, 0};

    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ | KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS) {
        LogFormat("note\tnone touched: the SharedDLLs key cannot be opened; %e\r\n", opened);
        return;
    }

    ByteBuffer line;
    int32_t cursor = 0;
    while (sharedText.HasIndex(cursor)) {
        sharedText.ReadLine(&cursor, line, 0);
        // An empty line would name the key's default value.
        if (line.Length <= 2)
            continue;
        // Neither its count nor the file is touched: recorded as left.
        PathVerdict verdict = JudgeAnsiPath(line.CStr());
        if (verdict != PathAccepted) {
            RecordRefusedPath(FailedFiles, line, verdict);
            continue;
        }
        ReleaseOne(key, line, flags, instance, progress);
    }
    RegCloseKey(key);
}
