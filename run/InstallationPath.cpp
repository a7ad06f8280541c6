// Which section lines name a place of an installation: the only lines any
// step passes to the system.
#include "run/InstallationPath.h"

const char kNotInstallationPath[] = "not a fully qualified path";

namespace {

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Past a name of a UNC path and its closing backslash; 0 when the name is
// empty or not closed.
uint32_t SkipName(const char* path, uint32_t start)
{
    uint32_t end = start;
    while (path[end] != '\0' && path[end] != '\\')
        ++end;
    if (end == start || path[end] != '\\')
        return 0;
    return end + 1;
}

}  // namespace

uint32_t InstallationRootLength(const char* path)
{
    if (IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\')
        return 3;
    if (path[0] != '\\' || path[1] != '\\')
        return 0;
    // "\\?\" and "\\.\" are the device forms, not a server named ? or .
    if ((path[2] == '?' || path[2] == '.') && path[3] == '\\')
        return 0;
    uint32_t share = SkipName(path, 2);
    if (share == 0)
        return 0;
    return SkipName(path, share);
}
