// The worked example of docs/manifest.md, a whole product: its manifest
// and registry export taken from the document, packed natively and, under
// Wine, laid out, packed at install time by tvpack.exe with --define and
// removed by a silent run that leaves only what the README says stays;
// and tvpack.exe small enough for an installer to ship.
// ctest: run serial
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"

#ifdef _WIN32
#include "tests/support/PendingRenames.h"
#include "tests/support/Registry.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"
#endif

namespace {

using testsupport::DocsExample;
using testsupport::TempDir;
using testsupport::Tvpack;
using testsupport::TvpackResult;

// The export as regedit writes it: UTF-16LE after a byte order mark, CR LF.
std::string AsRegeditWritesIt(const std::string& text)
{
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return "\xFF\xFE" + testsupport::Utf16Le(crlf);
}

TEST(WorkedExample, PacksWithoutAWordAndHoldsWhatItLists)
{
    TempDir dir;
    std::string manifest = dir.Write("notes.manifest", DocsExample("notes.manifest"));
    dir.Write("notes.reg", AsRegeditWritesIt(DocsExample("notes.reg")));
    TvpackResult packed =
        Tvpack({"pack", dir.Write("tvun.exe", testsupport::MinimalImage()), manifest, dir / "Uninstall.exe", "--define",
                "INSTDIR=C:\\Program Files\\Acme Notes", "--define", "COMMONFILES=C:\\Program Files\\Common Files"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");

    TvpackResult dumped = Tvpack({"dump", dir / "Uninstall.exe"});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    for (const char* line :
         {"Product: Acme Notes 2.1\n", "[Shared]\nC:\\Program Files\\Common Files\\Acme\\acmespell.dll\n",
          "C:\\Program Files\\Acme Notes\\lang\\français.lng\n",
          "[Directories]\nC:\\Program Files\\Acme Notes\\templates\\private\n",
          "HKEY_CLASSES_ROOT\n  delete key .ant\n    delete value \"\"\n",
          "      delete key Notes\n        delete value Language\n        delete value Spell check\n"
          "        delete key Recent Files\n"
          "        delete key Window\n          delete value Left\n          delete value Top\n",
          "          keep key Uninstall\n            delete key Acme Notes\n"
          "              delete value DisplayName\n"})
        EXPECT_NE(dumped.out.find(line), std::string::npos) << line << "\n" << dumped.out;
}

#ifdef _WIN32

// The lines of one section of a manifest text.
std::vector<std::string> SectionLines(const std::string& manifest, const std::string& section)
{
    std::vector<std::string> lines;
    size_t at = manifest.find(section + "\n");
    if (at == std::string::npos)
        return lines;
    at += section.size() + 1;
    while (at < manifest.size() && manifest[at] != '\n' && manifest[at] != '[') {
        size_t end = manifest.find('\n', at);
        lines.push_back(manifest.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

const char kEntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme Notes";

void DeleteProductKeys()
{
    testsupport::DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Acme");
    testsupport::DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Acme");
    testsupport::DeleteKeyTree(HKEY_CLASSES_ROOT, ".ant");
    testsupport::DeleteKeyTree(HKEY_CLASSES_ROOT, "AcmeNotes.Template");
    testsupport::DeleteKeyTree(HKEY_LOCAL_MACHINE, kEntryKey);
}

void SetNumber(HKEY root, const std::string& key, const char* name, DWORD number)
{
    HKEY opened = NULL;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &opened, NULL), ERROR_SUCCESS);
    RegSetValueExA(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(opened);
}

// A key with neither subkeys nor values.
bool IsEmptyKey(HKEY root, const std::string& path)
{
    HKEY opened = NULL;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 0;
    DWORD values = 0;
    RegQueryInfoKeyA(opened, NULL, NULL, NULL, &subkeys, NULL, NULL, &values, NULL, NULL, NULL, NULL);
    RegCloseKey(opened);
    return subkeys == 0 && values == 0;
}

// Laid out as the installer lays it out, in a folder whose name holds
// letters of the code page; packed by the installer through tvpack.exe.
TEST(WorkedExample, IsLaidOutPackedAtInstallTimeAndRemovedSilently)
{
    DeleteProductKeys();
    testsupport::ScratchDir buildServer;
    testsupport::ScratchDir machine;
    const std::string manifestText = DocsExample("notes.manifest");
    std::string manifest = buildServer / "notes.manifest";
    testsupport::WriteFileBytes(manifest, manifestText);
    testsupport::WriteFileBytes(buildServer / "notes.reg", AsRegeditWritesIt(DocsExample("notes.reg")));

    const std::string instdir = machine.Path() + "\\Anwendungen für Büro\\Acme Notes";
    const std::string commonFiles = machine.Path() + "\\Common Files";
    for (const std::string& line : SectionLines(manifestText, "[Files]"))
        testsupport::CreateFileUtf8(Replace(line, "${INSTDIR}", instdir), "installed");
    const std::vector<std::string> shared = SectionLines(manifestText, "[Shared]");
    ASSERT_EQ(shared.size(), 1u);
    const std::string spellChecker = Replace(shared[0], "${COMMONFILES}", commonFiles);
    testsupport::MakeDirectories(commonFiles + "\\Acme");
    testsupport::InstallFixture("fx_plain.dll", spellChecker);
    testsupport::SetSharedCount(spellChecker, 1);
    testsupport::CapturedRun imported = testsupport::RunCapturing("reg import \"" + buildServer / "notes.reg" + "\"");
    ASSERT_EQ(imported.code, 0) << imported.err;
    const std::string uninstaller = instdir + "\\Uninstall.exe";
    const std::vector<std::pair<const char*, std::string>> entry = {
        {"DisplayName", "Acme Notes 2.1"},
        {"DisplayVersion", "2.1"},
        {"Publisher", "Acme"},
        {"UninstallString", "\"" + uninstaller + "\""},
        {"QuietUninstallString", "\"" + uninstaller + "\" /SILENT"},
        {"InstallLocation", instdir},
        {"DisplayIcon", instdir + "\\notes.exe"},
    };
    for (const auto& value : entry)
        testsupport::SetValueUtf8(HKEY_LOCAL_MACHINE, kEntryKey, value.first, value.second);
    SetNumber(HKEY_LOCAL_MACHINE, kEntryKey, "EstimatedSize", 1200);
    SetNumber(HKEY_LOCAL_MACHINE, kEntryKey, "NoModify", 1);
    SetNumber(HKEY_LOCAL_MACHINE, kEntryKey, "NoRepair", 1);
    // What notes.exe writes once it runs.
    testsupport::SetValueUtf8(HKEY_CURRENT_USER, "Software\\Acme\\Notes\\Recent Files", "File1",
                              instdir + "\\templates\\letter.ant");
    ASSERT_TRUE(testsupport::KeyExists(HKEY_CLASSES_ROOT, "AcmeNotes.Template\\shell\\open\\command"));
    ASSERT_TRUE(testsupport::ValueExists(HKEY_CURRENT_USER, "Software\\Acme\\Notes\\Window", "Left"));
    ASSERT_TRUE(testsupport::ValueExists(HKEY_LOCAL_MACHINE, "Software\\Acme\\Notes", ""));

    testsupport::CapturedRun packed = testsupport::RunCapturing(
        "\"" + testsupport::ModuleDirectory() + "\\tvpack.exe\" pack \"" + testsupport::TvunPath() + "\" \"" +
        manifest + "\" \"" + uninstaller + "\" --define \"INSTDIR=" + instdir +
        "\" --define \"COMMONFILES=" + commonFiles + "\"");
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");

    testsupport::CapturedRun run = testsupport::RunCapturing("\"" + uninstaller + "\" /SILENT");
    EXPECT_EQ(run.code, 1);

    // The uninstaller waits for the next start of Windows, in the folder it
    // sits in; the maker's folder and keys are kept for its other products.
    EXPECT_EQ(testsupport::TreeUtf8(machine.Path()),
              (std::vector<std::string>{"Anwendungen für Büro\\", "Anwendungen für Büro\\Acme Notes\\",
                                        "Anwendungen für Büro\\Acme Notes\\Uninstall.exe", "Common Files\\",
                                        "Common Files\\Acme\\"}));
    EXPECT_TRUE(testsupport::DeletionPending(testsupport::Ansi(uninstaller)));
    testsupport::ForgetPendingRenames(testsupport::Ansi(uninstaller));
    EXPECT_FALSE(testsupport::ReadSharedCount(spellChecker).exists);
    EXPECT_TRUE(IsEmptyKey(HKEY_CURRENT_USER, "Software\\Acme"));
    EXPECT_TRUE(IsEmptyKey(HKEY_LOCAL_MACHINE, "Software\\Acme"));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CLASSES_ROOT, ".ant"));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CLASSES_ROOT, "AcmeNotes.Template"));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
    EXPECT_TRUE(testsupport::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    DeleteProductKeys();
}

TEST(TvpackExe, IsSmallEnoughForAnInstallerToShip)
{
    EXPECT_LE(testsupport::ReadFileBytes(testsupport::ModuleDirectory() + "\\tvpack.exe").size(), 256u * 1024);
}

#endif

}  // namespace
