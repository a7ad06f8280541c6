// Unattended runs through the real tvun.exe: the exit codes with and
// without /MSICODES for every end of a run, the /LOG file of a run that
// leaves things behind, the forms of the log path and the switches outside
// it, names that no line of the log can be forged by, and that a log which
// cannot be written, or none asked for, changes nothing.
// ctest: run serial
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;
using treewriter::CurrentUser;
using treewriter::kDelete;
using treewriter::kKeep;

const DWORD kRunWait = 60000;

std::string ProbePath()
{
    return ModuleDirectory() + "\\preuninstall_probe.exe";
}

// How a row's run ends.
enum Outcome { Completed, Corrupt, AnotherRunning, AnsweredNo, PreUninstallStop };

struct CodeRow {
    const char* name;
    Outcome outcome;
    bool interactive;
    bool msiCodes;
    int exitCode;
    // With /MSICODES the run also writes a log: its last lines.
    const char* ended;
    const char* exitLine;
};

const char kNothingRemoved[] = "nothing was removed)";

const CodeRow kCodeRows[] = {
    {"CompletedSilent", Completed, false, false, 1, nullptr, nullptr},
    {"CompletedSilentMsi", Completed, false, true, 0, nullptr, "Exit code: 0 (the run reached its end; 0 elements left)"},
    {"CompletedInteractive", Completed, true, false, 1, nullptr, nullptr},
    {"CompletedInteractiveMsi", Completed, true, true, 0, nullptr,
     "Exit code: 0 (the run reached its end; 0 elements left)"},
    {"CorruptSilent", Corrupt, false, false, 0, nullptr, nullptr},
    {"CorruptSilentMsi", Corrupt, false, true, 1603, "Ended early: Uninstallation information corrupt. Aborting.",
     "Exit code: 1603 (the run could not be carried out; "},
    {"CorruptInteractive", Corrupt, true, false, 0, nullptr, nullptr},
    {"CorruptInteractiveMsi", Corrupt, true, true, 1603, "Ended early: Uninstallation information corrupt. Aborting.",
     "Exit code: 1603 (the run could not be carried out; "},
    {"AnotherRunningSilent", AnotherRunning, false, false, 0, nullptr, nullptr},
    {"AnotherRunningSilentMsi", AnotherRunning, false, true, 1618,
     "Ended early: Another uninstaller of the product is running.",
     "Exit code: 1618 (another uninstaller of the product is running; "},
    {"AnotherRunningInteractive", AnotherRunning, true, false, 0, nullptr, nullptr},
    {"AnotherRunningInteractiveMsi", AnotherRunning, true, true, 1618,
     "Ended early: Another uninstaller of the product is running.",
     "Exit code: 1618 (another uninstaller of the product is running; "},
    {"AnsweredNo", AnsweredNo, true, false, 0, nullptr, nullptr},
    {"AnsweredNoMsi", AnsweredNo, true, true, 1602, "Ended early: The user answered No.",
     "Exit code: 1602 (cancelled; "},
    {"PreUninstallStopSilent", PreUninstallStop, false, false, 0, nullptr, nullptr},
    {"PreUninstallStopSilentMsi", PreUninstallStop, false, true, 1602,
     "Ended early: The pre-uninstall program asked to stop (exit code 0).", "Exit code: 1602 (cancelled; "},
    {"PreUninstallStopInteractive", PreUninstallStop, true, false, 0, nullptr, nullptr},
    {"PreUninstallStopInteractiveMsi", PreUninstallStop, true, true, 1602,
     "Ended early: The pre-uninstall program asked to stop (exit code 0).", "Exit code: 1602 (cancelled; "},
};

class ExitCodes : public ::testing::TestWithParam<CodeRow> {};

