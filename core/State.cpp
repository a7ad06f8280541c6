// Process-wide state that every part of a run shares. The lists are
// defined in one translation unit so that they are constructed in this
// order and destroyed in the reverse one.
#include "core/State.h"

const char kDefaultCaption[] = "Tarvex Uninstaller";
const char* Caption = kDefaultCaption;

ByteBuffer FailedRegistryKeys;
ByteBuffer FailedFiles;
ByteBuffer FailedDirectories;
ByteBuffer RemovedAtRestart;

int32_t CountEntries(const ByteBuffer& list)
{
    // A lone LF inside an entry is part of it.
    int32_t count = 0;
    for (int32_t at = list.Find("\r\n", 0, 1); at != -1; at = list.Find("\r\n", at + 2, 1))
        ++count;
    return count;
}

bool ReadWindowsVersion(OSVERSIONINFOA& version)
{
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(&version) != 0;
}
