// The library for installers through its C interface: entries refused or
// warned as tvpack pack refuses or warns their manifest lines, registry
// keys by path, the whole checked on writing, the copy written whole or
// not at all, and each error's code and text. Built natively and for
// Windows.
#include "tvblock/tvblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/ExecutionLevel.h"
#include "tvblock/PackedBlock.h"

#ifdef _WIN32
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"
#endif

namespace {

using testsupport::PlainOf;
using testsupport::Slurp;
using testsupport::TempDir;

// An open block of Acme Notes; closed at the end.
class Block {
public:
    explicit Block(unsigned codePage = 1252) { opened_ = TvBlockOpen("Acme Notes", "", "", codePage, &block_); }
    ~Block() { TvBlockClose(block_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    TvBlock* Get() const { return block_; }
    int Opened() const { return opened_; }
    std::string Error() const { return TvBlockError(block_); }
    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> warnings;
        for (int i = 0; i < TvBlockWarningCount(block_); ++i)
            warnings.push_back(TvBlockWarning(block_, i));
        return warnings;
    }

private:
    TvBlock* block_ = nullptr;
    int opened_ = TVBLOCK_INTERNAL_ERROR;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Writes the block into a copy of a small image and cuts the copy's block
// as the uninstaller does.
void WriteAndSplit(TvBlock* block, blockwriter::Contents& contents)
{
    TempDir dir;
    ASSERT_EQ(TvBlockWrite(block, dir.Write("in.exe", testsupport::MinimalImage()).c_str(),
                           (dir / "out.exe").c_str(), nullptr),
              TVBLOCK_OK)
        << TvBlockError(block);
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(tvpack::SplitPlainBlock(PlainOf(Slurp(dir / "out.exe")), contents, warnings, error)) << error;
}

struct EntryCase {
    const char* name;
    std::function<int(TvBlock*)> add;
    int result;
    // In the error's text, or with TVBLOCK_OK in the warnings.
    std::string text;
};

std::vector<EntryCase> EntryCases()
{
    const std::string longName(120, 'n');
    return {
        {"RelativePath", [](TvBlock* b) { return TvBlockAddFile(b, "notes.exe"); }, TVBLOCK_REFUSED,
         "\"notes.exe\": not a fully qualified path"},
        {"DeviceName", [](TvBlock* b) { return TvBlockAddFile(b, "C:\\Acme\\con.txt"); }, TVBLOCK_REFUSED,
         "names the device CON"},
        {"CrLf", [](TvBlock* b) { return TvBlockAddDirectory(b, "C:\\Acme\r\nX"); }, TVBLOCK_REFUSED,
         "a Directories path holds CR LF"},
        {"SectionHeaderAtTheEnd", [](TvBlock* b) { return TvBlockAddShared(b, "C:\\Acme\\Registry:"); },
         TVBLOCK_REFUSED, "ends with \"Registry:\""},
        {"TabInABackup",
         [](TvBlock* b) { return TvBlockAddBackup(b, "C:\\Acme\\a\tb.dll", "C:\\Windows\\a.dll", 1, 2, 3, 4); },
         TVBLOCK_REFUSED, "the backup path holds a TAB"},
        {"TooLong",
         [longName](TvBlock* b) {
             return TvBlockAddFile(b, ("C:\\" + longName + "\\" + longName + "\\" + longName).c_str());
         },
         TVBLOCK_REFUSED, "the path is 365 bytes long in code page 1252"},
        {"NotUtf8", [](TvBlock* b) { return TvBlockAddFile(b, "C:\\Acme\\\xFF.txt"); }, TVBLOCK_BAD_TEXT,
         "the path is not valid UTF-8"},
        {"NotInTheCodePage",
         [](TvBlock* b) { return TvBlockAddFile(b, "C:\\Acme\\Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.txt"); },
         TVBLOCK_BAD_TEXT, "the character '\xC5\xBC' (U+017C) is not in code page 1252"},
        {"NullPath", [](TvBlock* b) { return TvBlockAddFile(b, nullptr); }, TVBLOCK_INVALID_ARGUMENT,
         "the path is NULL"},
        {"UnknownRoot", [](TvBlock* b) { return TvBlockAddKey(b, "HKEY_LOCAL\\Software\\Acme", TVBLOCK_DELETE); },
         TVBLOCK_UNKNOWN_ROOT, "\"HKEY_LOCAL\\Software\\Acme\" does not start with a root key"},
        {"UnknownRootOfAValue",
         [](TvBlock* b) { return TvBlockAddValue(b, "Software\\Acme", "Language", TVBLOCK_DELETE); },
         TVBLOCK_UNKNOWN_ROOT, "does not start with a root key"},
        {"RootAlone", [](TvBlock* b) { return TvBlockAddKey(b, "HKCU", TVBLOCK_DELETE); }, TVBLOCK_REFUSED,
         "\"HKCU\" is a root key, which stays"},
        {"EmptyKeyName", [](TvBlock* b) { return TvBlockAddKey(b, "HKCU\\Software\\\\Acme", TVBLOCK_DELETE); },
         TVBLOCK_REFUSED, "holds an empty key name"},
        {"MarkThatIsNone", [](TvBlock* b) { return TvBlockAddKey(b, "HKCU\\Software\\Acme", 2); },
         TVBLOCK_INVALID_ARGUMENT, "TVBLOCK_KEEP or TVBLOCK_DELETE"},
        {"ForwardSlashes", [](TvBlock* b) { return TvBlockAddFile(b, "C:/Acme/notes.exe"); }, TVBLOCK_REFUSED,
         "\"C:/Acme/notes.exe\": a forward slash"},
        {"UninstallerRelative", [](TvBlock* b) { return TvBlockSetUninstaller(b, "Uninstall.exe"); },
         TVBLOCK_REFUSED, "\"Uninstall.exe\": not a fully qualified path"},
        {"RootThatIsNone", [](TvBlock* b) { return TvBlockAddFileIn(b, 9, "a.txt"); }, TVBLOCK_INVALID_ARGUMENT,
         "the root is not one of TvBlockRoot"},
        {"NullPathInARoot", [](TvBlock* b) { return TvBlockAddDirectoryIn(b, TVBLOCK_PROGRAMS, nullptr); },
         TVBLOCK_INVALID_ARGUMENT, "the path is NULL"},
        {"DotDotInARoot", [](TvBlock* b) { return TvBlockAddSharedIn(b, TVBLOCK_SYSTEM, "..\\x.dll"); },
         TVBLOCK_REFUSED, "\"${System}\\..\\x.dll\": a . or .. name"},
        {"FullPathInARoot", [](TvBlock* b) { return TvBlockAddFileIn(b, TVBLOCK_APPDATA, "C:\\x.txt"); },
         TVBLOCK_REFUSED, "\"C:\" holds :"},
        {"CaptionEndingInASectionHeader", [](TvBlock* b) { return TvBlockSetCaption(b, "Acme Shared:"); },
         TVBLOCK_REFUSED, "Caption ends with \"Shared:\""},
        {"NullCaption", [](TvBlock* b) { return TvBlockSetCaption(b, nullptr); }, TVBLOCK_INVALID_ARGUMENT,
         "the caption is NULL"},
#ifndef _WIN32
        {"BackupOfTargetHere",
         [](TvBlock* b) { return TvBlockAddBackupOfTarget(b, "C:\\Acme\\b.dll", "C:\\Windows\\b.dll"); },
         TVBLOCK_NEEDS_WINDOWS, "needs the Windows build"},
#endif
    };
}

class Entries : public testing::TestWithParam<EntryCase> {};

// A refused entry is not added; the block stays open for the next one.
TEST_P(Entries, AreRefusedOrWarnedAsPackDoes)
{
    const EntryCase& row = GetParam();
    Block block;
    ASSERT_EQ(block.Opened(), TVBLOCK_OK) << block.Error();
    EXPECT_EQ(row.add(block.Get()), row.result) << block.Error();
    if (row.result == TVBLOCK_OK) {
        EXPECT_EQ(block.Error(), "");
        EXPECT_NE(Joined(block.Warnings()).find(row.text), std::string::npos) << Joined(block.Warnings());
        return;
    }
    EXPECT_NE(block.Error().find(row.text), std::string::npos) << block.Error();
    EXPECT_TRUE(block.Warnings().empty()) << Joined(block.Warnings());

    ASSERT_EQ(TvBlockAddFile(block.Get(), "C:\\Acme\\notes.exe"), TVBLOCK_OK) << block.Error();
    blockwriter::Contents contents;
    ASSERT_NO_FATAL_FAILURE(WriteAndSplit(block.Get(), contents));
    EXPECT_EQ(contents.files, "C:\\Acme\\notes.exe\r\n");
    EXPECT_EQ(contents.shared + contents.backups + contents.directories + contents.registry, "");
}

INSTANTIATE_TEST_SUITE_P(Calls, Entries, testing::ValuesIn(EntryCases()),
                         [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

struct OpenCase {
    const char* name;
    const char* product;
    const char* code;
    const char* program;
    unsigned codePage;
    int result;
    const char* text;
};

class Open : public testing::TestWithParam<OpenCase> {};

// A block that did not open gives its error and takes no other call.
TEST_P(Open, RefusesTheHeaderAsPackDoes)
{
    const OpenCase& row = GetParam();
    TvBlock* block = nullptr;
    EXPECT_EQ(TvBlockOpen(row.product, row.code, row.program, row.codePage, &block), row.result);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(std::string(TvBlockError(block)).find(row.text), std::string::npos) << TvBlockError(block);
    EXPECT_EQ(TvBlockAddFile(block, "C:\\Acme\\notes.exe"), TVBLOCK_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(TvBlockError(block)), "the block did not open; close it");
    TvBlockClose(block);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Open,
    testing::Values(OpenCase{"EmptyProduct", "", "", "", 1252, TVBLOCK_REFUSED, "the product name is empty"},
                    OpenCase{"NullProduct", nullptr, "", "", 1252, TVBLOCK_INVALID_ARGUMENT, "is NULL"},
                    OpenCase{"NotAnAnsiCodePage", "Acme", "", "", 437, TVBLOCK_INVALID_ARGUMENT,
                             "code page 437: the uninstaller runs under an ANSI code page"},
                    OpenCase{"ProductNotInTheCodePage", "Acme \xD0\x9F", "", "", 1252, TVBLOCK_BAD_TEXT,
                             "the product name: the character '\xD0\x9F' (U+041F) is not in code page 1252"},
                    OpenCase{"RelativeProgram", "Acme", "1", "stop.exe", 1252, TVBLOCK_REFUSED,
                             "\"stop.exe\": not a fully qualified path"}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// The block that the calls build is the one that tvpack pack builds from
// the same entries in a manifest: keys by path get their kept parents,
// letter case ignored, and an entry added twice deletes when either does.
TEST(Blocks, AreThoseOfTheSameManifest)
{
    Block block(1250);
    ASSERT_EQ(block.Opened(), TVBLOCK_OK) << block.Error();
    TvBlock* b = block.Get();
    EXPECT_EQ(TvBlockAddShared(b, "C:\\Windows\\System\\acmespell.dll"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddBackup(b, "C:\\Acme\\Backup\\ctl3d.dll", "C:\\Windows\\System\\ctl3d.dll",
                               (2u << 16) | 31, 0, 30000000, 123456789),
              TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFile(b, "C:\\Acme\\Zażółć.txt"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddDirectory(b, "C:\\Acme"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddValue(b, "HKCU\\Software\\Acme\\Notes", "Language", TVBLOCK_DELETE), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddKey(b, "HKEY_CURRENT_USER\\Software\\Acme\\Notes", TVBLOCK_DELETE), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddKey(b, "HKEY_CURRENT_USER\\SOFTWARE\\acme\\Notes\\Window", TVBLOCK_DELETE), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddValue(b, "hkcu\\Software\\Acme\\Notes", "language", TVBLOCK_KEEP), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddKey(b, "HKCU\\Software\\Acme\\Notes\\Window", TVBLOCK_KEEP), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddValue(b, "HKLM", "Top", TVBLOCK_KEEP), TVBLOCK_OK);
    TempDir dir;
    ASSERT_EQ(TvBlockWrite(b, dir.Write("in.exe", testsupport::MinimalImage()).c_str(), (dir / "api.exe").c_str(),
                           nullptr),
              TVBLOCK_OK)
        << block.Error();
    EXPECT_TRUE(block.Warnings().empty()) << Joined(block.Warnings());

    std::string manifest = "Product: Acme Notes\n"
                           "[Shared]\nC:\\Windows\\System\\acmespell.dll\n"
                           "[Backups]\nC:\\Acme\\Backup\\ctl3d.dll | C:\\Windows\\System\\ctl3d.dll | 2.31.0.0 | "
                           "30000000:123456789\n"
                           "[Files]\nC:\\Acme\\Zażółć.txt\n"
                           "[Directories]\nC:\\Acme\n"
                           "[Registry]\n"
                           "HKEY_CURRENT_USER\n"
                           "  keep key Software\n"
                           "    keep key Acme\n"
                           "      delete key Notes\n"
                           "        delete value Language\n"
                           "        delete key Window\n"
                           "HKEY_LOCAL_MACHINE\n"
                           "  keep value Top\n";
    std::string packed = testsupport::PackText(dir, manifest, {"--codepage", "1250"});
    EXPECT_EQ(PlainOf(Slurp(dir / "api.exe")), PlainOf(packed));
}

// A caption and paths inside the folders that the run resolves: the block
// of the manifest that writes them with the folder variables.
TEST(Blocks, CaptionAndRootsAreThoseOfTheFolderVariables)
{
    Block block;
    ASSERT_EQ(block.Opened(), TVBLOCK_OK) << block.Error();
    TvBlock* b = block.Get();
    EXPECT_EQ(TvBlockSetCaption(b, "Acme Notes Uninstall"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddSharedIn(b, TVBLOCK_SYSTEM, "acmespell.dll"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddBackup(b, "${UninstallerFolder}\\Backup\\ctl3d.dll", "${System}\\ctl3d.dll", 1, 0, 1, 2),
              TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFileIn(b, TVBLOCK_UNINSTALLER_FOLDER, "notes.exe"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFileIn(b, TVBLOCK_COMMON_PROGRAMS, "Acme\\Notes.lnk"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFile(b, "${AppData}\\Acme\\settings.ini"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFileIn(b, TVBLOCK_PROGRAM_FILES, "Common Files\\Acme\\x.dat"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddDirectoryIn(b, TVBLOCK_COMMON_PROGRAMS, "Acme"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddDirectoryIn(b, TVBLOCK_APPDATA, "Acme"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddDirectoryIn(b, TVBLOCK_PROGRAM_FILES, "Common Files\\Acme"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddDirectoryIn(b, TVBLOCK_UNINSTALLER_FOLDER, ""), TVBLOCK_OK);
    TempDir dir;
    ASSERT_EQ(TvBlockWrite(b, dir.Write("in.exe", testsupport::MinimalImage()).c_str(), (dir / "api.exe").c_str(),
                           nullptr),
              TVBLOCK_OK)
        << block.Error();
    // Files right in a folder that the run finds warn of no folder that stays.
    EXPECT_TRUE(block.Warnings().empty()) << Joined(block.Warnings());

    std::string manifest = "Product: Acme Notes\n"
                           "Caption: Acme Notes Uninstall\n"
                           "[Shared]\n${System}\\acmespell.dll\n"
                           "[Backups]\n${UninstallerFolder}\\Backup\\ctl3d.dll | ${System}\\ctl3d.dll | 0.1.0.0 | 1:2\n"
                           "[Files]\n${UninstallerFolder}\\notes.exe\n${CommonPrograms}\\Acme\\Notes.lnk\n"
                           "${AppData}\\Acme\\settings.ini\n${ProgramFiles}\\Common Files\\Acme\\x.dat\n"
                           "[Directories]\n${CommonPrograms}\\Acme\n${AppData}\\Acme\n"
                           "${ProgramFiles}\\Common Files\\Acme\n${UninstallerFolder}\n";
    std::string packed = testsupport::PackText(dir, manifest);
    EXPECT_EQ(PlainOf(Slurp(dir / "api.exe")), PlainOf(packed));
    blockwriter::Contents contents;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(tvpack::SplitPlainBlock(PlainOf(packed), contents, warnings, error)) << error;
    EXPECT_EQ(contents.caption, "Acme Notes Uninstall");
    EXPECT_EQ(contents.files.substr(0, 34), "${UninstallerFolder}\\notes.exe\r\n${");
}

// The checks of the whole run on writing, and name the entries by the
// number of their call.
TEST(Blocks, AreCheckedAsAWholeOnWriting)
{
    TempDir dir;
    std::string in = dir.Write("in.exe", testsupport::MinimalImage());
    {
        Block block;
        TvBlock* b = block.Get();
        EXPECT_EQ(TvBlockAddFile(b, "C:\\Acme\\notes.exe"), TVBLOCK_OK);
        EXPECT_EQ(TvBlockAddFile(b, "C:\\ACME\\Notes.exe"), TVBLOCK_OK);
        EXPECT_EQ(TvBlockAddFile(b, "C:\\Acme\\Data\\levels.dat"), TVBLOCK_OK);
        EXPECT_EQ(TvBlockAddDirectory(b, "C:\\Acme"), TVBLOCK_OK);
        EXPECT_EQ(TvBlockSetUninstaller(b, "C:\\Acme\\Uninstall.exe"), TVBLOCK_OK);
        EXPECT_EQ(TvBlockWrite(b, in.c_str(), (dir / "out.exe").c_str(), nullptr), TVBLOCK_OK) << block.Error();
        EXPECT_EQ(Joined(block.Warnings()),
                  "\"C:\\ACME\\Notes.exe\" is listed twice under [Files]\n"
                  "no [Directories] line removes \"C:\\Acme\\Data\", the folder of \"C:\\Acme\\Data\\levels.dat\", so "
                  "that folder stays\n"
                  "the uninstaller itself sits in \"C:\\Acme\", so the run cannot remove it: it goes at the next "
                  "start of Windows, after the uninstaller, when nothing else is left in it (see the README)\n");
    }
    Block block;
    TvBlock* b = block.Get();
    EXPECT_EQ(TvBlockAddDirectory(b, "C:\\Acme"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddDirectory(b, "C:\\Acme\\Data"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockWrite(b, in.c_str(), (dir / "refused.exe").c_str(), nullptr), TVBLOCK_REFUSED);
    EXPECT_EQ(block.Error(),
              "\"C:\\Acme\" holds \"C:\\Acme\\Data\", listed after it: list \"C:\\Acme\\Data\" "
              "first, since the uninstaller removes only empty directories, in the order listed");
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.exe"));

    // The reader's own limit on the tree: the deepest key it takes, and one
    // deeper, refused as it is added.
    Block deep;
    std::string path = "HKCU";
    for (int level = 0; level < 512; ++level)
        path += "\\k";
    EXPECT_EQ(TvBlockAddKey(deep.Get(), path.c_str(), TVBLOCK_DELETE), TVBLOCK_OK);
    path += "\\k";
    EXPECT_EQ(TvBlockAddKey(deep.Get(), path.c_str(), TVBLOCK_DELETE), TVBLOCK_REFUSED);
    EXPECT_EQ(deep.Error(), "the key is nested 513 keys below its root; the registry holds at most 512, and the "
                            "uninstaller refuses a deeper tree as corrupt");
    EXPECT_EQ(TvBlockWrite(deep.Get(), in.c_str(), (dir / "deep.exe").c_str(), nullptr), TVBLOCK_OK);
}

// The folder holds exactly these names after a write.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

struct WriteCase {
    const char* name;
    // Prepares the folder; gives the uninstaller to pack and the copy.
    std::function<void(const TempDir&, std::string&, std::string&)> prepare;
    const char* level;
    int result;
    const char* text;
};

std::vector<WriteCase> WriteCases()
{
    auto image = [](const TempDir& dir, std::string& in, std::string& out) {
        in = dir.Write("in.exe", testsupport::MinimalImage());
        out = dir / "out.exe";
    };
    return {
        {"OverAPackedCopy",
         [](const TempDir& dir, std::string& in, std::string& out) {
             in = dir.Write("in.exe",
                            blockwriter::Pack(testsupport::MinimalImage(), blockwriter::Contents{"Old", "", "", "", "", "", "", "", false, ""}));
             out = dir / "out.exe";
         },
         nullptr, TVBLOCK_NOT_AN_UNINSTALLER,
         "already carries an uninstallation block; pack an unpacked copy of the uninstaller"},
        {"NotAnExecutable",
         [](const TempDir& dir, std::string& in, std::string& out) {
             in = dir.Write("in.exe", "Product: a manifest\n");
             out = dir / "out.exe";
         },
         nullptr, TVBLOCK_NOT_AN_UNINSTALLER, "in.exe: not a Windows executable"},
        {"MissingUninstaller",
         [](const TempDir& dir, std::string& in, std::string& out) {
             in = dir / "none.exe";
             out = dir / "out.exe";
         },
         nullptr, TVBLOCK_FILE_ERROR, "none.exe: cannot open"},
        {"CopyInAFolderThatIsNot",
         [](const TempDir& dir, std::string& in, std::string& out) {
             in = dir.Write("in.exe", testsupport::MinimalImage());
             out = dir / "none/out.exe";
         },
         nullptr, TVBLOCK_FILE_ERROR, "out.exe: cannot write"},
        {"LevelThatIsNone", image, "administrator", TVBLOCK_INVALID_ARGUMENT,
         "the execution level is asInvoker, highestAvailable or requireAdministrator"},
        {"LevelWithoutAnApplicationManifest", image, "asInvoker", TVBLOCK_NOT_AN_UNINSTALLER,
         "no requestedExecutionLevel in an application manifest to write asInvoker into"},
    };
}

class Write : public testing::TestWithParam<WriteCase> {};

// A refused write leaves nothing: no copy and no temporary file.
TEST_P(Write, RefusesAndLeavesNothing)
{
    const WriteCase& row = GetParam();
    TempDir dir;
    std::string in;
    std::string out;
    row.prepare(dir, in, out);
    std::vector<std::string> before = Names(dir / "");
    Block block;
    ASSERT_EQ(TvBlockAddFile(block.Get(), "C:\\Acme\\notes.exe"), TVBLOCK_OK);
    EXPECT_EQ(TvBlockWrite(block.Get(), in.c_str(), out.c_str(), row.level), row.result);
    EXPECT_NE(block.Error().find(row.text), std::string::npos) << block.Error();
    EXPECT_EQ(Names(dir / ""), before);
}

INSTANTIATE_TEST_SUITE_P(Copies, Write, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A copy written over an earlier one replaces it whole, with fresh keys.
TEST(Write, ReplacesAnEarlierCopy)
{
    TempDir dir;
    std::string in = dir.Write("in.exe", testsupport::MinimalImage());
    std::string out = dir / "out.exe";
    Block block;
    ASSERT_EQ(TvBlockAddFile(block.Get(), "C:\\Acme\\notes.exe"), TVBLOCK_OK);
    ASSERT_EQ(TvBlockWrite(block.Get(), in.c_str(), out.c_str(), nullptr), TVBLOCK_OK) << block.Error();
    std::string first = Slurp(out);
    ASSERT_EQ(TvBlockAddFile(block.Get(), "C:\\Acme\\readme.txt"), TVBLOCK_OK);
    ASSERT_EQ(TvBlockWrite(block.Get(), in.c_str(), out.c_str(), nullptr), TVBLOCK_OK) << block.Error();
    EXPECT_NE(PlainOf(Slurp(out)).find("C:\\Acme\\notes.exe\r\nC:\\Acme\\readme.txt\r\n"), std::string::npos);
    EXPECT_NE(Slurp(out), first);
    EXPECT_EQ(Names(dir / ""), (std::vector<std::string>{"in.exe", "out.exe"}));
}

#ifdef _WIN32

// The level follows the entries as in pack: a shared file is per-machine.
TEST(Write, SetsTheExecutionLevelThatTheEntriesCallFor)
{
    TempDir dir;
    for (bool perMachine : {false, true}) {
        Block block;
        ASSERT_EQ(TvBlockAddFile(block.Get(), "C:\\Acme\\notes.exe"), TVBLOCK_OK);
        if (perMachine) {
            ASSERT_EQ(TvBlockAddShared(block.Get(), "C:\\Windows\\System\\acmespell.dll"), TVBLOCK_OK);
        }
        std::string out = dir / "out.exe";
        ASSERT_EQ(TvBlockWrite(block.Get(), testsupport::TvunPath().c_str(), out.c_str(), nullptr), TVBLOCK_OK)
            << block.Error();
        tvpack::LevelSlot slot;
        ASSERT_TRUE(tvpack::FindExecutionLevel(Slurp(out), slot));
        EXPECT_EQ(slot.level, perMachine ? "requireAdministrator" : "asInvoker");
    }
}

// A backup's version and time taken from its target as it is now.
TEST(Backups, TakeTheTargetsVersionAndTime)
{
    testsupport::ScratchDir scratch;
    std::string target = scratch / "fx_version.dll";
    testsupport::InstallFixture("fx_version.dll", target);
    testsupport::SetLastWriteTime(target, testsupport::MakeFileTime(30000000, 123456789));
    Block block;
    ASSERT_EQ(TvBlockAddBackupOfTarget(block.Get(), "C:\\Acme\\Backup\\fx_version.dll", target.c_str()), TVBLOCK_OK)
        << block.Error();
    EXPECT_EQ(TvBlockAddBackupOfTarget(block.Get(), "C:\\Acme\\Backup\\none.dll", (scratch / "none.dll").c_str()),
              TVBLOCK_FILE_ERROR);
    EXPECT_NE(block.Error().find("none.dll: cannot open"), std::string::npos) << block.Error();
    blockwriter::Contents contents;
    ASSERT_NO_FATAL_FAILURE(WriteAndSplit(block.Get(), contents));
    EXPECT_EQ(contents.backups, "C:\\Acme\\Backup\\fx_version.dll\t" + target + "\t" +
                                    std::to_string((1u << 16) | 2) + "\t" + std::to_string((3u << 16) | 4) +
                                    "\t30000000\t123456789\r\n");
}

#endif

}  // namespace