// Every row removes one listed file when it reaches its end, and nothing
// when it ends early.
TEST_P(ExitCodes, ForEveryEndOfARun)
{
    const CodeRow& row = GetParam();
    Installation install(UniqueName("Codes"));
    std::string file = install.File("app.txt");
    blockwriter::Contents contents = install.Contents();
    if (row.outcome == PreUninstallStop) {
        contents.preUninstallCode = "102";
        contents.preUninstallProgram = install.Dir() / "pre.exe";
        ASSERT_TRUE(CopyFileA(ProbePath().c_str(), contents.preUninstallProgram.c_str(), FALSE));
    }
    std::string exe = install.Dir() / "uninst.exe";
    if (row.outcome == Corrupt)
        PackTvunStored(exe, std::string(64, 'x'));
    else
        PackTvun(exe, contents);

    // The first uninstaller of the product holds the mutex at its question.
    Process first;
    HWND firstQuestion = NULL;
    if (row.outcome == AnotherRunning) {
        std::string firstExe = PackTvun(install.Dir() / "first.exe", contents);
        first = StartProgram(firstExe, "/NOREMOVE");
        firstQuestion = WaitForMessageBox(first.id, "This will remove ");
        ASSERT_NE(firstQuestion, HWND(NULL));
    }

    std::string log = install.Dir() / "run.log";
    std::string arguments = row.interactive ? "/NOREMOVE" : "/SILENT /NOREMOVE";
    if (row.msiCodes)
        arguments += " /MSICODES /LOG=" + log;
    Process process = StartProgram(exe, arguments);
    int code = kTimedOut;
    if (!row.interactive || row.outcome == AnotherRunning) {
        code = WaitForExit(process, kRunWait);
    } else if (row.outcome == Corrupt) {
        HWND box = WaitForMessageBox(process.id, "Uninstallation information corrupt. Aborting.");
        EXPECT_NE(box, HWND(NULL));
        Answer(box, IDOK);
        code = WaitForExit(process, kRunWait);
    } else {
        HWND box = WaitForMessageBox(process.id, "This will remove ");
        ASSERT_NE(box, HWND(NULL));
        Answer(box, row.outcome == AnsweredNo ? IDNO : IDYES);
        RunEnd end = FinishRun(process, kRunWait);
        EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
        code = end.exitCode;
    }
    if (firstQuestion != NULL) {
        Answer(firstQuestion, IDNO);
        EXPECT_EQ(WaitForExit(first, kRunWait), 0);
    }

    EXPECT_EQ(code, row.exitCode);
    EXPECT_EQ(FileExists(file), row.outcome != Completed);
    EXPECT_EQ(FileExists(log), row.msiCodes);
    if (!row.msiCodes)
        return;
    std::vector<std::string> lines = TextLines(ReadFileBytes(log));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Tarvex Uninstaller log");
    if (row.ended != nullptr) {
        EXPECT_EQ(lines[lines.size() - 3], row.ended);
    }
    std::string exitLine = row.exitLine;
    if (row.outcome != Completed)
        exitLine += kNothingRemoved;
    EXPECT_EQ(lines.back(), exitLine);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExitCodes, ::testing::ValuesIn(kCodeRows),
                         [](const ::testing::TestParamInfo<CodeRow>& info) { return std::string(info.param.name); });

std::string WindowsLine()
{
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    return "Windows: NT family " + std::to_string(version.dwMajorVersion) + "." +
           std::to_string(version.dwMinorVersion) + " build " + std::to_string(version.dwBuildNumber);
}

