// An installation named in Japanese under code page 932, where the second
// byte of a character can be that of a backslash (表 is 0x95 0x5C, ソ 0x83
// 0x5C) or of a letter (ア 0x83 0x41, ヂ 0x83 0x61): the uninstaller sits
// in C:\...\Acme\表\ with both folders listed, and a run schedules both
// whole after itself; tvpack check on the same installation gives every
// element the outcome that the run's log gives it, folders and registry
// keys named with those characters included, and takes ア and ヂ for two
// names, as the file system and the registry do.
// ctest: locale ja_JP
// ctest: run serial
// ctest: timeout 60
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/SelfRemoval.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TvpackRun.h"
#include "tests/support/WideFiles.h"
#include "tvblock/CodePage.h"

namespace {

using namespace testsupport;

const DWORD kRunWait = 60000;

std::string Utf8Of(const std::string& ansi)
{
    std::string utf8;
    EXPECT_TRUE(codepage::ToUtf8(ansi, 932, utf8)) << ansi;
    return utf8;
}

// The pending deletions (as UTF-8 Windows paths) of what lies in folder.
std::vector<std::string> PendingIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::string prefix = "\\??\\" + folder + "\\";
    for (const auto& operation : PendingRenames()) {
        std::string source = Utf8Of(operation.first);
        if (source.compare(0, prefix.size(), prefix) == 0 && operation.second.empty())
            found.push_back(source.substr(4));
    }
    return found;
}

