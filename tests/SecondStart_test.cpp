// A second start of a product's uninstaller while a run is open: it brings
// the running uninstaller's window, or its open question, to the front
// before it ends as it always has; a window of another program with the
// same title stays behind. A silent second start leaves the screen alone.
// ctest: run serial
// (The test moves the foreground window of the whole screen.)
#include <gtest/gtest.h>

#include <string>

#include "tests/support/GuiDriving.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"

namespace {

using namespace testsupport;

// A window of this process with the uninstaller's own title, served by a
// thread of its own so that the other process's activation messages are
// answered while this one waits for it.
class Decoy {
public:
    Decoy()
    {
        ready_ = CreateEventA(NULL, TRUE, FALSE, NULL);
        thread_ = CreateThread(NULL, 0, Serve, this, 0, NULL);
        WaitForSingleObject(ready_, kGuiWait);
    }
    ~Decoy()
    {
        PostMessageA(window_, WM_CLOSE, 0, 0);
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, kGuiWait);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    Decoy(const Decoy&) = delete;
    Decoy& operator=(const Decoy&) = delete;

    HWND Window() const { return window_; }

    // In front of every other window, the running uninstaller's too.
    bool ToFront() const
    {
        SetForegroundWindow(window_);
        return WaitUntil([&] { return GetForegroundWindow() == window_; }, kGuiWait);
    }

private:
    static DWORD WINAPI Serve(LPVOID parameter)
    {
        Decoy* self = static_cast<Decoy*>(parameter);
        self->threadId_ = GetCurrentThreadId();
        self->window_ = CreateWindowExA(0, "STATIC", "Tarvex Uninstaller", WS_POPUP | WS_VISIBLE | WS_CAPTION, 600,
                                        400, 240, 120, NULL, NULL, GetModuleHandleA(NULL), NULL);
        SetEvent(self->ready_);
        MSG message;
        while (GetMessageA(&message, NULL, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        DestroyWindow(self->window_);
        return 0;
    }

    HANDLE ready_ = NULL;
    HANDLE thread_ = NULL;
    DWORD threadId_ = 0;
    HWND window_ = NULL;
};

TEST(SecondStart, RaisesTheRunningWindowNotOneOfTheSameTitle)
{
    ScratchDir dir;
    blockwriter::Contents contents;
    contents.productName = UniqueName("Second");
    // A backup line, for the question that the run asks with its window open.
    contents.backups = dir / "b.dll" + "\t" + dir / "t.dll" + "\t0\t0\t0\t0\r\n";
    contents.registry = std::string(32, '\0');
    std::string first = PackTvun(dir / "first.exe", contents);
    std::string second = PackTvun(dir / "second.exe", contents);
    Decoy decoy;
    ASSERT_NE(decoy.Window(), HWND(NULL));

    Process running = StartProgram(first, "/NOREMOVE");
    HWND confirmation = WaitForMessageBox(running.id, "This will remove ");
    ASSERT_NE(confirmation, HWND(NULL));
    EXPECT_EQ(WindowText(decoy.Window()), WindowText(confirmation));
    struct Row {
        const char* name;
        const char* switches;
        bool raises;
    } rows[] = {
        {"interactive", "/NOREMOVE", true},
        {"silent", "/SILENT /NOREMOVE", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(decoy.ToFront());
        EXPECT_EQ(RunProgram(second, row.switches), 0);
        EXPECT_EQ(GetForegroundWindow(), row.raises ? confirmation : decoy.Window());
    }

    // The open question, not the progress window that it belongs to.
    Answer(confirmation, IDYES);
    HWND question = WaitForMessageBox(running.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    ASSERT_TRUE(decoy.ToFront());
    EXPECT_EQ(RunProgram(second, "/NOREMOVE"), 0);
    EXPECT_EQ(GetForegroundWindow(), question);
    EXPECT_TRUE(IsProgressWindow(GetWindow(question, GW_OWNER)));
    Answer(question, IDNO);
    RunEnd end = FinishRun(running);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
}

}  // namespace