// A silent run that leaves a locked file, a directory that holds an
// unlisted file, and a key that holds an unlisted subkey with an unlisted
// value: the whole log, line for line, each element with what became of it.
TEST(RunLog, NamesWhatWasLeftAndWhy)
{
    Installation install(UniqueName("Logged"));
    std::string removed = install.File("Acme\\app.exe");
    std::string readOnly = install.File("Acme\\readme.txt", "x", true);
    std::string locked = install.File("Acme\\data\\notes.db");
    std::string gone = install.Dir() / "Acme\\gone.txt";
    install.files += gone + "\r\n";
    install.Decoy("Acme\\data\\user.txt");
    std::string data = install.Directory("Acme\\data");
    std::string acme = install.Directory("Acme");
    install.Key(CurrentUser, "", kKeep);
    install.Key(CurrentUser, "Acme", kDelete, {{"Version", kDelete}});
    install.Key(CurrentUser, "Acme\\Settings", kDelete, {{"Window", kDelete}});
    install.DecoyKey(CurrentUser, "Acme\\UserData", {"Token"});
    std::string exe = PackTvun(install.Dir() / "uninst.exe", install.Contents());
    std::string log = install.Dir() / "run.log";

    HeldFile hold(locked, kShareNoDelete);
    ASSERT_TRUE(hold.IsOpen());
    std::string arguments = "/SILENT /NOREMOVE /MSICODES /LOG=" + log;
    // The held file goes at the restart: "done, restart needed".
    EXPECT_EQ(RunProgram(exe, arguments, kRunWait), 3010);
    EXPECT_EQ(PendingUnder(install.Dir().Path()), std::vector<std::string>{locked});
    ForgetPendingUnder(install.Dir().Path());

    std::string text = ReadFileBytes(log);
    std::vector<std::string> lines = TextLines(text);
    ASSERT_GT(lines.size(), 5u);
    // Every line ends in CR LF, the last one too.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    // Date: 2024-05-02T14:03:27
    ASSERT_EQ(lines[1].size(), 25u) << lines[1];
    EXPECT_EQ(lines[1].substr(0, 6), "Date: ");
    EXPECT_EQ(lines[1][16], 'T');
    lines[1] = "Date: (now)";

    std::string key = install.RegistryPath(CurrentUser, "Acme");
    std::vector<std::string> expected = {
        "Tarvex Uninstaller log",
        "Date: (now)",
        "Uninstaller: " + exe,
        "Command line: \"" + exe + "\" " + arguments,
        WindowsLine(),
        "Product: " + install.Contents().productName,
        "",
        "[Shared files]",
        "",
        "[Backups]",
        "",
        "[Files]",
        "removed\t" + removed,
        "removed\t" + readOnly,
        "scheduled for the restart\t" + locked,
        "already gone\t" + gone,
        "",
        "[Directories]",
        "left\t" + data + "\t" + ErrorText(ERROR_DIR_NOT_EMPTY),
        "left\t" + acme + "\t" + ErrorText(ERROR_DIR_NOT_EMPTY),
        "",
        "[Registry]",
        "removed\t" + key + "\tvalue \"Version\"",
        "removed\t" + key + "\\Settings\tvalue \"Window\"",
        "removed\t" + key + "\\Settings",
        "left\t" + key + "\tholds other content: subkey \"UserData\"",
        "",
        "[Self-removal]",
        "not scheduled\t" + exe + "\t/NOREMOVE",
        "",
        "Exit code: 3010 (the run reached its end; 3 elements left)",
    };
    EXPECT_EQ(lines, expected);
}

