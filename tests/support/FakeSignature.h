// Signed layouts without a signer, for the tests and the fuzzer: a minimal
// PE image, and a file laid out as a signer leaves it (zero padding to a
// multiple of 8, the security directory pointed at an appended table).
// Portable C++.
#ifndef TVUN_TESTS_SUPPORT_FAKESIGNATURE_H
#define TVUN_TESTS_SUPPORT_FAKESIGNATURE_H

#include <cstdint>
#include <string>

namespace testsupport {

const uint32_t kFakePeOffset = 0x80;

struct PeLayout {
    uint32_t magic = 0x10B;  // PE32; 0x20B is PE32+
    uint32_t directoryCount = 16;
    uint32_t optionalLength = 0;  // 0: room for every directory
};

void Put32(std::string& bytes, size_t at, uint32_t value);

// Offsets in the file of the first data directory and of the security
// directory's entry.
uint32_t FirstDirectoryOffset(const PeLayout& layout);
uint32_t SecurityEntryOffset(const PeLayout& layout);

// Headers with no sections, then a few bytes of image.
std::string FakeImage(const PeLayout& layout = PeLayout());

// The file as a signer leaves it, with a table of tableSize bytes (a
// certificate header, then filler).
std::string FakeSign(const std::string& file, const PeLayout& layout = PeLayout(), uint32_t tableSize = 1432);

}  // namespace testsupport

#endif
