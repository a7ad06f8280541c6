// The folder names that a block's lines may begin with, resolved when the
// run starts: the uninstaller's own folder, and the shell's folders as
// Windows reports them on this machine for this user.
#include "run/FolderNames.h"

#include <shlobj.h>
#include <string.h>

#include "core/RunLog.h"
#include "core/State.h"
#include "core/SystemNames.h"
#include "run/AnsiPath.h"
#include "run/Driver.h"

namespace {

// By FolderName from ProgramsFolder on: each common folder after the
// user's own.
const uint8_t kShellFolders[] = {
    CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_APPDATA,  CSIDL_COMMON_APPDATA,  CSIDL_SYSTEM,           CSIDL_PROGRAM_FILES,
};

// The ANSI and the wide forms alike: the path is the buffer of the form.
typedef HRESULT(WINAPI* GetFolderPathCall)(HWND, int, HANDLE, DWORD, void*);
typedef BOOL(WINAPI* GetSpecialFolderPathCall)(HWND, void*, int, BOOL);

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

// SHGetFolderPath is in shell32 from Windows 2000 and Me on, in the
// redistributable shfolder.dll before them; SHGetSpecialFolderPath is in
// shell32 4.71 (Windows 98; 95 and NT 4 with Internet Explorer 4). The
// wide forms for the wide calls: the same calls but for their texts.
bool AskShell(int csidl, void* path, char form)
{
    FolderCallLookup lookUp = LookUpFolderCall;
    const char* shell = "shell32.dll";
    char folderPath[] = "SHGetFolderPathA";
    char specialPath[] = "SHGetSpecialFolderPathA";
    folderPath[sizeof(folderPath) - 2] = form;
    specialPath[sizeof(specialPath) - 2] = form;
    FARPROC found = lookUp(shell, folderPath);
    if (found == NULL)
        found = lookUp("shfolder.dll", folderPath);
    if (found != NULL) {
        HRESULT got = AsCall<GetFolderPathCall>(found)(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path);
        if (got == S_OK)
            return true;
    }
    found = lookUp(shell, specialPath);
    return found != NULL && AsCall<GetSpecialFolderPathCall>(found)(NULL, path, csidl, FALSE);
}

// Where a shell does not know the system or the program-files folder
// (before shell32 5.0): the system's own answer, and the program-files
// folder as Windows records it in the registry.
bool FindFolderWithoutShell(int csidl, void* path, char form)
{
    uint8_t wide = form == 'W';
    if (csidl == CSIDL_SYSTEM) {
        UINT length = wide ? GetSystemDirectoryW(static_cast<WCHAR*>(path), MAX_PATH)
                           : GetSystemDirectoryA(static_cast<char*>(path), MAX_PATH);
        return length != 0 && length < MAX_PATH;
    }
    if (csidl != CSIDL_PROGRAM_FILES)
        return false;
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                                &key);
    if (opened != ERROR_SUCCESS)
        return false;
    // One character short of the zeroed buffer: the text ends in a NUL
    // whatever the value holds.
    ZeroMemory(path, MAX_PATH * (wide ? sizeof(WCHAR) : 1));
    DWORD type = REG_NONE;
    DWORD size = (MAX_PATH - 1) * (wide ? sizeof(WCHAR) : 1);
    LONG queried = wide ? RegQueryValueExW(key, L"ProgramFilesDir", NULL, &type, static_cast<BYTE*>(path), &size)
                        : RegQueryValueExA(key, "ProgramFilesDir", NULL, &type, static_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    return queried == ERROR_SUCCESS && type == REG_SZ;
}

bool FindShellFolder(uint32_t index, void* path, char form)
{
    const uint8_t* csidl = kShellFolders + index;
    if (AskShell(csidl[0], path, form) || FindFolderWithoutShell(csidl[0], path, form))
        return true;
    // The 95 family has one set of these folders for every user: the
    // common ones exist on the NT family only.
    return index % 2 == 1 && index < 6 && !IsNtFamily() && AskShell(csidl[-1], path, form);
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

void KeepFirst(ByteBuffer& text, uint32_t length)
{
    text.Erase(static_cast<int32_t>(length), text.Length - static_cast<int32_t>(length));
}

struct Folders {
    const OwnPath* own;
    FolderFound found;
    void* context;
    // Each name is reported when the run first meets it.
    uint8_t met[kFolderNameCount];
    // The text resolved so far, and where the text not yet in it starts.
    ByteBuffer resolved;
    int32_t copied;
};

// The folder in place of the name that begins text[at, end), if one does:
// the text before it and the folder go into the resolved text.
void ResolveAt(Folders& folders, const ByteBuffer& text, int32_t at, int32_t end)
{
    uint32_t nameLength = 0;
    int32_t name = FindFolderName(reinterpret_cast<const char*>(text.Data) + at, static_cast<uint32_t>(end - at),
                                  &nameLength);
    if (name < 0)
        return;
    // Asked again for every line: the system's answer stays the same.
    ByteBuffer folder;
    const char* reason = FindNamedFolder(static_cast<FolderName>(name), *folders.own, folder);
    if (!folders.met[name])
        folders.found(name, folder, reason, folders.context);
    folders.met[name] = 1;
    if (reason != NULL)
        return;
    if (at > folders.copied)
        folders.resolved.Append(reinterpret_cast<const char*>(text.Data) + folders.copied, at - folders.copied);
    folders.resolved.Append(folder);
    folders.copied = at + static_cast<int32_t>(nameLength);
}

// Where a path that starts at from ends: at the line's end, in a Backups
// line at the TAB after it.
int32_t PathEnd(const ByteBuffer& text, int32_t from, int32_t lineEnd, uint8_t backups)
{
    int32_t tab = backups ? text.FindByte('\t', from) : -1;
    return tab < 0 || tab > lineEnd ? lineEnd : tab;
}

// Each line's path, both of a Backups line; the text is copied only when a
// name is there.
void ResolveLines(Folders& folders, ByteBuffer& text, uint8_t backups)
{
    folders.resolved.Assign(static_cast<const char*>(NULL));
    folders.copied = 0;
    for (int32_t start = 0; start < text.Length;) {
        int32_t lineEnd = text.Find("\r\n", start, 1);
        if (lineEnd < 0)
            lineEnd = text.Length;
        int32_t end = PathEnd(text, start, lineEnd, backups);
        ResolveAt(folders, text, start, end);
        if (end < lineEnd)
            ResolveAt(folders, text, end + 1, PathEnd(text, end + 1, lineEnd, backups));
        start = lineEnd + 2;
    }
    if (folders.copied == 0)
        return;
    if (text.Length > folders.copied)
        folders.resolved.Append(reinterpret_cast<const char*>(text.Data) + folders.copied, text.Length - folders.copied);
    text.Assign(folders.resolved);
}

}  // namespace

FolderCallLookup LookUpFolderCall = LookUp;

void LogFolder(int32_t name, ByteBuffer& folder, const char* reason, void* context)
{
    // The heading before the first name only.
    uint8_t* headed = static_cast<uint8_t*>(context);
    if (!*headed)
        LogHeading("Folders");
    *headed = 1;
    if (reason == NULL)
        LogFormat("resolved\t%s\t%s\r\n", FolderNameText(name), folder.CStr());
    else
        LogFormat("not resolved\t%s\t%s; its lines are left\r\n", FolderNameText(name), reason);
}

const char* FindNamedFolder(FolderName name, const OwnPath& own, ByteBuffer& folder)
{
    const LeadBytes& lead = BlockLeadBytes();
    uint32_t length = 0;
    if (name == UninstallerFolder) {
        // An ANSI block's texts name the file in the code page alone.
        if (!TextsAreUtf8() && !AnsiNamesOwnPath(own))
            return "the uninstaller's path does not fit the ANSI code page";
        // Up to the last backslash of the own path.
        TakeSystemText(own.Ansi, own.Wide, folder);
        const char* text = folder.CStr();
        uint32_t whole = static_cast<uint32_t>(folder.Length);
        for (uint32_t at = FindBackslash(text, whole, 0, lead); at < whole; at = FindBackslash(text, whole, at + 1, lead))
            length = at;
    } else {
        // The system's text in the block's encoding, from the call of the
        // form that the run's calls have.
        WCHAR path[MAX_PATH];
        ZeroMemory(path, sizeof(path));
        uint8_t wide = CallsAreWide();
        if (!FindShellFolder(name - 1, path, wide ? 'W' : 'A'))
            return "Windows reports no such folder here";
        TakeSystemText(wide ? "" : reinterpret_cast<const char*>(path), wide ? path : NULL, folder);
        length = static_cast<uint32_t>(folder.Length);
    }
    KeepFirst(folder, TrimBackslashes(folder.CStr(), length, lead));
    return NULL;
}

void ResolveFolderNames(SectionTexts& sections, ByteBuffer& program, const OwnPath& own, FolderFound found,
                        void* context)
{
    Folders folders;
    folders.own = &own;
    folders.found = found;
    folders.context = context;
    ZeroMemory(folders.met, sizeof(folders.met));
    ResolveLines(folders, sections.Shared, 0);
    ResolveLines(folders, sections.Backups, 1);
    ResolveLines(folders, sections.Files, 0);
    ResolveLines(folders, sections.Directories, 0);
    ResolveLines(folders, program, 0);
}
