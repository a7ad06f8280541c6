// The block reader on real packed files: layers, checksums, trailer, header
// fields and the section split, and every malformed block it must refuse.
#include "info/UninstallInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"

namespace {

using blockwriter::Contents;
using blockwriter::LayerKey;

using testsupport::Bytes;
using testsupport::SetBytes;

// The tests start from this product and change what they are about. The registry is 32 zero bytes,
// four empty roots of 8 bytes each, so the tree check passes and a refusal has to come from what
// the test altered.
Contents SmallProduct()
{
    Contents c;
    c.productName = "Demo";
    c.preUninstallCode = "102";
    c.preUninstallProgram = "C:\\pre.exe";
    c.shared = blockwriter::Lines({"C:\\shared.dll"});
    c.backups = "";
    c.files = blockwriter::Lines({"C:\\a.txt", "C:\\b.txt"});
    c.directories = blockwriter::Lines({"C:\\dir"});
    c.registry = std::string(32, '\0');
    return c;
}

// The length is given because the text holds a NUL: 14 characters, then the bytes 0, 1 and 2, make
// 17. Without it the string would stop after 14.
const std::string kImage = std::string("MZ fake image \0\x01\x02", 17);

LoadOutcome LoadFile(const std::string& path, ByteBuffer& info)
{
    return LoadUninstallInfo(path.c_str(), info);
}

// Takes the bytes of a whole file, trailer included, and gives each call a scratch directory of
// its own. The loops over single bytes and lengths use LoadFile on one path instead and rewrite
// that file.
LoadOutcome LoadPacked(const std::string& packed, ByteBuffer& info)
{
    testsupport::ScratchDir dir;
    std::string path = dir / "packed.exe";
    testsupport::WriteFileBytes(path, packed);
    return LoadFile(path, info);
}

TEST(UninstallInfo, LoadsBothLayersWhateverTheKeys)
{
    // No key at all, a step alone, an offset alone, a mixed pair and the largest bytes. Crossed
    // with themselves they give 25 blocks, so inner and outer keys that got swapped would show.
    const LayerKey keys[] = {{0, 0}, {1, 0}, {0, 1}, {0x5A, 0xC3}, {0xFF, 0xFF}};
    std::string plain = blockwriter::PlainBlock(SmallProduct());
    for (LayerKey inner : keys) {
        for (LayerKey outer : keys) {
            SCOPED_TRACE(testing::Message() << int(inner.step) << "/" << int(inner.offset) << " "
                                            << int(outer.step) << "/" << int(outer.offset));
            ByteBuffer info;
            std::string stored = blockwriter::StoredBlock(plain, inner, outer);
            ASSERT_EQ(LoadPacked(blockwriter::AppendBlock(kImage, stored), info), Loaded);
            // The plain block was built once, before the loops: the keys may change the stored
            // bytes but not what comes out.
            EXPECT_EQ(Bytes(info), plain);
        }
    }
}

// Also pins the cost of a layer: around an empty payload it is 10 bytes, the step and the offset,
// each twice over, then six bytes that are zero here.
TEST(UninstallInfo, LayerWithZeroKeysStoresPayloadUnchanged)
{
    std::string layer = blockwriter::WrapLayer("abc", {0, 0});
    EXPECT_EQ(layer.substr(0, 3), "abc");
    std::string empty = blockwriter::WrapLayer("", {7, 9});
    EXPECT_EQ(empty, std::string("\x07\x09\x07\x09\0\0\0\0\0\0", 10));
    ByteBuffer buffer;
    SetBytes(buffer, empty);
    // The layer is taken off in place. An empty payload is a success with length 0, so callers
    // have to go by the return value and not by the length.
    EXPECT_EQ(UnwrapLayer(buffer), 1);
    EXPECT_EQ(buffer.Length, 0);
}

TEST(UninstallInfo, EverySingleByteChangeOfTheStoredBlockIsCorrupt)
{
    std::string stored = blockwriter::StoredBlock(blockwriter::PlainBlock(SmallProduct()), {3, 200}, {17, 5});
    testsupport::ScratchDir dir;
    std::string path = dir / "packed.exe";
    // The stored block includes both layers' own closing bytes, so those are changed in turn too.
    // The file's trailer is added afterwards and stays right.
    for (size_t i = 0; i < stored.size(); ++i) {
        std::string changed = stored;
        // XOR with a value other than zero gives a different byte whatever the old one was, so no
        // round tests an unchanged block.
        changed[i] = static_cast<char>(changed[i] ^ 0x21);
        testsupport::WriteFileBytes(path, blockwriter::AppendBlock(kImage, changed));
        ByteBuffer info;
        ASSERT_EQ(LoadFile(path, info), Corrupt) << "byte " << i;
    }
}

TEST(UninstallInfo, InnerLayerCheckedOnItsOwn)
{
    std::string inner = blockwriter::WrapLayer(blockwriter::PlainBlock(SmallProduct()), {9, 9});
    // The change is made before the outer layer is wrapped around it. The outer checksum therefore
    // matches the changed bytes, and only the inner layer's own check can refuse the block.
    inner[2] = static_cast<char>(inner[2] + 1);
    ByteBuffer info;
    EXPECT_EQ(LoadPacked(blockwriter::AppendBlock(kImage, blockwriter::WrapLayer(inner, {4, 4})), info), Corrupt);
}

// The same block starts at offset 0 in one file and at 5000 in the other. The reader has to find
// it through the trailer alone, and start 0 is valid when no image comes before it.
TEST(UninstallInfo, ImageBytesHaveNoEffect)
{
    std::string stored = blockwriter::StoredBlock(blockwriter::PlainBlock(SmallProduct()), {1, 2}, {3, 4});
    ByteBuffer a;
    ByteBuffer b;
    ASSERT_EQ(LoadPacked(blockwriter::AppendBlock("", stored), a), Loaded);
    ASSERT_EQ(LoadPacked(blockwriter::AppendBlock(std::string(5000, '\xee'), stored), b), Loaded);
    EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(UninstallInfo, MalformedFilesAreRefused)
{
    std::string stored = blockwriter::StoredBlock(blockwriter::PlainBlock(SmallProduct()), {1, 2}, {3, 4});
    std::string good = blockwriter::AppendBlock(kImage, stored);
    // Replaces the last four bytes of a good file with another block start, low byte first:
    // 0x12345678 is written as 78 56 34 12. The block itself stays intact, so only the start is
    // wrong.
    auto withTrailer = [&](uint32_t start) {
        std::string bytes = good.substr(0, good.size() - 4);
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((start >> (8 * i)) & 0xFF);
        return bytes;
    };
    // The block ends where the trailer begins, at end - 4. A start of end - 4 thus means an empty
    // block, and end - 4 - 19 one byte less than the 20 that two empty layers take.
    uint32_t end = static_cast<uint32_t>(good.size());
    // A start of 0 takes the 17 image bytes into the block. The bare image has no trailer, but its
    // last four bytes, 20 00 01 02, read as start 33620000, far past its end.
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"empty file", ""},
        {"three bytes", "abc"},
        {"trailer only", std::string(4, '\0')},
        {"trailer at itself", withTrailer(end - 4)},
        {"trailer past the end", withTrailer(end + 100)},
        {"trailer 0xFFFFFFFF", withTrailer(0xFFFFFFFFu)},
        {"trailer before the image start", withTrailer(0)},
        {"block of 19 bytes", withTrailer(end - 4 - 19)},
        {"bare image", kImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer info;
        EXPECT_EQ(LoadPacked(c.file, info), Corrupt);
    }
    // A file that cannot be opened has an outcome of its own, apart from Corrupt, which is for
    // files whose content was refused.
    ByteBuffer info;
    EXPECT_EQ(LoadFile("C:\\no\\such\\file.exe", info), Unreadable);
}

TEST(UninstallInfo, EveryTruncationIsRefused)
{
    std::string stored = blockwriter::StoredBlock(blockwriter::PlainBlock(SmallProduct()), {1, 2}, {3, 4});
    testsupport::ScratchDir dir;
    std::string path = dir / "packed.exe";
    // The trailer is written for the shortened block, so its start is right and the loss must be
    // found in the layers. The full length is left out because that block would load.
    for (size_t length = 0; length < stored.size(); ++length) {
        testsupport::WriteFileBytes(path, blockwriter::AppendBlock(kImage, stored.substr(0, length)));
        ByteBuffer info;
        ASSERT_EQ(LoadFile(path, info), Corrupt) << "length " << length;
    }
}

// The outcome is decided by the plain text, as the layers around it are intact. Registry comes
// last and its content is binary, so header names found after it are data and do not count as
// repeated.
TEST(UninstallInfo, SectionHeadersMustBeSoundBeforeAnythingRuns)
{
    Contents base = SmallProduct();
    struct Case {
        const char* name;
        std::string plain;
        LoadOutcome outcome;
    } cases[] = {
        {"sound", blockwriter::PlainBlock(base), Loaded},
        {"header in lower case", "P\0\0\r\nshared:\r\nBackups:\r\nFiles:\r\nDirectories:\r\nRegistry:\r\n", Corrupt},
        {"missing Files", std::string("P\0\0\r\nShared:\r\nBackups:\r\nDirectories:\r\nRegistry:\r\n", 49), Corrupt},
        {"out of order", std::string("P\0\0\r\nBackups:\r\nShared:\r\nFiles:\r\nDirectories:\r\nRegistry:\r\n", 57),
         Corrupt},
        {"repeated in a section",
         std::string("P\0\0\r\nShared:\r\nBackups:\r\nFiles:\r\nShared:\r\nDirectories:\r\nRegistry:\r\n", 66), Corrupt},
        {"header inside the header line",
         std::string("Files:\r\n\0\0\r\nShared:\r\nBackups:\r\nFiles:\r\nDirectories:\r\nRegistry:\r\n", 65), Corrupt},
        {"headers inside the Registry section",
         std::string("P\0\0\r\nShared:\r\nBackups:\r\nFiles:\r\nDirectories:\r\nRegistry:\r\n", 57) +
             std::string(32, '\0') + "Shared:\r\nFiles:\r\n",
         Loaded},
        {"no header line break", std::string("P\0\0", 3), Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer info;
        // Both layers are wrapped properly around the text, so their checksums pass and the
        // section check is reached.
        std::string stored = blockwriter::StoredBlock(c.plain, {5, 6}, {7, 8});
        EXPECT_EQ(LoadPacked(blockwriter::AppendBlock(kImage, stored), info), c.outcome);
    }
}

TEST(UninstallInfo, RegistryTreeThatEndsInsideANodeIsRefused)
{
    std::string fourEmptyRoots(32, '\0');
    // The parts are a count of 1 with its high byte first (4 bytes), the name with its NUL (5),
    // four bytes ending in 1, four zero bytes, and 24 for the other three roots: 41 in all. One
    // byte less cuts the last root short.
    std::string oneValue = std::string("\0\0\0\x01" "Name\0\0\0\0\x01", 13) + std::string(4 + 24, '\0');
    struct Case {
        const char* name;
        std::string registry;
        LoadOutcome outcome;
    } cases[] = {
        {"empty section", "", Loaded},
        {"four empty roots", fourEmptyRoots, Loaded},
        {"a value in the first root", oneValue, Loaded},
        {"bytes after the fourth root are never read", fourEmptyRoots + "tail", Loaded},
        {"three roots only", std::string(24, '\0'), Corrupt},
        {"last root cut short", oneValue.substr(0, oneValue.size() - 1), Corrupt},
        {"name without its NUL", std::string("\0\0\0\x01" "Name", 8), Corrupt},
        {"count 0xFFFFFFFF", std::string("\xff\xff\xff\xff", 4) + fourEmptyRoots, Corrupt},
    };
    // A section may be empty, but a tree once begun must be complete: 0 and 32 bytes load, 24 do
    // not. With the count 0xFFFFFFFF the bytes run out long before the count does, and the reader
    // must stop at the section's end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Contents contents = SmallProduct();
        contents.registry = c.registry;
        std::string stored = blockwriter::StoredBlock(blockwriter::PlainBlock(contents), {1, 1}, {2, 2});
        ByteBuffer info;
        EXPECT_EQ(LoadPacked(blockwriter::AppendBlock(kImage, stored), info), c.outcome);
    }
}

// The header line without its line break, then the four fields expected from it in their order. A
// field the line does not reach is expected empty, not as an error.
struct HeaderCase {
    const char* name;
    std::string line;
    std::string product, code, program, caption;
};

TEST(UninstallInfo, HeaderFields)
{
    // Some literals are split after \0 because an octal escape takes up to three digits: "\0102"
    // would be the byte 8 and a "2", not a NUL and "102".
    const HeaderCase cases[] = {
        {"three fields", std::string("Prod\0" "102\0C:\\p.exe", 17), "Prod", "102", "C:\\p.exe", ""},
        {"empty fields", std::string("\0\0", 2), "", "", "", ""},
        {"no NUL", "Whole line", "Whole line", "", "", ""},
        {"one NUL", std::string("A\0" "101", 5), "A", "101", "", ""},
        {"lone CR and LF kept", std::string("A\rB\0\n\0x", 7), "A\rB", "\n", "x", ""},
        {"third NUL ends the program", std::string("A\0B\0C\0D", 7), "A", "B", "C", "D"},
        {"caption without a program", std::string("A\0\0\0Acme Notes Uninstall", 24), "A", "", "", "Acme Notes Uninstall"},
        {"a fifth field is no caption's", std::string("A\0B\0C\0D\0E", 9), "A", "B", "C", "D"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer line;
        SetBytes(line, c.line);
        // One buffer serves all four calls, so each must replace what the last one left, also when
        // its own field is empty.
        ByteBuffer field;
        HeaderField(line, ProductNameField, field);
        EXPECT_EQ(Bytes(field), c.product);
        HeaderField(line, PreUninstallCodeField, field);
        EXPECT_EQ(Bytes(field), c.code);
        HeaderField(line, PreUninstallProgramField, field);
        EXPECT_EQ(Bytes(field), c.program);
        HeaderField(line, CaptionField, field);
        EXPECT_EQ(Bytes(field), c.caption);
    }
}

TEST(UninstallInfo, SplitSections)
{
    Contents c = SmallProduct();
    c.backups = "";
    // A NUL inside a text is kept: the texts are bytes, not C strings.
    c.files += std::string("C:\\with\0nul\r\n", 13);
    // This is no sound tree, which is no matter here: the split is called directly, without the
    // loader's checks. The header name inside it must stay part of the registry bytes.
    c.registry = std::string("\0\0\0\0Shared:\r\nany bytes", 23);
    std::string plain = blockwriter::PlainBlock(c);
    // Bytes between the header line and the Shared header are dropped.
    plain.insert(plain.find("Shared:\r\n"), "junk");
    ByteBuffer info;
    SetBytes(info, plain);
    SectionTexts sections;
    // The four texts go to buffers of their own, while info itself is cut down to the registry
    // bytes. Whoever still needs the header line has to take it out before this call.
    SplitSections(info, sections);
    EXPECT_EQ(Bytes(sections.Shared), c.shared);
    EXPECT_EQ(Bytes(sections.Backups), "");
    EXPECT_EQ(Bytes(sections.Files), c.files);
    EXPECT_EQ(Bytes(sections.Directories), c.directories);
    EXPECT_EQ(Bytes(info), c.registry);
    // The blocks have no room for a closing NUL, so the texts must be read by Length and not as C
    // strings. For the empty Backups both sizes are 0.
    for (const ByteBuffer* text : {&sections.Shared, &sections.Backups, &sections.Files, &sections.Directories})
        EXPECT_EQ(GlobalSize(text->Handle), static_cast<SIZE_T>(text->Length)) << "exact-size block";
}

}  // namespace
