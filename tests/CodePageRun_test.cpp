// An installation named in French, German and Polish: its UTF-8 manifest
// packed for code page 1250 and removed by tvun.exe running under that
// code page, as on a Central European Windows.
// ctest: locale pl_PL
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/support/TvpackRun.h"
#include "tests/support/WideFiles.h"

namespace {

using testsupport::CreateFileUtf8;
using testsupport::ExistsUtf8;
using testsupport::Tvpack;
using testsupport::TvpackResult;

TEST(CodePage1250, NamesInThreeLanguagesAreRemoved)
{
    // The ctest entry runs this program in the pl_PL locale.
    ASSERT_EQ(GetACP(), 1250u);
    testsupport::ScratchDir install;
    const std::string root = install.Path() + "\\Zażółć";
    const std::vector<std::string> files = {
        root + "\\gęślą jaźń.txt",        root + "\\Łódź\\Kraków.dat",
        root + "\\français\\résumé.txt",  root + "\\français\\leçon d'été.doc",
        root + "\\Überblick\\Straße.txt", root + "\\Überblick\\Größe.ini",
    };
    for (const std::string& file : files)
        CreateFileUtf8(file);
    const std::string key = "Software\\TvTest Łódź " + std::to_string(GetCurrentProcessId());
    testsupport::SetValueUtf8(HKEY_CURRENT_USER, key, "Właściwość", "wartość");

    std::string manifest = "Product: Zażółć gęślą jaźń 1.0\n[Files]\n";
    for (const std::string& file : files)
        manifest += file + "\n";
    manifest += "[Directories]\n" + root + "\\Łódź\n" + root + "\\français\n" + root + "\\Überblick\n" + root +
                "\n"
                "[Registry]\n"
                "HKEY_CURRENT_USER\n"
                "  keep key Software\n"
                "    delete key " +
                key.substr(9) +
                "\n"
                "      delete value Właściwość\n";
    std::string manifestPath = install / "m.txt";
    testsupport::WriteFileBytes(manifestPath, manifest);
    std::string packed = install / "uninstall.exe";

    // The default code page cannot hold the Polish letters.
    TvpackResult refused = Tvpack({"pack", testsupport::TvunPath(), manifestPath, packed});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find(manifestPath + ":1: the character 'ż' (U+017C) is not in code page 1252"),
              std::string::npos)
        << refused.err;

    TvpackResult result = Tvpack({"pack", testsupport::TvunPath(), manifestPath, packed, "--codepage", "1250"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testsupport::RunProgram(packed, "/SILENT /NOREMOVE"), 1);

    for (const std::string& file : files)
        EXPECT_FALSE(ExistsUtf8(file)) << file;
    EXPECT_FALSE(ExistsUtf8(root));
    EXPECT_FALSE(testsupport::KeyExistsUtf8(HKEY_CURRENT_USER, key));
}

}  // namespace
