// Signed layouts without a signer, for the tests and the fuzzer: a minimal
// PE image, and a file laid out as a signer leaves it.
#include "tests/support/FakeSignature.h"

namespace testsupport {

namespace {

void Put16(std::string& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

uint32_t FirstDirectory(const PeLayout& layout)
{
    return layout.magic == 0x20B ? 112 : 96;
}

}  // namespace

void Put32(std::string& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

uint32_t FirstDirectoryOffset(const PeLayout& layout)
{
    return kFakePeOffset + 24 + FirstDirectory(layout);
}

uint32_t SecurityEntryOffset(const PeLayout& layout)
{
    return FirstDirectoryOffset(layout) + 8 * 4;
}

std::string FakeImage(const PeLayout& layout)
{
    std::string image(512, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kFakePeOffset);
    image.replace(kFakePeOffset, 4, std::string("PE\0\0", 4));
    Put16(image, kFakePeOffset + 4, 0x14C);
    uint32_t optionalLength = layout.optionalLength != 0 ? layout.optionalLength : FirstDirectory(layout) + 8 * 16;
    Put16(image, kFakePeOffset + 20, optionalLength);
    Put16(image, kFakePeOffset + 24, layout.magic);
    Put32(image, FirstDirectoryOffset(layout) - 4, layout.directoryCount);
    return image + std::string(300, 'i');
}

std::string FakeSign(const std::string& file, const PeLayout& layout, uint32_t tableSize)
{
    std::string signedFile = file + std::string((8 - file.size() % 8) % 8, '\0');
    Put32(signedFile, SecurityEntryOffset(layout), static_cast<uint32_t>(signedFile.size()));
    Put32(signedFile, SecurityEntryOffset(layout) + 4, tableSize);
    std::string table(tableSize, '\x30');
    if (tableSize >= 8) {
        Put32(table, 0, tableSize);
        Put32(table, 4, 0x00020200);
    }
    return signedFile + table;
}

}  // namespace testsupport
