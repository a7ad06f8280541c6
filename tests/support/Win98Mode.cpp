// The prefix made to report Windows 98 (the 95 family) to the programs
// started while a Win98Mode lives, and the earlier setting put back after.
#include "tests/support/Win98Mode.h"

#include <windows.h>

#include "tests/support/TestSupport.h"

namespace testsupport {

Win98Mode::Win98Mode()
{
    HKEY key = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    char previous[64] = {0};
    DWORD size = sizeof(previous) - 1;
    LONG read = RegQueryValueExA(key, "Version", NULL, NULL, reinterpret_cast<BYTE*>(previous), &size);
    hadPrevious_ = read == ERROR_SUCCESS;
    previous_ = previous;
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
    RegCloseKey(key);
}

Win98Mode::~Win98Mode()
{
    HKEY key = NULL;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, KEY_ALL_ACCESS, &key);
    if (hadPrevious_)
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous_.c_str()),
                       static_cast<DWORD>(previous_.size() + 1));
    else
        RegDeleteValueA(key, "Version");
    RegCloseKey(key);
}

std::string ReportedVersion(const std::string& dir)
{
    std::string output = dir + "\\ver.txt";
    RunProgram("C:\\windows\\system32\\cmd.exe", "/c ver > " + output);
    return ReadFileBytes(output);
}

}  // namespace testsupport
