// Where the parts of a PE image lie: every field is read only after its
// bytes are known to lie inside the span given, so that a truncated or
// hostile header gives "not a PE image" and never a read out of bounds.
#include "info/PeImage.h"

namespace {

// Where the MZ header keeps the offset of the PE signature.
const uint32_t kNewHeaderOffset = 0x3C;
const uint32_t kSignatureLength = 4;
const uint32_t kFileHeaderLength = 20;
const uint32_t kSectionHeaderLength = 40;
const uint32_t kDirectoryLength = 8;

// The directory count and the first directory, from the optional header's
// start, for PE32 and PE32+.
struct OptionalLayout {
    uint32_t magic;
    uint32_t countAt;
    uint32_t firstDirectory;
};
// In both layouts the count takes the 4 bytes just before the first directory; PE32+ has the pair
// 16 bytes further on.
const OptionalLayout kLayouts[2] = {{0x10B, 92, 96}, {0x20B, 108, 112}};

uint32_t Little16(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8);
}

// Put together byte by byte, so that neither the alignment nor the byte order of the machine
// matters. The caller has checked that the bytes are there.
uint32_t Little32(const uint8_t* bytes)
{
    return Little16(bytes) | (Little16(bytes + 2) << 16);
}

uint8_t Fits(uint32_t length, uint32_t at, uint32_t count)
{
    // Subtracts instead of adding: at + count could wrap for an offset such as 0xFFFFFFFF taken
    // from the file, and then pass. A count of 0 asks only whether at is not past the end.
    return at <= length && length - at >= count ? 1 : 0;
}

}  // namespace

uint8_t ReadPeHeaders(const uint8_t* head, uint32_t length, PeHeaders* headers)
{
    if (length > kPeHeadSpan)
        length = kPeHeadSpan;
    if (length < 2 || head[0] != 'M' || head[1] != 'Z' || !Fits(length, kNewHeaderOffset, 4))
        return 0;
    uint32_t signature = Little32(head + kNewHeaderOffset);
    // The 2 bytes more are the optional header's magic, read below before the header's length is
    // judged.
    if (!Fits(length, signature, kSignatureLength + kFileHeaderLength + 2))
        return 0;
    const uint8_t* pe = head + signature;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
        return 0;
    uint32_t fileHeader = signature + kSignatureLength;
    uint32_t sectionCount = Little16(head + fileHeader + 2);
    uint32_t optionalLength = Little16(head + fileHeader + 16);
    uint32_t optional = fileHeader + kFileHeaderLength;
    uint32_t magic = Little16(head + optional);

    const OptionalLayout* layout = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        if (kLayouts[i].magic == magic)
            layout = &kLayouts[i];
    }
    // This also puts the directory count inside the optional header, as it lies in front of the
    // first directory.
    if (layout == 0 || optionalLength < layout->firstDirectory)
        return 0;
    // The optional header and the section table after it lie in the span;
    // both lengths are small numbers, so the sums cannot wrap.
    uint32_t sectionTable = optional + optionalLength;
    // The first test keeps the subtraction from wrapping. With 4096 bytes and a table at 376, 3720
    // bytes are left, room for 93 section headers.
    if (!Fits(length, sectionTable, 0) || (length - sectionTable) / kSectionHeaderLength < sectionCount)
        return 0;
    uint32_t count = Little32(head + optional + layout->countAt);
    uint32_t room = (optionalLength - layout->firstDirectory) / kDirectoryLength;
    headers->dataDirectories = optional + layout->firstDirectory;
    // The file's own count is not relied on: a PE32 optional header of 224 bytes has room for (224
    // - 96) / 8 = 16 directories, even if it claims more. ReadDataDirectory depends on this limit
    // for its bounds.
    headers->directoryCount = count < room ? count : room;
    headers->sectionTable = sectionTable;
    headers->sectionCount = sectionCount;
    return 1;
}

uint8_t ReadDataDirectory(const uint8_t* head, const PeHeaders& headers, uint32_t index, uint32_t* address,
                          uint32_t* size)
{
    if (index >= headers.directoryCount)
        return 0;
    // In bounds without a further check, provided that head and headers belong together.
    const uint8_t* entry = head + headers.dataDirectories + index * kDirectoryLength;
    *address = Little32(entry);
    *size = Little32(entry + 4);
    return 1;
}

uint8_t ReadPeSection(const uint8_t* head, const PeHeaders& headers, uint32_t index, PeSection* section)
{
    if (index >= headers.sectionCount)
        return 0;
    const uint8_t* entry = head + headers.sectionTable + index * kSectionHeaderLength;
    // The raw size stands before the raw offset in the file, unlike in PeSection.
    section->virtualAddress = Little32(entry + 12);
    section->rawSize = Little32(entry + 16);
    section->rawOffset = Little32(entry + 20);
    return 1;
}

uint8_t FindCertificateTable(const uint8_t* head, uint32_t length, uint32_t fileSize, uint32_t* tableStart)
{
    PeHeaders headers;
    if (!ReadPeHeaders(head, length, &headers))
        return 0;
    uint32_t address = 0;
    uint32_t size = 0;
    if (!ReadDataDirectory(head, headers, kSecurityDirectory, &address, &size))
        return 0;
    // address is below fileSize when the subtraction is reached, so it cannot wrap. In a file of
    // 10000 bytes a table at 9000 of size 1000 passes; with 5 bytes appended 1005 are left and it
    // does not.
    if (size == 0 || address >= fileSize || fileSize - address != size)
        return 0;
    *tableStart = address;
    return 1;
}

uint32_t SigningPaddingLimit(const uint8_t* before, uint32_t length)
{
    uint32_t zeros = 0;
    // Counts backwards from the table: bytes ending in 5, 0, 0 give 2.
    while (zeros < length && zeros < kMaxSigningPadding && before[length - 1 - zeros] == 0)
        ++zeros;
    return zeros;
}

uint32_t FindTrailerEnds(FileBytesReader read, const void* source, uint32_t size,
                         uint32_t ends[kMaxSigningPadding + 1])
{
    uint8_t head[kPeHeadSpan];
    uint32_t headLength = size < kPeHeadSpan ? size : kPeHeadSpan;
    if (!read(source, 0, head, headLength))
        return 0;
    uint32_t tableStart = 0;
    if (!FindCertificateTable(head, headLength, size, &tableStart)) {
        ends[0] = size;
        return 1;
    }
    uint8_t before[kMaxSigningPadding];
    // A table that starts within the first 7 bytes has fewer in front of it; reading 7 would make
    // the offset wrap.
    uint32_t beforeLength = tableStart < kMaxSigningPadding ? tableStart : kMaxSigningPadding;
    if (!read(source, tableStart - beforeLength, before, beforeLength))
        return 0;
    // Only an upper limit, since the trailer can itself end in zeros: the offset 0x12345 is stored
    // as 45 23 01 00. Hence each length of padding up to it becomes a candidate.
    uint32_t limit = SigningPaddingLimit(before, beforeLength);
    // With a table at 9000 and two zeros in front, the ends are 9000, 8999 and 8998, and the
    // result is 3. limit is at most 7, so the array's 8 places suffice.
    for (uint32_t padding = 0; padding <= limit; ++padding)
        ends[padding] = tableStart - padding;
    return limit + 1;
}
