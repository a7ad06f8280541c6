// The SharedDLLs usage counts under HKEY_LOCAL_MACHINE, read and set by
// path, and the test libraries and files that the removal steps work on.
#include "tests/support/SharedDlls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/TestSupport.h"

namespace testsupport {

// Works on the values of one machine-wide key, each named by a file path, and prepares files with
// chosen write times. Each function opens and closes the key for itself, so no handle outlives a
// call. To run without the key, a test saves it, deletes it and restores it, in that order.
// Reading functions return an empty or zero result on failure, while a key, copy or file time that
// cannot be set up aborts the process.
const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

DWORD CountValue::Number() const
{
    DWORD number = 0;
    // Only the size is checked, not the type: four bytes 02 00 00 00 give 2 even as REG_BINARY.
    // Data of another size gives 0, just like a stored zero, so look at exists and data to tell
    // them apart.
    if (data.size() == sizeof(number))
        memcpy(&number, data.data(), sizeof(number));
    return number;
}

CountValue ReadSharedCount(const std::string& path)
{
    CountValue value;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    // Data longer than this buffer makes the query fail, and the value is then reported as not
    // existing.
    char data[256];
    DWORD size = sizeof(data);
    DWORD type = 0;
    LONG queried = RegQueryValueExA(key, path.c_str(), NULL, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (queried == ERROR_SUCCESS) {
        value.exists = true;
        value.type = type;
        value.data.assign(data, size);
    }
    return value;
}

// Opens the key, or creates it with its missing ancestors. The caller must close the handle.
static HKEY CreateSharedDllsKey()
{
    HKEY key = NULL;
    LONG created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (created != ERROR_SUCCESS) {
        fprintf(stderr, "cannot create the SharedDLLs key (%ld)\n", created);
        abort();
    }
    return key;
}

void SetSharedCount(const std::string& path, DWORD count)
{
    HKEY key = CreateSharedDllsKey();
    // A count of 0 is stored as a value, not removed; DeleteSharedCount does the removing.
    RegSetValueExA(key, path.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
    RegCloseKey(key);
}

void DeleteSharedCount(const std::string& path)
{
    HKEY key = NULL;
    // Opened rather than created, so that deleting a count does not bring a missing key into
    // being.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, path.c_str());
    RegCloseKey(key);
}

bool SharedDllsKeyExists()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::vector<SavedValue> SaveSharedDllsKey()
{
    std::vector<SavedValue> values;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        // Both sizes are overwritten by each call, so they and the buffer are set up afresh for
        // every index.
        DWORD nameSize = sizeof(name);
        std::string data(65536, '\0');
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG got = RegEnumValueA(key, index, name, &nameSize, NULL, &type, reinterpret_cast<BYTE*>(&data[0]),
                                 &dataSize);
        if (got != ERROR_SUCCESS)
            break;
        data.resize(dataSize);
        // Type and raw bytes are kept as read, terminators included, so the restore can write them
        // back unchanged.
        values.push_back({std::string(name, nameSize), type, data});
    }
    RegCloseKey(key);
    return values;
}

void DeleteSharedDllsKey()
{
    // The values go with the key, but a key with subkeys is not deleted by this call.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSharedDllsKey);
}

void RestoreSharedDllsKey(const std::vector<SavedValue>& values)
{
    // The key is created even for an empty list. Saving gives an empty list for a missing key and
    // for an empty one, so ask SharedDllsKeyExists beforehand if the difference matters.
    HKEY key = CreateSharedDllsKey();
    for (const SavedValue& value : values)
        RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                       static_cast<DWORD>(value.data.size()));
    RegCloseKey(key);
}

std::string FixturePath(const std::string& name)
{
    return ModuleDirectory() + "\\" + name;
}

void InstallFixture(const std::string& name, const std::string& dest)
{
    // FALSE lets the copy replace a file already at dest.
    BOOL copied = CopyFileA(FixturePath(name).c_str(), dest.c_str(), FALSE);
    if (!copied) {
        fprintf(stderr, "cannot copy %s to %s (%lu)\n", name.c_str(), dest.c_str(), GetLastError());
        abort();
    }
}

// The high half comes first: (1, 0) is 2^32 units of 100 nanoseconds, about 429 seconds after the
// start of the FILETIME count.
FILETIME MakeFileTime(DWORD high, DWORD low)
{
    FILETIME time;
    time.dwHighDateTime = high;
    time.dwLowDateTime = low;
    return time;
}

void SetLastWriteTime(const std::string& path, FILETIME time)
{
    // Setting times needs only the right to write attributes, and the sharing flags admit others
    // that have the file open for reading or writing.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    // The two NULLs leave the creation and access times as they are.
    BOOL set = file != INVALID_HANDLE_VALUE && SetFileTime(file, NULL, NULL, &time);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!set) {
        fprintf(stderr, "cannot set the time of %s (%lu)\n", path.c_str(), GetLastError());
        abort();
    }
}

FILETIME LastWriteTime(const std::string& path)
{
    FILETIME time = MakeFileTime(0, 0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              0, NULL);
    // A file that cannot be opened gives the zero time instead of aborting, so a caller can
    // compare against MakeFileTime(0, 0).
    if (file == INVALID_HANDLE_VALUE)
        return time;
    GetFileTime(file, NULL, NULL, &time);
    CloseHandle(file);
    return time;
}

}  // namespace testsupport
