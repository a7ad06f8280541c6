// The folder names that a block's lines may begin with, resolved when the
// run starts: the uninstaller's own folder, and the shell's folders as
// Windows reports them on this machine for this user.
#ifndef TVUN_RUN_FOLDERNAMES_H
#define TVUN_RUN_FOLDERNAMES_H

#include <windows.h>

#include "core/ByteBuffer.h"
#include "info/InstallationPath.h"
#include "info/UninstallInfo.h"
#include "run/OwnPath.h"

// The folder that a name stands for, without a trailing backslash: NULL,
// or why there is none.
const char* FindNamedFolder(FolderName name, const OwnPath& own, ByteBuffer& folder);

// Replaces the folder name that begins a line of the path sections (either
// path of a Backups line) or the pre-uninstall program with its folder,
// each name looked up once and logged under [Folders]. A name that cannot
// be resolved leaves its lines as they are: the path rule refuses them.
void ResolveFolderNames(SectionTexts& sections, ByteBuffer& program, const OwnPath& own);

// How the shell's calls are found: GetProcAddress of the loaded library.
// Tests take calls away to reach the fallbacks of older systems.
typedef FARPROC (*FolderCallLookup)(const char* library, const char* name);
extern FolderCallLookup LookUpFolderCall;

#endif
