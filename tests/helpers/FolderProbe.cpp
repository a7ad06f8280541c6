// Finds the folders of a shell that has only SHGetSpecialFolderPathA and
// knows no common folder, as shell32 4.71 of the 95 family: each name's
// folder, or why it has none, one a line, into the file named by the
// command line. tests/FolderNames_test starts it under both families.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "run/FolderNames.h"

namespace {

BOOL WINAPI OldSpecialFolderPath(HWND, LPSTR path, int csidl, BOOL)
{
    const char* folder = csidl == CSIDL_PROGRAMS        ? "C:\\Shell471\\Start Menu\\Programs"
                         : csidl == CSIDL_DESKTOPDIRECTORY ? "C:\\Shell471\\Desktop"
                         : csidl == CSIDL_APPDATA        ? "C:\\Shell471\\Application Data"
                                                          : NULL;
    if (folder == NULL)
        return FALSE;
    strcpy(path, folder);
    return TRUE;
}

FARPROC OldShell(const char* library, const char* name)
{
    if (strcmp(library, "shell32.dll") == 0 && strcmp(name, "SHGetSpecialFolderPathA") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(OldSpecialFolderPath));
    return NULL;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    LookUpFolderCall = OldShell;
    OwnPath own;
    ZeroMemory(&own, sizeof(own));
    strcpy(own.Ansi, "C:\\Acme\\uninstall.exe");
    FILE* out = fopen(argv[1], "wb");
    if (out == NULL)
        return 2;
    for (int name = 0; name < kFolderNameCount; ++name) {
        ByteBuffer folder;
        const char* reason = FindNamedFolder(static_cast<FolderName>(name), own, folder);
        fprintf(out, "%s %s\n", FolderNameText(name), reason == NULL ? folder.CStr() : reason);
    }
    fclose(out);
    return 0;
}
