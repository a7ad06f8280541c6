// Whole files read and written by tvpack, named by UTF-8 paths on every
// platform; a write lands whole or not at all.
#ifndef TVUN_TOOLS_FILEIO_H
#define TVUN_TOOLS_FILEIO_H

#include <filesystem>
#include <string>

namespace tvpack {

// A UTF-8 path as the platform's path.
std::filesystem::path LocalPath(const std::string& utf8);

// On failure error is "PATH: cannot open" or "PATH: cannot read".
bool ReadFile(const std::string& path, std::string& bytes, std::string& error);

// Writes through a temporary file beside path and renames it into place,
// so that a failure leaves no half-written file and path untouched.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace tvpack

#endif
