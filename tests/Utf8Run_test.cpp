// A UTF-8 block through the real tvun.exe under code page 1252: files,
// folders, keys, values, the shared file, the backup, the pre-uninstall
// program and the product named in Greek, Cyrillic and Japanese and with a
// character outside the Basic Multilingual Plane, removed silently and
// interactively through the wide calls, decoys of similar names untouched,
// and every name whole in the windows and the log; paths of about 400
// characters; the uninstaller in a folder outside the code page.
// ctest: run serial
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/Registry.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"
#include "tvblock/TreeWriter.h"

namespace {

using namespace testsupport;
using treewriter::MakeKey;

const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The installation. held: the run leaves something to show under Details,
// a folder holding an unlisted file and a key holding an unlisted subkey.
struct MixedScripts {
    ScratchDir dir;
    TestKey key{HKEY_CURRENT_USER};
    // The last character takes two UTF-16 units and four UTF-8 bytes, so code that counts one unit
    // per character would cut it.
    std::string product = "Ωmega Продукт 日本語 𝄞 " + UniqueName("u");
    std::string app, greek, cyrillic, common;
    std::string shared, decoyShared, probe, backupCopy, backupTarget;
    std::vector<std::string> files, directories, decoys;
    blockwriter::Contents contents;

    // Disk and registry are set up first and the block is written from the finished lists at the
    // end. A path added to files or directories after those last loops would exist on disk but not
    // be listed.
    explicit MixedScripts(bool held)
    {
        app = dir / "Ωmega Продукт";
        greek = app + "\\Ελληνικά";
        cyrillic = app + "\\Кириллица";
        // Kept: the listed files beside decoys whose names differ in one
        // character that code page 1252 cannot spell either.
        common = dir / "Κοινά Общие 共通";
        files = {app + "\\日本語ヘルプ.chm", greek + "\\οδηγός.txt", cyrillic + "\\файл 𝄞.dat",
                 common + "\\ヘルプ 𝄞.txt", common + "\\Ελληνικά.txt"};
        // Each decoy is one character away from a listed name. 𝄞 and 𝄠 share their first UTF-16
        // unit, D834, and differ in the second, DD1E against DD20, so a comparison that drops half
        // a pair would confuse them.
        decoys = {common + "\\ヘルプ 𝄠.txt", common + "\\ヘルパ 𝄞.txt", common + "\\Ελληνικα.txt"};
        for (const std::string& file : files)
            CreateFileUtf8(file, "listed");
        for (const std::string& decoy : decoys)
            CreateFileUtf8(decoy, "decoy");
        // The unlisted file keeps its folder from being empty, and that folder in turn keeps app,
        // so two directories are left to report.
        if (held)
            CreateFileUtf8(greek + "\\οδηγος.txt", "unlisted");

        shared = common + "\\κοινό 共有.dll";
        CreateDirectoryUtf8(common);
        // A real library is needed because the run loads and unregisters it, and the trace it
        // writes beside itself is checked later. EXPECT is used since a fatal gtest assertion
        // returns from its function, which a constructor does not allow.
        EXPECT_TRUE(CopyFileW(Wide(FixturePath("fx_unregister.dll")).c_str(), Wide(shared).c_str(), FALSE));
        // With a count of 1 this uninstall is the last user, so the run takes the file away. The
        // decoy below starts at 2 under a name that differs by one accent.
        SetNumberUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, shared, 1);
        decoyShared = common + "\\κοινο 共有.dll";
        SetNumberUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, decoyShared, 2);

        probe = common + "\\προ 𝄞.exe";
        EXPECT_TRUE(CopyFileW(Wide(ModuleDirectory() + "\\preuninstall_probe.exe").c_str(), Wide(probe).c_str(),
                              FALSE));
        // The probe reads its exit code from this file, so it ends with 1 and the log must say
        // that the run goes on regardless.
        CreateFileUtf8(probe + ".code", "1");
        // Added after the loop that writes "listed" into the files, so the copied program keeps
        // its own bytes. It is still removed as a listed file once it has run.
        files.push_back(probe);

