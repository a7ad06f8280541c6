// Helpers shared by the tests: scratch installations in the Wine prefix,
// packed copies of tvun.exe, running them, and waiting for a state.
#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

std::string Bytes(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data), buffer.Length);
}

void SetBytes(ByteBuffer& buffer, const std::string& bytes)
{
    buffer.Assign(static_cast<const char*>(nullptr));
    if (!bytes.empty())
        buffer.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string ModuleDirectory()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of("\\/"));
}

std::string TvunPath()
{
    return ModuleDirectory() + "\\tvun.exe";
}

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, NULL);
    bytes.resize(size);
    DWORD read = 0;
    if (size > 0)
        ReadFile(file, &bytes[0], size, &read, NULL);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

OwnPath OwnPathOf(const std::string& ansiPath)
{
    OwnPath own;
    ZeroMemory(&own, sizeof(own));
    lstrcpynA(own.Ansi, ansiPath.c_str(), sizeof(own.Ansi));
    if (!ansiPath.empty())
        MultiByteToWideChar(CP_ACP, 0, ansiPath.c_str(), -1, own.Wide, MAX_PATH + 1);
    return own;
}

std::string ErrorText(DWORD error)
{
    char text[512] = {0};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                                  sizeof(text), NULL);
    std::string shown(text, length);
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n' || shown.back() == ' '))
        shown.pop_back();
    return "error " + std::to_string(error) + ": " + shown;
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> StepElements(const std::string& text)
{
    std::vector<std::string> elements;
    bool inSteps = false;
    bool inRegistry = false;
    for (const std::string& line : TextLines(text)) {
        if (!line.empty() && line[0] == '[') {
            inSteps = line != "[Self-removal]" && line != "[Pre-uninstall program]";
            inRegistry = line == "[Registry]";
            continue;
        }
        size_t tab = line.find('\t');
        if (!inSteps || tab == std::string::npos || line.compare(0, 5, "note\t") == 0)
            continue;
        size_t detail = line.find('\t', tab + 1);
        bool logged = detail != std::string::npos &&
                      (line.compare(detail + 1, 7, "value \"") == 0 ||
                       line.compare(detail + 1, 20, "holds other content:") == 0 ||
                       line.compare(detail + 1, 6, "error ") == 0);
        elements.push_back(inRegistry && logged ? line : line.substr(0, detail));
    }
    return elements;
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot write %s (%lu)\n", path.c_str(), GetLastError());
        abort();
    }
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
}

bool FileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeDirectories(const std::string& path)
{
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), NULL);
    CreateDirectoryA(path.c_str(), NULL);
}

namespace {

// By the wide calls and the \\?\ form: entries whose names the code page
// cannot spell, or whose paths are long, go too.
void RemoveWideTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveWideTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

}  // namespace

void RemoveTree(const std::string& path)
{
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, NULL, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length - 1 : 0), L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    bool qualified = path.size() > 2 && path[1] == ':' && path[2] == '\\';
    RemoveWideTree(qualified ? L"\\\\?\\" + wide : wide);
}

ScratchDir::ScratchDir()
{
    path_ = "C:\\tvtest\\" + UniqueName("t");
    MakeDirectories(path_);
}

ScratchDir::~ScratchDir()
{
    RemoveTree(path_);
}

std::string ScratchDir::File(const std::string& name, const std::string& contents) const
{
    std::string path = *this / name;
    size_t slash = path.find_last_of('\\');
    MakeDirectories(path.substr(0, slash));
    WriteFileBytes(path, contents);
    return path;
}

std::string ScratchDir::Directory(const std::string& name) const
{
    std::string path = *this / name;
    MakeDirectories(path);
    return path;
}

std::string PackTvunStored(const std::string& dest, const std::string& stored)
{
    static std::string image = ReadFileBytes(TvunPath());
    WriteFileBytes(dest, blockwriter::AppendBlock(image, stored));
    return dest;
}

std::string Utf8PlainBlock(const blockwriter::Contents& contents)
{
    blockwriter::Contents utf8 = contents;
    utf8.utf8 = true;
    return blockwriter::PlainBlock(utf8);
}

std::string PackTvunUtf8(const std::string& dest, const blockwriter::Contents& contents)
{
    blockwriter::Contents utf8 = contents;
    utf8.utf8 = true;
    return PackTvun(dest, utf8);
}

std::string PackTvun(const std::string& dest, const blockwriter::Contents& contents)
{
    static std::string image = ReadFileBytes(TvunPath());
    WriteFileBytes(dest, blockwriter::Pack(image, contents));
    return dest;
}

Process::Process(Process&& other) noexcept : handle(other.handle), id(other.id)
{
    other.handle = NULL;
    other.id = 0;
}

Process& Process::operator=(Process&& other) noexcept
{
    if (this != &other) {
        WaitForExit(*this, 0);
        handle = other.handle;
        id = other.id;
        other.handle = NULL;
        other.id = 0;
    }
    return *this;
}

Process::~Process()
{
    WaitForExit(*this, 0);
}

Process StartProgram(const std::string& exe, const std::string& arguments)
{
    std::string commandLine = "\"" + exe + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    Process process;
    BOOL started = CreateProcessA(exe.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info);
    if (!started) {
        fprintf(stderr, "cannot start %s (%lu)\n", exe.c_str(), GetLastError());
        return process;
    }
    CloseHandle(info.hThread);
    process.handle = info.hProcess;
    process.id = info.dwProcessId;
    return process;
}

Process AttachProcess(DWORD processId)
{
    Process process;
    process.handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process.handle != NULL)
        process.id = processId;
    return process;
}

int WaitForExit(Process& process, DWORD timeoutMs)
{
    if (process.handle == NULL)
        return kTimedOut;
    DWORD waited = WaitForSingleObject(process.handle, timeoutMs);
    int code = kTimedOut;
    if (waited == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(process.handle, &exitCode);
        code = static_cast<int>(exitCode);
    } else {
        TerminateProcess(process.handle, 99);
        WaitForSingleObject(process.handle, 5000);
    }
    CloseHandle(process.handle);
    process.handle = NULL;
    return code;
}

int RunProgram(const std::string& exe, const std::string& arguments, DWORD timeoutMs)
{
    Process process = StartProgram(exe, arguments);
    return WaitForExit(process, timeoutMs);
}

bool ProcessRunning(const Process& process)
{
    DWORD waited = WaitForSingleObject(process.handle, 0);
    return waited == WAIT_TIMEOUT;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
}

}  // namespace testsupport
