// Reads and tidies PendingFileRenameOperations, where the delayed delete
// leaves the files that the prefix removes at its next start.
#include "tests/support/PendingRenames.h"

#include <windows.h>

namespace testsupport {

namespace {

// Turns the registry value into pairs of source and target, answers whether a path is due for
// deletion, and takes chosen entries out again. Every function rests on PendingRenamesWide; the
// narrow ones convert their argument or result and hand on. Nothing is cached, so each question
// reads the registry afresh, and a removal is a read, a filter and a rewrite of the whole value.
const WCHAR kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const WCHAR kValue[] = L"PendingFileRenameOperations";

std::wstring WideOf(const std::string& ansi)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and empty text measures 0 and skips the second call.
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), NULL, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return wide;
}

// Characters the code page lacks are replaced here, so the result may not convert back to the same
// name. Data that returns to the registry must stay wide.
std::string AnsiOf(const std::wstring& wide)
{
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string ansi(static_cast<size_t>(length), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], length, NULL, NULL);
    return ansi;
}

std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Stored sources carry this four-character prefix; PendingUnder cuts it off again with substr(4).
std::wstring StoredName(const std::wstring& path)
{
    return L"\\??\\" + path;
}

}  // namespace

// The value is a sequence of source and target strings, each ended by
// NUL, an empty target included, and one more NUL at the end. Read wide,
// so that a name the ANSI code page cannot hold stays whole.
std::vector<std::pair<std::wstring, std::wstring>> PendingRenamesWide()
{
    std::vector<std::pair<std::wstring, std::wstring>> operations;
    HKEY key = NULL;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return operations;
    DWORD size = 0;
    LONG queried = RegQueryValueExW(key, kValue, NULL, NULL, NULL, &size);
    // The size is in bytes. The spare character keeps &data[0] valid, and its surplus is trimmed
    // once the second query has set the real size.
    std::wstring data(size / sizeof(WCHAR) + 1, L'\0');
    if (queried == ERROR_SUCCESS && size > 0)
        queried = RegQueryValueExW(key, kValue, NULL, NULL, reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    if (queried != ERROR_SUCCESS)
        return operations;
    data.resize(size / sizeof(WCHAR));

    std::vector<std::wstring> strings;
    size_t at = 0;
    // For A NUL NUL B NUL C NUL NUL this yields "A", "", "B", "C", "". The pairs are then (A, "")
    // and (B, C), and the closing empty string has no partner, so the loop below leaves it out.
    while (at < data.size()) {
        size_t end = data.find(L'\0', at);
        if (end == std::wstring::npos)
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

std::vector<std::pair<std::string, std::string>> PendingRenames()
{
    std::vector<std::pair<std::string, std::string>> operations;
    for (const auto& operation : PendingRenamesWide())
        operations.emplace_back(AnsiOf(operation.first), AnsiOf(operation.second));
    return operations;
}

bool DeletionPendingWide(const std::wstring& path)
{
    std::wstring wanted = Upper(StoredName(path));
    for (const auto& operation : PendingRenamesWide()) {
        // An empty target marks a deletion; a rename of the same source does not count. Both names
        // are in upper case, so letter case does not matter.
        if (Upper(operation.first) == wanted && operation.second.empty())
            return true;
    }
    return false;
}

bool DeletionPending(const std::string& path)
{
    return DeletionPendingWide(WideOf(path));
}

void ForgetPendingRenamesWide(const std::wstring& path)
{
    std::wstring unwanted = Upper(StoredName(path));
    std::wstring data;
    bool changed = false;
    for (const auto& operation : PendingRenamesWide()) {
        // Only the source is compared, so renames of the path go as well as deletions.
        if (Upper(operation.first) == unwanted) {
            changed = true;
            continue;
        }
        // Adding the character L'\0' appends a real NUL; a literal L"\0" would append nothing.
        data += operation.first + L'\0' + operation.second + L'\0';
    }
    if (!changed)
        return;
    HKEY key = NULL;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key);
    if (opened != ERROR_SUCCESS)
        return;
    if (data.empty()) {
        RegDeleteValueW(key, kValue);
    } else {
        // The extra NUL ends the list. The byte count comes from data.size(), which includes the
        // embedded NULs.
        data += L'\0';
        RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size() * sizeof(WCHAR)));
    }
    RegCloseKey(key);
}

void ForgetPendingRenames(const std::string& path)
{
    ForgetPendingRenamesWide(WideOf(path));
}

std::vector<std::string> PendingUnder(const std::string& folder)
{
    std::vector<std::string> found;
    // The trailing backslash keeps siblings out: for C:\App, C:\App\x.dll matches and
    // C:\Apps\x.dll does not.
    std::wstring prefix = Upper(StoredName(WideOf(folder) + L"\\"));
    for (const auto& operation : PendingRenamesWide()) {
        if (Upper(operation.first).compare(0, prefix.size(), prefix) == 0 && operation.second.empty())
            found.push_back(AnsiOf(operation.first.substr(4)));
    }
    return found;
}

void ForgetPendingUnder(const std::string& folder)
{
    // The list is complete before the first removal, so rewriting the value inside the loop does
    // not disturb it.
    for (const std::string& path : PendingUnder(folder))
        ForgetPendingRenames(path);
}

}  // namespace testsupport
