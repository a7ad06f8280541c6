// tvpack check: one installation in several states, each checked by the
// real tvpack.exe, which changes nothing and reports each element as a run
// would leave it, with its exit code; then a real run of the packed copy,
// whose log names each element with the outcome that check gave it. A
// block that cannot be read exits with 2. Natively, check needs Windows.
// ctest: run serial
// ctest: timeout 60
#include <gtest/gtest.h>

#ifdef _WIN32
#include <shlobj.h>
#endif

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"
#include "tvpack/Sink.h"
#include "tvpack/tvpackCheck.h"

#ifdef _WIN32
#include "res/resource.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/Registry.h"
#include "tests/support/RegistrySpy.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UniqueName.h"
#include "tests/support/WideFiles.h"
#endif

namespace {

#ifndef _WIN32

TEST(Check, NeedsWindows)
{
    testsupport::TvpackResult checked = testsupport::Tvpack({"check", "Uninstall.exe"});
    EXPECT_EQ(checked.code, 2);
    EXPECT_NE(checked.err.find("check needs the Windows build, tvpack.exe"), std::string::npos) << checked.err;
}

#else

using namespace testsupport;
using treewriter::CurrentUser;
using treewriter::kDelete;

const DWORD kRunWait = 60000;

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The installation of every row: files (one read-only, one gone already) in
// a folder with a subfolder, a shared file whose count is 2, a backed-up
// system file that is as the installation left it, and a key with a value
// and a subkey, and one gone already. The packed copy stands in a folder of
// its own, which the block does not list.
struct Machine {
    explicit Machine(const std::string& name) : install(UniqueName(name))
    {
        install.File("App\\app.exe", "program");
        install.File("App\\readme.txt", "read me", true);
        install.File("App\\data\\levels.dat", "levels");
        install.files += install.Dir() / "App\\gone.txt\r\n";
        install.Directory("App\\data");
        install.Directory("App");
        shared = install.SharedFile("System\\tvshared.dll", 2, "fx_plain.dll");
        target = install.Backup("System\\tvtarget.dll", "Backup\\tvtarget.dll", Installation::TargetUnchanged);
        install.Key(CurrentUser, "Product", kDelete, {{"Language", kDelete}, {"", kDelete}});
        install.Key(CurrentUser, "Product\\Window", kDelete);
        treewriter::AddPath(install.tree[CurrentUser], install.SubkeyPath("Product\\Gone"), kDelete);
        packed = PackTvun(uninstallerDir / "uninstall.exe", install.Contents());
    }

    // What a row's run leaves to the restart goes before the next start of
    // the prefix can take it.
    ~Machine()
    {
        WaitForExit(program, 0);
        ForgetPendingUnder(install.Dir().Path());
    }

    // The packed copy again, after a row changed the block.
    void Repack() { packed = PackTvun(uninstallerDir / "uninstall.exe", install.Contents()); }

    // The row's expected lines with the paths of this machine.
    std::string Expected(const std::string& line) const
    {
        std::string text = Replace(line, "{app}", install.Dir() / "App");
        text = Replace(text, "{shared}", shared);
        text = Replace(text, "{target}", target);
        text = Replace(text, "{backup}", install.Dir() / "Backup\\tvtarget.dll");
        return Replace(text, "{key}", install.RegistryPath(CurrentUser, ""));
    }

