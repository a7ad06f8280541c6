// Files in use through the real tvun.exe: a product whose own program runs
// while it is removed (it holds its data file open and has its library
// loaded), one build that closes when asked and one that refuses. The
// question, Close programs, Retry, Continue and Cancel; the silent run with
// and without /CLOSEAPPLICATIONS; what goes at the restart, and the restart.
// ctest: run serial
// ctest: timeout 60
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"

namespace {

using namespace testsupport;

// Acme Notes: its program, the library it loads, the data file it holds,
// their folder, a setting. The uninstaller is packed outside the folder.
struct Notes {
    explicit Notes(const char* build) : install(UniqueName("Acme Notes"))
    {
        program = install.File("Acme\\notes.exe", ReadFileBytes(ModuleDirectory() + "\\" + build));
        library = install.File("Acme\\notescore.dll", ReadFileBytes(ModuleDirectory() + "\\fx_plain.dll"));
        data = install.File("Acme\\notebook.acn", "my notes");
        folder = install.Directory("Acme");
        install.Key(treewriter::CurrentUser, "AcmeNotes", treewriter::kDelete, {{"Window", treewriter::kDelete}});
        exe = PackTvun(outside / "uninstall.exe", install.Contents());
    }

    ~Notes()
    {
        WaitForExit(running, 0);
        ForgetPendingUnder(install.Dir().Path());
    }

    // Starts the program and waits for its window: by then it holds both.
    void Start()
    {
        running = StartProgram(program, "\"" + data + "\" \"" + library + "\"");
        bool shown = WaitForHolderWindow(running.id);
        ASSERT_TRUE(shown) << "the program did not start";
    }

    // The question's list: each file the program holds, as Tool Help finds
    // it (Wine's Restart Manager names no holder of the data file).
    std::string Held() const { return "notes.exe\t" + program + "\r\nnotes.exe\t" + library + "\r\n"; }

    std::vector<std::string> Listed() const { return {program, library, data, folder}; }

    bool AllGone() const
    {
        return !FileExists(program) && !FileExists(library) && !FileExists(data) && !DirectoryExists(folder);
    }

    Installation install;
    ScratchDir outside;
    std::string program;
    std::string library;
    std::string data;
    std::string folder;
    std::string exe;
    Process running;
};

HWND WaitForQuestion(const Process& run)
{
    return WaitForDialog(run.id, "Files in use");
}

// The question names the program and what it holds, owned by the progress
// window; Close programs closes it, and the run then removes everything.
TEST(FilesInUse, CloseProgramsClosesTheProgramAndRemovesEverything)
{
    Notes notes("fx_holder.exe");
    notes.Start();
    Process run;
    HWND progress = StartToProgressWindow(notes.exe, run);
    ASSERT_NE(progress, HWND(NULL));
    HWND question = WaitForQuestion(run);
    ASSERT_NE(question, HWND(NULL));
    EXPECT_EQ(GetWindow(question, GW_OWNER), progress);
    EXPECT_EQ(ItemText(question, IDC_IN_USE_LIST), notes.Held());
    EXPECT_EQ(FocusOf(question), GetDlgItem(question, IDC_IN_USE_CLOSE));

    Answer(question, IDC_IN_USE_CLOSE);
    EXPECT_EQ(WaitForExit(notes.running, kGuiWait), 0) << "the program was not asked to close";
    ASSERT_TRUE(WaitForCompletion(progress));
    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), "Uninstallation complete.");
    EXPECT_FALSE(ItemVisible(progress, IDC_PROGRESS_DETAILS));
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(run, kRunWait), 1);
    EXPECT_TRUE(notes.AllGone());
    EXPECT_TRUE(PendingUnder(notes.install.Dir().Path()).empty());
}

