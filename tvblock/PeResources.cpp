// A resource's bytes in an executable image: the resource directory walked
// with every offset checked against the file.
#include "tvblock/PeResources.h"

#include "info/PeImage.h"

namespace tvpack {

namespace {

const uint32_t kSubdirectoryBit = 0x80000000u;

bool Read32(const std::string& bytes, size_t at, uint32_t& value)
{
    if (bytes.size() < 4 || at > bytes.size() - 4)
        return false;
    value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return true;
}

// The file offset of length bytes at a relative virtual address, when one
// section's raw data holds all of them.
bool FileOffset(const std::string& image, const PeHeaders& headers, uint32_t address, uint32_t length,
                size_t& offset)
{
    const uint8_t* head = reinterpret_cast<const uint8_t*>(image.data());
    PeSection section;
    for (uint32_t i = 0; ReadPeSection(head, headers, i, &section); ++i) {
        if (address < section.virtualAddress)
            continue;
        uint64_t into = address - section.virtualAddress;
        if (into + length > section.rawSize)
            continue;
        uint64_t start = section.rawOffset + into;
        if (start + length > image.size())
            return false;
        offset = static_cast<size_t>(start);
        return true;
    }
    return false;
}

// The target of the entry for id (any entry when id is kAnyEntry) in the
// resource directory at directory, an offset inside [base, base + size).
const uint32_t kAnyEntry = 0xFFFFFFFFu;
bool FindEntry(const std::string& image, size_t base, uint32_t size, uint32_t directory, uint32_t id,
               uint32_t& target)
{
    if (directory > size || size - directory < 16)
        return false;
    size_t table = base + directory;
    uint32_t counts = 0;
    if (!Read32(image, table + 12, counts))
        return false;
    uint32_t entries = (counts & 0xFFFF) + (counts >> 16);
    if ((size - directory - 16) / 8 < entries)
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t name = 0;
        Read32(image, table + 16 + 8 * i, name);
        if (id == kAnyEntry || name == id) {
            Read32(image, table + 16 + 8 * i + 4, target);
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindResource(const std::string& image, uint32_t type, uint32_t id, size_t& offset, uint32_t& length)
{
    const uint8_t* head = reinterpret_cast<const uint8_t*>(image.data());
    uint32_t span = image.size() < 0xFFFFFFFFu ? static_cast<uint32_t>(image.size()) : 0xFFFFFFFFu;
    PeHeaders headers;
    uint32_t address = 0;
    uint32_t size = 0;
    size_t base = 0;
    if (!ReadPeHeaders(head, span, &headers) || !ReadDataDirectory(head, headers, kResourceDirectory, &address, &size) ||
        size == 0 || !FileOffset(image, headers, address, size, base))
        return false;
    uint32_t names = 0;
    uint32_t languages = 0;
    uint32_t data = 0;
    if (!FindEntry(image, base, size, 0, type, names) || !(names & kSubdirectoryBit) ||
        !FindEntry(image, base, size, names & ~kSubdirectoryBit, id, languages) || !(languages & kSubdirectoryBit) ||
        !FindEntry(image, base, size, languages & ~kSubdirectoryBit, kAnyEntry, data) || (data & kSubdirectoryBit) ||
        data > size || size - data < 16)
        return false;
    uint32_t dataAddress = 0;
    Read32(image, base + data, dataAddress);
    Read32(image, base + data + 4, length);
    return FileOffset(image, headers, dataAddress, length, offset);
}

}  // namespace tvpack
