// The execution level in an executable's application manifest: the
// resource directory walked with every offset checked against the file,
// the level attribute found in the manifest's text and rewritten in place.
#include "tools/ExecutionLevel.h"

#include <cstdint>

#include "info/PeImage.h"

namespace tvpack {

namespace {

const char* const kLevels[3] = {"asInvoker", "highestAvailable", "requireAdministrator"};

const uint32_t kManifestType = 24;
const uint32_t kManifestId = 1;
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

// The manifest's bytes: type 24, name 1, its first language.
bool FindManifest(const std::string& image, size_t& offset, uint32_t& length)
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
    if (!FindEntry(image, base, size, 0, kManifestType, names) || !(names & kSubdirectoryBit) ||
        !FindEntry(image, base, size, names & ~kSubdirectoryBit, kManifestId, languages) ||
        !(languages & kSubdirectoryBit) ||
        !FindEntry(image, base, size, languages & ~kSubdirectoryBit, kAnyEntry, data) || (data & kSubdirectoryBit) ||
        data > size || size - data < 16)
        return false;
    uint32_t dataAddress = 0;
    Read32(image, base + data, dataAddress);
    Read32(image, base + data + 4, length);
    return FileOffset(image, headers, dataAddress, length, offset);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool IsExecutionLevel(const std::string& name)
{
    for (const char* level : kLevels) {
        if (name == level)
            return true;
    }
    return false;
}

bool FindExecutionLevel(const std::string& image, LevelSlot& slot)
{
    size_t offset = 0;
    uint32_t length = 0;
    if (!FindManifest(image, offset, length))
        return false;
    std::string text = image.substr(offset, length);
    const std::string name = "requestedExecutionLevel";
    size_t element = text.find(name);
    if (element == std::string::npos)
        return false;
    size_t close = text.find('>', element);
    if (close == std::string::npos)
        close = text.size();
    for (size_t at = text.find("level", element + name.size()); at < close; at = text.find("level", at + 5)) {
        if (!IsBlank(text[at - 1]))
            continue;
        size_t equals = at + 5;
        while (equals < close && IsBlank(text[equals]))
            ++equals;
        if (equals >= close || text[equals] != '=')
            continue;
        size_t quote = equals + 1;
        while (quote < close && IsBlank(text[quote]))
            ++quote;
        if (quote >= close || (text[quote] != '"' && text[quote] != '\''))
            return false;
        size_t end = text.find(text[quote], quote + 1);
        if (end == std::string::npos || end >= close)
            return false;
        size_t next = end + 1;
        while (next < close && IsBlank(text[next]))
            ++next;
        slot.offset = offset + quote + 1;
        slot.room = next - quote - 1;
        slot.quote = text[quote];
        slot.blankNeeded = next < close && text[next] != '/';
        slot.level = text.substr(quote + 1, end - quote - 1);
        return true;
    }
    return false;
}

bool WriteExecutionLevel(std::string& image, const LevelSlot& slot, const std::string& level)
{
    size_t needed = level.size() + 1 + (slot.blankNeeded ? 1 : 0);
    if (needed > slot.room)
        return false;
    std::string written = level + slot.quote + std::string(slot.room - level.size() - 1, ' ');
    image.replace(slot.offset, slot.room, written);
    return true;
}

std::string DefaultExecutionLevel(const Manifest& manifest)
{
    bool perMachine = !manifest.shared.empty() || !manifest.backups.empty();
    if (manifest.hasRegistry) {
        for (treewriter::Root root : {treewriter::ClassesRoot, treewriter::LocalMachine, treewriter::Users}) {
            const treewriter::Key& node = manifest.registry.roots[root];
            if (!node.values.empty() || !node.subkeys.empty())
                perMachine = true;
        }
    }
    return perMachine ? "requireAdministrator" : "asInvoker";
}

}  // namespace tvpack
