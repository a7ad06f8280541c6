// tvpack: manifests packed and dumped back, broken manifests and blocks,
// scans of staged folders, and packed copies that the real tvun.exe removes.
// Built natively and for Windows; the tvun.exe runs need Wine.
#include "tvpack/tvpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/CodePage.h"
#include "tvblock/PackedBlock.h"
#include "tvblock/Packer.h"
#include "tvblock/TreeWriter.h"
#include "tvpack/Manifest.h"

#ifdef _WIN32
#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#endif

namespace {

namespace fs = std::filesystem;

using Result = testsupport::TvpackResult;
using testsupport::PackText;
using testsupport::PlainOf;
using testsupport::Slurp;
using testsupport::Spill;
using testsupport::TempDir;
using testsupport::Tvpack;

// Stands in for the uninstaller's image where no tvun.exe is run.
const std::string kImage = testsupport::MinimalImage();

// The manifest's block as the writers build it, without tvpack's commands.
std::string PlainFromText(const std::string& text)
{
    tvpack::Packer packer(codepage::kDefaultPage, "line");
    std::vector<tvpack::Finding> findings;
    EXPECT_TRUE(tvpack::ReadManifest(text, "m.txt", tvpack::ReadOptions(), packer, findings));
    EXPECT_FALSE(tvpack::HasError(findings));
    return blockwriter::PlainBlock(tvpack::BuildContents(packer.Entries()));
}

struct RoundTripCase {
    const char* name;
    std::string manifest;
};

std::vector<RoundTripCase> RoundTripCases()
{
    return {
        {"EverySection",
         "Product: Tarvex Demo 2.0\n"
         "PreUninstallCode: 7\n"
         "PreUninstallProgram: C:\\Program Files\\Demo\\pre.exe\n"
         "\n[Shared]\n"
         "C:\\Windows\\System\\demoshared.dll\n"
         "C:\\Windows\\System\\democore.dll\n"
         "\n[Backups]\n"
         "C:\\Program Files\\Demo\\Backup\\ctl3d.dll | C:\\Windows\\System\\ctl3d.dll | 1.2.3.4 | 2024-05-01 12:30:15\n"
         "C:\\b\\x.drv | C:\\Windows\\System\\x.drv | 65535.0.65535.1 | 1999-12-31 23:59:59.1234567\n"
         "C:\\b\\y.vxd | C:\\Windows\\System\\y.vxd | 0.0.0.0 | 4294967295:4294967295\n"
         "\n[Files]\n"
         "C:\\Program Files\\Demo\\demo.exe\n"
         "C:\\Program Files\\Demo\\readme.txt\n"
         "\n[Directories]\n"
         "C:\\Program Files\\Demo\\Data\n"
         "C:\\Program Files\\Demo\n"
         "\n[Registry]\n"
         "HKEY_CURRENT_USER\n"
         "  keep key Software\n"
         "    delete key TarvexDemo\n"
         "      delete value Version\n"
         "      delete value \"\"\n"
         "HKEY_LOCAL_MACHINE\n"
         "  delete value Top\n"},
        // Signed once for every folder: the names stay for the run.
        {"CaptionAndFolderNames",
         "Product: Acme Notes 2.1\n"
         "PreUninstallCode: 7\n"
         "PreUninstallProgram: ${UninstallerFolder}\\stop.exe\n"
         "Caption: Acme Notes Uninstall\n"
         "\n[Shared]\n"
         "${System}\\acmespell.dll\n"
         "\n[Backups]\n"
         "${UninstallerFolder}\\Backup\\ctl3d.dll | ${System}\\ctl3d.dll | 1.0.0.0 | 2024-05-01 12:30:15\n"
         "\n[Files]\n"
         "${UninstallerFolder}\\notes.exe\n"
         "${CommonPrograms}\\Acme\\Notes.lnk\n"
         "${Desktop}\\Notes.lnk\n"
         "${CommonDesktop}\\Acme.lnk\n"
         "${AppData}\\Acme\\settings.ini\n"
         "${CommonAppData}\\Acme\\\xC3\x9C"
         "berblick.dat\n"
         "${ProgramFiles}\\Common Files\\Acme\\x.dat\n"
         "${Programs}\\Acme.lnk\n"
         "C:\\$${Programs}\\literal.txt\n"
         "\n[Directories]\n"
         "${CommonPrograms}\\Acme\n"
         "${AppData}\\Acme\n"
         "${CommonAppData}\\Acme\n"
         "${ProgramFiles}\\Common Files\\Acme\n"
         "${UninstallerFolder}\n"
         "\n[Registry]\n"},
        {"EmptySectionsAndHeaderFields",
         "Product: P\n"
         "PreUninstallCode:\n"
         "PreUninstallProgram:\n"
         "\n[Shared]\n\n[Backups]\n\n[Files]\n\n[Directories]\n\n[Registry]\n"},
        {"DeepTreeWithBothFlagsAndEmptyNames",
         "Product: Deep\n"
         "PreUninstallCode:\n"
         "PreUninstallProgram:\n"
         "\n[Shared]\n\n[Backups]\n\n[Files]\n\n[Directories]\n\n[Registry]\n"
         "HKEY_CLASSES_ROOT\n"
         "  delete key .tvd\n"
         "    delete value \"\"\n"
         "HKEY_CURRENT_USER\n"
         "  keep key Software\n"
         "    keep value \"\"\n"
         "    delete key TarvexDeep\n"
         "      delete value \"\"\n"
         "      keep value Install Dir\n"
         "      delete key A\n"
         "        keep key B\n"
         "          delete key C\n"
         "            delete key D\n"
         "              delete value \"\"\n"
         "              delete value Leaf\n"
         "        delete key B2\n"
         "      2 key Flagged Two\n"
         "        2 value Stays\n"
         "HKEY_USERS\n"
         "  keep key .DEFAULT\n"},
        {"EmptyTreeDiffersFromNoTree",
         "Product: Roots\n"
         "PreUninstallCode: 100\n"
         "PreUninstallProgram:\n"
         "\n[Shared]\n\n[Backups]\n\n[Files]\n\n[Directories]\n\n[Registry]\n"
         "HKEY_CLASSES_ROOT\nHKEY_CURRENT_USER\nHKEY_LOCAL_MACHINE\nHKEY_USERS\n"},
        {"OddBytesInTextsAndNames",
         "Product: \" Spaced product \"\n"
         "PreUninstallCode: \"a\\rb\"\n"
         "PreUninstallProgram: C:\\p\\\xC3\xA5\xC3\xA4\xC3\xB6.exe\n"
         "\n[Shared]\n"
         "C:\\Windows\\System\\$$shared.dll\n"
         "\n[Backups]\n"
         "C:\\b\\ctl3d.dll | C:\\Windows\\System\\ctl3d.dll | 1.0.0.0 | 1601-01-01 00:00:00\n"
         "\n[Files]\n"
         "C:\\$$dollar\\\xC3\x9C"
         "berblick.txt\n"
         "\n[Directories]\n"
         "C:\\$$dollar\n"
         "\n[Registry]\n"
         "HKEY_CURRENT_USER\n"
         "  delete key \"  spaced  \"\n"
         "    delete value \"tab\\there\"\n"
         "    delete value \"line\\r\\nbreak\"\n"
         "    delete value \"\\x01\\x7F\"\n"
         "    delete value \"\\\"quoted\\\"\"\n"
         "    delete value \"#hash|bar\"\n"
         "    delete value $$price\n"
         "    delete value \"not in 1252: \\x81\"\n"
         "    delete value \"\"\n"},
    };
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// dump(pack(m)) is m in its written form, and packing the dump gives the
// same plain block.
TEST_P(RoundTrip, DumpOfPackIsTheManifest)
{
    TempDir dir;
    const std::string& manifest = GetParam().manifest;
    std::string packed = PackText(dir, manifest);
    ASSERT_FALSE(packed.empty());
    std::string plain = PlainOf(packed);
    EXPECT_EQ(plain, PlainFromText(manifest));

    Result dumped = Tvpack({"dump", dir / "packed.exe"});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");
    EXPECT_EQ(testsupport::WithoutComments(dumped.out), manifest);

    TempDir again;
    EXPECT_EQ(PlainOf(PackText(again, dumped.out)), plain);
}

INSTANTIATE_TEST_SUITE_P(Manifests, RoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// The bytes themselves, against a block built by hand with the writers.
TEST(Pack, WritesTheBlockTheManifestDescribes)
{
    TempDir dir;
    std::string packed = PackText(dir,
                                  "# a comment\r\n"
                                  "Product: Demo\r\n"
                                  "PreUninstallCode: 5\r\n"
                                  "[Backups]\r\n"
                                  "  C:\\b\\x.dll |C:\\w\\x.dll|   1.2.3.4 |1601-01-01T00:00:01.5Z  \r\n"
                                  "[Files]\r\n"
                                  "   C:\\d\\a.txt   \r\n"
                                  "[Directories]\r\n"
                                  "C:\\d\r\n"
                                  "[Registry]\r\n"
                                  "HKCU\r\n"
                                  "   keep key Software\r\n"
                                  "      delete key TarvexDemo\r\n"
                                  "         delete value \"\"\r\n");
    blockwriter::Contents contents;
    contents.productName = "Demo";
    contents.preUninstallCode = "5";
    contents.backups = "C:\\b\\x.dll\tC:\\w\\x.dll\t65538\t196612\t0\t15000000\r\n";
    contents.files = "C:\\d\\a.txt\r\n";
    contents.directories = "C:\\d\r\n";
    treewriter::Tree tree{};
    tree[treewriter::CurrentUser].subkeys.push_back(treewriter::MakeKey(
        treewriter::kKeep, "Software", {}, {treewriter::MakeKey(treewriter::kDelete, "TarvexDemo", {{"", treewriter::kDelete}})}));
    contents.registry = treewriter::EncodeTree(tree);

    ASSERT_GT(packed.size(), kImage.size());
    EXPECT_EQ(packed.substr(0, kImage.size()), kImage);
    EXPECT_EQ(PlainOf(packed), blockwriter::PlainBlock(contents));
    uint32_t start = 0;
    for (int i = 0; i < 4; ++i)
        start |= static_cast<uint32_t>(static_cast<uint8_t>(packed[packed.size() - 4 + i])) << (8 * i);
    // Zero filler in front of the block makes the file a multiple of 8
    // bytes long, so that a signer adds no padding after the trailer.
    ASSERT_GE(start, kImage.size());
    ASSERT_LT(start, kImage.size() + 8);
    EXPECT_EQ(packed.substr(kImage.size(), start - kImage.size()), std::string(start - kImage.size(), '\0'));
    EXPECT_EQ(packed.size() % 8, 0u);
}

// Each pack draws its own step and offset bytes for both layers.
TEST(Pack, DrawsFreshLayerKeys)
{
    TempDir dir;
    const std::string manifest = "Product: Same\n[Files]\nC:\\same\\file.txt\n";
    std::vector<std::string> stored;
    for (int i = 0; i < 4; ++i) {
        std::string packed = PackText(dir, manifest);
        stored.push_back(packed.substr(kImage.size()));
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(std::unique(stored.begin(), stored.end()), stored.end());
}

struct BadManifest {
    const char* name;
    std::string text;
    int line;
    std::string message;
};

const std::string kHead = "Product: P\n";

std::vector<BadManifest> BadManifests()
{
    return {
        {"NoProduct", "PreUninstallCode: 1\n[Files]\nC:\\a\n", 1, "no \"Product:\" line"},
        {"EmptyProduct", "# x\nProduct:\n", 2, "the product name is empty"},
        {"EmptyQuotedProduct", "Product: \"\"\n", 1, "the product name is empty"},
        {"UnknownField", kHead + "Version: 2\n", 2, "expected \"Product:\""},
        {"FieldTwice", kHead + "Product: Q\n", 2, "\"Product:\" appears twice"},
        {"UnknownSection", kHead + "[Filez]\n", 2, "unknown section [Filez]"},
        {"SectionTwice", kHead + "[Files]\nC:\\a\n[Files]\n", 4, "[Files] appears twice"},
        {"SharedPathEndsWithLaterHeader", kHead + "[Shared]\nC:\\odd\\Backups:\n", 3,
         "ends with \"Backups:\", which the uninstaller would read as a section header"},
        {"FilesPathIsAHeader", kHead + "[Files]\nC:\\a\nDirectories:\n", 4, "ends with \"Directories:\""},
        {"DirectoryEndsWithRegistry", kHead + "[Directories]\nC:\\x\\Registry:\n", 3, "ends with \"Registry:\""},
        {"DirectoryEndsWithEarlierHeader", kHead + "[Directories]\nC:\\x\\Shared:\n", 3, "ends with \"Shared:\""},
        {"ProgramEndsWithHeader", kHead + "PreUninstallProgram: C:\\p\\Shared:\n", 2, "ends with \"Shared:\""},
        {"PathWithCrLf", kHead + "[Files]\n\"C:\\\\a\\r\\nb\"\n", 3, "a Files path holds CR LF"},
        {"PathWithNul", kHead + "[Shared]\n\"C:\\\\a\\x00b\"\n", 3, "a Shared path holds a NUL byte"},
        {"RawNulByte", kHead + "[Files]\n" + std::string("C:\\a\0b\n", 7), 3, "NUL byte in the manifest"},
        {"ProductWithCrLf", "Product: \"a\\r\\nb\"\n", 1, "Product holds CR LF"},
        {"UnclosedQuote", kHead + "[Files]\n\"C:\\\\a\n", 3, "missing closing quote"},
        {"UnknownEscape", kHead + "[Files]\n\"C:\\a\"\n", 3, "unknown escape \\a"},
        {"TextAfterQuote", kHead + "[Files]\n\"C:\\\\a\" b\n", 3, "text after the closing quote"},
        {"BackupsThreeFields", kHead + "[Backups]\nC:\\b | C:\\t | 1.2.3.4\n", 3, "needs four fields"},
        {"BackupsFiveFields", kHead + "[Backups]\nC:\\b | C:\\t | 1.2.3.4 | 1:2 | x\n", 3, "has four fields"},
        {"BackupsShortVersion", kHead + "[Backups]\nC:\\b | C:\\t | 1.2.3 | 1:2\n", 3, "bad version \"1.2.3\""},
        {"BackupsVersionPartTooBig", kHead + "[Backups]\nC:\\b | C:\\t | 1.65536.3.4 | 1:2\n", 3,
         "bad version \"1.65536.3.4\""},
        {"BackupsBadDate", kHead + "[Backups]\nC:\\b | C:\\t | 1.2.3.4 | 2023-02-29 10:00:00\n", 3,
         "bad last-write time \"2023-02-29 10:00:00\""},
        {"BackupsDateBefore1601", kHead + "[Backups]\nC:\\b | C:\\t | 1.2.3.4 | 1600-12-31 10:00:00\n", 3,
         "bad last-write time"},
        {"BackupsRawHalfTooBig", kHead + "[Backups]\nC:\\b | C:\\t | 1.2.3.4 | 4294967296:0\n", 3,
         "bad last-write time"},
        {"BackupPathWithTab", kHead + "[Backups]\n\"C:\\\\b\\tc\" | C:\\t | 1.2.3.4 | 1:2\n", 3,
         "the backup path holds a TAB"},
        {"BackupEmptyTarget", kHead + "[Backups]\nC:\\b | | 1.2.3.4 | 1:2\n", 3, "the target path is empty"},
        {"RegistryKeyWithoutRoot", kHead + "[Registry]\n  delete key Software\n", 3, "needs a root key"},
        {"RegistryUnknownRoot", kHead + "[Registry]\nHKEY_CURRENT_CONFIG\n", 3,
         "\"HKEY_CURRENT_CONFIG\" is not a root key"},
        {"RegistryRootTwice", kHead + "[Registry]\nHKCU\n  delete value a\nHKEY_CURRENT_USER\n", 5,
         "HKEY_CURRENT_USER appears twice"},
        {"RegistryNoMark", kHead + "[Registry]\nHKCU\n  key Software\n", 4,
         "\"key\": a registry entry starts with \"delete\" or \"keep\""},
        {"RegistryNoKind", kHead + "[Registry]\nHKCU\n  delete Software\n", 4, "expected \"key\" or \"value\""},
        {"RegistryValueWithoutName", kHead + "[Registry]\nHKCU\n  delete key S\n    delete value\n", 5,
         "the value needs a name (write \"\" for an empty name, the key's default value)"},
        {"RegistryEntryUnderValue", kHead + "[Registry]\nHKCU\n  delete value v\n    delete value w\n", 5,
         "a value cannot have entries under it"},
        {"RegistryUnevenIndent", kHead + "[Registry]\nHKCU\n    delete key A\n  delete key B\n", 5,
         "indentation does not match"},
        {"RegistryTabIndent", kHead + "[Registry]\nHKCU\n\tdelete key A\n", 4, "spaces, not TABs"},
        {"RegistryNameWithNul", kHead + "[Registry]\nHKCU\n  delete value \"a\\x00\"\n", 4,
         "a registry name holds a NUL byte"},
    };
}

class BadInput : public testing::TestWithParam<BadManifest> {};

// Each broken manifest is refused with its file, line and reason, and no
// output file appears.
TEST_P(BadInput, IsRefusedWithItsLineAndNoOutput)
{
    TempDir dir;
    std::string exe = dir.Write("image.exe", kImage);
    std::string manifest = dir.Write("m.txt", GetParam().text);
    std::string out = dir / "packed.exe";
    Result packed = Tvpack({"pack", exe, manifest, out});
    EXPECT_EQ(packed.code, 1);
    EXPECT_NE(packed.err.find(manifest + ":" + std::to_string(GetParam().line) + ": "), std::string::npos)
        << packed.err;
    EXPECT_NE(packed.err.find(GetParam().message), std::string::npos) << packed.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".tvpack-partial"));
}

INSTANTIATE_TEST_SUITE_P(Manifests, BadInput, testing::ValuesIn(BadManifests()),
                         [](const testing::TestParamInfo<BadManifest>& info) { return std::string(info.param.name); });

TEST(Pack, LeavesAnExistingOutputAloneOnBadInput)
{
    TempDir dir;
    std::string exe = dir.Write("image.exe", kImage);
    std::string manifest = dir.Write("m.txt", "Product:\n");
    std::string out = dir.Write("packed.exe", "earlier");
    EXPECT_EQ(Tvpack({"pack", exe, manifest, out}).code, 1);
    EXPECT_EQ(Slurp(out), "earlier");
}

TEST(Pack, RefusesAnExecutableThatCarriesABlock)
{
    TempDir dir;
    PackText(dir, "Product: Once\n");
    std::string out = dir / "twice.exe";
    Result twice = Tvpack({"pack", dir / "packed.exe", dir / "m.txt", out});
    EXPECT_EQ(twice.code, 1);
    EXPECT_NE(twice.err.find("already carries an uninstallation block"), std::string::npos) << twice.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST(Pack, RefusesWhatIsNotAnExecutableOrCannotBeRead)
{
    TempDir dir;
    std::string manifest = dir.Write("m.txt", "Product: P\n");
    std::string exe = dir.Write("image.exe", kImage);
    // Manifest and executable swapped.
    Result swapped = Tvpack({"pack", manifest, exe, dir / "out.exe"});
    EXPECT_EQ(swapped.code, 1);
    EXPECT_NE(swapped.err.find("not a Windows executable"), std::string::npos) << swapped.err;
    Result missing = Tvpack({"pack", exe, dir / "none.txt", dir / "out.exe"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("none.txt: cannot open"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
    EXPECT_EQ(Tvpack({"pack", exe}).code, 2);
    EXPECT_EQ(Tvpack({}).code, 2);
}

// Blocks of every length modulo 8: the filler in front of the block makes
// each file a multiple of 8 bytes long, the trailer last.
TEST(Pack, LaysOutEveryBlockLengthForSigning)
{
    std::vector<size_t> fillers;
    for (int extra = 0; extra < 8; ++extra) {
        SCOPED_TRACE(extra);
        TempDir dir;
        std::string packed = PackText(dir, "Product: P" + std::string(extra, 'x') + "\n");
        EXPECT_EQ(packed.size() % 8, 0u);
        uint32_t start = 0;
        for (int i = 0; i < 4; ++i)
            start |= static_cast<uint32_t>(static_cast<uint8_t>(packed[packed.size() - 4 + i])) << (8 * i);
        fillers.push_back(start - kImage.size());
        EXPECT_EQ(PlainOf(packed), PlainFromText("Product: P" + std::string(extra, 'x') + "\n"));
    }
    std::sort(fillers.begin(), fillers.end());
    EXPECT_EQ(fillers, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Pack, TakesOneKnownElevationLevel)
{
    TempDir dir;
    std::string exe = dir.Write("image.exe", kImage);
    std::string manifest = dir.Write("m.txt", "Product: P\n");
    std::string out = dir / "out.exe";
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"pack", "--elevation", "admin", exe, manifest, out},
          std::vector<std::string>{"pack", exe, manifest, out, "--elevation"},
          std::vector<std::string>{"pack", "--elevation", "asInvoker", "--elevation", "asInvoker", exe, manifest,
                                   out}}) {
        Result result = Tvpack(wrong);
        EXPECT_EQ(result.code, 2) << wrong[2];
        EXPECT_NE(result.err.find("--elevation LEVEL"), std::string::npos);
    }
    // This image has no manifest to write a level into.
    Result asked = Tvpack({"pack", exe, manifest, out, "--elevation", "highestAvailable"});
    EXPECT_EQ(asked.code, 1);
    EXPECT_NE(asked.err.find("no requestedExecutionLevel in an application manifest to write highestAvailable into"),
              std::string::npos)
        << asked.err;
    EXPECT_FALSE(fs::exists(out));
    Result plain = Tvpack({"pack", exe, manifest, out});
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(plain.out.find("no application manifest for an execution level"), std::string::npos) << plain.out;

    Result dumped = Tvpack({"dump", out});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(dumped.out.substr(0, dumped.out.find("Product:")),
              "# Uninstallation information of " + out +
                  "\n# Not signed\n# Execution level: none asked (no application manifest with a "
                  "requestedExecutionLevel)\n");
}

struct CorruptCase {
    const char* name;
    std::string packed;
    std::string detail;
};

std::vector<CorruptCase> CorruptBlocks()
{
    blockwriter::Contents contents;
    contents.productName = "P";
    contents.files = "C:\\a\r\n";
    std::string plain = blockwriter::PlainBlock(contents);
    blockwriter::LayerKey inner{7, 9};
    blockwriter::LayerKey outer{3, 200};
    std::string good = blockwriter::AppendBlock(kImage, blockwriter::StoredBlock(plain, inner, outer));

    std::string outerPayloadByte = good;
    outerPayloadByte[kImage.size() + 5] ^= 0x01;
    std::string outerChecksumByte = good;
    outerChecksumByte[good.size() - 5] ^= 0x80;

    std::string badInner = blockwriter::WrapLayer(plain, inner);
    badInner[2] ^= 0x10;
    std::string innerOnly = blockwriter::AppendBlock(kImage, blockwriter::WrapLayer(badInner, outer));

    std::string shortTrailer = good;
    shortTrailer[shortTrailer.size() - 1] = '\x7F';

    std::string twice = blockwriter::PlainBlock(contents);
    twice.insert(twice.find("Directories:\r\n"), "C:\\Shared:\r\n");
    std::string repeated = blockwriter::AppendBlock(kImage, blockwriter::StoredBlock(twice, inner, outer));

    std::string noFiles = plain;
    noFiles.replace(noFiles.find("Files:"), 6, "files:");
    std::string missing = blockwriter::AppendBlock(kImage, blockwriter::StoredBlock(noFiles, inner, outer));

    contents.registry = std::string(31, '\0');
    std::string shortTree =
        blockwriter::AppendBlock(kImage, blockwriter::StoredBlock(blockwriter::PlainBlock(contents), inner, outer));

    return {
        {"OuterPayloadByte", outerPayloadByte, "outer layer: checksum does not match"},
        {"OuterChecksumByte", outerChecksumByte, "outer layer: checksum does not match"},
        {"InnerLayer", innerOnly, "inner layer: checksum does not match"},
        {"TrailerOutsideTheFile", shortTrailer, "the trailer points outside the file"},
        {"HeaderTwice", repeated, "the \"Shared:\" section header appears twice"},
        {"HeaderMissing", missing, "no \"Files:\" section header"},
        {"TreeEndsInsideANode", shortTree, "the registry tree ends inside a node"},
    };
}

class CorruptBlock : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptBlock, IsReportedLikeTheUninstallerWithTheLayer)
{
    TempDir dir;
    std::string path = dir.Write("packed.exe", GetParam().packed);
    Result dumped = Tvpack({"dump", path});
    EXPECT_EQ(dumped.code, 1);
    EXPECT_EQ(dumped.out, "");
    EXPECT_NE(dumped.err.find(GetParam().detail), std::string::npos) << dumped.err;
    if (std::string(GetParam().name) != "TreeEndsInsideANode") {
        EXPECT_NE(dumped.err.find("Uninstallation information corrupt."), std::string::npos) << dumped.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, CorruptBlock, testing::ValuesIn(CorruptBlocks()),
                         [](const testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

// A block from another writer: dump shows what the uninstaller reads, and
// says where the manifest cannot reproduce the bytes.
TEST(Dump, ShowsForeignBlocksAsTheUninstallerReadsThem)
{
    blockwriter::Contents contents;
    contents.productName = "Foreign";
    contents.backups = "C:\\b\tC:\\t\t+65538\t 196612\t-1\t10x\r\nab\r\n";
    contents.files = std::string("C:\\a\r\nC:\\b\0hidden\r\nC:\\last", 26);
    contents.registry = std::string(32, '\0') + "tail";
    TempDir dir;
    std::string path = dir.Write("packed.exe", blockwriter::Pack(kImage, contents));
    Result dumped = Tvpack({"dump", path});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("C:\\b | C:\\t | 1.2.3.4 | 4294967295:10\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("[Files]\nC:\\a\nC:\\b\nC:\\last\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("[Registry]\nHKEY_CLASSES_ROOT\nHKEY_CURRENT_USER\n"), std::string::npos);
    for (const char* warning : {"Backups line 1 is not in the form tvpack writes", "Backups line 2 is 2 bytes",
                                "Files line 2 holds a NUL byte", "the last line of Files has no CR LF",
                                "4 bytes after the registry tree"})
        EXPECT_NE(dumped.err.find(warning), std::string::npos) << warning << "\n" << dumped.err;
}

// The caption, and the folder names written as the manifest writes them,
// each said once in a comment, with the folder it stands for when the
// uninstaller runs; a fifth header field is never read.
TEST(Dump, ShowsTheCaptionAndWhatFolderNamesStandFor)
{
    blockwriter::Contents contents;
    contents.productName = "Acme Notes 2.1";
    contents.caption = "Acme Notes Uninstall";
    contents.files = "${Programs}\\Acme\\a.lnk\r\n${UninstallerFolder}\\notes.exe\r\n";
    TempDir dir;
    std::string path = dir.Write("packed.exe", blockwriter::Pack(kImage, contents));
    Result dumped = Tvpack({"dump", path});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");
    EXPECT_NE(dumped.out.find("PreUninstallProgram:\nCaption: Acme Notes Uninstall\n"), std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find("[Files]\n${Programs}\\Acme\\a.lnk\n${UninstallerFolder}\\notes.exe\n"),
              std::string::npos)
        << dumped.out;
    EXPECT_NE(dumped.out.find("\n# ${UninstallerFolder} stands for the uninstaller's own folder when it runs\n"
                              "# ${Programs} stands for the user's programs menu when it runs\n"),
              std::string::npos)
        << dumped.out;
    EXPECT_EQ(dumped.out.find("# ${CommonPrograms}"), std::string::npos) << "a name the block does not use";

    contents.caption = std::string("Acme\0fifth", 10);
    std::string fifth = dir.Write("fifth.exe", blockwriter::Pack(kImage, contents));
    dumped = Tvpack({"dump", fifth});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\nCaption: Acme\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.err.find("the header line holds more than four fields; the uninstaller ignores the rest"),
              std::string::npos)
        << dumped.err;
}

// Files first, then directories with each one after everything inside it,
// the scanned folder last.
void ExpectRemovableOrder(const std::vector<std::string>& files, const std::vector<std::string>& directories,
                          const std::string& base)
{
    ASSERT_FALSE(directories.empty());
    EXPECT_EQ(directories.back(), base);
    for (size_t i = 0; i < directories.size(); ++i) {
        for (size_t j = i + 1; j < directories.size(); ++j) {
            EXPECT_NE(directories[j].rfind(directories[i] + "\\", 0), 0u)
                << directories[j] << " is inside " << directories[i] << " but listed after it";
        }
    }
    for (const std::string& file : files)
        EXPECT_EQ(file.rfind(base + "\\", 0), 0u) << file;
}

// Reads the scan's sections back through the manifest reader.
void ParseScan(const std::string& text, std::vector<std::string>& files, std::vector<std::string>& directories)
{
    tvpack::Packer packer(codepage::kDefaultPage, "line");
    std::vector<tvpack::Finding> findings;
    ASSERT_TRUE(tvpack::ReadManifest("Product: S\n" + text, "scan", tvpack::ReadOptions(), packer, findings));
    ASSERT_FALSE(tvpack::HasError(findings));
    files.clear();
    directories.clear();
    for (const tvpack::ListedPath& file : packer.Entries().files)
        files.push_back(file.path);
    for (const tvpack::ListedPath& directory : packer.Entries().directories)
        directories.push_back(directory.path);
}

TEST(Scan, ListsFilesThenDirectoriesDeepestFirst)
{
    TempDir dir;
    fs::path root = dir / "stage";
    fs::create_directories(root / "a" / "b" / "c");
    fs::create_directories(root / "a" / "empty");
    fs::create_directories(root / "z");
    Spill(root / "top.txt", "1");
    Spill(root / "a" / "one.txt", "2");
    Spill(root / "a" / "b" / "c" / "deep file.txt", "3");
    Spill(root / "z" / "#hash.txt", "4");

    Result scanned = Tvpack({"scan", root.string(), "--as", "C:\\Program Files\\Demo\\"});
    ASSERT_EQ(scanned.code, 0) << scanned.err;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    ParseScan(scanned.out, files, directories);
    const std::string base = "C:\\Program Files\\Demo";
    EXPECT_EQ(files, (std::vector<std::string>{base + "\\a\\b\\c\\deep file.txt", base + "\\a\\one.txt",
                                               base + "\\top.txt", base + "\\z\\#hash.txt"}));
    EXPECT_EQ(directories, (std::vector<std::string>{base + "\\a\\b\\c", base + "\\a\\b", base + "\\a\\empty",
                                                     base + "\\a", base + "\\z", base}));
    ExpectRemovableOrder(files, directories, base);
    EXPECT_LT(scanned.out.find("[Files]"), scanned.out.find("[Directories]"));
}

TEST(Scan, RefusesWhatItCannotList)
{
    TempDir dir;
    Result missing = Tvpack({"scan", dir / "nothing", "--as", "C:\\X"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("not a folder"), std::string::npos) << missing.err;
    EXPECT_EQ(Tvpack({"scan", dir / "nothing", "C:\\X"}).code, 2);
#ifndef _WIN32
    // A Linux name that Windows cannot hold would become a different path.
    fs::create_directories(fs::path(dir / "stage") / "a\\b");
    Result odd = Tvpack({"scan", dir / "stage", "--as", "C:\\X"});
    EXPECT_EQ(odd.code, 1);
    EXPECT_NE(odd.err.find("\"a\\b\" holds \\, which no Windows name holds"), std::string::npos) << odd.err;
#endif
}

#ifdef _WIN32

using testsupport::DeleteKeyTree;
using testsupport::DirectoryExists;
using testsupport::FileExists;
using testsupport::KeyExists;
using testsupport::ScratchDir;
using testsupport::SetValue;
using testsupport::ValueExists;

const HKEY kUser = HKEY_CURRENT_USER;

// A copy packed by tvpack, run silently by the real tvun.exe, removes the
// files, directories, values and keys its manifest lists, and leaves what
// it marks to keep.
TEST(PackedByTvpack, IsRemovedByTheRealUninstaller)
{
    ScratchDir install;
    std::string app = install.Directory("App");
    std::string exe = install.File("App\\demo.exe", "program");
    std::string readOnly = install.File("App\\Data\\read only.dat", "data");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string nested = install.File("App\\Data\\Deep\\er\\leaf.txt", "leaf");
    std::string key = "Software\\" + testsupport::UniqueName("TarvexPackTest");
    SetValue(kUser, key, "", "default");
    SetValue(kUser, key, "Version", "1.0");
    SetValue(kUser, key + "\\Settings", "Size", "3");
    SetValue(kUser, key + "\\Settings\\Window", "", "x");
    SetValue(kUser, key + "\\Kept", "Gone", "1");
    SetValue(kUser, key + "\\Kept", "Stays", "1");

    std::string manifest = "Product: " + testsupport::UniqueName("Tvpack End To End") +
                           "\n"
                           "[Files]\n" +
                           exe + "\n" + readOnly + "\n" + nested +
                           "\n"
                           "[Directories]\n" +
                           app + "\\Data\\Deep\\er\n" + app + "\\Data\\Deep\n" + app + "\\Data\n" + app +
                           "\n"
                           "[Registry]\n"
                           "HKEY_CURRENT_USER\n"
                           "  keep key Software\n"
                           "    delete key " +
                           key.substr(strlen("Software\\")) +
                           "\n"
                           "      delete value \"\"\n"
                           "      delete value Version\n"
                           "      delete key Settings\n"
                           "        delete value Size\n"
                           "        delete key Window\n"
                           "          delete value \"\"\n"
                           "      keep key Kept\n"
                           "        delete value Gone\n";
    std::string manifestPath = install / "m.txt";
    testsupport::WriteFileBytes(manifestPath, manifest);
    std::string packed = install / "uninstall.exe";
    Result result = Tvpack({"pack", testsupport::TvunPath(), manifestPath, packed});
    ASSERT_EQ(result.code, 0) << result.err;

    EXPECT_EQ(testsupport::RunProgram(packed, "/SILENT /NOREMOVE"), 1);
    EXPECT_FALSE(FileExists(exe));
    EXPECT_FALSE(FileExists(readOnly));
    EXPECT_FALSE(FileExists(nested));
    EXPECT_FALSE(DirectoryExists(app));
    EXPECT_FALSE(KeyExists(kUser, key + "\\Settings"));
    EXPECT_FALSE(ValueExists(kUser, key + "\\Kept", "Gone"));
    EXPECT_TRUE(ValueExists(kUser, key + "\\Kept", "Stays"));
    // The flagged key still holds the kept one, so it stays.
    EXPECT_TRUE(KeyExists(kUser, key));
    EXPECT_FALSE(ValueExists(kUser, key, ""));
    EXPECT_FALSE(ValueExists(kUser, key, "Version"));
    DeleteKeyTree(kUser, key);
}

// The order that scan writes lets tvun.exe remove a nested installation
// completely: the completion reports no element left.
TEST(ScannedInstallation, IsRemovedCompletelyWithNoFailures)
{
    ScratchDir install;
    std::string root = install.Directory("Staged");
    install.File("Staged\\program.exe", "p");
    std::string readOnly = install.File("Staged\\readme.txt", "r");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    install.File("Staged\\lib\\a.dll", "a");
    install.File("Staged\\lib\\plugins\\b.dll", "b");
    install.File("Staged\\lib\\plugins\\more\\c.dat", "c");
    install.Directory("Staged\\empty\\inside");
    install.File("Staged\\zeta\\z.txt", "z");

    Result scanned = Tvpack({"scan", root, "--as", root});
    ASSERT_EQ(scanned.code, 0) << scanned.err;
    std::string manifestPath = install / "m.txt";
    std::string product = testsupport::UniqueName("Tvpack Scan Test");
    testsupport::WriteFileBytes(manifestPath, "Product: " + product + "\n" + scanned.out);
    std::string packed = install / "uninstall.exe";
    Result result = Tvpack({"pack", testsupport::TvunPath(), manifestPath, packed});
    ASSERT_EQ(result.code, 0) << result.err;

    testsupport::Process process = testsupport::StartProgram(packed, "/NOREMOVE");
    HWND question = testsupport::WaitForDialog(process.id, "Tarvex Uninstaller");
    ASSERT_NE(question, (HWND)NULL);
    testsupport::PressButton(question, IDYES);
    HWND progress = testsupport::WaitForCompletedWindow(process.id);
    ASSERT_NE(progress, (HWND)NULL);
    EXPECT_EQ(testsupport::ItemText(progress, IDC_PROGRESS_STATUS), "Uninstallation complete.");
    testsupport::PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(testsupport::WaitForExit(process, testsupport::kGuiWait), 1);
    EXPECT_FALSE(DirectoryExists(root));
}

#endif

}  // namespace
