// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#include "run/SharedFiles.h"

#include <ole2.h>

#include "core/State.h"
#include "res/resource.h"
#include "run/FileRemoval.h"
#include "run/InstallationPath.h"
#include "ui/ProgressDialog.h"
#include "ui/SharedFilePrompt.h"

namespace {

const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

typedef HRESULT(STDAPICALLTYPE* UnregisterServerProc)();

struct StepFlags {
    uint8_t yesToAll;
    uint8_t noToAll;
};

}  // namespace

SharedCount ReadSharedCount(HKEY key, const char* path)
{
    SharedCount count = {CountMissing, 0};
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
void RemoveSharedFile(HKEY key, ByteBuffer& line)
{
    const char* path = line.CStr();
    RegDeleteValueA(key, path);
    UnregisterDll(path);
    DWORD error = DeleteListedFile(path);
    if (IsLeft(error))
        RecordFailure(FailedFiles, line);
}

void ReleaseOne(HKEY key, ByteBuffer& line, StepFlags& flags, HINSTANCE instance, HWND progress)
{
    const char* path = line.CStr();
    SharedCount count = ReadSharedCount(key, path);
    SharedVerdict verdict = DecideSharedCount(count);
    if (verdict == KeepInUse)
        return;
    if (verdict == LowerCount) {
        WriteCount(key, path, count.value - 1);
        return;
    }
    if (flags.noToAll) {
        WriteCount(key, path, 0);
        return;
    }
    if (flags.yesToAll) {
        RemoveSharedFile(key, line);
        return;
    }
    INT_PTR answer = AskRemoveSharedFile(instance, progress, path);
    switch (answer) {
    case IDC_SHARED_NO_TO_ALL:
        flags.noToAll = 1;
        WriteCount(key, path, 0);
        return;
    case IDC_SHARED_NO:
        WriteCount(key, path, 0);
        return;
    case IDC_SHARED_YES_TO_ALL:
        flags.yesToAll = 1;
        RemoveSharedFile(key, line);
        return;
    default:
        // "Yes", and a question that could not be shown.
        RemoveSharedFile(key, line);
        return;
    }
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
    if (sharedText.Length == 0)
        return;

    // A silent run asks nothing: every unused file goes.
    StepFlags flags = {silent, 0};

    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ | KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS)
        return;

    ByteBuffer line;
    int32_t cursor = 0;
    while (sharedText.HasIndex(cursor)) {
        sharedText.ReadLine(&cursor, line, 0);
        // An empty line would name the key's default value.
        if (line.Length <= 2)
            continue;
        // Neither its count nor the file is touched: recorded as left.
        if (!IsInstallationPath(line.CStr())) {
            RecordFailure(FailedFiles, line);
            continue;
        }
        ReleaseOne(key, line, flags, instance, progress);
    }
    RegCloseKey(key);
}
