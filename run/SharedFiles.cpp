// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#include "run/SharedFiles.h"

#include <ole2.h>

#include "res/resource.h"
#include "run/FileRemoval.h"
#include "ui/ProgressDialog.h"
#include "ui/SharedFilePrompt.h"

namespace {

const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

typedef HRESULT(STDAPICALLTYPE* UnregisterServerProc)();

struct StepFlags {
    uint8_t yesToAll;
    uint8_t noToAll;
};

// A missing value reads as 0. A value that does not fit the 4 bytes also
// reads as 0: the platform leaves the buffer undefined then.
DWORD ReadCount(HKEY key, const char* path)
{
    DWORD count = 0;
    DWORD size = sizeof(count);
    LONG queried = RegQueryValueExA(key, path, NULL, NULL, reinterpret_cast<BYTE*>(&count), &size);
    if (queried != ERROR_SUCCESS)
        count = 0;
    return count;
}

void WriteCount(HKEY key, const char* path, DWORD count)
{
    RegSetValueExA(key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
}

// Count value first, so that the library's own unregistration already sees
// the file as released; the file itself last, deleted as the files step
// deletes its files.
void RemoveSharedFile(HKEY key, const char* path)
{
    RegDeleteValueA(key, path);
    UnregisterDll(path);
    DeleteListedFile(path);
}

void ReleaseOne(HKEY key, const char* path, StepFlags& flags, HINSTANCE instance, HWND progress)
{
    DWORD count = ReadCount(key, path);
    if (count != 0 && count != 1) {
        WriteCount(key, path, count - 1);
        return;
    }
    if (flags.noToAll) {
        WriteCount(key, path, 0);
        return;
    }
    if (flags.yesToAll) {
        RemoveSharedFile(key, path);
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
        RemoveSharedFile(key, path);
        return;
    default:
        // "Yes", and a question that could not be shown.
        RemoveSharedFile(key, path);
        return;
    }
}

}  // namespace

void UnregisterDll(const char* path)
{
    OleInitialize(NULL);
    HMODULE library = LoadLibraryA(path);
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
        ReleaseOne(key, line.CStr(), flags, instance, progress);
    }
    RegCloseKey(key);
}
