// The driver in this process, through its seams: on the NT family a user who
// may not change a listed key is refused before any step runs (the registry
// seam); a library that never returns is stopped at the unregistration's
// time limit, shortened here; the Restart Manager names who holds a file
// (Wine's never does), and Close programs closes it. And the message of a
// product that is not there, with its icon.
// ctest: timeout 30
#include "run/Driver.h"

#include <gtest/gtest.h>

#include <string>

#include "run/Holders.h"
#include "run/Unregistration.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/RegistrySpy.h"

namespace {

using namespace testsupport;

struct Refused {
    Installation install{UniqueName("Refused")};
    std::string packed;
    Snapshot before;

    explicit Refused(const std::string& caption)
    {
        install.File("app.exe");
        install.Directory("");
        install.Key(treewriter::CurrentUser, "App", treewriter::kDelete, {{"Setting", treewriter::kDelete}});
        blockwriter::Contents contents = install.Contents();
        contents.caption = caption;
        packed = PackTvun(install.Dir() / "uninstall.exe", contents);
        before = install.Take();
    }
};

// Answers the confirmation with Yes, then reads the refusal and presses OK,
// from a thread of its own while the driver runs on this one.
struct RefusalWatcher {
    std::string text;
    std::string caption;
    bool ownedByProgress = false;

    static DWORD WINAPI Watch(LPVOID parameter)
    {
        RefusalWatcher* self = static_cast<RefusalWatcher*>(parameter);
        DWORD ownProcess = GetCurrentProcessId();
        HWND confirm = WaitForMessageBox(ownProcess, "This will remove ");
        if (confirm == NULL)
            return 1;
        PressButton(confirm, IDYES);
        HWND box = WaitForMessageBox(ownProcess, "You don't have");
        if (box == NULL) {
            // A run that was not refused waits in its completion state.
            HWND progress = WaitForProgressWindow(ownProcess, 0);
            if (progress != NULL)
                PostMessageA(progress, WM_CLOSE, 0, 0);
            return 1;
        }
        self->text = MessageBoxText(box);
        self->caption = WindowText(box);
        HWND owner = GetWindow(box, GW_OWNER);
        self->ownedByProgress = owner != NULL && IsProgressWindow(owner);
        PressButton(box, IDOK);
        return 0;
    }
};

TEST(DriverInProcess, RefusesTheRunWhenAListedKeyIsRefused)
{
    const char kRefusal[] =
        "You don't have required privileges to uninstall this software. Please have your system administrator "
        "(or other user with higher privileges) uninstall this software.";
    HMODULE resources = TvunResources();
    ASSERT_NE(resources, nullptr);

    struct Row {
        const char* name;
        const char* commandLine;
        int32_t exitCode;
        // The block's caption, which the message takes.
        const char* caption;
    };
    // With /MSICODES the refusal is a fatal error to a deployment tool.
    // The runs share this process: a caption does not outlive its run.
    const Row rows[] = {
        {"silent", "uninstall.exe /SILENT /NOREMOVE", 0, ""},
        {"interactive, own caption", "uninstall.exe /NOREMOVE", 0, "Acme Notes Uninstall"},
        {"interactive", "uninstall.exe /NOREMOVE", 0, ""},
        {"silent, /MSICODES", "uninstall.exe /SILENT /NOREMOVE /MSICODES", 1603, ""},
        {"interactive, /MSICODES", "uninstall.exe /NOREMOVE /msicodes", 1603, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Refused product(row.caption);
        RegistrySpy spy;
        spy.Refuse(product.install.RegistryPath(treewriter::CurrentUser, "App"), ERROR_ACCESS_DENIED);

        bool silent = std::string(row.commandLine).find("/SILENT") != std::string::npos;
        RefusalWatcher watcher;
        HANDLE thread = NULL;
        if (!silent)
            thread = CreateThread(NULL, 0, RefusalWatcher::Watch, &watcher, 0, NULL);
        OwnPath own = OwnPathOf(product.packed);
        int32_t code = Uninstall(reinterpret_cast<HINSTANCE>(resources), row.commandLine, own);
        if (thread != NULL) {
            EXPECT_EQ(WaitForSingleObject(thread, 2 * kGuiWait), WAIT_OBJECT_0);
            CloseHandle(thread);
        }

        EXPECT_EQ(code, row.exitCode);
        EXPECT_EQ(Difference(product.before, product.install.Take()), "") << "a step ran";
        EXPECT_EQ(spy.CountCalls("delete"), 0u);
        if (!silent) {
            EXPECT_EQ(watcher.text, kRefusal);
            EXPECT_EQ(watcher.caption, row.caption[0] != '\0' ? row.caption : "Tarvex Uninstaller");
            EXPECT_TRUE(watcher.ownedByProgress);
        }
    }
}

// The run goes on once the time limit has passed: the other files go, the
// library is deleted as after a failed unregistration, its process is gone,
// and the log names it.
TEST(DriverInProcess, LibraryThatNeverReturnsIsStoppedAtTheTimeLimit)
{
    HMODULE resources = TvunResources();
    ASSERT_NE(resources, nullptr);
    Installation install(UniqueName("Hanging"));
    std::string library = install.SharedFile("lib\\hang.dll", 1, "fx_hang.dll");
    std::string file = install.File("app\\app.exe");
    std::string folder = install.Directory("app");
    std::string packed = PackTvun(install.Dir() / "uninstall.exe", install.Contents());
    std::string log = install.Dir() / "run.log";
    std::string commandLine = "uninstall.exe /SILENT /NOREMOVE /MSICODES /LOG=" + log;
    OwnPath own = OwnPathOf(packed);

    UnregisterTimeLimit = 8000;
    int32_t code = Uninstall(reinterpret_cast<HINSTANCE>(resources), commandLine.c_str(), own);
    UnregisterTimeLimit = 60000;

    EXPECT_EQ(code, 0);
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_FALSE(FileExists(library));
    HANDLE hung = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(ReadFileBytes(library + ".trace"))));
    if (hung != NULL) {
        EXPECT_EQ(WaitForSingleObject(hung, 0), WAIT_OBJECT_0);
        CloseHandle(hung);
    }
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\nnote\tunregistering " + library + "\r\nremoved\t" + library +
                        "\tcount 1 -> deleted; not asked: silent run; unregistration failed: no return within 8 s, stopped"
                        "\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nExit code: 0 (the run reached its end; 0 elements left)\r\n"), std::string::npos);
}

