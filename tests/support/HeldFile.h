// A file or directory held open the way another program holds it, so that
// deleting or reading it fails for real.
#ifndef TVUN_TESTS_SUPPORT_HELDFILE_H
#define TVUN_TESTS_SUPPORT_HELDFILE_H

#include <windows.h>

#include <string>

namespace testsupport {

// Without FILE_SHARE_DELETE a deletion fails with ERROR_SHARING_VIOLATION.
const DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

class HeldFile {
public:
    HeldFile(const std::string& path, DWORD share, DWORD access = GENERIC_READ);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release();

private:
    HANDLE handle_;
};

// Attributes, or INVALID_FILE_ATTRIBUTES for a path that is not there.
DWORD Attributes(const std::string& path);

}  // namespace testsupport

#endif
