// Fuzzes the block reader: whole executable files (trailer, layers,
// checksums) and plain blocks wrapped in sound layers (header line and
// section split), each checked against a plain reading of the format.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/ReferenceTree.h"
#include "fuzz/win32/Win32Stub.h"
#include "info/UninstallInfo.h"
#include "tools/BlockWriter.h"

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

// The stored block as the format defines it, or false when the file cannot
// hold one.
bool ReferenceDecode(const std::string& file, std::string& plain)
{
    if (file.size() < 4)
        return false;
    size_t end = file.size();
    uint32_t start = 0;
    for (int i = 0; i < 4; ++i)
        start |= static_cast<uint32_t>(static_cast<uint8_t>(file[end - 4 + i])) << (8 * i);
    if (start > end - 4)
        return false;
    std::string inner;
    if (!blockwriter::UnwrapLayer(file.substr(start, end - 4 - start), inner))
        return false;
    return blockwriter::UnwrapLayer(inner, plain);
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
    LoadOutcome outcome = LoadUninstallInfo(kPath, info);
    if (stub::OpenFileCount() != 0)
        Fail("file left open");
    std::string plain;
    bool decodes = ReferenceDecode(file, plain);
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
// key bytes and then a plain block that is wrapped soundly.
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
    std::string image = std::string("MZ\x90\0", 4);
    std::string stored = blockwriter::StoredBlock(rest.substr(4), inner, outer);
    Run(blockwriter::AppendBlock(image, stored), true);
    return 0;
}
