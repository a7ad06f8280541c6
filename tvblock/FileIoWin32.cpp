// Files and folders of the machine that tvpack runs on, on Windows: the
// wide calls, so that any name works whatever the ANSI code page.
#include "tvblock/FileIo.h"

#include <windows.h>

#include "tvblock/TemporaryNames.h"

namespace tvpack {

namespace {

// Wraps Win32 file calls behind UTF-8 strings: a path goes through Wide on its way in, and names
// and full paths come back through Utf8. Reading, writing and stamping return a status and fill an
// error text that starts with the path. WriteFileWhole builds a file under a name from
// DrawTemporaryPath and moves it over the target once the bytes are written and the handle is
// closed. The path helpers accept both slashes when they look for a folder, and JoinPath adds a
// backslash where none ends the folder.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

std::vector<wchar_t> Wide(const std::string& utf8)
{
    // With -1 as the source length, the count includes the ending NUL, so the vector can go
    // straight to a wide call.
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, NULL, 0);
    // A failed conversion leaves one NUL, which reads as an empty string and keeps data() valid.
    std::vector<wchar_t> wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    return wide;
}

std::string Utf8(const wchar_t* wide)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    std::string utf8(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, NULL, NULL);
    // Drops the NUL that the API wrote; a failed conversion, one byte long, becomes the empty
    // string.
    utf8.resize(utf8.size() - 1);
    return utf8;
}

namespace {

bool ToAnsi(const wchar_t* wide, std::string& ansi)
{
    BOOL lossy = FALSE;
    // Without best fit, a character missing from the ANSI page sets lossy instead of turning into
    // a similar letter, which would name another file.
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, NULL, 0, NULL, &lossy);
    if (length <= 0 || lossy)
        return false;
    ansi.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, &ansi[0], length, NULL, &lossy);
    ansi.resize(ansi.size() - 1);
    return !lossy;
}

}  // namespace

bool FullPath(const std::string& utf8, std::string& full)
{
    wchar_t wide[MAX_PATH * 2];
    DWORD length = GetFullPathNameW(Wide(utf8).data(), MAX_PATH * 2, wide, NULL);
    // When the buffer is too small the call returns the size it needs, so a length at or above the
    // buffer size means that nothing usable was written.
    if (length == 0 || length >= MAX_PATH * 2)
        return false;
    full = Utf8(wide);
    return true;
}