        backupCopy = common + "\\резерв\\σύστημα.dll";
        backupTarget = common + "\\система\\σύστημα.dll";
        CreateFileUtf8(backupCopy, "backup copy");
        // The target's folder exists but the target does not, so the file can appear there solely
        // by being restored. The folder is not listed and therefore stays in both runs.
        CreateDirectoryUtf8(common + "\\система");
        files.push_back(backupCopy);
        // Inner folders come before app, which can be removed only when empty. The folder common
        // is not listed, since the decoys stay in it.
        directories = {greek, cyrillic, app, common + "\\резерв"};

        key.Create("");
        SetValueUtf8(HKEY_CURRENT_USER, key / "Ωmega Продукт", "Ελληνικά", "listed");
        SetValueUtf8(HKEY_CURRENT_USER, key / "Ωmega Продукт\\日本語 𝄞", "", "listed");
        SetValueUtf8(HKEY_CURRENT_USER, key / "Общие", "Ελληνικά", "listed");
        SetValueUtf8(HKEY_CURRENT_USER, key / "Общие", "Ελληνικα", "decoy");
        SetValueUtf8(HKEY_CURRENT_USER, key / "Общие\\日本語 𝄠", "", "decoy");
        // An unlisted subkey keeps its parent from being removed, which gives Details a registry
        // entry.
        if (held)
            SetValueUtf8(HKEY_CURRENT_USER, key / "Ωmega Продукт\\日本語 𝄠", "", "unlisted");
        treewriter::Tree tree;
        // The first key and its subkey are to be removed with their values. Общие has 0, so it
        // loses its accented value and stays with the decoys.
        key.In(tree).subkeys = {
            MakeKey(1, "Ωmega Продукт", {{"Ελληνικά", 1}}, {MakeKey(1, "日本語 𝄞", {{"", 1}})}),
            MakeKey(0, "Общие", {{"Ελληνικά", 1}}),
        };

        contents.productName = product;
        contents.preUninstallCode = "1";
        contents.preUninstallProgram = probe;
        contents.shared = shared + "\r\n";
        // The copy comes first and the place to restore it to second, separated by a tab.
        contents.backups = backupCopy + "\t" + backupTarget + "\t0\t0\t0\t0\r\n";
        for (const std::string& file : files)
            contents.files += file + "\r\n";
        for (const std::string& directory : directories)
            contents.directories += directory + "\r\n";
        contents.registry = treewriter::EncodeTree(tree);
    }

    ~MixedScripts()
    {
        // These values lie outside the scratch folder and the test key. The shared file's count is
        // deleted here even though a good run has removed it, so a failed run leaves nothing for
        // the next test.
        DeleteValueUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, shared);
        DeleteValueUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, decoyShared);
    }

    // What the run must leave of the scratch folder: the uninstaller, the
    // log, the decoys, what the probe and the library wrote, the restored
    // backup when it was restored, and what held the Details entries.
    std::vector<std::string> LeftOver(bool held) const
    {
        // Paths are made relative by dropping the scratch path and its backslash: with a scratch
        // path of 10 characters, the rest starts at index 11. Folders end in a backslash, which
        // tells them from files.
        std::string prefix = common.substr(dir.Path().size() + 1) + "\\";
        std::vector<std::string> left = {"run.log", "uninstall.exe", prefix, prefix + "ヘルプ 𝄠.txt",
                                         prefix + "ヘルパ 𝄞.txt", prefix + "Ελληνικα.txt",
                                         prefix + "κοινό 共有.dll.trace", prefix + "προ 𝄞.exe.code",
                                         prefix + "προ 𝄞.exe.out", prefix + "система\\"};
        // In these tests held also stands for the restored backup: the interactive run sets it and
        // answers yes to the backup question, while the silent run restores nothing.
        if (held) {
            std::string appName = app.substr(dir.Path().size() + 1);
            left.push_back(appName + "\\");
            left.push_back(appName + "\\Ελληνικά\\");
            left.push_back(appName + "\\Ελληνικά\\οδηγος.txt");
            left.push_back(prefix + "система\\σύστημα.dll");
        }
        // The comparison with the tree goes position by position, so the order in which the names
        // were added above must not matter.
        std::sort(left.begin(), left.end());
        return left;
    }

    void ExpectDecoyKeysKept() const
    {
        // The two values under Общие differ by one accent, so the pair of checks shows that the
        // right one was deleted. The subkeys below do the same with 𝄞 and 𝄠.
        EXPECT_TRUE(ValueExistsUtf8(HKEY_CURRENT_USER, key / "Общие", "Ελληνικα"));
        EXPECT_FALSE(ValueExistsUtf8(HKEY_CURRENT_USER, key / "Общие", "Ελληνικά"));
        EXPECT_TRUE(KeyExistsUtf8(HKEY_CURRENT_USER, key / "Общие\\日本語 𝄠"));
        EXPECT_FALSE(KeyExistsUtf8(HKEY_CURRENT_USER, key / "Ωmega Продукт\\日本語 𝄞"));
        EXPECT_FALSE(ValueExistsUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, shared));
        EXPECT_TRUE(ValueExistsUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, decoyShared));
        // Unregistered after its count had gone, loaded by its own name.
        EXPECT_EQ(ReadFileUtf8(shared + ".trace"), "ole=1 count=0 readonly=0");
    }

    static std::string ReadFileUtf8(const std::string& path)
    {
        // A file that cannot be opened gives "(missing)", so a failed comparison shows that apart
        // from an empty file. At most 255 bytes are returned, enough for the short texts compared
        // here.
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return "(missing)";
        char bytes[256] = {0};
        DWORD read = 0;
        ReadFile(file, bytes, sizeof(bytes) - 1, &read, NULL);
        CloseHandle(file);
        return std::string(bytes, read);
    }
};