// Cancel, the close box and Escape end the run before anything is removed,
// as No at the confirmation does; the program runs on.
TEST(FilesInUse, CancelLeavesTheInstallationAsItWas)
{
    struct Row {
        const char* name;
        const char* arguments;
        void (*cancel)(HWND question);
        int exitCode;
    };
    const Row rows[] = {
        {"Cancel", "/NOREMOVE", [](HWND q) { PressButton(q, IDC_IN_USE_CANCEL); }, 0},
        {"Cancel, /MSICODES", "/NOREMOVE /MSICODES", [](HWND q) { PressButton(q, IDC_IN_USE_CANCEL); }, 1602},
        {"close box", "/NOREMOVE", [](HWND q) { PostCloseBox(q); }, 0},
        {"Escape", "/NOREMOVE", [](HWND q) { PostKey(FocusOf(q), VK_ESCAPE); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Notes notes("fx_holder.exe");
        notes.Start();
        Snapshot before = notes.install.Take();
        Process run = StartProgram(notes.exe, row.arguments);
        HWND confirm = WaitForMessageBox(run.id, "This will remove ");
        ASSERT_NE(confirm, HWND(NULL));
        Answer(confirm, IDYES);
        HWND question = WaitForQuestion(run);
        ASSERT_NE(question, HWND(NULL));
        row.cancel(question);
        EXPECT_EQ(WaitForExit(run, kRunWait), row.exitCode);
        EXPECT_EQ(Difference(before, notes.install.Take()), "");
        EXPECT_TRUE(ProcessRunning(notes.running));
    }
}

// The program that refuses to close: Retry asks again while it runs;
// Continue leaves what it holds, and the folder that holds only that, to
// the restart, which removes them.
TEST(FilesInUse, ContinueLeavesWhatIsHeldToTheRestart)
{
    Notes notes("fx_stubborn.exe");
    notes.Start();
    Process run;
    HWND progress = StartToProgressWindow(notes.exe, run);
    ASSERT_NE(progress, HWND(NULL));
    HWND question = WaitForQuestion(run);
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDC_IN_USE_RETRY);
    question = WaitForQuestion(run);
    ASSERT_NE(question, HWND(NULL)) << "Retry did not ask again";
    EXPECT_EQ(ItemText(question, IDC_IN_USE_LIST), notes.Held());
    Answer(question, IDC_IN_USE_CONTINUE);

    ASSERT_TRUE(WaitForCompletion(progress));
    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), "Uninstallation complete.\nRestart Windows to finish the removal.");
    ASSERT_TRUE(ItemVisible(progress, IDC_PROGRESS_DETAILS));
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(run.id, "Details");
    ASSERT_NE(details, HWND(NULL));
    EXPECT_EQ(ItemText(details, IDC_DETAILS_TEXT),
              "Will be removed when Windows restarts:\r\n" +
                  blockwriter::Lines({notes.program, notes.library, notes.data, notes.folder}));
    Answer(details, IDC_DETAILS_CLOSE);
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(run, kRunWait), 1);
    EXPECT_TRUE(ProcessRunning(notes.running));
    EXPECT_EQ(PendingUnder(notes.install.Dir().Path()), notes.Listed());

    // The restart: the program ends with Windows, then the pending deletes
    // are carried out.
    WaitForExit(notes.running, 0);
    char system[MAX_PATH] = {0};
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(RunProgram(std::string(system) + "\\wineboot.exe", "-r", kRunWait), 0);
    EXPECT_TRUE(notes.AllGone());
    EXPECT_TRUE(PendingUnder(notes.install.Dir().Path()).empty());
}

// Silent runs ask nothing: what is held goes at the restart (3010 for a
// deployment tool), unless /CLOSEAPPLICATIONS closes the program first.
TEST(FilesInUse, SilentRuns)
{
    struct Row {
        const char* name;
        const char* build;
        const char* arguments;
        int exitCode;
        bool closed;
        const char* note;
    };
    const Row rows[] = {
        {"held", "fx_stubborn.exe", "/SILENT /NOREMOVE /MSICODES", 3010, false, "note\tnot asked: silent run\r\n"},
        {"held, no /MSICODES", "fx_stubborn.exe", "/SILENT /NOREMOVE", 1, false, "note\tnot asked: silent run\r\n"},
        {"/CLOSEAPPLICATIONS", "fx_holder.exe", "/SILENT /NOREMOVE /MSICODES /closeapplications", 0, true,
         "note\tnot asked: /CLOSEAPPLICATIONS\r\nnote\tnone in use any more\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Notes notes(row.build);
        notes.Start();
        std::string log = notes.outside / "run.log";
        EXPECT_EQ(RunProgram(notes.exe, std::string(row.arguments) + " /LOG=" + log, kRunWait), row.exitCode);
        EXPECT_EQ(ProcessRunning(notes.running), !row.closed);
        EXPECT_EQ(notes.AllGone(), row.closed);
        EXPECT_EQ(PendingUnder(notes.install.Dir().Path()), row.closed ? std::vector<std::string>() : notes.Listed());

        std::string text = ReadFileBytes(log);
        std::string held = "in use\t" + notes.program + "\tnotes.exe (process " + std::to_string(notes.running.id) +
                           ")\r\nin use\t" + notes.library + "\tnotes.exe (process " +
                           std::to_string(notes.running.id) + ")\r\n";
        EXPECT_NE(text.find("\r\n[Files in use]\r\n" + held + row.note + "\r\n[Shared files]\r\n"), std::string::npos)
            << text;
        if (!row.closed) {
            EXPECT_NE(text.find("\r\n[Files]\r\nscheduled for the restart\t" + notes.program +
                                "\r\nscheduled for the restart\t" + notes.library +
                                "\r\nscheduled for the restart\t" + notes.data +
                                "\r\n\r\n[Directories]\r\nscheduled for the restart\t" + notes.folder + "\r\n"),
                      std::string::npos)
                << text;
        }
    }
}

// A UTF-8 block whose program runs from a folder that the ANSI code page
// cannot name: found through Tool Help's wide entries, its file left to
// the restart as a running image, the folder after it, the log in UTF-8.
TEST(FilesInUse, ProgramInAFolderOutsideTheCodePage)
{
    ScratchDir dir;
    std::string folder = dir / "Программы";
    std::string program = folder + "\\notes.exe";
    std::string data = folder + "\\notebook.acn";
    CreateDirectoryUtf8(folder);
    ASSERT_TRUE(CopyFileW(Wide(ModuleDirectory() + "\\fx_stubborn.exe").c_str(), Wide(program).c_str(), FALSE));
    CreateFileUtf8(data, "my notes");
    blockwriter::Contents contents;
    contents.productName = UniqueName("Notes");
    contents.files = blockwriter::Lines({program, data});
    contents.directories = folder + "\r\n";
    std::string exe = PackTvunUtf8(dir / "uninstall.exe", contents);

    // Started in its folder, so that it opens its data by a name it can hold.
    std::wstring line = L"\"" + Wide(program) + L"\" notebook.acn";
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    ASSERT_TRUE(CreateProcessW(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, Wide(folder).c_str(), &startup, &info));
    CloseHandle(info.hThread);
    Process running;
    running.handle = info.hProcess;
    running.id = info.dwProcessId;
    ASSERT_TRUE(WaitForHolderWindow(running.id));

    std::string log = dir / "run.log";
    int code = RunProgram(exe, "/SILENT /NOREMOVE /MSICODES /LOG=" + log, kRunWait);
    bool pending = DeletionPendingWide(Wide(program)) && DeletionPendingWide(Wide(data)) &&
                   DeletionPendingWide(Wide(folder));
    WaitForExit(running, 0);
    for (const std::string& path : {program, data, folder})
        ForgetPendingRenamesWide(Wide(path));

    EXPECT_EQ(code, 3010);
    EXPECT_TRUE(pending);
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\n[Files in use]\r\nin use\t" + program + "\tnotes.exe (process " +
                        std::to_string(info.dwProcessId) + ")\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nscheduled for the restart\t" + program + "\r\n"), std::string::npos) << text;
}