bool AnsiPath(const std::string& utf8, std::string& ansi)
{
    std::vector<wchar_t> full(MAX_PATH * 2);
    DWORD length = GetFullPathNameW(Wide(utf8).data(), static_cast<DWORD>(full.size()), full.data(), NULL);
    if (length == 0 || length >= full.size())
        return false;
    if (ToAnsi(full.data(), ansi))
        return true;
    // The 8.3 form of a path can often be written in ANSI when the long name cannot. Windows looks
    // it up on disk, so this fallback needs a file that exists, and it is converted under the same
    // lossless rule.
    std::vector<wchar_t> shortPath(MAX_PATH * 2);
    length = GetShortPathNameW(full.data(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    return length > 0 && length < shortPath.size() && ToAnsi(shortPath.data(), ansi);
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    HANDLE file = CreateFileW(Wide(path).data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot open";
        return false;
    }
    // Cleared after the open succeeds: a file that cannot be opened leaves the caller's bytes as
    // they were, while a later read error leaves what was read up to then.
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        BOOL read = ::ReadFile(file, buffer, sizeof(buffer), &count, NULL);
        if (!read) {
            CloseHandle(file);
            error = path + ": cannot read";
            return false;
        }
        // A successful read of zero bytes is the end of the file, so an empty file gives true and
        // empty bytes.
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    CloseHandle(file);
    return true;
}

std::string DrawTemporaryPath(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    // The folder keeps its slash and the temporary file lands beside the target, on the same
    // volume, where the final move is a rename. A bare name gives a bare temporary name.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + NextTemporaryName();
}

uint64_t ClockSeed()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // The process id fills the upper 32 bits, so two processes that read the same counter still
    // get different seeds in most cases.
    return static_cast<uint64_t>(counter.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
           GetTickCount();
}

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error)
{
    std::vector<wchar_t> temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD failure = ERROR_FILE_EXISTS;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < kTemporaryAttempts; ++attempt) {
        temporary = Wide(DrawTemporaryPath(path));
        // CREATE_NEW, and a reparse point opened as itself: created here and
        // now, never an entry that was there already, a link above all.
        file = CreateFileW(temporary.data(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
        // Read at once, before another call can replace it. A name already taken leads to another
        // draw; an error such as a missing folder would come back for each name, so it ends the
        // loop.
        failure = GetLastError();
        if (file == INVALID_HANDLE_VALUE && failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot write (error " + std::to_string(failure) + ")";
        return false;
    }
    bool written = true;
    for (size_t at = 0; written && at < bytes.size();) {
        DWORD count = 0;
        // WriteFile takes a 32-bit count, so large content goes out in pieces of at most 256 MiB:
        // 600 MiB takes three writes of 256, 256 and 88.
        DWORD chunk = bytes.size() - at < 0x10000000u ? static_cast<DWORD>(bytes.size() - at) : 0x10000000u;
        // A write that succeeds with zero bytes counts as a failure; otherwise the position would
        // stand still and the loop would not end.
        written = WriteFile(file, bytes.data() + at, chunk, &count, NULL) && count > 0;
        at += count;
    }
    // Saved before CloseHandle, which may overwrite the error of a failed write.
    failure = GetLastError();
    BOOL closed = CloseHandle(file);
    if (written && closed) {
        // The target keeps its old content until this move, which does not return before the move
        // has reached the disk.
        BOOL moved = MoveFileExW(temporary.data(), Wide(path).data(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (moved)
            return true;
        failure = GetLastError();
    }
    DeleteFileW(temporary.data());
    error = path + ": cannot write (error " + std::to_string(failure) + ")";
    return false;
}

bool IsFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(Wide(path).data());
    // The invalid value has all bits set, the directory bit among them, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(JoinPath(path, "*")).data(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        std::string name = Utf8(found.cFileName);
        if (name == "." || name == "..")
            continue;
        entries.push_back(FolderEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                      (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

std::string AbsolutePath(const std::string& path)
{
    // Room for the longest path Windows handles, 32,767 characters and the NUL. If the call fails,
    // the caller gets its path back unchanged.
    std::vector<wchar_t> full(32768);
    DWORD length = GetFullPathNameW(Wide(path).data(), static_cast<DWORD>(full.size()), full.data(), NULL);
    if (length == 0 || length >= full.size())
        return path;
    return Utf8(full.data());
}

std::string BesideFile(const std::string& file, const std::string& name)
{
    // A leading separator or a drive letter with its colon makes the name stand by itself, so the
    // file's folder is not put in front.
    bool absolute = (!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == ':');
    if (absolute)
        return name;
    size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? name : JoinPath(file.substr(0, slash), name);
}

StampOutcome ReadFileStamp(const std::string& path, uint32_t& versionMs, uint32_t& versionLs, uint32_t& timeHigh,
                           uint32_t& timeLow, std::string& error)
{
    std::vector<wchar_t> wide = Wide(path);
    // Sharing read, write and delete lets the stamp be taken while another program has the file
    // open for writing.
    HANDLE file = CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": cannot open";
        return StampUnreadable;
    }
    FILETIME written;
    BOOL timed = GetFileTime(file, NULL, NULL, &written);
    CloseHandle(file);
    if (!timed) {
        error = path + ": cannot read its last-write time";
        return StampUnreadable;
    }
    timeHigh = written.dwHighDateTime;
    timeLow = written.dwLowDateTime;
    // A file without version information is no error: the version stays 0.0 and the time alone
    // makes up the stamp.
    versionMs = 0;
    versionLs = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.data(), &handle);
    if (size == 0)
        return StampRead;
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    if (GetFileVersionInfoW(wide.data(), handle, size, &block[0]) &&
        VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) && fixed != NULL) {
        // The pointer leads into block, so the numbers are copied out before block goes away.
        versionMs = fixed->dwFileVersionMS;
        versionLs = fixed->dwFileVersionLS;
    }
    return StampRead;
}

}  // namespace tvpack
