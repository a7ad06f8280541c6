// Fuzzes the block reader: whole executable files (trailer, layers,
// checksums, signed layouts) and plain blocks wrapped in sound layers
// (the UTF-8 marker, header line and section split), after a plain image
// or in a signed file, each checked against a plain reading of the format.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/ReferenceTree.h"
#include "fuzz/win32/Win32Stub.h"
#include "info/UninstallInfo.h"
#include "tests/support/FakeSignature.h"
#include "tvblock/BlockWriter.h"

namespace {

const char kPath[] = "C:\\fuzz\\tvun.exe";

std::string Bytes(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data), static_cast<size_t>(buffer.Length));
}

void Fail(const char* what)
{
    fprintf(stderr, "finding: %s\n", what);
    abort();
}

uint32_t Le(const std::string& file, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(file[at + i]);
    return value;
}

// The start of a certificate table that ends the file, from the PE headers
// in the file's first 4096 bytes read plainly.
bool ReferenceTableStart(const std::string& file, size_t& start)
{
    size_t span = file.size() < 4096 ? file.size() : 4096;
    if (span < 0x40 || file[0] != 'M' || file[1] != 'Z')
        return false;
    size_t pe = Le(file, 0x3C, 4);
    if (pe + 26 > span || file.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return false;
    size_t sections = Le(file, pe + 6, 2);
    size_t optionalLength = Le(file, pe + 20, 2);
    size_t optional = pe + 24;
    uint32_t magic = Le(file, optional, 2);
    size_t first = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
    if (first == 0 || optionalLength < first || optional + optionalLength + 40 * sections > span)
        return false;
    if (Le(file, optional + first - 4, 4) <= 4 || optionalLength < first + 5 * 8)
        return false;
    size_t address = Le(file, optional + first + 32, 4);
    size_t size = Le(file, optional + first + 36, 4);
    if (size == 0 || address >= file.size() || file.size() - address != size)
        return false;
    start = address;
    return true;
}

// The plain block whose trailer ends at end, or false.
bool DecodeBefore(const std::string& file, size_t end, std::string& plain)
{
    if (end < 4)
        return false;
    size_t start = Le(file, end - 4, 4);
    if (start > end - 4)
        return false;
    std::string inner;
    if (!blockwriter::UnwrapLayer(file.substr(start, end - 4 - start), inner))
        return false;
    return blockwriter::UnwrapLayer(inner, plain);
}

// The stored block as the format defines it, or false when the file cannot
// hold one: at the end of the file, or in front of a certificate table that
// ends it, behind up to 7 zero bytes of padding.
bool ReferenceDecode(const std::string& file, std::string& plain)
{
    size_t table = 0;
    if (!ReferenceTableStart(file, table))
        return DecodeBefore(file, file.size(), plain);
    for (size_t padding = 0; padding <= 7 && padding <= table; ++padding) {
        if (padding > 0 && file[table - padding] != 0)
            return false;
        if (DecodeBefore(file, table - padding, plain))
            return true;
    }
    return false;
}

// The section split read plainly: each header's first occurrence in what
// is left after the one before.
bool ReferenceSplit(std::string rest, std::string texts[5])
{
    size_t p = rest.find(kSectionHeaders[0].text);
    if (p == std::string::npos)
        return false;
    rest.erase(0, p + kSectionHeaders[0].length);
    for (int i = 1; i < 5; ++i) {
        p = rest.find(kSectionHeaders[i].text);
        if (p == std::string::npos)
            return false;
        texts[i - 1] = rest.substr(0, p);
        rest.erase(0, p + kSectionHeaders[i].length);
    }
    texts[4] = rest;
    return true;
}

void CheckHeader(ByteBuffer& info, const std::string& plain)
{
    ByteBuffer headerLine;
    int32_t cursor = 0;
    info.ReadLine(&cursor, headerLine, 1);
    std::string line = plain.substr(0, plain.find("\r\n"));
    if (Bytes(headerLine) != line)
        Fail("header line");
    std::string fields[3];
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        size_t nul = line.find('\0', at);
        fields[i] = line.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
        at = nul == std::string::npos ? nul : nul + 1;
    }
    const HeaderFieldIndex indexes[3] = {ProductNameField, PreUninstallCodeField, PreUninstallProgramField};
    for (int i = 0; i < 3; ++i) {
        ByteBuffer field;
        HeaderField(headerLine, indexes[i], field);
        if (Bytes(field) != fields[i])
            Fail("header field");
    }
}

