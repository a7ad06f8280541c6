// Which section lines name a place of an installation: the only lines any
// step passes to the system.
#ifndef TVUN_RUN_INSTALLATIONPATH_H
#define TVUN_RUN_INSTALLATIONPATH_H

#include <stdint.h>

// The length of a fully qualified path's root: 3 for a drive letter, colon
// and backslash; up to the backslash after the share for \\server\share\ .
// 0 for every other path: a relative one ("a.txt", "C:a.txt", "\a.txt")
// would be resolved against the current folder or the system's search
// path, and the device forms \\?\ and \\.\ reach past the file system's
// own rules.
uint32_t InstallationRootLength(const char* path);

// What the log says of a line that fails the test.
extern const char kNotInstallationPath[];

inline uint8_t IsInstallationPath(const char* path)
{
    return InstallationRootLength(path) != 0 ? 1 : 0;
}

#endif
