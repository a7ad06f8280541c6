// Hostile author inputs: each refused with its message, its place and exit
// code 1, or packed to the block that it means, by tvpack and by the
// library alike. Built natively and for Windows; on Windows the rows run
// through tvpack.exe as well, with its own stack, and the packed copies
// run. Nothing crashes, however deep the keys.
// ctest: timeout 120
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/FileIo.h"
#include "tvblock/PackedBlock.h"
#include "tvblock/tvblock.h"

#ifdef _WIN32
#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UniqueName.h"
#include "tests/support/WideFiles.h"
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

using testsupport::Slurp;
using testsupport::TempDir;
using testsupport::Tvpack;
using testsupport::TvpackResult;

// "\k" level times: a key path below a root.
std::string Nested(int levels)
{
    std::string path;
    for (int level = 0; level < levels; ++level)
        path += "\\k";
    return path;
}

std::string Regedit4(const std::string& body)
{
    return "REGEDIT4\r\n" + body;
}

// A manifest whose key is nested levels deep below HKCU, one line a level.
std::string DeepManifest(int levels)
{
    std::string text = "Product: P\n[Registry]\nHKCU\n";
    for (int level = 1; level <= levels; ++level)
        text += std::string(2 * static_cast<size_t>(level), ' ') + "delete key k\n";
    return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void Put(std::string& bytes, size_t at, uint32_t value, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The stand-in uninstaller damaged or changed: MinimalImage has its PE
// header at 0x40 and its optional header at 0x58.
std::string Image(const std::string& how)
{
    std::string image = testsupport::MinimalImage();
    if (how == "MzOnly")
        return "MZ";
    if (how == "FirstHundredBytes")
        return image.substr(0, 100);
    if (how == "Pe32Plus")
        Put(image, 0x58, 0x20B, 2);
    if (how == "NewHeaderOutOfRange")
        Put(image, 0x3C, 0x7FFFFFF0u, 4);
    if (how == "CutInItsResources")
        image.resize(0x500);
    if (how == "AnotherExecutable")
        image = Replace(image, "TVUN", "XVUN");
    return image;
}

struct Row {
    const char* name;
    // Files of the row's folder: a name and its bytes; a name ending with
    // / is a folder.
    std::vector<std::pair<std::string, std::string>> files;
    // tvpack's arguments; "@NAME" is the path of NAME in the row's folder.
    std::vector<std::string> arguments;
    int exitCode;
    // In standard error (refused) or standard output (packed), "@NAME" as
    // above.
    std::string expected;
    // Names of the folder afterwards that the row does not create first.
    std::vector<std::string> written;
};

const std::string kImageFile = "image.exe";
const std::string kDeepest = std::string(2 * 512, ' ') + "delete key k\n";

std::vector<Row> Rows()
{
    const std::string pack = "pack";
    const std::string tooDeep = ": the key is nested ";
    std::vector<Row> rows = {
        {"RegKeyThirtyThousandDeep",
         {{"deep.reg", Regedit4("\r\n[HKEY_CURRENT_USER" + Nested(30000) + "]\r\n\"v\"=\"x\"\r\n")}},
         {"reg", "@deep.reg"},
         1,
         "@deep.reg:3" + tooDeep + "30000 keys below its root; the registry holds at most 512",
         {}},
        {"RegKeyThirtyThousandDeepInPack",
         {{"deep.reg", Regedit4("\r\n[HKEY_CURRENT_USER" + Nested(30000) + "]\r\n")},
          {"m.txt", "Product: P\n[Registry] from deep.reg\n"}},
         {pack, "@" + kImageFile, "@m.txt", "@out.exe"},
         1,
         "@deep.reg:3" + tooDeep + "30000 keys",
         {}},
        {"RegKeyThirtyThousandDeepInCheckManifest",
         {{"deep.reg", Regedit4("\r\n[HKEY_CURRENT_USER" + Nested(30000) + "]\r\n")},
          {"m.txt", "Product: P\n[Registry] from deep.reg\n"}},
         {"check-manifest", "@m.txt"},
         1,
         "@deep.reg:3" + tooDeep + "30000 keys",
         {}},
        {"RegKeyAtTheReadersLimit",
         {{"deep.reg", Regedit4("\r\n[HKEY_CURRENT_USER" + Nested(512) + "]\r\n")}},
         {"reg", "@deep.reg"},
         0,
         "\n" + kDeepest,
         {}},
        {"ManifestKeyOneDeeperThanTheLimit",
         {{"m.txt", DeepManifest(513)}},
         {pack, "@" + kImageFile, "@m.txt", "@out.exe"},
         1,
         "@m.txt:516" + tooDeep + "513 keys",
         {}},
        {"ManifestKeyAtTheLimit", {{"m.txt", DeepManifest(512)}}, {pack, "@" + kImageFile, "@m.txt", "@out.exe"}, 0,
         "tvpack: wrote @out.exe", {"out.exe"}},
        {"RegCommentEndingInABackslash",
         {{"x.reg", Regedit4("; settings of C:\\\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"a\"=\"1\"\r\n"
                             "; and of D:\\\r\n[HKEY_CURRENT_USER\\Software\\B]\r\n\"b\"=hex:01,\\\r\n  02\r\n")}},
         {"reg", "@x.reg"},
         0,
         "  keep key Software\n    delete key A\n      delete value a\n    delete key B\n      delete value b\n",
         {}},
        {"RegNameWithANul",
         {{"x.reg", Regedit4("[HKEY_CURRENT_USER\\Software\\A]\r\n\"a" + std::string(1, '\0') + "b\"=\"1\"\r\n")}},
         {"reg", "@x.reg"},
         1,
         "@x.reg:3: a registry name holds a NUL byte",
         {}},
        {"RegValueNameWithABackslash",
         {{"x.reg", Regedit4("[HKEY_CURRENT_USER\\Software\\A]\r\n\"a\\\\b\"=\"1\"\r\n@=\"2\"\r\n")}},
         {"reg", "@x.reg"},
         0,
         "      delete value a\\b\n      delete value \"\"\n",
         {}},
        {"RegNameOutsideTheCodePage",
         {{"x.reg", "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\\xE6\x97\xA5]\r\n"}},
         {"reg", "@x.reg"},
         1,
         "@x.reg:2: the character '\xE6\x97\xA5' (U+65E5) is not in code page 1252",
         {}},
        {"KeyNameWithABackslash",
         {{"m.txt", "Product: P\n[Registry]\nHKCU\n  keep key Software\n    delete key RtBs\\Inner\n"}},
         {"check-manifest", "@m.txt"},
         1,
         "@m.txt:5: the key name \"RtBs\\Inner\" holds \\",
         {}},
        {"EmptyKeyName",
         {{"m.txt", "Product: P\n[Registry]\nHKCU\n  delete key \"\"\n"}},
         {"check-manifest", "@m.txt"},
         1,
         "@m.txt:4: a key name is empty",
         {}},
        {"OutputIsAFolder",
         {{"m.txt", "Product: P\n"}, {"out.exe/", ""}},
         {pack, "@" + kImageFile, "@m.txt", "@out.exe"},
         1,
         "@out.exe: cannot write",
         {}},
        {"MissingExport",
         {{"m.txt", "Product: P\n[Registry] from missing.reg\n"}},
         {"check-manifest", "@m.txt"},
         1,
         "@m.txt:2: cannot read the export \"missing.reg\", looked for as @missing.reg",
         {}},
        {"ScanAsAVariable",
         {{"stage/", ""}, {"stage/a$b.txt", "x"}},
         {"scan", "@stage", "--as", "${INSTDIR}\\"},
         0,
         "[Files]\n${INSTDIR}\\a$$b.txt\n\n[Directories]\n${INSTDIR}\n",
         {}},
        {"ScanAsARelativePath",
         {{"stage/", ""}},
         {"scan", "@stage", "--as", "Acme"},
         1,
         "--as: \"Acme\": not a fully qualified path",
         {}},
        {"VariableEndingInABackslash",
         {{"m.txt", "Product: P\n[Files]\n${INSTDIR}\\notes.exe\n\"${INSTDIR}\\\\readme.txt\"\n[Directories]\n"
                    "${INSTDIR}\n"}},
         {pack, "@" + kImageFile, "@m.txt", "@out.exe", "--define", "INSTDIR=C:\\Acme Notes\\"},
         0,
         "tvpack: wrote @out.exe",
         {"out.exe"}},
    };
    for (const char* how : {"MzOnly", "FirstHundredBytes", "Pe32Plus", "NewHeaderOutOfRange", "CutInItsResources",
                            "AnotherExecutable"}) {
        static const std::vector<std::pair<std::string, std::string>> kMessages = {
            {"MzOnly", "its PE headers are missing, cut short or point outside the file"},
            {"FirstHundredBytes", "its PE headers are missing, cut short or point outside the file"},
            {"Pe32Plus", "a 64-bit (PE32+) executable, not the 32-bit uninstaller"},
            {"NewHeaderOutOfRange", "its PE headers are missing, cut short or point outside the file"},
            {"CutInItsResources", "section 2 lies past the end of the file: the file is cut short"},
            {"AnotherExecutable", "not the uninstaller: it lacks tvun.exe's mark (resource RCDATA 120)"},
        };
        std::string message;
        for (const auto& known : kMessages) {
            if (known.first == how)
                message = known.second;
        }
        rows.push_back(Row{how,
                           {{"m.txt", "Product: P\n"}, {"other.exe", Image(how)}},
                           {pack, "@other.exe", "@m.txt", "@out.exe"},
                           1,
                           "@other.exe: " + message,
                           {}});
    }
    return rows;
}

std::string InDir(const TempDir& dir, const std::string& text)
{
    std::string result;
    for (size_t at = 0; at < text.size();) {
        if (text[at] != '@') {
            result += text[at++];
            continue;
        }
        size_t end = text.find_first_of(":, \"", at);
        if (end == std::string::npos)
            end = text.size();
        // A name's own dot and extension, not the sentence's full stop.
        result += dir / text.substr(at + 1, end - at - 1);
        at = end;
    }
    return result;
}

void Lay(const TempDir& dir, const Row& row)
{
    dir.Write(kImageFile, testsupport::MinimalImage());
    for (const auto& file : row.files) {
        if (!file.first.empty() && file.first.back() == '/')
            fs::create_directories(fs::u8path(dir / file.first.substr(0, file.first.size() - 1)));
        else
            dir.Write(file.first, file.second);
    }
}

std::vector<std::string> Names(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(dir / "")))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

class Hostile : public testing::TestWithParam<Row> {};

// Each row in-process: refused with its place and nothing written, or
// packed; the folder holds afterwards only what it should.
TEST_P(Hostile, IsRefusedWithItsPlaceOrPacked)
{
    const Row& row = GetParam();
    TempDir dir;
    Lay(dir, row);
    std::vector<std::string> expectedNames = Names(dir);
    expectedNames.insert(expectedNames.end(), row.written.begin(), row.written.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    std::vector<std::string> arguments;
    for (const std::string& argument : row.arguments)
        arguments.push_back(argument[0] == '@' ? InDir(dir, argument) : argument);
    TvpackResult result = Tvpack(arguments);
    EXPECT_EQ(result.code, row.exitCode) << result.err;
    std::string expected = InDir(dir, row.expected);
    EXPECT_NE((row.exitCode == 0 ? result.out : result.err).find(expected), std::string::npos)
        << expected << "\n" << result.out << result.err;
    EXPECT_EQ(Names(dir), expectedNames);
}

#ifdef _WIN32

// One argument of a command line, quoted as the C runtime splits it: the
// backslashes in front of the closing quote doubled.
std::string Quoted(const std::string& argument)
{
    size_t backslashes = 0;
    while (backslashes < argument.size() && argument[argument.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return "\"" + argument + std::string(backslashes, '\\') + "\"";
}

// The same through the real tvpack.exe, whose stack is its own.
TEST_P(Hostile, IsRefusedOrPackedByTvpackExe)
{
    const Row& row = GetParam();
    TempDir dir;
    Lay(dir, row);
    std::vector<std::string> expectedNames = Names(dir);
    expectedNames.insert(expectedNames.end(), row.written.begin(), row.written.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    std::string command = "\"" + testsupport::ModuleDirectory() + "\\tvpack.exe\"";
    for (const std::string& argument : row.arguments)
        command += " " + Quoted(argument[0] == '@' ? InDir(dir, argument) : argument);
    testsupport::CapturedRun run = testsupport::RunCapturing(command, 60000);
    EXPECT_EQ(run.code, row.exitCode) << run.err;
    std::string text = Replace(row.exitCode == 0 ? run.out : run.err, "\r\n", "\n");
    std::string expected = InDir(dir, row.expected);
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << run.out << run.err;
    EXPECT_EQ(Names(dir), expectedNames);
}

#endif

INSTANTIATE_TEST_SUITE_P(Inputs, Hostile, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// What the packed rows hold: the deepest key the reader takes, and paths
// with one backslash after a variable that ends with one.
TEST(HostileBlocks, HoldWhatTheInputMeant)
{
    TempDir dir;
    std::string image = dir.Write(kImageFile, testsupport::MinimalImage());
    std::string deep = dir.Write("deep.txt", DeepManifest(512));
    ASSERT_EQ(Tvpack({"pack", image, deep, dir / "deep.exe"}).code, 0);
    TvpackResult dumped = Tvpack({"dump", dir / "deep.exe"});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\n" + kDeepest), std::string::npos);

    std::string paths = dir.Write("paths.txt", "Product: P\n[Files]\n${INSTDIR}\\notes.exe\n"
                                               "\"${INSTDIR}\\\\readme.txt\"\n[Directories]\n${INSTDIR}\n");
    ASSERT_EQ(Tvpack({"pack", image, paths, dir / "paths.exe", "--define", "INSTDIR=C:\\Acme Notes\\"}).code, 0);
    blockwriter::Contents contents;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(tvpack::SplitPlainBlock(testsupport::PlainOf(Slurp(dir / "paths.exe")), contents, warnings, error));
    EXPECT_EQ(contents.files, "C:\\Acme Notes\\notes.exe\r\nC:\\Acme Notes\\readme.txt\r\n");
}

// An open block, closed at the end.
class Block {
public:
    Block() { TvBlockOpen("Acme Notes", "", "", 1252, &block_); }
    ~Block() { TvBlockClose(block_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    TvBlock* Get() const { return block_; }
    std::string Error() const { return TvBlockError(block_); }
    // The plain block of a copy written into dir.
    std::string Written(const TempDir& dir) const
    {
        std::string in = dir.Write("in.exe", testsupport::MinimalImage());
        EXPECT_EQ(TvBlockWrite(block_, in.c_str(), (dir / "out.exe").c_str(), nullptr), TVBLOCK_OK) << Error();
        return testsupport::PlainOf(Slurp(dir / "out.exe"));
    }

private:
    TvBlock* block_ = nullptr;
};

// The library's hostile calls: a 30,000-level key path refused as it is
// added, the block still written; every damaged or foreign uninstaller
// refused with the code that the documentation names and pack's text.
TEST(HostileCalls, AreRefusedAsTheyComeAndTheBlockStaysWhole)
{
    Block block;
    std::string path = "HKEY_CURRENT_USER" + Nested(30000);
    EXPECT_EQ(TvBlockAddKey(block.Get(), path.c_str(), TVBLOCK_DELETE), TVBLOCK_REFUSED);
    EXPECT_EQ(block.Error(), "the key is nested 30000 keys below its root; the registry holds at most 512, and the "
                             "uninstaller refuses a deeper tree as corrupt");
    EXPECT_EQ(TvBlockAddValue(block.Get(), path.c_str(), "v", TVBLOCK_DELETE), TVBLOCK_REFUSED);
    ASSERT_EQ(TvBlockAddKey(block.Get(), "HKCU\\Software\\Acme", TVBLOCK_DELETE), TVBLOCK_OK);
    TempDir dir;
    std::string plain = block.Written(dir);
    EXPECT_NE(plain.find("Acme"), std::string::npos);
    EXPECT_EQ(plain.find(std::string("k\0", 2)), std::string::npos);

    for (const char* how : {"MzOnly", "FirstHundredBytes", "Pe32Plus", "NewHeaderOutOfRange", "CutInItsResources",
                            "AnotherExecutable"}) {
        SCOPED_TRACE(how);
        std::string in = dir.Write("other.exe", Image(how));
        EXPECT_EQ(TvBlockWrite(block.Get(), in.c_str(), (dir / "copy.exe").c_str(), nullptr),
                  TVBLOCK_NOT_AN_UNINSTALLER);
        std::string fromPack = Tvpack({"pack", in, dir.Write("m.txt", "Product: P\n"), dir / "copy.exe"}).err;
        EXPECT_NE(fromPack.find(block.Error()), std::string::npos) << fromPack << "\n" << block.Error();
        EXPECT_FALSE(fs::exists(fs::u8path(dir / "copy.exe")));
    }
}

// The same entries by manifest and by calls give the same block: a key
// path split where the manifest writes a key a line, and the uninstall
// entry's call as the manifest's line, wherever the calls give it.
TEST(HostileCalls, GiveTheBlockOfTheSameManifest)
{
    TempDir dir;
    std::string manifest = dir.Write("m.txt",
                                     "Product: Acme Notes\n"
                                     "Uninstall entry: Acme Notes\n"
                                     "[Registry]\n"
                                     "HKLM\n"
                                     "  keep key Software\n"
                                     "    keep key RtBs\n"
                                     "      delete key Inner\n");
    ASSERT_EQ(Tvpack({"pack", dir.Write("in.exe", testsupport::MinimalImage()), manifest, dir / "packed.exe"}).code, 0);
    std::string fromManifest = testsupport::PlainOf(Slurp(dir / "packed.exe"));

    Block block;
    ASSERT_EQ(TvBlockSetUninstallEntry(block.Get(), nullptr, "Acme Notes"), TVBLOCK_OK) << block.Error();
    EXPECT_EQ(TvBlockSetUninstallEntry(block.Get(), "HKCU", "Acme Notes"), TVBLOCK_REFUSED);
    EXPECT_EQ(block.Error(), "the uninstall entry is given already");
    ASSERT_EQ(TvBlockAddKey(block.Get(), "HKLM\\Software\\RtBs\\Inner", TVBLOCK_DELETE), TVBLOCK_OK);
    EXPECT_EQ(block.Written(dir), fromManifest);

    Block user;
    EXPECT_EQ(TvBlockSetUninstallEntry(user.Get(), "HKCR", "Acme Notes"), TVBLOCK_UNKNOWN_ROOT);
    EXPECT_EQ(TvBlockSetUninstallEntry(user.Get(), "HKCU", "Acme\\Notes"), TVBLOCK_REFUSED);
    EXPECT_EQ(user.Error(), "the uninstall entry's name is one key name, without a backslash");
    ASSERT_EQ(TvBlockSetUninstallEntry(user.Get(), "hkcu", "Acme Notes"), TVBLOCK_OK) << user.Error();
    std::string perUser = dir.Write("user.txt", "Product: Acme Notes\nUninstall entry: HKCU Acme Notes\n");
    ASSERT_EQ(Tvpack({"pack", dir / "in.exe", perUser, dir / "user.exe"}).code, 0);
    EXPECT_EQ(user.Written(dir), testsupport::PlainOf(Slurp(dir / "user.exe")));
}

#ifndef _WIN32

// Natively only: under Wine, deleting a link deletes its target, so no
// link fixture stands in a Windows test. A link planted at the old
// temporary name and at the names that the next writes will draw leaves
// its target as it was, whether it points at a file or nowhere; pack and
// the library pass over the planted names and write the copy.
TEST(Output, IsNeverWrittenThroughALink)
{
    for (bool library : {false, true}) {
        SCOPED_TRACE(library ? "library" : "pack");
        TempDir dir;
        std::string out = dir / "out.exe";
        std::string target = dir.Write("precious.txt", "precious");
        ASSERT_EQ(symlink(target.c_str(), (out + ".tvpack-partial").c_str()), 0);
        const uint64_t seed = 0x5EED;
        tvpack::SeedTemporaryNames(seed);
        for (int i = 0; i < 3; ++i) {
            std::string planted = tvpack::DrawTemporaryPath(out);
            std::string pointsAt = i == 2 ? dir / "nowhere.txt" : target;
            ASSERT_EQ(symlink(pointsAt.c_str(), planted.c_str()), 0) << planted;
        }
        tvpack::SeedTemporaryNames(seed);
        std::string image = dir.Write("in.exe", testsupport::MinimalImage());
        if (library) {
            Block block;
            EXPECT_EQ(TvBlockWrite(block.Get(), image.c_str(), out.c_str(), nullptr), TVBLOCK_OK) << block.Error();
        } else {
            TvpackResult packed = Tvpack({"pack", image, dir.Write("m.txt", "Product: P\n"), out});
            EXPECT_EQ(packed.code, 0) << packed.err;
        }
        EXPECT_EQ(Slurp(target), "precious");
        EXPECT_FALSE(fs::exists(fs::u8path(dir / "nowhere.txt")));
        EXPECT_EQ(Slurp(out).compare(0, 2, "MZ"), 0);
        EXPECT_FALSE(fs::is_symlink(fs::u8path(out)));
        // The planted links and nothing else of the write's are left.
        size_t partial = 0;
        for (const auto& entry : fs::directory_iterator(fs::u8path(dir / "")))
            partial += entry.path().filename().u8string().find("partial") != std::string::npos ? 1 : 0;
        EXPECT_EQ(partial, 4u);
    }
}

#else

// Packed rows run: the keys that the .reg comment no longer swallows and
// the files under a variable that ends with a backslash, all removed.
TEST(HostileRuns, RemoveWhatTheInputMeant)
{
    testsupport::TestKey key(HKEY_CURRENT_USER);
    key.Set("A", "a");
    key.Set("B", "b");
    testsupport::ScratchDir install;
    install.File("notes.exe");
    install.File("readme.txt");
    std::string reg = install / "x.reg";
    testsupport::WriteFileBytes(reg, Regedit4("; the keys of " + install.Path() + "\\\r\n[" + key.FullName("A") +
                                              "]\r\n\"a\"=\"x\"\r\n; and\\\r\n[" + key.FullName("B") +
                                              "]\r\n\"b\"=\"x\"\r\n"));
    std::string manifest = install / "m.txt";
    testsupport::WriteFileBytes(manifest, "Product: " + testsupport::UniqueName("Tvpack Hostile Run") +
                                              "\n[Files]\n${INSTDIR}\\notes.exe\n${INSTDIR}\\readme.txt\n"
                                              "[Registry] from x.reg\n");
    std::string packed = install / "uninstall.exe";
    TvpackResult result =
        Tvpack({"pack", testsupport::TvunPath(), manifest, packed, "--define", "INSTDIR=" + install.Path() + "\\"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(testsupport::RunProgram(packed, "/SILENT /NOREMOVE"), 1);
    EXPECT_FALSE(key.Has("A"));
    EXPECT_FALSE(key.Has("B"));
    EXPECT_FALSE(testsupport::FileExists(install / "notes.exe"));
    EXPECT_FALSE(testsupport::FileExists(install / "readme.txt"));
}

#endif

}  // namespace