void CheckLoaded(ByteBuffer& info, const std::string& plain)
{
    if (Bytes(info) != plain)
        Fail("loaded block differs from the stored one");
    std::string texts[5];
    if (!ReferenceSplit(plain, texts))
        Fail("a block without its five headers was loaded");
    CheckHeader(info, plain);
    SectionTexts sections;
    SplitSections(info, sections);
    if (Bytes(sections.Shared) != texts[0] || Bytes(sections.Backups) != texts[1] ||
        Bytes(sections.Files) != texts[2] || Bytes(sections.Directories) != texts[3] || Bytes(info) != texts[4])
        Fail("section split");
}

void Run(const std::string& file, bool wrapped)
{
    stub::ClearFiles();
    stub::SetFile(kPath, file);
    ByteBuffer info;
    uint8_t utf8 = 0;
    LoadOutcome outcome = LoadUninstallInfo(kPath, info, &utf8);
    if (stub::OpenFileCount() != 0)
        Fail("file left open");
    std::string plain;
    bool decodes = ReferenceDecode(file, plain);
    // A UTF-8 block is read as the plain block after its marker.
    bool marked = plain.compare(0, kUtf8MarkerLength, kUtf8Marker) == 0;
    if (marked)
        plain.erase(0, kUtf8MarkerLength);
    if (outcome == Loaded && (utf8 != 0) != marked)
        Fail("the block's encoding misread");
    if (outcome == Loaded) {
        if (!decodes)
            Fail("a block that fails its checksums was loaded");
        CheckLoaded(info, plain);
    } else if (outcome != Corrupt) {
        Fail("outcome other than Loaded or Corrupt for a readable file");
    } else if (wrapped) {
        std::string texts[5];
        // A sound block must load: each header once, ...
        bool plainTexts = ReferenceSplit(plain, texts);
        for (int h = 0; h < 5 && plainTexts; ++h) {
            if (plain.find(kSectionHeaders[h].text) != plain.rfind(kSectionHeaders[h].text))
                plainTexts = false;
        }
        // ... and a Registry section that is empty or four whole root nodes.
        if (plainTexts && !texts[4].empty() && ReferenceTree(texts[4]).broken)
            plainTexts = false;
        if (plainTexts && plain.find("\r\n") < plain.find(kSectionHeaders[0].text))
            Fail("a sound block was refused");
    }
}

}  // namespace

// The first byte picks the form: even, the rest is a whole file; odd, four
// key bytes and then a plain block that is wrapped soundly, after a plain
// image or (bit 1) in a signed file whose table length and optional header
// the other bits choose.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        Run(rest, false);
        return 0;
    }
    if (rest.size() < 4)
        return 0;
    blockwriter::LayerKey inner = {static_cast<uint8_t>(rest[0]), static_cast<uint8_t>(rest[1])};
    blockwriter::LayerKey outer = {static_cast<uint8_t>(rest[2]), static_cast<uint8_t>(rest[3])};
    std::string stored = blockwriter::StoredBlock(rest.substr(4), inner, outer);
    if ((data[0] & 2) == 0) {
        Run(blockwriter::AppendBlock(std::string("MZ\x90\0", 4), stored), true);
        return 0;
    }
    testsupport::PeLayout layout;
    if (data[0] & 4)
        layout.magic = 0x20B;
    uint32_t tableSize = 8 * (1 + (data[0] >> 3));
    Run(testsupport::FakeSign(blockwriter::AppendBlock(testsupport::FakeImage(layout), stored), layout, tableSize),
        true);
    return 0;
}
