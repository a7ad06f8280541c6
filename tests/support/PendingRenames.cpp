// Reads and tidies PendingFileRenameOperations, where the delayed delete
// leaves the files that the prefix removes at its next start.
#include "tests/support/PendingRenames.h"

#include <windows.h>

#include <cctype>

namespace testsupport {

namespace {

const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";
const char kValue[] = "PendingFileRenameOperations";

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string StoredName(const std::string& path)
{
    return "\\??\\" + path;
}

}  // namespace

// The value is a sequence of source and target strings, each ended by
// NUL, an empty target included, and one more NUL at the end.
std::vector<std::pair<std::string, std::string>> PendingRenames()
{
    std::vector<std::pair<std::string, std::string>> operations;
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return operations;
    DWORD size = 0;
    LONG queried = RegQueryValueExA(key, kValue, NULL, NULL, NULL, &size);
    std::string data(size, '\0');
    if (queried == ERROR_SUCCESS && size > 0)
        queried = RegQueryValueExA(key, kValue, NULL, NULL, reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    if (queried != ERROR_SUCCESS)
        return operations;
    data.resize(size);

    std::vector<std::string> strings;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\0', at);
        if (end == std::string::npos)
            end = data.size();
        strings.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        if (strings[i].empty())
            break;
        operations.emplace_back(strings[i], strings[i + 1]);
    }
    return operations;
}

bool DeletionPending(const std::string& path)
{
    std::string wanted = Upper(StoredName(path));
    for (const auto& operation : PendingRenames()) {
        if (Upper(operation.first) == wanted && operation.second.empty())
            return true;
    }
    return false;
}

void ForgetPendingRenames(const std::string& path)
{
    std::string unwanted = Upper(StoredName(path));
    std::vector<std::pair<std::string, std::string>> operations = PendingRenames();
    std::string data;
    bool changed = false;
    for (const auto& operation : operations) {
        if (Upper(operation.first) == unwanted) {
            changed = true;
            continue;
        }
        data += operation.first + '\0' + operation.second + '\0';
    }
    if (!changed)
        return;
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return;
    if (data.empty()) {
        RegDeleteValueA(key, kValue);
    } else {
        data += '\0';
        RegSetValueExA(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
}

}  // namespace testsupport
