// Files named by UTF-8 paths through the wide Windows calls, whatever the
// test's ANSI code page, and console programs run with their output kept.
#include "tests/support/WideFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace testsupport {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), NULL, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, NULL, NULL);
    return utf8;
}

std::wstring WidePath(const std::string& utf8)
{
    bool qualified = utf8.size() > 2 && utf8[1] == ':' && utf8[2] == '\\';
    return qualified ? L"\\\\?\\" + Wide(utf8) : Wide(utf8);
}

std::string Ansi(const std::string& utf8)
{
    std::wstring wide = Wide(utf8);
    if (wide.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL, NULL);
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], length, NULL, NULL);
    return ansi;
}

std::string Utf8FromAnsi(const std::string& ansi)
{
    if (ansi.empty())
        return std::string();
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), NULL, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return Utf8(wide);
}

void CreateDirectoryUtf8(const std::string& path)
{
    for (size_t slash = path.find('\\', 3);; slash = path.find('\\', slash + 1)) {
        CreateDirectoryW(WidePath(path.substr(0, slash)).c_str(), NULL);
        if (slash == std::string::npos)
            break;
    }
}

void CreateFileUtf8(const std::string& path, const std::string& contents)
{
    CreateDirectoryUtf8(path.substr(0, path.rfind('\\')));
    HANDLE file =
        CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot create %s (%lu)\n", path.c_str(), GetLastError());
        abort();
    }
    DWORD written = 0;
    WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, NULL);
    CloseHandle(file);
}

bool ExistsUtf8(const std::string& path)
{
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

void AddTree(const std::wstring& folder, const std::string& prefix, std::vector<std::string>& entries)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::string entry = prefix + Utf8(name);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            entries.push_back(entry + "\\");
            AddTree(folder + L"\\" + name, entry + "\\", entries);
        } else {
            entries.push_back(entry);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::vector<std::string> TreeUtf8(const std::string& folder)
{
    std::vector<std::string> entries;
    AddTree(WidePath(folder), "", entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}

void SetValueUtf8(HKEY root, const std::string& key, const std::string& name, const std::string& data)
{
    HKEY opened = NULL;
    LONG created = RegCreateKeyExW(root, Wide(key).c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &opened, NULL);
    if (created != ERROR_SUCCESS) {
        fprintf(stderr, "cannot create key %s (%ld)\n", key.c_str(), created);
        abort();
    }
    std::wstring wide = Wide(data);
    RegSetValueExW(opened, name.empty() ? NULL : Wide(name).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(wide.c_str()), static_cast<DWORD>((wide.size() + 1) * 2));
    RegCloseKey(opened);
}

void SetNumberUtf8(HKEY root, const std::string& key, const std::string& name, DWORD number)
{
    HKEY opened = NULL;
    LONG created = RegCreateKeyExW(root, Wide(key).c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &opened, NULL);
    if (created != ERROR_SUCCESS) {
        fprintf(stderr, "cannot create key %s (%ld)\n", key.c_str(), created);
        abort();
    }
    RegSetValueExW(opened, Wide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(opened);
}

bool ValueExistsUtf8(HKEY root, const std::string& key, const std::string& name)
{
    HKEY opened = NULL;
    if (RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    LONG queried = RegQueryValueExW(opened, Wide(name).c_str(), NULL, NULL, NULL, NULL);
    RegCloseKey(opened);
    return queried == ERROR_SUCCESS;
}

void DeleteValueUtf8(HKEY root, const std::string& key, const std::string& name)
{
    HKEY opened = NULL;
    if (RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(opened, Wide(name).c_str());
    RegCloseKey(opened);
}

bool KeyExistsUtf8(HKEY root, const std::string& key)
{
    HKEY opened = NULL;
    LONG result = RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_READ, &opened);
    if (result == ERROR_SUCCESS)
        RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

CapturedRun RunCapturing(const std::string& commandLine, DWORD timeoutMs)
{
    CapturedRun run = {kTimedOut, std::string(), std::string()};
    char folder[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, folder);
    std::string base = std::string(folder) + UniqueName("tvcapture");
    SECURITY_ATTRIBUTES inherit;
    ZeroMemory(&inherit, sizeof(inherit));
    inherit.nLength = sizeof(inherit);
    inherit.bInheritHandle = TRUE;
    HANDLE out = CreateFileA((base + ".out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    HANDLE err = CreateFileA((base + ".err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = NULL;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    std::wstring line = Wide(commandLine);
    BOOL started = CreateProcessW(NULL, &line[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &info);
    CloseHandle(out);
    CloseHandle(err);
    if (started) {
        CloseHandle(info.hThread);
        if (WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            run.code = static_cast<int>(code);
        } else {
            TerminateProcess(info.hProcess, 1);
        }
        CloseHandle(info.hProcess);
    }
    run.out = ReadFileBytes(base + ".out");
    run.err = ReadFileBytes(base + ".err");
    DeleteFileA((base + ".out").c_str());
    DeleteFileA((base + ".err").c_str());
    return run;
}

}  // namespace testsupport