// An interactive run with /LOG: each shared file with its count before and
// after and the answer, each backup restored or not and why.
TEST(RunLog, SharedFilesAndBackupsWithTheirReasons)
{
    Installation install(UniqueName("Answers"));
    std::string lowered = install.SharedFile("lib\\lowered.dll", 3);
    std::string kept = install.SharedFile("lib\\kept.dll", 1);
    std::string removed = install.SharedFile("lib\\removed.dll", -1);
    std::string restorable =
        install.Backup("sys\\missing.dll", "backup\\missing.dll", Installation::TargetMissing);
    std::string timeChanged =
        install.Backup("sys\\touched.dll", "backup\\touched.dll", Installation::TargetChanged);
    // The recorded time, but version 1.2.3.5 where the target has 1.2.3.4.
    std::string versionChanged = install.Dir() / "sys\\newer.dll";
    InstallFixture("fx_version.dll", versionChanged);
    FILETIME written = LastWriteTime(versionChanged);
    std::string versionBackup = install.Decoy("backup\\newer.dll", "backup copy");
    install.backups += versionBackup + "\t" + versionChanged + "\t" + std::to_string(1 * 65536 + 2) + "\t" +
                       std::to_string(3 * 65536 + 5) + "\t" + std::to_string(written.dwHighDateTime) + "\t" +
                       std::to_string(written.dwLowDateTime) + "\r\n";
    std::string exe = PackTvun(install.Dir() / "uninst.exe", install.Contents());
    std::string log = install.Dir() / "run.log";

    Process process = StartProgram(exe, "/NOREMOVE /LOG=" + log);
    HWND box = WaitForMessageBox(process.id, "This will remove ");
    ASSERT_NE(box, HWND(NULL));
    Answer(box, IDYES);
    for (int answer : {IDC_SHARED_NO, IDC_SHARED_YES}) {
        HWND prompt = WaitForSharedPrompt(process.id);
        ASSERT_NE(prompt, HWND(NULL));
        Answer(prompt, answer);
    }
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDYES);
    RunEnd end = FinishRun(process, kRunWait);
    EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
    EXPECT_EQ(end.exitCode, 1);

    std::vector<std::string> lines = TextLines(ReadFileBytes(log));
    auto section = [&lines](const std::string& heading) {
        std::vector<std::string> body;
        auto at = std::find(lines.begin(), lines.end(), "[" + heading + "]");
        for (++at; at < lines.end() && !at->empty(); ++at)
            body.push_back(*at);
        return body;
    };
    EXPECT_EQ(section("Shared files"), std::vector<std::string>({
                                           "lowered\t" + lowered + "\tcount 3 -> 2",
                                           "kept\t" + kept + "\tcount 1 -> 0; answered No",
                                           "note\tunregistering " + removed,
                                           "removed\t" + removed + "\tcount none -> deleted; answered Yes",
                                       }));
    EXPECT_EQ(section("Backups"),
              std::vector<std::string>({
                  "restored\t" + restorable + "\tfrom " + (install.Dir() / "backup\\missing.dll"),
                  "not restored\t" + timeChanged + "\tchanged since the installation: last-write time",
                  "not restored\t" + versionChanged + "\tchanged since the installation: version",
              }));
    EXPECT_EQ(lines.back(), "Exit code: 1 (the run reached its end; 0 elements left)");
}