TEST(Utf8Run, SilentRunRemovesEveryNameWhole)
{
    ASSERT_EQ(GetACP(), 1252u);
    MixedScripts install(false);
    std::string exe = PackTvunUtf8(install.dir / "uninstall.exe", install.contents);
    std::string log = install.dir / "run.log";
    // The log's path and the command line through the wide calls too.
    std::string logLink = install.dir / "журнал 𝄞.log";
    // The whole /LOG argument is in quotes because the path holds a space. The same string is
    // later compared with the log's own record of the command line.
    std::string commandLine = "\"" + exe + "\" /SILENT /NOREMOVE \"/LOG=" + logLink + "\"";
    CapturedRun run = RunCapturing(commandLine);
    // The log goes back to the plain name run.log once the process has ended, which lets
    // ReadFileBytes open it and LeftOver list it for both runs.
    ASSERT_TRUE(MoveFileW(Wide(logLink).c_str(), Wide(log).c_str()));

    // The code 1 means that the run reached its end. It does not come from the probe's own 1, as
    // runs without a pre-uninstall program end the same way.
    EXPECT_EQ(run.code, 1);
    // No backup is restored in a silent run, so the folder система is left empty, while the backup
    // copy goes as a listed file.
    EXPECT_EQ(TreeUtf8(install.dir.Path()), install.LeftOver(false));
    install.ExpectDecoyKeysKept();
    EXPECT_FALSE(KeyExistsUtf8(HKEY_CURRENT_USER, install.key / "Ωmega Продукт"));

    std::string text = ReadFileBytes(log);
    std::vector<std::string> lines = TextLines(text);
    // Guards the fixed indexes below, the highest of which is 5.
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(lines[2], "Uninstaller: " + exe);
    EXPECT_EQ(lines[3], "Command line: " + commandLine);
    EXPECT_EQ(lines[5], "Product: " + install.product);
    EXPECT_NE(text.find("\r\n[Pre-uninstall program]\r\nran\t" + install.probe + "\texit code not 0: the run goes on\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nremoved\t" + install.shared + "\tcount 1 -> deleted; not asked: silent run\r\n"),
              std::string::npos)
        << text;
    // The expected lines follow the run: the shared file, then files and directories in the
    // block's order, then the registry. Within a key its values go first, then its subkeys, then
    // the key itself, because a key that still holds something is not removed.
    std::string keyPath = install.key.FullName("Ωmega Продукт");
    std::vector<std::string> expected = {"removed\t" + install.shared};
    for (const std::string& file : install.files)
        expected.push_back("removed\t" + file);
    for (const std::string& directory : install.directories)
        expected.push_back("removed\t" + directory);
    expected.push_back("removed\t" + keyPath + "\tvalue \"Ελληνικά\"");
    expected.push_back("removed\t" + keyPath + "\\日本語 𝄞\tvalue \"\"");
    expected.push_back("removed\t" + keyPath + "\\日本語 𝄞");
    expected.push_back("removed\t" + keyPath);
    // No line for the key itself follows, since it was listed with 0.
    expected.push_back("removed\t" + install.key.FullName("Общие") + "\tvalue \"Ελληνικά\"");
    EXPECT_EQ(StepElements(text), expected);
    // Decoys and the kept key are not counted as left, because the block never asked for their
    // removal.
    EXPECT_NE(text.find("\r\nExit code: 1 (the run reached its end; 0 elements left)\r\n"), std::string::npos);
}

