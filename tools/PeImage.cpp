// How far a Windows executable's own image reaches in its file, to tell an
// uninstaller that carries no block from one whose block is damaged.
#include "tools/PeImage.h"

#include <cstdint>

namespace tvpack {

namespace {

bool Read(const std::string& file, size_t at, size_t length, uint64_t& value)
{
    if (at > file.size() || file.size() - at < length)
        return false;
    value = 0;
    for (size_t i = length; i > 0; --i)
        value = (value << 8) | static_cast<uint8_t>(file[at + i - 1]);
    return true;
}

}  // namespace

bool HoldsOnlyImage(const std::string& file)
{
    uint64_t peOffset = 0;
    if (file.compare(0, 2, "MZ") != 0 || !Read(file, 0x3C, 4, peOffset) || peOffset > file.size() ||
        file.compare(static_cast<size_t>(peOffset), 4, std::string("PE\0\0", 4)) != 0)
        return false;
    size_t header = static_cast<size_t>(peOffset) + 4;
    uint64_t sections = 0;
    uint64_t optionalSize = 0;
    uint64_t magic = 0;
    if (!Read(file, header + 2, 2, sections) || !Read(file, header + 16, 2, optionalSize) ||
        !Read(file, header + 20, 2, magic))
        return false;
    size_t optional = header + 20;
    bool plus = magic == 0x20B;
    if (magic != 0x10B && !plus)
        return false;
    uint64_t end = 0;
    uint64_t directories = 0;
    if (!Read(file, optional + 60, 4, end) || !Read(file, optional + (plus ? 108 : 92), 4, directories))
        return false;
    size_t table = optional + static_cast<size_t>(optionalSize);
    for (uint64_t i = 0; i < sections; ++i) {
        uint64_t rawSize = 0;
        uint64_t rawOffset = 0;
        if (!Read(file, table + 40 * i + 16, 4, rawSize) || !Read(file, table + 40 * i + 20, 4, rawOffset))
            return false;
        if (rawSize > 0 && rawOffset + rawSize > end)
            end = rawOffset + rawSize;
    }
    // Directory 4, the certificate table, holds a file offset; a signature
    // pads the image to 8 bytes before it.
    uint64_t certificates = 0;
    uint64_t certificatesSize = 0;
    if (directories > 4 && Read(file, optional + (plus ? 112 : 96) + 8 * 4, 4, certificates) &&
        Read(file, optional + (plus ? 116 : 100) + 8 * 4, 4, certificatesSize) && certificatesSize > 0 &&
        certificates >= end && certificates - end < 8 && certificates + certificatesSize == file.size())
        end = file.size();
    return end == file.size();
}

}  // namespace tvpack