// /CLOSEAPPLICATIONS inside the log's path closes nothing.
TEST(FilesInUse, SwitchInsideTheLogsPathClosesNothing)
{
    Notes notes("fx_holder.exe");
    notes.Start();
    std::string folder = notes.outside.Directory("logs");
    EXPECT_EQ(RunProgram(notes.exe, "/SILENT /NOREMOVE /MSICODES /LOG=" + folder + "/CloseApplications.log", kRunWait),
              3010);
    EXPECT_TRUE(ProcessRunning(notes.running));
    EXPECT_TRUE(FileExists(folder + "\\CloseApplications.log"));
}

// A block that lists the folder the uninstaller sits in, and the
// uninstaller itself: a clean run leaves both to the restart and reports
// no failure.
TEST(FilesInUse, TheUninstallersFolderIsNoFailure)
{
    struct Row {
        const char* name;
        bool interactive;
        const char* arguments;
        int exitCode;
    };
    const Row rows[] = {
        {"interactive", true, "", 1},
        {"interactive, /MSICODES", true, "/MSICODES", 0},
        {"silent", false, "/SILENT", 1},
        {"silent, /MSICODES", false, "/SILENT /MSICODES", 0},
    };
    for (const Row& row : rows) {
        for (bool listsItself : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (listsItself ? ", the uninstaller listed" : ""));
            Installation install(UniqueName("Clean"));
            std::string file = install.File("Acme\\notes.exe");
            std::string exe = install.Dir() / "Acme\\uninstall.exe";
            if (listsItself)
                install.File("Acme\\uninstall.exe");
            std::string folder = install.Directory("Acme");
            PackTvun(exe, install.Contents());
            int code = kTimedOut;
            if (row.interactive) {
                Process run = StartProgram(exe, row.arguments);
                HWND confirm = WaitForMessageBox(run.id, "This will remove ");
                ASSERT_NE(confirm, HWND(NULL));
                Answer(confirm, IDYES);
                HWND progress = WaitForCompletedWindow(run.id);
                ASSERT_NE(progress, HWND(NULL));
                EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), "Uninstallation complete.");
                EXPECT_FALSE(ItemVisible(progress, IDC_PROGRESS_DETAILS));
                PressButton(progress, IDC_PROGRESS_CLOSE);
                code = WaitForExit(run, kRunWait);
            } else {
                code = RunProgram(exe, row.arguments, kRunWait);
            }
            EXPECT_EQ(code, row.exitCode);
            EXPECT_FALSE(FileExists(file));
            EXPECT_EQ(PendingUnder(install.Dir().Path()), std::vector<std::string>({exe, folder}));
            ForgetPendingUnder(install.Dir().Path());
        }
    }
}

}  // namespace