// The path as typed, quoted with blanks or unquoted, the switch in any
// letter case, with other switches after it.
TEST(RunLog, PathQuotedOrUnquoted)
{
    struct Row {
        const char* name;
        std::string folder;  // below the scratch folder
        std::string file;
        bool quoted;
        const char* switchText;
    };
    const Row rows[] = {
        {"quoted, with blanks", "My Logs", "Run Log.TXT", true, "/LOG="},
        {"unquoted", "logs", "Acme-Uninstall.Log", false, "/LOG="},
        {"small letters", "logs", "small.log", false, "/log="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation install(UniqueName("LogPath"));
        std::string file = install.File("app.txt");
        std::string exe = PackTvun(install.Dir() / "uninst.exe", install.Contents());
        std::string folder = install.Dir().Directory(row.folder);
        std::string log = folder + "\\" + row.file;
        std::string typed = row.quoted ? "\"" + log + "\"" : log;
        EXPECT_EQ(RunProgram(exe, std::string("/SILENT ") + row.switchText + typed + " /NOREMOVE", kRunWait), 1);
        EXPECT_FALSE(FileExists(file));
        std::vector<std::string> lines = TextLines(ReadFileBytes(log));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Exit code: 1 (the run reached its end; 0 elements left)");
        // The case as typed.
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(log.c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        FindClose(search);
        EXPECT_EQ(std::string(found.cFileName), row.file);
    }
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A "/LOG=" value turns no other switch on, however the switch is quoted;
// a stray closing quote is no part of the path; of two "/LOG=" switches the
// first counts, and the second's value turns nothing on either.
TEST(RunLog, SwitchesOutsideTheLogsPath)
{
    struct Row {
        const char* name;
        // The command line after the program, given the log folder.
        std::function<std::string(const std::string&)> arguments;
        const char* written;  // the one file in the log folder
        bool asks;            // an interactive run: the confirmation comes
        int exitCode;
        bool scheduled;       // the uninstaller's own deletion
    };
    const Row rows[] = {
        {"/silent in the path", [](const std::string& f) { return "/NOREMOVE /LOG=" + f + "/silent.log"; },
         "silent.log", true, 1, false},
        {"/noremove in the path", [](const std::string& f) { return "/SILENT /LOG=" + f + "/noremove.log"; },
         "noremove.log", false, 1, true},
        {"/msicodes in the path", [](const std::string& f) { return "/SILENT /NOREMOVE /log=" + f + "/MsiCodes.log"; },
         "MsiCodes.log", false, 1, false},
        {"whole switch quoted, with blanks",
         [](const std::string& f) { return "/SILENT /NOREMOVE \"/LOG=" + f + "\\run log.txt\""; }, "run log.txt",
         false, 1, false},
        {"whole switch quoted, switches after it",
         [](const std::string& f) { return "\"/LOG=" + f + "\\a b.log\" /SILENT /NOREMOVE /MSICODES"; }, "a b.log",
         false, 0, false},
        {"whole switch quoted, no blank",
         [](const std::string& f) { return "/SILENT /NOREMOVE \"/LOG=" + f + "\\quoted.log\""; }, "quoted.log", false,
         1, false},
        {"a stray closing quote", [](const std::string& f) { return "/SILENT /NOREMOVE /LOG=" + f + "\\stray.log\""; },
         "stray.log", false, 1, false},
        {"two switches, the first counts",
         [](const std::string& f) { return "/SILENT /LOG=" + f + "\\first.log /LOG=" + f + "/noremove/second.log"; },
         "first.log", false, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation install(UniqueName("Switches"));
        std::string file = install.File("app.txt");
        std::string exe = PackTvun(install.Dir() / "uninst.exe", install.Contents());
        std::string folder = install.Dir().Directory("logs");
        std::string arguments = row.arguments(folder);
        int code = kTimedOut;
        if (row.asks) {
            Process process = StartProgram(exe, arguments);
            HWND box = WaitForMessageBox(process.id, "This will remove ");
            EXPECT_NE(box, HWND(NULL));
            if (box != NULL)
                Answer(box, IDYES);
            RunEnd end = FinishRun(process, kRunWait);
            EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
            code = end.exitCode;
        } else {
            code = RunProgram(exe, arguments, kRunWait);
        }
        EXPECT_EQ(code, row.exitCode);
        EXPECT_FALSE(FileExists(file));
        EXPECT_EQ(DeletionPending(exe), row.scheduled);
        ForgetPendingRenames(exe);
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{row.written});
        std::vector<std::string> lines = TextLines(ReadFileBytes(folder + "\\" + row.written));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[3], "Command line: \"" + exe + "\" " + arguments);
        EXPECT_EQ(lines.back().substr(0, 13), "Exit code: " + std::to_string(row.exitCode) + " ");
    }
}

// A line holding a lone LF, CR or TAB, or a product name with one, cannot
// pass for lines of the log: they are written escaped, and the line that
// was left counts once.
TEST(RunLog, ControlBytesCannotForgeALine)
{
    Installation install(UniqueName("Forged"));
    std::string keep = install.Decoy("keep.txt");
    std::string removed = install.File("removed.txt");
    std::string forged = install.Dir() / "x.txt\nremoved\t" + keep;
    std::string carriage = install.Dir() / "y.txt\rremoved\t" + keep;
    install.files += forged + "\r\n" + carriage + "\r\n";
    blockwriter::Contents contents = install.Contents();
    contents.productName += "\nExit code: 0 (the run reached its end; 0 elements left)\r";
    std::string exe = PackTvun(install.Dir() / "uninst.exe", contents);
    std::string log = install.Dir() / "run.log";

    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /LOG=" + log, kRunWait), 1);

    EXPECT_TRUE(FileExists(keep));
    std::string text = ReadFileBytes(log);
    // CR LF ends every line, and nothing else does.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    std::vector<std::string> lines = TextLines(text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "removed\t" + keep), 0);
    std::string invalid = "\t" + ErrorText(ERROR_INVALID_NAME);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "removed\t" + removed), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left\t" + install.Dir() / "x.txt<0A>removed<09>" + keep + invalid),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left\t" + install.Dir() / "y.txt<0D>removed<09>" + keep + invalid),
              lines.end());
    EXPECT_EQ(lines[5], "Product: " + install.Contents().productName +
                            "<0A>Exit code: 0 (the run reached its end; 0 elements left)<0D>");
    EXPECT_EQ(lines.back(), "Exit code: 1 (the run reached its end; 2 elements left)");
}

