// The UTF-8 block's marker: what the reader makes of it, and what a reader
// that knows no marker (the uninstaller built with its marker check taken
// out, as readers before UTF-8 blocks were) makes of a UTF-8 block:
// corrupt, and nothing changed.
#include "info/UninstallInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Installation.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"
#include "tvblock/BlockWriter.h"

namespace {

using namespace testsupport;

blockwriter::Contents Product()
{
    blockwriter::Contents contents;
    contents.productName = "Ωmega 日本語";
    contents.files = "C:\\Ωmega\\ヘルプ.txt\r\n";
    contents.directories = "C:\\Ωmega\r\n";
    contents.registry = std::string(32, '\0');
    return contents;
}

struct MarkerRow {
    const char* name;
    std::string plain;
    LoadOutcome outcome;
    // The block as loaded, and whether it was a UTF-8 one.
    std::string loaded;
    uint8_t utf8;
};

TEST(Utf8Block, TheMarkerChoosesTheEncodingOnce)
{
    const std::string marker(kUtf8Marker, kUtf8MarkerLength);
    const std::string plain = blockwriter::PlainBlock(Product());
    const MarkerRow rows[] = {
        {"utf8", marker + plain, Loaded, plain, 1},
        {"ansi", plain, Loaded, plain, 0},
        // What follows the marker is checked as any block.
        {"marker twice", marker + marker + plain, Corrupt, "", 0},
        {"marker alone", marker, Corrupt, "", 0},
        {"marker cut short", marker.substr(0, 17) + plain, Corrupt, "", 0},
        {"another encoding", "Registry:\r\nUTF-16\r\n" + plain, Corrupt, "", 0},
        {"marker after the header line", plain.substr(0, plain.find("\r\n") + 2) + marker +
                                             plain.substr(plain.find("\r\n") + 2),
         Corrupt, "", 0},
    };
    for (const MarkerRow& row : rows) {
        SCOPED_TRACE(row.name);
        ByteBuffer block;
        SetBytes(block, blockwriter::StoredBlock(row.plain, {0x11, 0x22}, {0x33, 0x44}));
        uint8_t utf8 = 7;
        EXPECT_EQ(CheckStoredBlock(block, &utf8), row.outcome);
        if (row.outcome == Loaded) {
            EXPECT_EQ(Bytes(block), row.loaded);
            EXPECT_EQ(utf8, row.utf8);
        }
    }
    // The check of every reader before the marker: a section out of order.
    std::string marked = marker + plain;
    EXPECT_EQ(IsSoundPlainBlock(reinterpret_cast<const uint8_t*>(marked.data()), static_cast<uint32_t>(marked.size())),
              0);
}

// The older uninstaller on a UTF-8 block whose names it could only have
// misread: it reports the block corrupt and removes nothing.
TEST(Utf8Block, OlderReaderRefusesItAndChangesNothing)
{
    Installation install(UniqueName("OlderReader"));
    std::string ascii = install.File("app\\readme.txt");
    std::string app = install.Directory("app");
    std::string japanese = app + "\\ヘルプ.txt";
    CreateFileUtf8(japanese);
    blockwriter::Contents contents = install.Contents();
    contents.productName = "Ωmega 日本語";
    contents.files = japanese + "\r\n" + contents.files;
    Snapshot before = install.Take();
    std::string older = ReadFileBytes(ModuleDirectory() + "\\tvun_older.exe");
    ASSERT_FALSE(older.empty());
    std::string exe = install.Dir() / "uninstall.exe";
    WriteFileBytes(exe, blockwriter::AppendBlock(older, blockwriter::StoredBlock(Utf8PlainBlock(contents),
                                                                                 {0x05, 0x03}, {0x0b, 0x07})));
    std::string log = install.Dir() / "run.log";

    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /MSICODES /LOG=" + log), 1603);

    EXPECT_TRUE(ExistsUtf8(japanese));
    EXPECT_TRUE(FileExists(ascii));
    Snapshot after = install.Take();
    after.entries.erase("file " + log);
    after.entries.erase("file " + exe);
    EXPECT_EQ(Difference(before, after), "");
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\nEnded early: Uninstallation information corrupt. Aborting.\r\n"), std::string::npos)
        << text;
    // The same block through this uninstaller: both files go.
    std::string current = PackTvunUtf8(install.Dir() / "current.exe", contents);
    EXPECT_EQ(RunProgram(current, "/SILENT /NOREMOVE"), 1);
    EXPECT_FALSE(ExistsUtf8(japanese));
    EXPECT_FALSE(FileExists(ascii));
}

}  // namespace