    Installation install;
    ScratchDir uninstallerDir;
    std::string shared;
    std::string target;
    std::string packed;
    std::unique_ptr<HeldFile> held;
    // The product's own program, running.
    Process program;
};

struct CheckRow {
    const char* name;
    std::function<void(Machine&)> change;
    // Lines of the report ("{app}" and so on for the machine's paths); the
    // last is the summary.
    std::vector<std::string> lines;
    int exitCode;
    // Whether the run asks about the shared file, whose count is then 0 or 1.
    bool sharedQuestion;
    // What the run's log counts as left, when its exit code is 1.
    const char* runLeft = "2 elements";
    // Whether the run asks about a program that holds files (answered
    // Continue).
    bool inUseQuestion = false;
};

std::vector<CheckRow> CheckRows()
{
    return {
        {"Untouched",
         [](Machine&) {},
         {
             "Product: ",
             "Rights: the run may change every key it lists",
             "lowered\t{shared}\tcount 2 -> 1",
             "note\tan interactive run asks first; a silent run restores no backups",
             "restored\t{target}\tfrom {backup}",
             "removed\t{app}\\app.exe\n",
             "removed\t{app}\\readme.txt\n",
             "removed\t{app}\\data\\levels.dat\n",
             "already gone\t{app}\\gone.txt\n",
             "removed\t{app}\\data\n",
             "removed\t{app}\n",
             "removed\t{key}\\Product\tvalue \"Language\"\n",
             "removed\t{key}\\Product\tvalue \"\"\n",
             "removed\t{key}\\Product\\Window\n",
             "already gone\t{key}\\Product\\Gone\n",
             "removed\t{key}\\Product\n",
             "removed\t{key}\n",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        {"FileInUse",
         [](Machine& machine) {
             machine.held.reset(new HeldFile(machine.install.Dir() / "App\\app.exe", kShareNoDelete));
         },
         {
             "scheduled for the restart\t{app}\\app.exe\tin use\n",
             "removed\t{app}\\readme.txt\n",
             "removed\t{app}\\data\n",
             "scheduled for the restart\t{app}\tholds what goes at the restart\n",
             "A run would leave 2 elements to the next start of Windows (exit code 1)",
         },
         1, false, "0 elements"},
        // The product's program runs (from its folder) and holds its data.
        {"ProgramRunning",
         [](Machine& machine) {
             std::string app = machine.install.Dir() / "App\\app.exe";
             WriteFileBytes(app, ReadFileBytes(ModuleDirectory() + "\\fx_holder.exe"));
             machine.program = StartProgram(app, "\"" + machine.install.Dir() / "App\\data\\levels.dat" + "\"");
             WaitForHolderWindow(machine.program.id);
         },
         {
             "\n[Files in use]\nin use\t{app}\\app.exe\tapp.exe\n",
             "scheduled for the restart\t{app}\\app.exe\tin use\n",
             "removed\t{app}\\readme.txt\n",
             "scheduled for the restart\t{app}\\data\\levels.dat\tin use\n",
             "scheduled for the restart\t{app}\\data\tholds what goes at the restart\n",
             "scheduled for the restart\t{app}\tholds what goes at the restart\n",
             "A run would leave 4 elements to the next start of Windows (exit code 1)",
         },
         1, false, "0 elements", true},
        {"DirectoryWithAnUnlistedFile",
         [](Machine& machine) { machine.install.Decoy("App\\data\\notes.txt"); },
         {
             "removed\t{app}\\data\\levels.dat\n",
             "left\t{app}\\data\tholds notes.txt (not listed)\n",
             "left\t{app}\tholds data (listed, but left)\n",
             "A run would leave 2 elements (exit code 1)",
         },
         1, false},
        {"KeyWithAnUnlistedValue",
         [](Machine& machine) {
             SetValue(HKEY_CURRENT_USER, machine.install.SubkeyPath("Product"), "Extra");
         },
         {
             "removed\t{key}\\Product\tvalue \"Language\"\n",
             "removed\t{key}\\Product\twith the values it still holds: \"Extra\"\n",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        {"KeyWithAnUnlistedSubkey",
         [](Machine& machine) {
             SetValue(HKEY_CURRENT_USER, machine.install.SubkeyPath("Product\\Extra"), "x");
         },
         {
             "left\t{key}\\Product\tholds other content: subkey \"Extra\"\n",
             "left\t{key}\tholds other content: subkey \"Product\"\n",
             "A run would leave 2 elements (exit code 1)",
         },
         1, false},
        {"ChangedBackupTarget",
         [](Machine& machine) {
             FILETIME written = LastWriteTime(machine.target);
             written.dwLowDateTime += 10000000;
             SetLastWriteTime(machine.target, written);
         },
         {
             "not restored\t{target}\tchanged since the installation: last-write time ",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        {"SharedFileWithCountOne",
         [](Machine& machine) { SetSharedCount(machine.shared, 1); },
         {
             "removed\t{shared}\tcount 1 -> deleted; an interactive run asks first\n",
             "A run would leave nothing (exit code 0)",
         },
         0, true},
        {"SharedFileWithCountThree",
         [](Machine& machine) { SetSharedCount(machine.shared, 3); },
         {
             "lowered\t{shared}\tcount 3 -> 2\n",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        {"SharedFileWithoutCount",
         [](Machine& machine) { DeleteSharedCount(machine.shared); },
         {
             "removed\t{shared}\tcount none -> deleted; an interactive run asks first\n",
             "A run would leave nothing (exit code 0)",
         },
         0, true},
        {"SharedFileWithAnotherProgramsCount",
         [](Machine& machine) { SetValue(HKEY_LOCAL_MACHINE, kSharedDllsKey, machine.shared, "in use"); },
         {
             "kept\t{shared}\tcount unreadable, so in use: value and file left as they are\n",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        {"ChangedBackupVersion",
         [](Machine& machine) {
             machine.install.backups = Replace(machine.install.backups, "\t0\t0\t", "\t65536\t0\t");
             machine.Repack();
         },
         {
             "not restored\t{target}\tchanged since the installation: version 0.0.0.0, recorded 1.0.0.0\n",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        {"MissingBackupCopy",
         [](Machine& machine) { DeleteFileA((machine.install.Dir() / "Backup\\tvtarget.dll").c_str()); },
         {
             "not restored\t{target}\tfrom {backup}: the backup copy is missing\n",
             "A run would leave nothing (exit code 0)",
         },
         0, false},
        // A block that pack refuses, written by another tool: lines that the
        // path rule refuses are named as left where they stand.
        {"LinesThePathRuleRefuses",
         [](Machine& machine) {
             machine.install.shared = "tvshared.dll\r\n" + machine.install.shared;
             machine.install.files += "App\\relative.txt\r\n";
             machine.Repack();
         },
         {
             "left\ttvshared.dll\tnot a fully qualified path\nlowered\t{shared}\tcount 2 -> 1\n",
             "already gone\t{app}\\gone.txt\nleft\tApp\\relative.txt\tnot a fully qualified path\n",
             "A run would leave 2 elements (exit code 1)",
         },
         1, false},
    };
}

class Check : public testing::TestWithParam<CheckRow> {};

// Each row's report, and then the run: an interactive one that agrees to
// every question, so that backups are restored where check says so.
TEST_P(Check, ReportsWhatTheRunThenDoes)
{
    const CheckRow& row = GetParam();
    Machine machine(std::string("Check") + row.name);
    row.change(machine);
    Snapshot before = machine.install.Take();

    CapturedRun checked = RunCapturing("\"" + ModuleDirectory() + "\\tvpack.exe\" check \"" + machine.packed + "\"");
    std::string report = Replace(checked.out, "\r\n", "\n");
    EXPECT_EQ(checked.code, row.exitCode) << report << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(TextLines(report)[0],
              "What a run of " + machine.packed + " would do on this machine now (nothing was changed)");
    for (const std::string& line : row.lines)
        EXPECT_NE(report.find(machine.Expected(line)), std::string::npos) << machine.Expected(line) << "\n" << report;
    EXPECT_EQ(TextLines(report).back(), machine.Expected(row.lines.back()));
    EXPECT_EQ(Difference(before, machine.install.Take()), "");

    std::string log = machine.uninstallerDir / "run.log";
    Process process = StartProgram(machine.packed, "/NOREMOVE /LOG=" + log);
    HWND box = WaitForMessageBox(process.id, "This will remove ");
    ASSERT_NE(box, HWND(NULL));
    Answer(box, IDYES);
    if (row.inUseQuestion) {
        HWND inUse = WaitForDialog(process.id, "Files in use");
        ASSERT_NE(inUse, HWND(NULL));
        Answer(inUse, IDC_IN_USE_CONTINUE);
    }
    if (row.sharedQuestion) {
        HWND prompt = WaitForSharedPrompt(process.id);
        ASSERT_NE(prompt, HWND(NULL));
        Answer(prompt, IDC_SHARED_YES);
    }
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDYES);
    RunEnd end = FinishRun(process, kRunWait);
    EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
    EXPECT_EQ(end.exitCode, 1);
    machine.held.reset();

    std::string logText = Utf8FromAnsi(ReadFileBytes(log));
    EXPECT_EQ(StepElements(logText), StepElements(report)) << logText;
    std::string left = row.exitCode == 0 ? "0 elements" : row.runLeft;
    EXPECT_NE(logText.find("(the run reached its end; " + left + " left)"), std::string::npos) << logText;
}

INSTANTIATE_TEST_SUITE_P(States, Check, testing::ValuesIn(CheckRows()),
                         [](const testing::TestParamInfo<CheckRow>& info) { return std::string(info.param.name); });

// Folder names: check resolves them as the run does, for the packed copy
// where it stands, shows each once with its folder, and decides each line
// by its folder; the run's log names the same elements.
TEST(CheckFolders, ResolveAsTheRunDoes)
{
    char appData[MAX_PATH] = {0};
    ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, appData), S_OK);
    ScratchDir dir;
    std::string settings = std::string(appData) + "\\" + UniqueName("CheckFolders");
    MakeDirectories(settings);
    WriteFileBytes(settings + "\\settings.ini", "[Notes]");
    std::string app = dir.File("App\\notes.exe");
    blockwriter::Contents contents;
    contents.productName = UniqueName("CheckFolders");
    contents.files = "${UninstallerFolder}\\notes.exe\r\n${UninstallerFolder}\\gone.txt\r\n${AppData}\\" +
                     settings.substr(strlen(appData) + 1) + "\\settings.ini\r\n";
    contents.directories = "${AppData}\\" + settings.substr(strlen(appData) + 1) + "\r\n";
    std::string packed = PackTvun(dir / "App\\uninstall.exe", contents);

    tvpack::Sink out;
    tvpack::Sink err;
    EXPECT_EQ(tvpack::CheckPacked(packed, out, err), 0) << out.Text() << err.Text();
    std::string report = out.Text();
    EXPECT_NE(report.find("\n[Folders]\nresolved\t${UninstallerFolder}\t" + dir / "App" + "\nresolved\t${AppData}\t" +
                          appData + "\n\n[Shared files]\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("[Files]\nremoved\t" + app + "\nalready gone\t" + dir / "App\\gone.txt" + "\nremoved\t" +
                          settings + "\\settings.ini\n\n[Directories]\nremoved\t" + settings + "\n"),
              std::string::npos)
        << report;

    std::string log = dir / "run.log";
    EXPECT_EQ(RunProgram(packed, "/SILENT /NOREMOVE /LOG=" + log), 1);
    std::string logText = Utf8FromAnsi(ReadFileBytes(log));
    EXPECT_EQ(StepElements(logText), StepElements(report)) << logText;
    EXPECT_FALSE(FileExists(app));
    EXPECT_FALSE(DirectoryExists(settings));
    RemoveTree(settings);
}

// Letters other than A to Z in another case than the registry's: check
// folds them as the registry does, so that the key the block names in
// lower case is the one it reports removed, and its parent removed after
// it, as the run then does.
TEST(CheckNames, IgnoreTheCaseOfEveryLetter)
{
    Installation install(UniqueName("CheckCase"));
    install.Key(CurrentUser, "Product", kDelete);
    CreateKey(HKEY_CURRENT_USER, install.SubkeyPath("Product\\\xDC" "bersicht"));
    treewriter::AddPath(install.tree[CurrentUser], install.SubkeyPath("Product\\\xFC" "bersicht"), kDelete);
    ScratchDir uninstallerDir;
    std::string packed = PackTvun(uninstallerDir / "uninstall.exe", install.Contents());
    tvpack::Sink out;
    tvpack::Sink err;
    EXPECT_EQ(tvpack::CheckPacked(packed, out, err), 0) << out.Text() << err.Text();
    std::string key = install.RegistryPath(CurrentUser, "Product");
    EXPECT_NE(out.Text().find("removed\t" + key + "\\\xC3\xBC" "bersicht\n"), std::string::npos) << out.Text();
    EXPECT_NE(out.Text().find("removed\t" + key + "\n"), std::string::npos) << out.Text();
    EXPECT_EQ(RunProgram(packed, "/SILENT /NOREMOVE"), 1);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, install.SubkeyPath("Product")));
}

// Wine grants every right, so a key that may be read and written but not
// deleted comes through the walker's seam: check opens a key it would
// report removed with the right that the run's deletion needs, and
// reports this one left with the error that the run's log gives.
TEST(CheckNames, KeyThatMayNotBeDeletedIsLeftWithTheRunsError)
{
    Installation install(UniqueName("CheckRights"));
    install.Key(CurrentUser, "Product", kDelete, {{"Language", kDelete}});
    ScratchDir uninstallerDir;
    std::string packed = PackTvun(uninstallerDir / "uninstall.exe", install.Contents());
    std::string key = install.RegistryPath(CurrentUser, "Product");
    RegistrySpy spy;
    spy.RefuseDeletion(key);
    tvpack::Sink out;
    tvpack::Sink err;
    EXPECT_EQ(tvpack::CheckPacked(packed, out, err), 1) << out.Text() << err.Text();
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                  ERROR_ACCESS_DENIED, 0, text, sizeof(text), NULL);
    std::string system(text, length);
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r' || system.back() == ' '))
        system.pop_back();
    EXPECT_NE(out.Text().find("removed\t" + key + "\tvalue \"Language\"\n"), std::string::npos) << out.Text();
    EXPECT_NE(out.Text().find("left\t" + key + "\terror 5: " + system + "\n"), std::string::npos) << out.Text();
    EXPECT_EQ(out.Text().find("removed\t" + key + "\n"), std::string::npos) << out.Text();
}

// The folder the uninstaller sits in, listed with the uninstaller itself:
// a run leaves both to the restart and counts neither as left, and so does
// check; a user's file in the folder keeps it.
TEST(CheckNames, TheUninstallersFolderIsNoFailure)
{
    for (bool userFile : {false, true}) {
        SCOPED_TRACE(userFile ? "a user's file in the folder" : "a clean installation");
        Installation install(UniqueName("CheckFolder"));
        install.File("Acme\\notes.exe");
        std::string exe = install.File("Acme\\uninstall.exe");
        std::string folder = install.Directory("Acme");
        if (userFile)
            install.Decoy("Acme\\mine.txt");
        PackTvun(exe, install.Contents());
        tvpack::Sink out;
        tvpack::Sink err;
        EXPECT_EQ(tvpack::CheckPacked(exe, out, err), userFile ? 1 : 0) << out.Text() << err.Text();
        EXPECT_NE(out.Text().find("left\t" + exe + "\tthe uninstaller itself, deleted at the restart\n"),
                  std::string::npos)
            << out.Text();
        std::string note = userFile ? "holds the uninstaller: deleted after it, when nothing else is left in it"
                                    : "holds the uninstaller, and nothing else by then: deleted after it";
        EXPECT_NE(out.Text().find("note\t" + folder + "\t" + note + "\n"), std::string::npos) << out.Text();
        EXPECT_EQ(TextLines(out.Text()).back(), userFile ? "A run would leave 1 element (exit code 1)"
                                                         : "A run would leave nothing (exit code 0)");
    }
}

struct BadBlockRow {
    const char* name;
    std::function<std::string(const ScratchDir&)> uninstaller;
    const char* message;
};

class CheckBadBlock : public testing::TestWithParam<BadBlockRow> {};

TEST_P(CheckBadBlock, ExitsWithTwo)
{
    const BadBlockRow& row = GetParam();
    ScratchDir dir;
    std::string path = row.uninstaller(dir);
    CapturedRun checked = RunCapturing("\"" + ModuleDirectory() + "\\tvpack.exe\" check \"" + path + "\"");
    EXPECT_EQ(checked.code, 2);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, "tvpack: " + path + ": " + row.message + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, CheckBadBlock,
    testing::Values(
        BadBlockRow{"NoBlock", [](const ScratchDir&) { return TvunPath(); },
                    "carries no uninstallation block (tvpack pack appends one to a copy)"},
        BadBlockRow{"Corrupt",
                    [](const ScratchDir& dir) {
                        blockwriter::Contents contents;
                        contents.productName = "P";
                        std::string path = PackTvun(dir / "uninstall.exe", contents);
                        std::string bytes = ReadFileBytes(path);
                        bytes[bytes.size() - 12] ^= 0x55;
                        WriteFileBytes(path, bytes);
                        return path;
                    },
                    "Uninstallation information corrupt."},
        BadBlockRow{"Missing", [](const ScratchDir& dir) { return dir / "none.exe"; },
                    "Couldn't read uninstallation information."}),
    [](const testing::TestParamInfo<BadBlockRow>& info) { return std::string(info.param.name); });

#endif

}  // namespace
