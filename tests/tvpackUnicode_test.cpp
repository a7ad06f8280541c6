// UTF-8 blocks from the authors' side: tvpack --unicode takes a UTF-8
// manifest as it is, refuses what such a block cannot hold and takes long
// paths only then; dump and reg read and print such blocks and exports;
// the library writes one for TVBLOCK_UTF8. On Windows the real tvun.exe
// removes what tvpack and the library packed, and tvpack check reports a
// UTF-8 block as the run then leaves it. Built natively and for Windows.
// ctest: run serial
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "info/BlockFormat.h"
#include "tests/support/TvpackRun.h"
#include "tvblock/PackedBlock.h"
#include "tvblock/tvblock.h"

#ifdef _WIN32
#include "res/resource.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"
#endif

namespace {

using testsupport::PlainOf;
using testsupport::Slurp;
using testsupport::TempDir;
using testsupport::Tvpack;
using testsupport::TvpackResult;

const std::string kMarker(kUtf8Marker, kUtf8MarkerLength);
const std::string kProduct = "Ωmega Продукт 日本語 𝄞";
const std::string kManifest =
    "Product: " + kProduct +
    "\n"
    "[Files]\n"
    "C:\\Ωmega\\ヘルプ 𝄞.txt\n"
    "C:\\Ωmega\\Ελληνικά\\οδηγός.txt\n"
    "[Directories]\n"
    "C:\\Ωmega\\Ελληνικά\n"
    "C:\\Ωmega\n"
    "[Registry]\n"
    "HKEY_CURRENT_USER\n"
    "  keep key Software\n"
    "    delete key Кириллица\n"
    "      delete value 日本語 𝄞\n";

blockwriter::Contents ContentsOf(const std::string& packed)
{
    blockwriter::Contents contents;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(tvpack::SplitPlainBlock(PlainOf(packed), contents, warnings, error)) << error;
    EXPECT_TRUE(warnings.empty());
    return contents;
}

// A fully qualified path of that many UTF-16 units: names of 200
// characters below C:\ (or the share), the last one shorter.
std::string PathOfUnits(const std::string& root, size_t units)
{
    std::string path = root;
    while (path.size() + 201 <= units)
        path += "\\" + std::string(200, 'n');
    return path + "\\" + std::string(units - path.size() - 1, 'e');
}

TEST(Unicode, PackTakesTheManifestAsItIs)
{
    TempDir dir;
    std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
    std::string manifest = dir.Write("m.txt", kManifest);

    TvpackResult ansi = Tvpack({"pack", exe, manifest, dir / "ansi.exe"});
    EXPECT_EQ(ansi.code, 1);
    EXPECT_NE(ansi.err.find(manifest + ":1: the character '\xCE\xA9' (U+03A9) is not in code page 1252"),
              std::string::npos)
        << ansi.err;

    TvpackResult packed = Tvpack({"pack", exe, manifest, dir / "packed.exe", "--unicode"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    std::string plain = PlainOf(Slurp(dir / "packed.exe"));
    EXPECT_EQ(plain.compare(0, kMarker.size(), kMarker), 0);
    blockwriter::Contents contents = ContentsOf(Slurp(dir / "packed.exe"));
    EXPECT_TRUE(contents.utf8);
    EXPECT_EQ(contents.productName, kProduct);
    EXPECT_EQ(contents.files, "C:\\Ωmega\\ヘルプ 𝄞.txt\r\nC:\\Ωmega\\Ελληνικά\\οδηγός.txt\r\n");
    EXPECT_NE(contents.registry.find(std::string("Кириллица") + '\0'), std::string::npos);
    EXPECT_NE(contents.registry.find(std::string("日本語 𝄞") + '\0'), std::string::npos);

    TvpackResult checked = Tvpack({"check-manifest", manifest, "--unicode"});
    EXPECT_EQ(checked.code, 0) << checked.err;
    EXPECT_EQ(checked.out, "tvpack: " + manifest + ": no errors\n");
}

// The block says it is UTF-8, whatever --codepage says; packed again with
// --unicode, the dump gives the same block.
TEST(Unicode, DumpReadsItBackAsWritten)
{
    TempDir dir;
    std::string plain = PlainOf(testsupport::PackText(dir, kManifest, {"--unicode"}));
    for (const char* page : {"1252", "1250"}) {
        SCOPED_TRACE(page);
        TvpackResult dumped = Tvpack({"dump", dir / "packed.exe", "--codepage", page});
        ASSERT_EQ(dumped.code, 0) << dumped.err;
        EXPECT_NE(dumped.out.find("\n# A UTF-8 block: pack it with --unicode\n"), std::string::npos) << dumped.out;
        EXPECT_NE(dumped.out.find("Product: " + kProduct + "\n"), std::string::npos) << dumped.out;
        EXPECT_NE(dumped.out.find("\nC:\\Ωmega\\ヘルプ 𝄞.txt\n"), std::string::npos) << dumped.out;
        EXPECT_NE(dumped.out.find("      delete value 日本語 𝄞\n"), std::string::npos) << dumped.out;
        TempDir again;
        EXPECT_EQ(PlainOf(testsupport::PackText(again, dumped.out, {"--unicode"})), plain);
    }
}

struct RefusalRow {
    const char* name;
    std::string manifest;
    std::string message;
};

// Each refused by pack --unicode on line 3, nothing written.
TEST(Unicode, RefusesWhatAUtf8BlockCannotHold)
{
    const std::string p = "Product: P\n[Files]\n";
    const RefusalRow rows[] = {
        {"ManifestNotUtf8", p + "C:\\caf\xE9.txt\n",
         "not valid UTF-8, which the manifest of a UTF-8 block (--unicode) must be"},
        {"EscapedByteNotUtf8", p + "\"C:\\\\caf\\xe9.txt\"\n",
         "a Files path is not valid UTF-8, which every text of a UTF-8 block is"},
        {"LongerThanTheLongForm", p + PathOfUnits("C:", 32764) + "\n",
         "the path is 32764 characters long; the uninstaller passes at most 32763\n"},
        {"ShareLongerThanTheLongForm", p + PathOfUnits("\\\\srv\\share", 32762) + "\n",
         "the path is 32762 characters long; the uninstaller passes at most 32761\n"},
        {"UninstallerLongerThanItsOwnPath", "Product: P\n\nUninstaller: " + PathOfUnits("C:", 260) + "\n",
         "the path is 260 characters long; the uninstaller passes at most 259\n"},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
        std::string manifest = dir.Write("m.txt", row.manifest);
        TvpackResult packed = Tvpack({"pack", exe, manifest, dir / "out.exe", "--unicode"});
        EXPECT_EQ(packed.code, 1);
        EXPECT_NE(packed.err.find(manifest + ":3: " + row.message), std::string::npos) << packed.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.exe"));
    }
}

// A path beyond MAX_PATH packs only into a UTF-8 block, up to the long
// form's limit; a character outside the Basic Multilingual Plane counts
// twice, as Windows counts it.
TEST(Unicode, LongPathsOnlyInAUtf8Block)
{
    // 400 bytes in UTF-8, 399 in code page 1253, which holds the Omega.
    const std::string path = PathOfUnits("C:\\Ωmega", 400);
    TempDir dir;
    std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
    std::string manifest = dir.Write("m.txt", "Product: P\n[Files]\n" + path + "\n");
    TvpackResult ansi = Tvpack({"pack", exe, manifest, dir / "ansi.exe", "--codepage", "1253"});
    EXPECT_EQ(ansi.code, 1);
    EXPECT_NE(ansi.err.find(manifest +
                            ":3: the path is 399 bytes long in code page 1253; the uninstaller passes at most 259 "
                            "(MAX_PATH - 1), a UTF-8 block up to 32,763 characters"),
              std::string::npos)
        << ansi.err;

    const std::string longest = PathOfUnits("C:", 32761) + "𝄞";
    for (const std::string& listed : {path, longest}) {
        TempDir packing;
        std::string plain = PlainOf(testsupport::PackText(packing, "Product: P\n[Files]\n" + listed + "\n",
                                                          {"--unicode"}));
        EXPECT_NE(plain.find("\r\nFiles:\r\n" + listed + "\r\n"), std::string::npos);
    }
}

TEST(Unicode, CommandLineOptions)
{
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Row rows[] = {
        {{"pack", "a", "b", "c", "--unicode", "--codepage", "1250"},
         "tvpack pack: --unicode and --codepage exclude each other"},
        {{"check-manifest", "m", "--codepage=1250", "--unicode"},
         "tvpack check-manifest: --unicode and --codepage exclude each other"},
        {{"pack", "a", "b", "c", "--unicode=yes"}, "tvpack pack: --unicode takes no value"},
        {{"dump", "a", "--unicode"}, "tvpack dump: --unicode is not an option of tvpack dump"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        TvpackResult result = Tvpack(row.arguments);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.err.compare(0, row.message.size() + 1, row.message + "\n"), 0) << result.err;
    }
}

// An export with names in any script: printed for a UTF-8 block only; an
// export in code page bytes cannot say which page they are.
TEST(Unicode, RegReadsExportsWithNamesInAnyScript)
{
    TempDir dir;
    std::string five = dir.Write(
        "five.reg", "\xFF\xFE" + testsupport::Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n"
                                                      "[HKEY_CURRENT_USER\\Software\\Кириллица]\r\n"
                                                      "\"日本語 𝄞\"=\"x\"\r\n"));
    TvpackResult ansi = Tvpack({"reg", five});
    EXPECT_EQ(ansi.code, 1);
    EXPECT_NE(ansi.err.find("is not in code page 1252"), std::string::npos) << ansi.err;
    TvpackResult printed = Tvpack({"reg", five, "--unicode"});
    ASSERT_EQ(printed.code, 0) << printed.err;
    EXPECT_EQ(printed.out, "[Registry]\nHKEY_CURRENT_USER\n  keep key Software\n    delete key Кириллица\n"
                           "      delete value 日本語 𝄞\n");

    std::string four = dir.Write("four.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Caf\xE9]\r\n");
    TvpackResult bytes = Tvpack({"reg", four, "--unicode"});
    EXPECT_EQ(bytes.code, 1);
    EXPECT_NE(bytes.err.find("neither UTF-8 nor UTF-16, which a UTF-8 block (--unicode) takes its names from"),
              std::string::npos)
        << bytes.err;
}

TEST(Unicode, LibraryWritesAUtf8BlockForTvblockUtf8)
{
    const std::string longPath = PathOfUnits("C:\\Ωmega", 400);
    TvBlock* block = nullptr;
    ASSERT_EQ(TvBlockOpen(kProduct.c_str(), "", "", TVBLOCK_UTF8, &block), TVBLOCK_OK) << TvBlockError(block);
    EXPECT_EQ(TvBlockAddFile(block, "C:\\Ωmega\\ヘルプ 𝄞.txt"), TVBLOCK_OK) << TvBlockError(block);
    EXPECT_EQ(TvBlockAddFile(block, longPath.c_str()), TVBLOCK_OK) << TvBlockError(block);
    EXPECT_EQ(TvBlockAddValue(block, "HKCU\\Software\\Кириллица", "日本語 𝄞", TVBLOCK_DELETE), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFile(block, "C:\\a\xFF"), TVBLOCK_BAD_TEXT);
    TempDir dir;
    ASSERT_EQ(TvBlockWrite(block, dir.Write("in.exe", testsupport::MinimalImage()).c_str(),
                           (dir / "out.exe").c_str(), nullptr),
              TVBLOCK_OK)
        << TvBlockError(block);
    TvBlockClose(block);
    blockwriter::Contents contents = ContentsOf(Slurp(dir / "out.exe"));
    EXPECT_TRUE(contents.utf8);
    EXPECT_EQ(contents.productName, kProduct);
    EXPECT_EQ(contents.files, "C:\\Ωmega\\ヘルプ 𝄞.txt\r\n" + longPath + "\r\n");

    // In an ANSI block neither the Greek letter nor the long path.
    ASSERT_EQ(TvBlockOpen("Acme", "", "", 1252, &block), TVBLOCK_OK);
    EXPECT_EQ(TvBlockAddFile(block, "C:\\Ωmega\\a.txt"), TVBLOCK_BAD_TEXT);
    EXPECT_EQ(TvBlockAddFile(block, PathOfUnits("C:", 300).c_str()), TVBLOCK_REFUSED);
    TvBlockClose(block);
    EXPECT_EQ(TvBlockOpen("Acme", "", "", 65000, &block), TVBLOCK_INVALID_ARGUMENT);
    EXPECT_NE(std::string(TvBlockError(block)).find("or TVBLOCK_UTF8 (65001) for a UTF-8 block"), std::string::npos)
        << TvBlockError(block);
    TvBlockClose(block);
}

#ifdef _WIN32

using namespace testsupport;

// Files in four scripts, packed into the real tvun.exe by tvpack --unicode
// and by the library, and removed by a silent run.
TEST(UnicodeRun, WhatTvpackAndTheLibraryPackTheUninstallerRemoves)
{
    for (bool library : {false, true}) {
        SCOPED_TRACE(library ? "library" : "tvpack");
        ScratchDir dir;
        std::string folder = dir / "Ωmega Продукт";
        std::string file = folder + "\\ヘルプ 𝄞.txt";
        std::string decoy = folder + "\\ヘルパ 𝄞.txt";
        CreateFileUtf8(file);
        CreateFileUtf8(decoy);
        std::string packed = dir / "uninstall.exe";
        if (library) {
            TvBlock* block = nullptr;
            ASSERT_EQ(TvBlockOpen(kProduct.c_str(), "", "", TVBLOCK_UTF8, &block), TVBLOCK_OK);
            EXPECT_EQ(TvBlockAddFile(block, file.c_str()), TVBLOCK_OK) << TvBlockError(block);
            EXPECT_EQ(TvBlockWrite(block, TvunPath().c_str(), packed.c_str(), nullptr), TVBLOCK_OK)
                << TvBlockError(block);
            TvBlockClose(block);
        } else {
            std::string manifest = dir / "m.txt";
            WriteFileBytes(manifest, "Product: " + kProduct + "\n[Files]\n" + file + "\n");
            TvpackResult result = Tvpack({"pack", TvunPath(), manifest, packed, "--unicode"});
            ASSERT_EQ(result.code, 0) << result.err;
        }
        EXPECT_EQ(RunProgram(packed, "/SILENT /NOREMOVE"), 1);
        EXPECT_FALSE(ExistsUtf8(file));
        EXPECT_TRUE(ExistsUtf8(decoy));
    }
}

// check reads a UTF-8 block and reports each element by its name, as the
// run's log then has it: a folder that holds an unlisted file, a key that
// holds an unlisted subkey, both named in scripts that code page 1252
// lacks.
TEST(UnicodeRun, CheckReportsAUtf8BlockAsTheRunLeavesIt)
{
    Installation install(UniqueName("CheckUtf8"));
    std::string folder = install.Dir() / "Ωmega Продукт";
    std::string file = folder + "\\ヘルプ 𝄞.txt";
    CreateFileUtf8(file);
    CreateFileUtf8(folder + "\\ヘルパ 𝄞.txt");
    install.Key(treewriter::CurrentUser, "", treewriter::kKeep);
    std::string key = install.SubkeyPath("Кириллица");
    SetValueUtf8(HKEY_CURRENT_USER, key, "日本語 𝄞", "x");
    SetValueUtf8(HKEY_CURRENT_USER, key + "\\Ελληνικά", "", "x");
    treewriter::AddPath(install.tree[treewriter::CurrentUser], install.SubkeyPath("Кириллица"), treewriter::kDelete)
        .values.push_back(treewriter::Value{"日本語 𝄞", treewriter::kDelete});
    blockwriter::Contents contents = install.Contents();
    contents.files = file + "\r\n";
    contents.directories = folder + "\r\n";
    ScratchDir uninstallerDir;
    std::string packed = PackTvunUtf8(uninstallerDir / "uninstall.exe", contents);

    CapturedRun checked = RunCapturing("\"" + ModuleDirectory() + "\\tvpack.exe\" check \"" + packed + "\"");
    std::string report;
    for (char c : checked.out)
        report += c == '\r' ? std::string() : std::string(1, c);
    EXPECT_EQ(checked.code, 1) << report << checked.err;
    std::string full = install.RegistryPath(treewriter::CurrentUser, "Кириллица");
    for (const std::string& line :
         {"removed\t" + file + "\n", "left\t" + folder + "\tholds ヘルパ 𝄞.txt (not listed)\n",
          "removed\t" + full + "\tvalue \"日本語 𝄞\"\n", "left\t" + full + "\tholds other content: subkey \"Ελληνικά\"\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    std::string log = uninstallerDir / "run.log";
    EXPECT_EQ(RunProgram(packed, "/SILENT /NOREMOVE /LOG=" + log), 1);
    std::string logText = ReadFileBytes(log);
    EXPECT_EQ(StepElements(logText), StepElements(report)) << logText;
    EXPECT_FALSE(ExistsUtf8(file));
}

#endif

}  // namespace
