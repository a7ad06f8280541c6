// The driver in this process, through its seams: on the NT family a user who
// may not change a listed key is refused before any step runs (the registry
// seam); a library that never returns is stopped at the unregistration's
// time limit, shortened here.
// ctest: timeout 30
#include "run/Driver.h"

#include <gtest/gtest.h>

#include <string>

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

    UnregisterTimeLimit = 2000;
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
                        "\tcount 1 -> deleted; not asked: silent run; unregistration failed: no return within 2 s, stopped"
                        "\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nExit code: 0 (the run reached its end; 0 elements left)\r\n"), std::string::npos);
}

}  // namespace
