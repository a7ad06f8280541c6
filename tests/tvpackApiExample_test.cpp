// The example program of docs/api.md, docs/api-example.c, which the
// document holds word for word: built natively and with the mingw
// toolchain as an installer builds it, run, and under Wine its packed copy
// removing the installation that it was written for.
// ctest: run serial
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/TvpackRun.h"

#ifdef _WIN32
#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"
#endif

namespace {

using testsupport::SourceFile;
using testsupport::TempDir;

TEST(ApiExample, IsInTheDocumentWordForWord)
{
    std::string example = SourceFile("docs/api-example.c");
    ASSERT_FALSE(example.empty());
    EXPECT_NE(SourceFile("docs/api.md").find("```c\n" + example + "```\n"), std::string::npos);
}

#ifndef _WIN32

// Built with the host compiler, it writes the same block: its paths are
// texts for the target machine.
TEST(ApiExample, PacksTheInstallationItIsGiven)
{
    TempDir dir;
    std::string in = dir.Write("tvun.exe", testsupport::MinimalImage());
    std::string out = dir / "Uninstall.exe";
    std::string errors = dir / "errors.txt";
    std::string command = std::string("'") + API_EXAMPLE + "' '" + in + "' 'C:\\Program Files\\Acme Notes' '" + out +
                          "' 2>'" + errors + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::Slurp(errors);
    EXPECT_EQ(testsupport::Slurp(errors), "");

    testsupport::TvpackResult dumped = testsupport::Tvpack({"dump", out});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("Product: Acme Notes 2.1\n"
                              "PreUninstallCode:\n"
                              "PreUninstallProgram:\n"
                              "\n[Shared]\n"
                              "\n[Backups]\n"
                              "\n[Files]\n"
                              "C:\\Program Files\\Acme Notes\\notes.exe\n"
                              "C:\\Program Files\\Acme Notes\\readme.txt\n"
                              "C:\\Program Files\\Acme Notes\\templates\\letter.ant\n"
                              "\n[Directories]\n"
                              "C:\\Program Files\\Acme Notes\\templates\n"
                              "C:\\Program Files\\Acme Notes\n"
                              "\n[Registry]\n"
                              "HKEY_CURRENT_USER\n"
                              "  keep key Software\n"
                              "    keep key Acme\n"
                              "      delete key Notes\n"
                              "        delete value Language\n"
                              "        delete key Window\n"),
              std::string::npos)
        << dumped.out;
}

#else

const char kAcme[] = "Software\\Acme";
const char kNotes[] = "Software\\Acme\\Notes";

// Built with the mingw toolchain and run at the end of an installation,
// under a folder name in the code page, the copy it writes removes what
// was installed but the folder it sits in, and keeps the maker's key.
TEST(ApiExample, WritesAnUninstallerThatRemovesTheInstallation)
{
    bool hadAcme = testsupport::KeyExists(HKEY_CURRENT_USER, kAcme);
    testsupport::DeleteKeyTree(HKEY_CURRENT_USER, kNotes);
    testsupport::ScratchDir machine;
    const std::string folder = machine.Path() + "\\Bürosoftware\\Acme Notes";
    for (const char* name : {"notes.exe", "readme.txt", "templates\\letter.ant"})
        testsupport::CreateFileUtf8(folder + "\\" + name, "installed");
    testsupport::SetValue(HKEY_CURRENT_USER, kNotes, "Language", "fi");
    testsupport::SetValue(HKEY_CURRENT_USER, kNotes, "Spell check", "1");
    testsupport::SetValue(HKEY_CURRENT_USER, std::string(kNotes) + "\\Window", "Left", "10");
    testsupport::SetValue(HKEY_CURRENT_USER, std::string(kAcme) + "\\Paint", "Version", "3");

    // Command lines in UTF-8; the program takes them in the code page.
    const std::string uninstaller = folder + "\\Uninstall.exe";
    testsupport::CapturedRun written =
        testsupport::RunCapturing("\"" + testsupport::ModuleDirectory() + "\\api_example.exe\" \"" +
                                  testsupport::TvunPath() + "\" \"" + folder + "\" \"" + uninstaller + "\"");
    ASSERT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(written.err, "");

    testsupport::CapturedRun run = testsupport::RunCapturing("\"" + uninstaller + "\" /SILENT /NOREMOVE");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(testsupport::TreeUtf8(machine.Path()),
              (std::vector<std::string>{"Bürosoftware\\", "Bürosoftware\\Acme Notes\\",
                                        "Bürosoftware\\Acme Notes\\Uninstall.exe"}));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, kNotes));
    EXPECT_TRUE(testsupport::ValueExists(HKEY_CURRENT_USER, std::string(kAcme) + "\\Paint", "Version"));
    testsupport::DeleteKeyTree(HKEY_CURRENT_USER, std::string(kAcme) + "\\Paint");
    if (!hadAcme)
        testsupport::DeleteKeyTree(HKEY_CURRENT_USER, kAcme);
}

#endif

}  // namespace