// The question, the shared file's question, the title and Details read
// through the wide messages: the names, not question marks.
TEST(Utf8Run, InteractiveRunShowsEveryNameWhole)
{
    ASSERT_EQ(GetACP(), 1252u);
    MixedScripts install(true);
    std::string exe = PackTvunUtf8(install.dir / "uninstall.exe", install.contents);
    std::string log = install.dir / "run.log";
    Process process = StartProgram(exe, "/NOREMOVE /LOG=" + log);

    // The windows come in a fixed order and each wait needs the previous answer, so moving a step
    // would leave the run standing at an unanswered question. The search text is plain ASCII, and
    // the full name is compared afterwards.
    HWND question = WaitForMessageBox(process.id, "This will remove ");
    ASSERT_NE(question, HWND(NULL));
    // 0xFFFF is the control identifier of the text in a standard message box.
    EXPECT_EQ(ItemTextUtf8(question, 0xFFFF),
              "This will remove " + install.product + " from your system, do you want to continue?");
    Answer(question, IDYES);
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    EXPECT_EQ(ItemTextUtf8(prompt, IDC_SHARED_TEXT),
              "Shared file " + install.shared +
                  " doesn't seem to be used by any programs. Do you want to remove this file?");
    Answer(prompt, IDC_SHARED_YES);
    HWND backups = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(backups, HWND(NULL));
    // Yes makes the run restore the backup, which LeftOver(true) and the check of the target's
    // content rely on.
    Answer(backups, IDYES);

    // Details is pressed after completion, when the list of what could not be removed is final.
    HWND progress = WaitForCompletedWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    EXPECT_EQ(ItemTextUtf8(progress, IDC_PROGRESS_TITLE), "Removing " + install.product + " from your system...");
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(process.id, "Details");
    ASSERT_NE(details, HWND(NULL));
    std::string keyPath = install.key.FullName("Ωmega Продукт");
    // Equality with the whole text also shows what is absent: the Cyrillic folder was removed and
    // is not listed. The Greek folder stands before app, as in the block.
    EXPECT_EQ(ItemTextUtf8(details, IDC_DETAILS_TEXT),
              "Couldn't remove following directories:\r\n" + install.greek + "\r\n" + install.app +
                  "\r\n\r\nCouldn't delete following registry keys:\r\n" + keyPath + "\r\n");
    Answer(details, IDC_DETAILS_CLOSE);
    // The run waits for this window to be closed, so the process ends, and the disk and log can be
    // checked, only after this press.
    PressButton(progress, IDC_PROGRESS_CLOSE);

    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    EXPECT_EQ(TreeUtf8(install.dir.Path()), install.LeftOver(true));
    // The content proves that the backup was copied before its source was deleted as a listed
    // file.
    EXPECT_EQ(MixedScripts::ReadFileUtf8(install.backupTarget), "backup copy");
    install.ExpectDecoyKeysKept();
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\nrestored\t" + install.backupTarget + "\tfrom " + install.backupCopy + "\r\n"),
              std::string::npos)
        << text;
    // Details names just the key, while the log also gives the cause, here the unlisted subkey
    // with 𝄠.
    EXPECT_NE(text.find("\r\nleft\t" + keyPath + "\tholds other content: subkey \"日本語 𝄠\"\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nleft\t" + install.greek + "\t" + ErrorText(ERROR_DIR_NOT_EMPTY) + "\r\n"),
              std::string::npos)
        << text;
}

