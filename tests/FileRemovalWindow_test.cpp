// File and directory removal in an interactive run of the real tvun.exe:
// both step markers, and a failure offered through the Details button.
#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "tests/support/HeldFile.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

const DWORD kWindowWait = 20000;

bool ItemVisible(HWND dialog, int id)
{
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

bool ItemEnabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// Confirms the run and waits for its completion state: Close enabled.
HWND RunToCompletion(const Process& process)
{
    HWND box = WaitForWindow(process.id, "#32770", "Tarvex Uninstaller", kWindowWait);
    if (box == NULL)
        return NULL;
    PressButton(box, IDYES);
    HWND window = WaitForProgressWindow(process.id, kWindowWait);
    if (window == NULL)
        return NULL;
    DWORD start = GetTickCount();
    while (!ItemEnabled(window, IDC_PROGRESS_CLOSE)) {
        if (GetTickCount() - start > kWindowWait)
            return NULL;
        Sleep(50);
    }
    return window;
}

TEST(FileRemovalWindow, FailuresAreOfferedInDetails)
{
    ScratchDir scratch;
    std::string held = scratch.File("app\\held.txt");
    std::string removed = scratch.File("app\\removed.txt");
    std::string full = scratch.Directory("app\\full");
    scratch.File("app\\full\\kept.txt");
    blockwriter::Contents contents;
    contents.productName = "FileRemovalWindow";
    contents.files = held + "\r\n" + removed + "\r\n";
    contents.directories = full + "\r\n";
    std::string exe = PackTvun(scratch / "uninst.exe", contents);

    HeldFile hold(held, kShareNoDelete);
    Process process = StartProgram(exe, "/NOREMOVE");
    HWND window = RunToCompletion(process);
    ASSERT_NE(window, HWND(NULL));

    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_FILES));
    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_DIRECTORIES));
    EXPECT_FALSE(FileExists(removed));
    ASSERT_TRUE(ItemVisible(window, IDC_PROGRESS_DETAILS));
    EXPECT_TRUE(ItemEnabled(window, IDC_PROGRESS_DETAILS));

    PressButton(window, IDC_PROGRESS_DETAILS);
    HWND details = WaitForWindow(process.id, "#32770", "Details", kWindowWait);
    ASSERT_NE(details, HWND(NULL));
    std::string text = ItemText(details, IDC_DETAILS_TEXT);
    size_t fileAt = text.find(held + "\r\n");
    size_t directoryAt = text.find(full);
    EXPECT_NE(fileAt, std::string::npos) << text;
    EXPECT_NE(directoryAt, std::string::npos) << text;
    EXPECT_LT(fileAt, directoryAt);
    EXPECT_EQ(text.find(removed), std::string::npos);
    PressButton(details, IDC_DETAILS_CLOSE);

    PressButton(window, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kWindowWait), 1);
}

TEST(FileRemovalWindow, EmptySectionsStillShowBothMarkers)
{
    ScratchDir scratch;
    blockwriter::Contents contents;
    contents.productName = "FileRemovalWindowEmpty";
    std::string exe = PackTvun(scratch / "uninst.exe", contents);

    Process process = StartProgram(exe, "/NOREMOVE");
    HWND window = RunToCompletion(process);
    ASSERT_NE(window, HWND(NULL));
    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_FILES));
    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_DIRECTORIES));
    EXPECT_FALSE(ItemVisible(window, IDC_PROGRESS_DETAILS));
    PressButton(window, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kWindowWait), 1);
}

}  // namespace
