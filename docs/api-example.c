/* The last step of an installer for Acme Notes: it has copied the product
   into INSTALL-DIR and written its registry keys, and now writes the
   uninstaller that removes them again.

   usage: api-example UNINSTALLER INSTALL-DIR PACKED-UNINSTALLER */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tvblock.h"

#ifdef _WIN32
#include <windows.h>

/* The uninstaller runs under this machine's ANSI code page. */
static unsigned CodePage(void)
{
    return GetACP();
}

/* The command line comes in that code page; the library takes UTF-8. */
static char* Utf8(const char* ansi)
{
    int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, NULL, 0);
    wchar_t* wide = (wchar_t*)malloc(units * sizeof(wchar_t));
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, units);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    char* text = (char*)malloc(bytes);
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, bytes, NULL, NULL);
    free(wide);
    return text;
}
#else
/* Built elsewhere, to try it: the code page of Western European Windows. */
static unsigned CodePage(void)
{
    return 1252;
}

static char* Utf8(const char* text)
{
    char* copy = (char*)malloc(strlen(text) + 1);
    strcpy(copy, text);
    return copy;
}
#endif

/* A path below the installation folder. */
static const char* Below(const char* folder, const char* name)
{
    static char path[1024];
    snprintf(path, sizeof(path), "%s\\%s", folder, name);
    return path;
}

int main(int argc, char** argv)
{
    TvBlock* block = NULL;
    int result;
    int i;
    char* uninstaller;
    char* folder;
    char* packed;

    if (argc != 4) {
        fprintf(stderr, "usage: api-example UNINSTALLER INSTALL-DIR PACKED-UNINSTALLER\n");
        return 2;
    }
    uninstaller = Utf8(argv[1]);
    folder = Utf8(argv[2]);
    packed = Utf8(argv[3]);

    result = TvBlockOpen("Acme Notes 2.1", "", "", CodePage(), &block);
    if (result == TVBLOCK_OK)
        result = TvBlockAddFile(block, Below(folder, "notes.exe"));
    if (result == TVBLOCK_OK)
        result = TvBlockAddFile(block, Below(folder, "readme.txt"));
    if (result == TVBLOCK_OK)
        result = TvBlockAddFile(block, Below(folder, "templates\\letter.ant"));
    /* Each directory after everything inside it: only empty ones go. */
    if (result == TVBLOCK_OK)
        result = TvBlockAddDirectory(block, Below(folder, "templates"));
    if (result == TVBLOCK_OK)
        result = TvBlockAddDirectory(block, folder);
    /* The product's key goes with its values; HKCU\Software\Acme, which
       other Acme products share, is added as kept on the way. */
    if (result == TVBLOCK_OK)
        result = TvBlockAddKey(block, "HKEY_CURRENT_USER\\Software\\Acme\\Notes", TVBLOCK_DELETE);
    if (result == TVBLOCK_OK)
        result = TvBlockAddValue(block, "HKEY_CURRENT_USER\\Software\\Acme\\Notes", "Language", TVBLOCK_DELETE);
    if (result == TVBLOCK_OK)
        result = TvBlockAddKey(block, "HKEY_CURRENT_USER\\Software\\Acme\\Notes\\Window", TVBLOCK_DELETE);
    /* The copy, at the execution level that the entries call for:
       asInvoker, since nothing here is per-machine. */
    if (result == TVBLOCK_OK)
        result = TvBlockWrite(block, uninstaller, packed, NULL);

    for (i = 0; block != NULL && i < TvBlockWarningCount(block); ++i)
        fprintf(stderr, "api-example: warning: %s\n", TvBlockWarning(block, i));
    if (result != TVBLOCK_OK)
        fprintf(stderr, "api-example: error %d: %s\n", result, block != NULL ? TvBlockError(block) : "no memory");
    TvBlockClose(block);
    free(uninstaller);
    free(folder);
    free(packed);
    return result == TVBLOCK_OK ? 0 : 1;
}
