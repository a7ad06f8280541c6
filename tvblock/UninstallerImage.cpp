// What tvpack and the library take for the uninstaller to pack: a whole
// PE32 image that carries the uninstaller's mark, a resource that no other
// executable has.
#include "tvblock/UninstallerImage.h"

#include <cstdint>

#include "info/PeImage.h"
#include "res/resource.h"
#include "tvblock/PeResources.h"

namespace tvpack {

namespace {

// Runs a row of tests over the image's bytes and returns the text of the first that fails, or an
// empty string. The order matters: the header tests make the later field reads possible, and the
// mark is looked up last, through the resource directory.
const uint32_t kRcDataType = 10;
const uint32_t kPe32Magic = 0x10B;
// From the optional header's start.
const uint32_t kSizeOfHeadersAt = 60;

// Reads a little-endian number of up to four bytes, so 0B 01 gives 0x10B. It checks no bounds: the
// caller must know that the bytes are there.
uint32_t Little(const std::string& bytes, size_t at, size_t length)
{
    uint32_t value = 0;
    for (size_t i = length; i > 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i - 1]);
    return value;
}

}  // namespace

std::string UninstallerImageProblem(const std::string& image)
{
    const std::string retry = ": pack a fresh copy of tvun.exe";
    if (image.size() < 2 || image.compare(0, 2, "MZ") != 0)
        return "not a Windows executable";
    const uint8_t* head = reinterpret_cast<const uint8_t*>(image.data());
    uint32_t span = image.size() < kPeHeadSpan ? static_cast<uint32_t>(image.size()) : kPeHeadSpan;
    PeHeaders headers;
    if (image.size() > 0xFFFFFFFFu || !ReadPeHeaders(head, span, &headers))
        return "its PE headers are missing, cut short or point outside the file: not a whole executable" + retry;
    // ReadPeHeaders has found the optional header in the span.
    uint32_t optional = Little(image, 0x3C, 4) + 24;
    // The 24 skipped bytes are the PE signature (4) and the file header (20): with 0x80 at 0x3C,
    // the optional header starts at 0x98.
    if (Little(image, optional, 2) != kPe32Magic)
        return "a 64-bit (PE32+) executable, not the 32-bit uninstaller" + retry;
    if (Little(image, optional + kSizeOfHeadersAt, 4) > image.size())
        return "its headers claim more bytes than the file holds: the file is cut short" + retry;
    for (uint32_t i = 0; i < headers.sectionCount; ++i) {
        PeSection section;
        ReadPeSection(head, headers, i, &section);
        // The sum is made in 64 bits, since in 32 it could wrap to a small number and pass. A
        // section without raw data may name any offset.
        if (section.rawSize > 0 && static_cast<uint64_t>(section.rawOffset) + section.rawSize > image.size())
            return "section " + std::to_string(i + 1) + " lies past the end of the file: the file is cut short" +
                   retry;
    }
    size_t offset = 0;
    uint32_t length = 0;
    const std::string mark = UNINSTALLER_MARK_TEXT;
    // FindResource comes first because it sets offset and length. The comparison covers the
    // resource's full length, so a longer text that merely starts with the mark fails too.
    if (!FindResource(image, kRcDataType, IDR_UNINSTALLER_MARK, offset, length) ||
        image.compare(offset, length, mark) != 0)
        return "not the uninstaller: it lacks tvun.exe's mark (resource RCDATA " +
               std::to_string(IDR_UNINSTALLER_MARK) + ")" + retry;
    return std::string();
}

}  // namespace tvpack