// A Restart Manager that knows one holder: the program started for the
// test, for as long as it runs, of the one file it holds.
struct FakeRestartManager {
    std::wstring heldFile;
    HANDLE holder = NULL;
    DWORD holderId = 0;
    std::vector<std::wstring> registered;
    int started = 0;
    int ended = 0;
};
FakeRestartManager Fake;

DWORD WINAPI FakeStartSession(DWORD* session, DWORD, WCHAR* key)
{
    key[0] = L'\0';
    *session = static_cast<DWORD>(++Fake.started);
    return ERROR_SUCCESS;
}

DWORD WINAPI FakeRegisterResources(DWORD, UINT count, LPCWSTR* files, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*)
{
    for (UINT i = 0; i < count; ++i)
        Fake.registered.push_back(files[i]);
    return ERROR_SUCCESS;
}

DWORD WINAPI FakeGetList(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO* processes, DWORD* reasons)
{
    *reasons = 0;
    bool held = !Fake.registered.empty() && Fake.registered.back() == Fake.heldFile &&
                WaitForSingleObject(Fake.holder, 0) == WAIT_TIMEOUT;
    *needed = held ? 1 : 0;
    if (!held) {
        *count = 0;
        return ERROR_SUCCESS;
    }
    if (*count < 1)
        return ERROR_MORE_DATA;
    ZeroMemory(processes, sizeof(*processes));
    processes[0].Process.dwProcessId = Fake.holderId;
    lstrcpyW(processes[0].strAppName, L"Acme Notes");
    processes[0].ApplicationType = RmMainWindow;
    *count = 1;
    return ERROR_SUCCESS;
}

DWORD WINAPI FakeEndSession(DWORD)
{
    ++Fake.ended;
    return ERROR_SUCCESS;
}

struct QuestionWatcher {
    std::string programs;
    bool ownedByProgress = false;

    static DWORD WINAPI Watch(LPVOID parameter)
    {
        QuestionWatcher* self = static_cast<QuestionWatcher*>(parameter);
        DWORD ownProcess = GetCurrentProcessId();
        HWND confirm = WaitForMessageBox(ownProcess, "This will remove ");
        if (confirm == NULL)
            return 1;
        PressButton(confirm, IDYES);
        HWND question = WaitForDialog(ownProcess, "Files in use");
        if (question != NULL) {
            self->programs = ItemText(question, IDC_IN_USE_LIST);
            HWND owner = GetWindow(question, GW_OWNER);
            self->ownedByProgress = owner != NULL && IsProgressWindow(owner);
            PressButton(question, IDC_IN_USE_CLOSE);
        }
        HWND progress = WaitForCompletedWindow(ownProcess);
        if (progress != NULL)
            PressButton(progress, IDC_PROGRESS_CLOSE);
        return 0;
    }
};

