// A file or directory held open the way another program holds it, so that
// deleting or reading it fails for real.
#include "tests/support/HeldFile.h"

namespace testsupport {

HeldFile::HeldFile(const std::string& path, DWORD share, DWORD access)
{
    // Backup semantics let the same call open a directory.
    handle_ = CreateFileA(path.c_str(), access, share, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

HeldFile::~HeldFile()
{
    Release();
}

void HeldFile::Release()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

DWORD Attributes(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

}  // namespace testsupport