// Every file and folder of the prefix. Links (the drive letters, the user's
// folders that lead to the Unix home) are listed, not followed.
void ListPrefix(const std::string& folder, std::set<std::string>& paths)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == ".." || name == "dosdevices")
            continue;
        std::string path = folder + "\\" + name;
        paths.insert(path);
        bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
            ListPrefix(path, paths);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string PrefixFolder()
{
    char config[MAX_PATH] = {0};
    GetEnvironmentVariableA("WINECONFIGDIR", config, MAX_PATH);
    std::string folder = config;
    // "\??\Z:\...\wineprefix"
    if (folder.compare(0, 4, "\\??\\") == 0)
        folder = folder.substr(4);
    return folder;
}

std::vector<std::string> NewPaths(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::vector<std::string> added;
    for (const std::string& path : after) {
        if (before.count(path) == 0)
            added.push_back(path);
    }
    return added;
}

// What an unwritable log path must not change: the same end state as the
// same run without /LOG, and no file made anywhere in the prefix.
TEST(RunLog, UnwritableOrNoLogChangesNothing)
{
    std::string prefix = PrefixFolder();
    ASSERT_FALSE(prefix.empty()) << "no WINECONFIGDIR";
    ASSERT_TRUE(DirectoryExists(prefix + "\\drive_c"));

    struct Row {
        const char* name;
        bool interactive;
        std::function<std::string(const Installation&)> log;  // the switch, or empty
    };
    const Row rows[] = {
        {"no /LOG, silent", false, [](const Installation&) { return std::string(); }},
        {"no /LOG, interactive", true, [](const Installation&) { return std::string(); }},
        {"/LOG= without a path", false, [](const Installation&) { return std::string("/LOG="); }},
        {"/LOG=\"\"", false, [](const Installation&) { return std::string("/LOG=\"\""); }},
        {"a directory", false,
         [](const Installation& in) { return "/LOG=" + in.Dir().Directory("logdir"); }},
        {"a missing folder", false,
         [](const Installation& in) { return "/LOG=" + (in.Dir() / "nofolder\\run.log"); }},
        {"a missing folder, interactive", true,
         [](const Installation& in) { return "/LOG=" + (in.Dir() / "nofolder\\run.log"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation install(UniqueName("NoLog"));
        std::string file = install.File("Acme\\app.txt");
        std::string held = install.File("Acme\\held.txt");
        std::string acme = install.Directory("Acme");
        std::string exe = PackTvun(install.Dir() / "uninst.exe", install.Contents());
        std::string logSwitch = row.log(install);
        Snapshot before = install.Take();
        std::set<std::string> prefixBefore;
        ListPrefix(prefix, prefixBefore);

        HeldFile hold(held, kShareNoDelete);
        ASSERT_TRUE(hold.IsOpen());
        std::string arguments = (row.interactive ? "/NOREMOVE " : "/SILENT /NOREMOVE ") + logSwitch;
        int code = kTimedOut;
        if (row.interactive) {
            Process process = StartProgram(exe, arguments);
            HWND box = WaitForMessageBox(process.id, "This will remove ");
            ASSERT_NE(box, HWND(NULL));
            Answer(box, IDYES);
            RunEnd end = FinishRun(process, kRunWait);
            EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
            code = end.exitCode;
        } else {
            code = RunProgram(exe, arguments, kRunWait);
        }
        hold.Release();
        ForgetPendingUnder(install.Dir().Path());

        EXPECT_EQ(code, 1);
        Snapshot expected = before;
        expected.entries.erase("file " + file);
        EXPECT_EQ(Difference(expected, install.Take()), "");
        std::set<std::string> prefixAfter;
        ListPrefix(prefix, prefixAfter);
        std::vector<std::string> added = NewPaths(prefixBefore, prefixAfter);
        EXPECT_TRUE(added.empty()) << added[0];
    }
}

}  // namespace