// The program holds the data file and is not itself listed: only the
// Restart Manager can name it. Only held files are asked about, each in a
// session of its own.
TEST(DriverInProcess, RestartManagerNamesTheHolderAndCloseProgramsClosesIt)
{
    HMODULE resources = TvunResources();
    ASSERT_NE(resources, nullptr);
    Installation install(UniqueName("Held by another"));
    std::string data = install.File("Acme\\notebook.acn", "my notes");
    std::string other = install.File("Acme\\readme.txt");
    std::string folder = install.Directory("Acme");
    std::string packed = PackTvun(install.Dir() / "uninstall.exe", install.Contents());
    std::string log = install.Dir() / "run.log";

    Process holder = StartProgram(ModuleDirectory() + "\\fx_holder.exe", "\"" + data + "\"");
    ASSERT_TRUE(WaitForHolderWindow(holder.id));
    Fake = FakeRestartManager();
    Fake.heldFile = std::wstring(data.begin(), data.end());
    Fake.holder = holder.handle;
    Fake.holderId = holder.id;
    RestartManager = {FakeStartSession, FakeRegisterResources, FakeGetList, FakeEndSession};

    QuestionWatcher watcher;
    HANDLE thread = CreateThread(NULL, 0, QuestionWatcher::Watch, &watcher, 0, NULL);
    std::string commandLine = "uninstall.exe /NOREMOVE /LOG=" + log;
    OwnPath own = OwnPathOf(packed);
    int32_t code = Uninstall(reinterpret_cast<HINSTANCE>(resources), commandLine.c_str(), own);
    EXPECT_EQ(WaitForSingleObject(thread, 2 * kGuiWait), WAIT_OBJECT_0);
    CloseHandle(thread);
    RestartManager = RestartManagerCalls();

    EXPECT_EQ(code, 1);
    EXPECT_EQ(watcher.programs, "Acme Notes\t" + data + "\r\n");
    EXPECT_TRUE(watcher.ownedByProgress);
    EXPECT_EQ(WaitForExit(holder, kGuiWait), 0) << "the holder was not asked to close";
    EXPECT_FALSE(FileExists(data));
    EXPECT_FALSE(FileExists(other));
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_GT(Fake.started, 0);
    EXPECT_EQ(Fake.ended, Fake.started);
    for (const std::wstring& name : Fake.registered)
        EXPECT_EQ(name, Fake.heldFile);
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\n[Files in use]\r\nin use\t" + data + "\tAcme Notes (process " +
                        std::to_string(Fake.holderId) + ")\r\nnote\tanswered Close programs\r\n"
                        "note\tnone in use any more\r\n"),
              std::string::npos)
        << text;
}

struct NotInstalledWatcher {
    std::string text;
    std::string caption;
    bool ownerless = false;
    bool informationIcon = false;

    static BOOL CALLBACK FindIcon(HWND child, LPARAM parameter)
    {
        HICON* icon = reinterpret_cast<HICON*>(parameter);
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            *icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        return TRUE;
    }

    // The first message box of the run, whatever it says: no confirmation
    // may come before it.
    static DWORD WINAPI Watch(LPVOID parameter)
    {
        NotInstalledWatcher* self = static_cast<NotInstalledWatcher*>(parameter);
        HWND box = WaitForMessageBox(GetCurrentProcessId(), "");
        if (box == NULL)
            return 1;
        self->text = MessageBoxText(box);
        self->caption = WindowText(box);
        self->ownerless = GetWindow(box, GW_OWNER) == NULL;
        HICON icon = NULL;
        EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon));
        self->informationIcon = icon != NULL && icon == LoadIconA(NULL, IDI_INFORMATION);
        PressButton(box, self->text.compare(0, 17, "This will remove ") == 0 ? IDNO : IDOK);
        return 0;
    }
};

TEST(DriverInProcess, ProductThatIsNotThereIsNotInstalled)
{
    HMODULE resources = TvunResources();
    ASSERT_NE(resources, nullptr);
    struct Row {
        const char* name;
        const char* commandLine;
        int32_t exitCode;
    };
    const Row rows[] = {
        {"interactive", "uninstall.exe /NOREMOVE", 0},
        {"interactive, /MSICODES", "uninstall.exe /NOREMOVE /MSICODES", 1605},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Installation install(UniqueName("Gone"));
        std::string file = install.File("Acme\\app.exe");
        install.Directory("Acme");
        std::string packed = PackTvun(install.Dir() / "uninstall.exe", install.Contents());
        RemoveTree(install.Dir() / "Acme");

        NotInstalledWatcher watcher;
        HANDLE thread = CreateThread(NULL, 0, NotInstalledWatcher::Watch, &watcher, 0, NULL);
        OwnPath own = OwnPathOf(packed);
        int32_t code = Uninstall(reinterpret_cast<HINSTANCE>(resources), row.commandLine, own);
        EXPECT_EQ(WaitForSingleObject(thread, 2 * kGuiWait), WAIT_OBJECT_0);
        CloseHandle(thread);

        EXPECT_EQ(code, row.exitCode);
        EXPECT_EQ(watcher.text, install.Contents().productName + " is not installed.");
        EXPECT_EQ(watcher.caption, "Tarvex Uninstaller");
        EXPECT_TRUE(watcher.ownerless);
        EXPECT_TRUE(watcher.informationIcon);
    }
}

}  // namespace
