// The SharedDLLs usage counts under HKEY_LOCAL_MACHINE, read and set by
// path, and the test libraries and files that the removal steps work on.
#ifndef TVUN_TESTS_SUPPORT_SHAREDDLLS_H
#define TVUN_TESTS_SUPPORT_SHAREDDLLS_H

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

extern const char kSharedDllsKey[];

struct CountValue {
    bool exists = false;
    DWORD type = 0;
    std::string data;
    // The data as a REG_DWORD (0 when it is not 4 bytes).
    DWORD Number() const;
};

CountValue ReadSharedCount(const std::string& path);
// Writes a REG_DWORD, creating the key when it is missing.
void SetSharedCount(const std::string& path, DWORD count);
void DeleteSharedCount(const std::string& path);

// Every value of the key, to put back after a test that deletes it.
struct SavedValue {
    std::string name;
    DWORD type;
    std::string data;
};
bool SharedDllsKeyExists();
std::vector<SavedValue> SaveSharedDllsKey();
void DeleteSharedDllsKey();
void RestoreSharedDllsKey(const std::vector<SavedValue>& values);

// A file built beside the tests (fx_unregister.dll, fx_plain.dll, fx_version.dll).
std::string FixturePath(const std::string& name);
// Copies a fixture to dest; aborts the test program when that fails.
void InstallFixture(const std::string& name, const std::string& dest);

FILETIME MakeFileTime(DWORD high, DWORD low);
void SetLastWriteTime(const std::string& path, FILETIME time);
FILETIME LastWriteTime(const std::string& path);

}  // namespace testsupport

#endif