// A file and its folders at paths of about 400 characters, beyond the
// plain form: handed to the wide calls in the \\?\ form, named in the log
// as the block has them.
TEST(Utf8Run, LongPathsAreRemoved)
{
    ScratchDir dir;
    std::string folder = dir.Path();
    std::vector<std::string> folders;
    // Each pass nests one folder deeper and adds a backslash, the name, a space and 80 letters:
    // 90, 91, 85 and 84 UTF-16 units, 350 in all beyond the scratch path.
    for (const char* name : {"Ελληνικά", "Кириллица", "日本語", "𝄞"}) {
        folder += "\\" + std::string(name) + " " + std::string(80, 'x');
        // Inserting at the front puts the deepest folder first, so each one is empty by the time
        // its turn comes.
        folders.insert(folders.begin(), folder);
    }
    std::string file = folder + "\\файл " + std::string(40, 'y') + ".txt";
    // The file name adds 50 units to the 350, so both limits hold whatever the length of the
    // scratch path. Sizes are taken from the wide form because Windows counts UTF-16 units, not
    // UTF-8 bytes.
    ASSERT_GT(Wide(file).size(), 400u);
    ASSERT_GT(Wide(folders.front()).size(), 350u);
    CreateFileUtf8(file);
    blockwriter::Contents contents;
    contents.productName = UniqueName("LongPaths");
    contents.files = file + "\r\n";
    for (const std::string& listed : folders)
        contents.directories += listed + "\r\n";
    std::string exe = PackTvunUtf8(dir / "uninstall.exe", contents);
    std::string log = dir / "run.log";

    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /LOG=" + log), 1);

    EXPECT_FALSE(ExistsUtf8(file));
    // With the outermost long folder gone, nothing of the chain can remain below it.
    EXPECT_EQ(TreeUtf8(dir.Path()), std::vector<std::string>({"run.log", "uninstall.exe"}));
    std::vector<std::string> expected = {"removed\t" + file};
    for (const std::string& listed : folders)
        expected.push_back("removed\t" + listed);
    EXPECT_EQ(StepElements(ReadFileBytes(log)), expected);
}

// The uninstaller in a folder whose name code page 1252 cannot hold, the
// block listing that folder: the log names both whole, and the folder is
// matched by its name to follow the uninstaller into the restart.
TEST(Utf8Run, OwnPathOutsideTheCodePageShownWhole)
{
    ScratchDir dir;
    std::string folder = dir / "Програмы 日本";
    std::string exe = folder + "\\un.exe";
    blockwriter::Contents contents;
    contents.productName = UniqueName("OwnPath");
    contents.directories = folder + "\r\n";
    std::string staged = PackTvunUtf8(dir / "staged.exe", contents);
    CreateDirectoryUtf8(folder);
    ASSERT_TRUE(CopyFileW(Wide(staged).c_str(), Wide(exe).c_str(), FALSE));
    // The log lies outside the folder, which must hold nothing but the uninstaller if it is to go
    // with it at the restart.
    std::string log = dir / "run.log";

    // Unlike the other runs this one has no /NOREMOVE, so the self-removal step takes place.
    CapturedRun run = RunCapturing("\"" + exe + "\" /SILENT /LOG=" + log);
    // Both answers are read before the entries are forgotten. Forgetting comes ahead of the
    // checks, so a fatal assertion cannot leave deletions waiting for the next restart.
    bool exePending = DeletionPendingWide(Wide(exe));
    bool folderPending = DeletionPendingWide(Wide(folder));
    ForgetPendingRenamesWide(Wide(exe));
    ForgetPendingRenamesWide(Wide(folder));

    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(exePending);
    EXPECT_TRUE(folderPending);
    std::vector<std::string> lines = TextLines(ReadFileBytes(log));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Uninstaller: " + exe);
    auto self = std::find(lines.begin(), lines.end(), "[Self-removal]");
    // Without this stop a missing heading would make self + 1 step past the end of the vector.
    ASSERT_NE(self, lines.end());
    // Everything after the heading is compared, so an extra line would fail the test. The one
    // element left is the folder, which the block lists; the uninstaller is not listed and does
    // not count.
    EXPECT_EQ(std::vector<std::string>(self + 1, lines.end()),
              std::vector<std::string>({"scheduled for the restart\t" + exe,
                                        "scheduled for the restart\t" + folder + "\tholds the uninstaller", "",
                                        "Exit code: 1 (the run reached its end; 1 element left)"}));
}

}  // namespace
