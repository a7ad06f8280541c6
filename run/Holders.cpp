// Which running programs hold files that the run is to remove: the process
// and module list, and the Restart Manager where Windows has one.
#include "run/Holders.h"

#include <string.h>
#include <tlhelp32.h>

#include "core/LineIndex.h"
#include "core/RunLog.h"
#include "run/AnsiPath.h"

RestartManagerCalls RestartManager;

namespace {

// The Tool Help functions, looked up in kernel32 at run time: NT 4 has
// none, and an import would keep the uninstaller from starting there.
struct ToolHelpCalls {
    HANDLE(WINAPI* Snapshot)(DWORD flags, DWORD process);
    BOOL(WINAPI* FirstProcess)(HANDLE snapshot, PROCESSENTRY32* entry);
    BOOL(WINAPI* NextProcess)(HANDLE snapshot, PROCESSENTRY32* entry);
    BOOL(WINAPI* FirstModule)(HANDLE snapshot, MODULEENTRY32* entry);
    BOOL(WINAPI* NextModule)(HANDLE snapshot, MODULEENTRY32* entry);
};

const char* const kToolHelpNames[] = {"CreateToolhelp32Snapshot", "Process32First", "Process32Next",
                                      "Module32First", "Module32Next"};
const char* const kRestartManagerNames[] = {"RmStartSession", "RmRegisterResources", "RmGetList", "RmEndSession"};

// Holders named for one file at most; a file held by more is named by none.
const UINT kMaxRestartHolders = 4;

// Fills a table of function pointers from the module; 0 unless all are there.
uint8_t Bind(HMODULE module, const char* const* names, int count, FARPROC* table)
{
    for (int i = 0; i < count; ++i) {
        table[i] = module != NULL ? GetProcAddress(module, names[i]) : NULL;
        if (table[i] == NULL)
            return 0;
    }
    return 1;
}

// From the system folder by its full path: never a copy that someone put
// beside the uninstaller.
uint8_t BindRestartManager()
{
    if (RestartManager.StartSession != NULL)
        return 1;
    char path[MAX_PATH + 16];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    strcpy(path + length, "\\rstrtmgr.dll");
    RestartManagerCalls calls;
    if (!Bind(LoadLibraryA(path), kRestartManagerNames, 4, reinterpret_cast<FARPROC*>(&calls)))
        return 0;
    RestartManager = calls;
    return 1;
}

// The windows a user sees as the program of the process: its visible
// top-level ones.
BOOL CALLBACK AskToClose(HWND window, LPARAM process)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(process) && IsWindowVisible(window))
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

void AddHolder(HolderList& holders, DWORD process, ByteBuffer& path, const char* name)
{
    if (holders.log)
        LogFormat("in use\t%s\t%s (process %u)\r\n", path.CStr(), name, process);
    int32_t start = holders.files.Length;
    holders.files.Append(name);
    for (int32_t i = start; i < holders.files.Length; ++i) {
        if (holders.files.Data[i] < 0x20)
            holders.files.Data[i] = ' ';
    }
    holders.files.AppendByte('\t').Append(path).Append("\r\n");
    holders.processes.Append(reinterpret_cast<const char*>(&process), sizeof(process));
}

