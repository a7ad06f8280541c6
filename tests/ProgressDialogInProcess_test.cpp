// The progress window's procedure, completion state and pumps, run in this
// process on tvun.exe's own template 102: every combination of failure
// lists, the bold status font and white statics, and the quit handling.
// ctest: run serial
// (The keyboard focus follows the one active window of the screen, which
// windows of test programs running alongside would take.)
#include "ui/ProgressDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "core/State.h"
#include "tests/support/GuiDriving.h"

namespace {

using namespace testsupport;

const char kComplete[] = "Uninstallation complete.";
const char kWithFailures[] = "Uninstallation complete.\nSome elements couldn't be removed.";

std::string Text(HWND dialog, int id)
{
    char text[512] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

LONG FontWeight(HWND dialog, int id)
{
    HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, id, WM_GETFONT, 0, 0));
    LOGFONTA description;
    ZeroMemory(&description, sizeof(description));
    GetObjectA(font, sizeof(description), &description);
    return description.lfWeight;
}

// Leaves what the window posted to this thread's queue behind.
void DrainQueue()
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
    }
}

// A quit message with another code after a while, so that a loop that
// waits for good gives 99 instead of hanging the test.
void CALLBACK Watchdog(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(NULL, timer);
    PostQuitMessage(99);
}

class ProgressInProcess : public ::testing::Test {
protected:
    void SetUp() override { window = CreateTvunDialog(IDD_PROGRESS, ProgressDialogProc); }
    void TearDown() override
    {
        FailedFiles.Assign("");
        FailedDirectories.Assign("");
        FailedRegistryKeys.Assign("");
        DestroyWindow(window);
        DrainQueue();
    }
    HWND window = NULL;
};

TEST_F(ProgressInProcess, CompletionShowsTheSecondLineAndDetailsOnlyWithFailures)
{
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* name;
        const char* files;
        const char* directories;
        const char* keys;
        bool failed;
    } cases[] = {
        {"no failures", "", "", "", false},
        {"files only", "C:\\a\r\n", "", "", true},
        {"directories only", "", "C:\\d\r\n", "", true},
        {"registry keys only", "", "", "HKEY_CURRENT_USER\\Software\\K\r\n", true},
        {"all three", "C:\\a\r\n", "C:\\d\r\n", "HKEY_CURRENT_USER\\Software\\K\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND fresh = CreateTvunDialog(IDD_PROGRESS, ProgressDialogProc);
        ASSERT_NE(fresh, nullptr);
        EXPECT_FALSE(ItemEnabled(fresh, IDC_PROGRESS_CLOSE));
        FailedFiles.Assign(c.files);
        FailedDirectories.Assign(c.directories);
        FailedRegistryKeys.Assign(c.keys);
        ShowCompletion(fresh);
        EXPECT_EQ(Text(fresh, IDC_PROGRESS_STATUS), c.failed ? kWithFailures : kComplete);
        EXPECT_EQ(ItemVisible(fresh, IDC_PROGRESS_DETAILS), c.failed);
        EXPECT_EQ(ItemEnabled(fresh, IDC_PROGRESS_DETAILS), c.failed);
        EXPECT_TRUE(ItemEnabled(fresh, IDC_PROGRESS_CLOSE));
        EXPECT_EQ(ItemStyle(fresh, IDC_PROGRESS_CLOSE) & 0x0F, BS_DEFPUSHBUTTON);
        EXPECT_EQ(GetFocus(), GetDlgItem(fresh, IDC_PROGRESS_CLOSE));
        DestroyWindow(fresh);
    }
}

TEST_F(ProgressInProcess, StatusIsBoldOnWhiteTitleKeepsTheDialogFont)
{
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FontWeight(window, IDC_PROGRESS_STATUS), FW_BOLD);
    EXPECT_LT(FontWeight(window, IDC_PROGRESS_TITLE), FW_BOLD);
    HDC dc = GetDC(window);
    for (int id : {IDC_PROGRESS_STATUS, IDC_PROGRESS_TITLE, IDC_PROGRESS_MARK_SHARED}) {
        SCOPED_TRACE(id);
        SetBkColor(dc, RGB(1, 2, 3));
        LRESULT brush = SendMessageA(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                     reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(brush), GetStockObject(WHITE_BRUSH));
        EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
    }
    ReleaseDC(window, dc);
}

TEST_F(ProgressInProcess, MarkersStayShownOnceShown)
{
    ASSERT_NE(window, nullptr);
    const int markers[] = {IDC_PROGRESS_MARK_SHARED, IDC_PROGRESS_MARK_BACKUPS, IDC_PROGRESS_MARK_FILES,
                           IDC_PROGRESS_MARK_DIRECTORIES, IDC_PROGRESS_MARK_REGISTRY};
    for (int shown = 0; shown <= 5; ++shown) {
        SCOPED_TRACE(shown);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(ItemVisible(window, markers[i]), i < shown);
        if (shown < 5)
            ShowStepMarker(window, markers[shown]);
    }
    ShowCompletion(window);
    for (int marker : markers)
        EXPECT_TRUE(ItemVisible(window, marker));
}

// A close during the steps ends the final loop at once, however its quit
// message fared; the end belongs to that window alone, so a later window is
// served until its own quit message.
TEST_F(ProgressInProcess, CloseDuringTheStepsEndsTheFinalLoopAtOnce)
{
    struct Case {
        const char* name;
        bool swallowQuit;
    } cases[] = {
        {"quit swallowed by another loop", true},
        {"quit taken by the pump", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND run = CreateTvunDialog(IDD_PROGRESS, ProgressDialogProc, true);
        ASSERT_NE(run, nullptr);
        PostMessageA(run, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (c.swallowQuit) {
            // As a modal loop of the platform does that ends on the quit
            // message without posting it again.
            MSG message;
            while (GetMessageA(&message, NULL, 0, 0) > 0)
                DispatchMessageA(&message);
        }
        PumpMessages();
        EXPECT_FALSE(IsWindowVisible(run));
        ShowStepMarker(run, IDC_PROGRESS_MARK_REGISTRY);
        ShowCompletion(run);
        UINT_PTR timer = SetTimer(NULL, 0, 5000, Watchdog);
        EXPECT_EQ(RunUntilQuit(run), 1);
        KillTimer(NULL, timer);
        DestroyWindow(run);
        DrainQueue();

        HWND next = CreateTvunDialog(IDD_PROGRESS, ProgressDialogProc);
        ASSERT_NE(next, nullptr);
        ShowCompletion(next);
        PostQuitMessage(7);
        EXPECT_EQ(RunUntilQuit(next), 7);
        DestroyWindow(next);
        DrainQueue();
    }
}

TEST_F(ProgressInProcess, FinalLoopWithoutAWindowDoesNotWait)
{
    UINT_PTR timer = SetTimer(NULL, 0, 5000, Watchdog);
    EXPECT_EQ(RunUntilQuit(NULL), 1);
    KillTimer(NULL, timer);
}

}  // namespace
