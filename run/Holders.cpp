// Which running programs hold files that the run is to remove: the process
// and module list, and the Restart Manager where Windows has one.
#include "run/Holders.h"

#include <string.h>
#include <tlhelp32.h>

#include "core/LineIndex.h"
#include "core/NameCalls.h"
#include "core/RunLog.h"

RestartManagerCalls RestartManager;

namespace {

// A process or module entry of Tool Help, in the form of the run's calls:
// the wide one for the wide calls, whose names the code page may lack.
union ProcessEntry {
    PROCESSENTRY32 ansi;
    PROCESSENTRY32W wide;
};
union ModuleEntry {
    MODULEENTRY32 ansi;
    MODULEENTRY32W wide;
};

// The Tool Help functions, looked up in kernel32 at run time: NT 4 has
// none, and an import would keep the uninstaller from starting there.
struct ToolHelpCalls {
    HANDLE(WINAPI* Snapshot)(DWORD flags, DWORD process);
    BOOL(WINAPI* FirstProcess)(HANDLE snapshot, ProcessEntry* entry);
    BOOL(WINAPI* NextProcess)(HANDLE snapshot, ProcessEntry* entry);
    BOOL(WINAPI* FirstModule)(HANDLE snapshot, ModuleEntry* entry);
    BOOL(WINAPI* NextModule)(HANDLE snapshot, ModuleEntry* entry);
};

const char* const kToolHelpNames[2][5] = {
    {"CreateToolhelp32Snapshot", "Process32First", "Process32Next", "Module32First", "Module32Next"},
    {"CreateToolhelp32Snapshot", "Process32FirstW", "Process32NextW", "Module32FirstW", "Module32NextW"}};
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
    holders.files.Append(name).AppendByte('\t').Append(path).Append("\r\n");
    holders.processes.Append(reinterpret_cast<const char*>(&process), sizeof(process));
}

// The watched files that each process has loaded: its program and its
// libraries, added to holders.
void FindLoaded(ByteBuffer& watched, HolderList& holders)
{
    uint8_t wide = CallsAreWide();
    ToolHelpCalls calls;
    if (!Bind(GetModuleHandleA("kernel32.dll"), kToolHelpNames[wide], 5, reinterpret_cast<FARPROC*>(&calls)))
        return;
    HANDLE processes = calls.Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return;
    LineIndex index;
    ByteBuffer path;
    ByteBuffer program;
    ProcessEntry process;
    ZeroMemory(&process, sizeof(process));
    process.ansi.dwSize = wide ? sizeof(process.wide) : sizeof(process.ansi);
    for (BOOL more = calls.FirstProcess(processes, &process); more; more = calls.NextProcess(processes, &process)) {
        DWORD id = process.ansi.th32ProcessID;
        // Process 0 would give this process's own modules.
        if (id == 0 || id == GetCurrentProcessId())
            continue;
        HANDLE modules = calls.Snapshot(TH32CS_SNAPMODULE, id);
        if (modules == INVALID_HANDLE_VALUE)
            continue;
        ModuleEntry module;
        ZeroMemory(&module, sizeof(module));
        module.ansi.dwSize = wide ? sizeof(module.wide) : sizeof(module.ansi);
        for (BOOL next = calls.FirstModule(modules, &module); next; next = calls.NextModule(modules, &module)) {
            // In the run's encoding; letter case ignored as the system's
            // other lists ignore it.
            TakeSystemText(wide ? "" : module.ansi.szExePath, wide ? module.wide.szExePath : NULL, path);
            if (!index.Contains(watched, path))
                continue;
            TakeSystemText(wide ? "" : process.ansi.szExeFile, wide ? process.wide.szExeFile : NULL, program);
            AddHolder(holders, id, path, program.CStr());
        }
        CloseHandle(modules);
    }
    CloseHandle(processes);
}

// Held open without delete sharing: its deletion would fail.
bool IsHeldOpen(const char* path)
{
    HANDLE file = CallOnPath(CreateFileA, CreateFileW, INVALID_HANDLE_VALUE, path, DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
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
    // The Restart Manager takes wide names only: for the ANSI calls the
    // name in the code page, converted.
    SystemName form;
    WCHAR converted[MAX_PATH];
    if (!form.Take(path.CStr(), PathName))
        return;
    const WCHAR* wide = form.Wide;
    if (wide == NULL && MultiByteToWideChar(CP_ACP, 0, form.Ansi, -1, converted, MAX_PATH) != 0)
        wide = converted;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1];
    if (wide == NULL || RestartManager.StartSession(&session, 0, key) != ERROR_SUCCESS)
        return;
    LPCWSTR files[1] = {wide};
    UINT needed = 0;
    UINT count = kMaxRestartHolders;
    DWORD reasons = 0;
    RM_PROCESS_INFO found[kMaxRestartHolders];
    DWORD listed = RestartManager.RegisterResources(session, 1, files, 0, NULL, 0, NULL);
    if (listed == ERROR_SUCCESS)
        listed = RestartManager.GetList(session, &needed, &count, found, &reasons);
    ByteBuffer name;
    for (UINT i = 0; listed == ERROR_SUCCESS && i < count; ++i) {
        char ansi[CCH_RM_MAX_APP_NAME + 1];
        WideCharToMultiByte(CP_ACP, 0, found[i].strAppName, -1, ansi, sizeof(ansi) - 1, NULL, NULL);
        ansi[sizeof(ansi) - 1] = '\0';
        TakeSystemText(ansi, found[i].strAppName, name);
        if (found[i].Process.dwProcessId != GetCurrentProcessId())
            AddHolder(holders, found[i].Process.dwProcessId, path, name.CStr());
    }
    RestartManager.EndSession(session);
}

}  // namespace

void FindHolders(ByteBuffer& watched, HolderList& holders, uint8_t log)
{
    holders.log = log;
    holders.files.Assign(static_cast<const char*>(NULL));
    holders.processes.Assign(static_cast<const char*>(NULL));
    FindLoaded(watched, holders);
    ByteBuffer line;
    int32_t cursor = 0;
    while (watched.HasIndex(cursor)) {
        watched.ReadLine(&cursor, line, 0);
        if (IsHeldOpen(line.CStr()) && BindRestartManager())
            AskRestartManager(line, holders);
    }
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
