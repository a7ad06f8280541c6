// Whole files read and written by tvpack, named by UTF-8 paths on every
// platform; a write lands whole or not at all.
#include "tools/FileIo.h"

#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tvpack {

namespace fs = std::filesystem;

fs::path LocalPath(const std::string& utf8)
{
    return fs::u8path(utf8);
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::ifstream file(LocalPath(path), std::ios::binary);
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = path + ": cannot read";
        return false;
    }
    bytes = text.str();
    return true;
}

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error)
{
    fs::path target = LocalPath(path);
    fs::path temporary = LocalPath(path + ".tvpack-partial");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file)
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            error = path + ": cannot write";
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, target, code);
    if (code) {
        // Some platforms do not rename over an existing file.
        std::error_code ignored;
        fs::remove(target, ignored);
        code.clear();
        fs::rename(temporary, target, code);
    }
    if (code) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = path + ": cannot write (" + code.message() + ")";
        return false;
    }
    return true;
}

#ifdef _WIN32

StampOutcome ReadFileStamp(const std::string& path, uint32_t& versionMs, uint32_t& versionLs, uint32_t& timeHigh,
                           uint32_t& timeLow, std::string& error)
{
    std::wstring wide = LocalPath(path).wstring();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
    versionMs = 0;
    versionLs = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0)
        return StampRead;
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    if (GetFileVersionInfoW(wide.c_str(), handle, size, &block[0]) &&
        VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) && fixed != NULL) {
        versionMs = fixed->dwFileVersionMS;
        versionLs = fixed->dwFileVersionLS;
    }
    return StampRead;
}

#else

StampOutcome ReadFileStamp(const std::string& path, uint32_t&, uint32_t&, uint32_t&, uint32_t&, std::string& error)
{
    error = path +
            ": taking a backup's version and time from its target needs the Windows build, on the machine the "
            "uninstaller runs on; give them with TvBlockAddBackup";
    return StampNeedsWindows;
}

#endif

}  // namespace tvpack
