// Whole files read and written by tvpack, named by UTF-8 paths on every
// platform; a write lands whole or not at all.
#include "tools/FileIo.h"

#include <fstream>
#include <sstream>
#include <system_error>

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

}  // namespace tvpack
