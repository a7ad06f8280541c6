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

// What a run finds for a name as it first meets it: the folder, or the
// reason it has none. The run logs it (LogFolder), tvpack check shows it.
typedef void (*FolderFound)(int32_t name, ByteBuffer& folder, const char* reason, void* context);
// The [Folders] section of the log: "resolved" or "not resolved" lines.
void LogFolder(int32_t name, ByteBuffer& folder, const char* reason, void* context);

// Replaces the folder name that begins a line of the path sections (either
// path of a Backups line) or the pre-uninstall program with its folder,
// each name looked up once, in the order the steps read the lines. A name
// that cannot be resolved leaves its lines as they are: the path rule
// refuses them.
void ResolveFolderNames(SectionTexts& sections, ByteBuffer& program, const OwnPath& own, FolderFound found,
                        void* context);

// How the shell's calls are found: GetProcAddress of the loaded library.
// Tests take calls away to reach the fallbacks of older systems.
typedef FARPROC (*FolderCallLookup)(const char* library, const char* name);
extern FolderCallLookup LookUpFolderCall;

#endif