TEST(CodePage932, FoldersWithABackslashByteInTheirNames)
{
    // The ctest entry runs this program in the ja_JP locale.
    ASSERT_EQ(GetACP(), 932u);
    ScratchDir install;
    const std::string acme = install.Path() + "\\Acme";
    const std::string held = acme + "\\\xE8\xA1\xA8";          // 表: holds the uninstaller
    const std::string software = acme + "\\\xE3\x82\xBD";      // ソ: removed whole
    const std::string kana = acme + "\\Kana";                     // holds ヂ.txt, not listed
    const std::string uninstaller = held + "\\uninstall.exe";
    const std::vector<std::string> files = {held + "\\\xE8\xA1\xA8.txt", software + "\\readme.txt",
                                            kana + "\\\xE3\x82\xA2.txt"};
    for (const std::string& file : files)
        CreateFileUtf8(file);
    CreateFileUtf8(kana + "\\\xE3\x83\x82.txt");
    const std::string key = "Software\\TvTest \xE8\xA1\xA8 " + std::to_string(GetCurrentProcessId());
    SetValueUtf8(HKEY_CURRENT_USER, key + "\\\xE3\x82\xBD", "\xE5\x80\xA4", "data");
    SetValueUtf8(HKEY_CURRENT_USER, key + "\\\xE3\x82\xA2", "v", "data");
    SetValueUtf8(HKEY_CURRENT_USER, key + "\\\xE3\x83\x82", "v", "data");

    std::string manifest = "Product: \xE8\xA1\xA8 1.0\nUninstaller: " + uninstaller + "\n[Files]\n";
    for (const std::string& file : files)
        manifest += file + "\n";
    manifest += "[Directories]\n" + software + "\n" + kana + "\n" + held + "\n" + acme +
                "\n"
                "[Registry]\n"
                "HKEY_CURRENT_USER\n"
                "  keep key Software\n"
                "    delete key " + key.substr(9) + "\n"
                "      delete key \xE3\x82\xBD\n"
                "        delete value \xE5\x80\xA4\n"
                "      delete key \xE3\x82\xA2\n"
                "      delete key \xE8\xA1\xA8\n";
    std::string manifestPath = install / "m.txt";
    WriteFileBytes(manifestPath, manifest);
    TvpackResult packed = Tvpack({"pack", TvunPath(), manifestPath, uninstaller, "--codepage", "932"});
    ASSERT_EQ(packed.code, 0) << packed.err;

    CapturedRun checked = RunCapturing("\"" + ModuleDirectory() + "\\tvpack.exe\" check \"" + uninstaller + "\"");
    std::string report;
    for (char c : checked.out) {
        if (c != '\r')
            report += c;
    }
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.code, 1) << report;
    const std::string keyPath = "HKEY_CURRENT_USER\\" + key;
    for (const std::string& line :
         {"removed\t" + software + "\n", "left\t" + kana + "\tholds \xE3\x83\x82.txt (not listed)\n",
          "left\t" + held + "\tholds uninstall.exe", "left\t" + acme + "\tholds ",
          "removed\t" + keyPath + "\\\xE3\x82\xA2\twith the values it still holds: \"v\"\n",
          "already gone\t" + keyPath + "\\\xE8\xA1\xA8\n",
          "left\t" + keyPath + "\tholds other content: subkey \"\xE3\x83\x82\"\n", "note\t" + held + "\tholds the uninstaller",
          "note\t" + acme + "\tholds the uninstaller"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    std::string log = install / "run.log";
    EXPECT_EQ(RunProgram(Ansi(uninstaller), "/SILENT /LOG=" + Ansi(log), kRunWait), 1);
    std::string logText = Utf8Of(ReadFileBytes(Ansi(log)));
    EXPECT_EQ(StepElements(logText), StepElements(report)) << logText;
    std::vector<std::string> scheduled = PendingIn(install.Path());
    for (const std::string& path : scheduled)
        ForgetPendingRenames(Ansi(path));
    EXPECT_EQ(scheduled, std::vector<std::string>({uninstaller, held, acme}));
    for (const std::string& folder : {held, acme})
        EXPECT_NE(logText.find("scheduled for the restart\t" + folder + "\tholds the uninstaller\r\n"), std::string::npos)
            << logText;

    for (const std::string& file : files)
        EXPECT_FALSE(ExistsUtf8(file)) << file;
    EXPECT_FALSE(ExistsUtf8(software));
    EXPECT_TRUE(ExistsUtf8(kana + "\\\xE3\x83\x82.txt"));
    EXPECT_FALSE(KeyExistsUtf8(HKEY_CURRENT_USER, key + "\\\xE3\x82\xA2"));
    EXPECT_TRUE(KeyExistsUtf8(HKEY_CURRENT_USER, key + "\\\xE3\x83\x82"));
    DeleteKeyTree(HKEY_CURRENT_USER, Ansi(key));
}

// The folders that follow the uninstaller into the pending deletes, found
// by characters: a backslash byte inside one is no separator, and a
// letter byte inside one is no letter whose case could be ignored.
TEST(CodePage932, FoldersHoldingTheUninstallerByCharacters)
{
    struct Row {
        const char* name;
        const char* path;
        const char* directories;
        const char* folders;
        // Bytes cut off the end of the directories, to end inside a character.
        size_t cut;
    } rows[] = {
        {"BackslashByteInAName", "C:\\P\\\xE8\xA1\xA8\\u.exe", "C:\\P\\\xE8\xA1\xA8\r\nC:\\P\r\n",
         "C:\\P\\\xE8\xA1\xA8\r\nC:\\P\r\n", 0},
        {"TrailingBackslashAfterIt", "C:\\P\\\xE8\xA1\xA8\\u.exe", "C:\\P\\\xE8\xA1\xA8\\\r\n",
         "C:\\P\\\xE8\xA1\xA8\r\n", 0},
        {"NotTheNameCutAtTheByte", "C:\\P\\\xE8\xA1\xA8\\u.exe", "C:\\P\\\xE8\xA1\xA8", "", 1},
        {"LetterByteKeepsItsCase", "C:\\P\\\xE3\x82\xA2\\u.exe", "C:\\P\\\xE3\x83\x82\r\n", "", 0},
        {"SingleByteLettersFold", "C:\\P\\\xE3\x82\xA2x\\u.exe", "c:\\p\\\xE3\x82\xA2X\r\n",
         "C:\\P\\\xE3\x82\xA2x\r\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string listed = Ansi(row.directories);
        ByteBuffer directories(listed.substr(0, listed.size() - row.cut).c_str());
        ByteBuffer folders;
        ListFoldersHolding(Ansi(row.path).c_str(), directories, folders);
        EXPECT_EQ(Utf8Of(Bytes(folders)), row.folders);
    }
}

}  // namespace
