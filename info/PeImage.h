// Where the parts of a PE image lie, as the block reader and tvpack need
// them: data directories, sections and a signer's certificate table, read
// defensively from the file's first bytes. Portable: no platform headers.
#ifndef TVUN_INFO_PEIMAGE_H
#define TVUN_INFO_PEIMAGE_H

#include <stdint.h>

// The headers are looked for in the file's first bytes only: a file whose
// headers lie further in is not taken for a PE image.
const uint32_t kPeHeadSpan = 4096;

const uint32_t kResourceDirectory = 2;
// Its address is a file offset, not a relative virtual address.
const uint32_t kSecurityDirectory = 4;

// A signer pads the file with up to this many zero bytes in front of the
// certificate table, to a multiple of 8.
const uint32_t kMaxSigningPadding = 7;

// Offsets from the start of the file.
struct PeHeaders {
    uint32_t dataDirectories;
    uint32_t directoryCount;
    uint32_t sectionTable;
    uint32_t sectionCount;
};

// Where a section's raw data lies in the file, and its address in memory.
struct PeSection {
    uint32_t virtualAddress;
    uint32_t rawOffset;
    uint32_t rawSize;
};

// 1 when the file's first length bytes (of which at most kPeHeadSpan are
// looked at) hold an MZ header that points at a PE signature, a file
// header and a PE32 or PE32+ optional header, and the section table, all
// inside that span. Directories the optional header cannot hold are not
// counted.
uint8_t ReadPeHeaders(const uint8_t* head, uint32_t length, PeHeaders* headers);

// 1 with the directory's address and size when the headers hold it; head
// is the one that ReadPeHeaders read.
uint8_t ReadDataDirectory(const uint8_t* head, const PeHeaders& headers, uint32_t index, uint32_t* address,
                          uint32_t* size);

// 1 with the section header when index is below the section count.
uint8_t ReadPeSection(const uint8_t* head, const PeHeaders& headers, uint32_t index, PeSection* section);

// 1 with the table's start when the security directory names a table of
// nonzero size that begins inside the file and ends exactly at fileSize:
// the file is signed and nothing was appended after signing.
uint8_t FindCertificateTable(const uint8_t* head, uint32_t length, uint32_t fileSize, uint32_t* tableStart);

// How many bytes in front of the certificate table can be a signer's
// padding: the zero bytes, at most kMaxSigningPadding, that end before (the
// length bytes just in front of the table).
uint32_t SigningPaddingLimit(const uint8_t* before, uint32_t length);

// Reads count bytes at offset of the file that source stands for; 1 when
// all of them came.
typedef uint8_t (*FileBytesReader)(const void* source, uint32_t offset, void* bytes, uint32_t count);

// Where a block's trailer may end in a file of size bytes (at least the
// trailer's length): at the end; in a signed file, in front of the
// certificate table, less 0 to 7 zero bytes of the signer's padding, the
// nearest first. Only the checksums then tell which candidate is the block.
// Reads the file's first bytes and those in front of the table. The count
// of ends, or 0 when a read fails.
uint32_t FindTrailerEnds(FileBytesReader read, const void* source, uint32_t size,
                         uint32_t ends[kMaxSigningPadding + 1]);

#endif
