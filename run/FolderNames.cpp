// The folder names that a block's lines may begin with, resolved when the
// run starts: the uninstaller's own folder, and the shell's folders as
// Windows reports them on this machine for this user.
#include "run/FolderNames.h"

#include <shlobj.h>
#include <string.h>

#include "core/RunLog.h"
#include "run/AnsiPath.h"
#include "run/Driver.h"

namespace {

// By FolderName from ProgramsFolder on: each common folder after the
// user's own.
const uint8_t kShellFolders[] = {
    CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_APPDATA,  CSIDL_COMMON_APPDATA,  CSIDL_SYSTEM,           CSIDL_PROGRAM_FILES,
};

typedef HRESULT(WINAPI* GetFolderPathCall)(HWND, int, HANDLE, DWORD, LPSTR);
typedef BOOL(WINAPI* GetSpecialFolderPathCall)(HWND, LPSTR, int, BOOL);

// Looked up, never imported: a system without a call still starts the
// uninstaller. The library stays loaded for the run.
FARPROC LookUp(const char* library, const char* name)
{
    HMODULE module = LoadLibraryA(library);
    return module != NULL ? GetProcAddress(module, name) : NULL;
}

template <typename Call>
Call AsCall(FARPROC found)
{
    return reinterpret_cast<Call>(reinterpret_cast<void (*)(void)>(found));
}

// SHGetFolderPathA is in shell32 from Windows 2000 and Me on, in the
// redistributable shfolder.dll before them; SHGetSpecialFolderPathA is in
// shell32 4.71 (Windows 98; 95 and NT 4 with Internet Explorer 4).
bool AskShell(int csidl, char* path)
{
    FARPROC found = LookUpFolderCall("shell32.dll", "SHGetFolderPathA");
    if (found == NULL)
        found = LookUpFolderCall("shfolder.dll", "SHGetFolderPathA");
    if (found != NULL) {
        HRESULT got = AsCall<GetFolderPathCall>(found)(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path);
        if (got == S_OK)
            return true;
    }
    found = LookUpFolderCall("shell32.dll", "SHGetSpecialFolderPathA");
    return found != NULL && AsCall<GetSpecialFolderPathCall>(found)(NULL, path, csidl, FALSE);
}

bool FindShellFolder(uint32_t index, char* path)
{
    int csidl = kShellFolders[index];
    if (AskShell(csidl, path))
        return true;
    // The 95 family has one set of these folders for every user: the
    // common ones exist on the NT family only.
    if (index % 2 == 1 && index < 6 && !IsNtFamily())
        return AskShell(kShellFolders[index - 1], path);
    if (csidl == CSIDL_SYSTEM) {
        UINT length = GetSystemDirectoryA(path, MAX_PATH);
        return length != 0 && length < MAX_PATH;
    }
    if (csidl != CSIDL_PROGRAM_FILES)
        return false;
    // Where Windows keeps the folder for installers that predate the call.
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                                KEY_QUERY_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = MAX_PATH - 1;
    LONG queried = RegQueryValueExA(key, "ProgramFilesDir", NULL, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    return queried == ERROR_SUCCESS && type == REG_SZ;
}

// The path in the code page names the file only when it reads back as the
// path itself: a character that the code page lacks became another one.
bool AnsiNamesOwnPath(const OwnPath& own)
{
    if (own.Wide[0] == L'\0')
        return own.Ansi[0] != '\0';
    WCHAR back[MAX_PATH + 1];
    int length = MultiByteToWideChar(CP_ACP, 0, own.Ansi, -1, back, MAX_PATH + 1);
    return length != 0 && memcmp(back, own.Wide, length * sizeof(WCHAR)) == 0;
}

struct Folders {
    const OwnPath* own;
    ByteBuffer texts[kFolderNameCount];
    // 0 not looked up yet, 1 found, 2 none.
    uint8_t states[kFolderNameCount];
    uint8_t logged;
};

// The name that begins text[at, end), replaced by its folder.
void ResolveAt(Folders& folders, ByteBuffer& text, int32_t at, int32_t end)
{
    uint32_t nameLength = 0;
    int32_t name = FindFolderName(reinterpret_cast<const char*>(text.Data) + at, static_cast<uint32_t>(end - at),
                                  &nameLength);
    if (name < 0)
        return;
    ByteBuffer& folder = folders.texts[name];
    if (folders.states[name] == 0) {
        if (!folders.logged)
            LogHeading("Folders");
        folders.logged = 1;
        const char* reason = FindNamedFolder(static_cast<FolderName>(name), *folders.own, folder);
        folders.states[name] = reason == NULL ? 1 : 2;
        if (reason == NULL)
            LogFormat("resolved\t%s\t%s\r\n", kFolderNames[name], folder.CStr());
        else
            LogFormat("not resolved\t%s\t%s; its lines are left\r\n", kFolderNames[name], reason);
    }
    if (folders.states[name] != 1)
        return;
    text.Erase(at, static_cast<int32_t>(nameLength));
    text.Insert(folder.CStr(), at, folder.Length);
}

// Where the field from at ends: at the next TAB in a Backups line.
int32_t FieldEnd(const ByteBuffer& line, int32_t at, uint8_t backups)
{
    int32_t tab = backups ? line.FindByte('\t', at) : -1;
    return tab < 0 ? line.Length : tab;
}

void ResolveLines(Folders& folders, ByteBuffer& text, uint8_t backups)
{
    if (text.Find("${", 0, 1) < 0)
        return;
    ByteBuffer resolved;
    ByteBuffer line;
    int32_t cursor = 0;
    while (text.HasIndex(cursor)) {
        text.ReadLine(&cursor, line, 1);
        ResolveAt(folders, line, 0, FieldEnd(line, 0, backups));
        int32_t target = backups ? line.FindByte('\t', 0) + 1 : 0;
        if (target > 0)
            ResolveAt(folders, line, target, FieldEnd(line, target, backups));
        resolved.Append(line).Append("\r\n");
    }
    text.Assign(resolved);
}

void KeepFirst(ByteBuffer& text, uint32_t length)
{
    text.Erase(static_cast<int32_t>(length), text.Length - static_cast<int32_t>(length));
}

}  // namespace

FolderCallLookup LookUpFolderCall = LookUp;

const char* FindNamedFolder(FolderName name, const OwnPath& own, ByteBuffer& folder)
{
    if (name == UninstallerFolder) {
        if (!AnsiNamesOwnPath(own))
            return "the uninstaller's path does not fit the ANSI code page";
        // Up to the last backslash of the own path.
        const LeadBytes& lead = AnsiLeadBytes();
        uint32_t length = static_cast<uint32_t>(lstrlenA(own.Ansi));
        uint32_t end = 0;
        for (uint32_t at = FindBackslash(own.Ansi, length, 0, lead); at < length;
             at = FindBackslash(own.Ansi, length, at + 1, lead))
            end = at;
        folder.Assign(own.Ansi);
        KeepFirst(folder, end);
    } else {
        char path[MAX_PATH];
        ZeroMemory(path, sizeof(path));
        if (!FindShellFolder(name - 1, path))
            return "Windows reports no such folder here";
        folder.Assign(path);
    }
    KeepFirst(folder, TrimBackslashes(folder.CStr(), static_cast<uint32_t>(folder.Length), AnsiLeadBytes()));
    return NULL;
}

void ResolveFolderNames(SectionTexts& sections, ByteBuffer& program, const OwnPath& own)
{
    Folders folders;
    folders.own = &own;
    ZeroMemory(folders.states, sizeof(folders.states));
    folders.logged = 0;
    ResolveLines(folders, sections.Shared, 0);
    ResolveLines(folders, sections.Backups, 1);
    ResolveLines(folders, sections.Files, 0);
    ResolveLines(folders, sections.Directories, 0);
    ResolveAt(folders, program, 0, program.Length);
}