// The watched files that each process has loaded: its program and its
// libraries, added to holders.
void FindLoaded(ByteBuffer& watched, HolderList& holders)
{
    ToolHelpCalls calls;
    if (!Bind(GetModuleHandleA("kernel32.dll"), kToolHelpNames, 5, reinterpret_cast<FARPROC*>(&calls)))
        return;
    HANDLE processes = calls.Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return;
    LineIndex index;
    PROCESSENTRY32 process;
    ZeroMemory(&process, sizeof(process));
    process.dwSize = sizeof(process);
    for (BOOL more = calls.FirstProcess(processes, &process); more; more = calls.NextProcess(processes, &process)) {
        DWORD id = process.th32ProcessID;
        // Process 0 would give this process's own modules.
        if (id == 0 || id == GetCurrentProcessId())
            continue;
        HANDLE modules = calls.Snapshot(TH32CS_SNAPMODULE, id);
        if (modules == INVALID_HANDLE_VALUE)
            continue;
        MODULEENTRY32 module;
        ZeroMemory(&module, sizeof(module));
        module.dwSize = sizeof(module);
        for (BOOL next = calls.FirstModule(modules, &module); next; next = calls.NextModule(modules, &module)) {
            // Letter case ignored as the system's other lists ignore it.
            ByteBuffer path(module.szExePath);
            if (index.Contains(watched, path))
                AddHolder(holders, id, path, process.szExeFile);
        }
        CloseHandle(modules);
    }
    CloseHandle(processes);
}

// Held open without delete sharing: its deletion would fail.
bool IsHeldOpen(const char* path)
{
    HANDLE file = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// One session for the one file: the Restart Manager names the processes
// that hold the session's files, not which file each holds.
void AskRestartManager(ByteBuffer& path, HolderList& holders)
{
    WCHAR wide[MAX_PATH];
    int converted = MultiByteToWideChar(CP_ACP, 0, path.CStr(), -1, wide, MAX_PATH);
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1];
    if (converted == 0 || RestartManager.StartSession(&session, 0, key) != ERROR_SUCCESS)
        return;
    LPCWSTR files[1] = {wide};
    UINT needed = 0;
    UINT count = kMaxRestartHolders;
    DWORD reasons = 0;
    RM_PROCESS_INFO found[kMaxRestartHolders];
    DWORD listed = RestartManager.RegisterResources(session, 1, files, 0, NULL, 0, NULL);
    if (listed == ERROR_SUCCESS)
        listed = RestartManager.GetList(session, &needed, &count, found, &reasons);
    for (UINT i = 0; listed == ERROR_SUCCESS && i < count; ++i) {
        char name[80];
        WideCharToMultiByte(CP_ACP, 0, found[i].strAppName, -1, name, sizeof(name) - 1, NULL, NULL);
        name[sizeof(name) - 1] = '\0';
        if (found[i].Process.dwProcessId != GetCurrentProcessId())
            AddHolder(holders, found[i].Process.dwProcessId, path, name);
    }
    RestartManager.EndSession(session);
}

}  // namespace

void FindHolders(ByteBuffer& watched, HolderList& holders, uint8_t log)
{
    holders.log = log;
    holders.files.Erase(0, holders.files.Length);
    holders.processes.Erase(0, holders.processes.Length);
    FindLoaded(watched, holders);
    ByteBuffer line;
    int32_t cursor = 0;
    while (watched.HasIndex(cursor)) {
        watched.ReadLine(&cursor, line, 0);
        if (IsHeldOpen(line.CStr()) && BindRestartManager())
            AskRestartManager(line, holders);
    }
}

void FindProgramHolders(ByteBuffer& watched, HolderList& holders)
{
    holders.log = 0;
    FindLoaded(watched, holders);
}

uint8_t IsRunningImage(const char* path)
{
    ByteBuffer watched(path);
    HolderList holders;
    holders.log = 0;
    FindLoaded(watched, holders);
    return holders.files.Length > 0 ? 1 : 0;
}

void AskHoldersToClose(const HolderList& holders)
{
    DWORD shell = 0;
    GetWindowThreadProcessId(FindWindowA("Progman", NULL), &shell);
    const DWORD* ids = reinterpret_cast<const DWORD*>(holders.processes.Data);
    int32_t count = holders.processes.Length / static_cast<int32_t>(sizeof(DWORD));
    for (int32_t i = 0; i < count; ++i) {
        // Each once, at its first line, however many files it holds.
        int32_t first = 0;
        while (ids[first] != ids[i])
            ++first;
        if (first == i && ids[i] != shell)
            EnumWindows(AskToClose, static_cast<LPARAM>(ids[i]));
    }
}
