// File and directory removal in an interactive run of the real tvun.exe:
// both step markers, and a failure offered through the Details button.
#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

// Confirms the run and waits for its completion state.
HWND RunToCompletion(const Process& process)
{
    // NULL stands for a confirmation that did not appear; the callers assert on it before they use
    // the window.
    HWND box = WaitForDialog(process.id, "Tarvex Uninstaller");
    if (box == NULL)
        return NULL;
    PressButton(box, IDYES);
    return WaitForCompletedWindow(process.id);
}

TEST(FileRemovalWindow, FailuresAreOfferedInDetails)
{
    ScratchDir scratch;
    // A directory listed as a file: its deletion fails for good (a held file
    // would go at the restart).
    std::string held = scratch.Directory("app\\held.txt");
    std::string removed = scratch.File("app\\removed.txt");
    std::string full = scratch.Directory("app\\full");
    scratch.File("app\\full\\kept.txt");
    blockwriter::Contents contents;
    contents.productName = UniqueName("FileRemovalWindow");
    // The line that fails comes first, so the removal of the second file also shows that the step
    // goes on after a failure.
    contents.files = held + "\r\n" + removed + "\r\n";
    contents.directories = full + "\r\n";
    std::string exe = PackTvun(scratch / "uninst.exe", contents);

    Process process = StartProgram(exe, "/NOREMOVE");
    HWND window = RunToCompletion(process);
    ASSERT_NE(window, HWND(NULL));

    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_FILES));
    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_DIRECTORIES));
    EXPECT_FALSE(FileExists(removed));
    // An assertion rather than an expectation, because the button is pressed next and the wait for
    // its dialog depends on it.
    ASSERT_TRUE(ItemVisible(window, IDC_PROGRESS_DETAILS));
    EXPECT_TRUE(ItemEnabled(window, IDC_PROGRESS_DETAILS));

    PressButton(window, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(process.id, "Details");
    ASSERT_NE(details, HWND(NULL));
    std::string text = ItemText(details, IDC_DETAILS_TEXT);
    // The CR LF in the search shows that the recorded path ends its line there. The directory is
    // looked up by its path alone.
    size_t fileAt = text.find(held + "\r\n");
    size_t directoryAt = text.find(full);
    EXPECT_NE(fileAt, std::string::npos) << text;
    EXPECT_NE(directoryAt, std::string::npos) << text;
    // Failures from the files step come before those from the directories step, in the order in
    // which the text lists them.
    EXPECT_LT(fileAt, directoryAt);
    EXPECT_EQ(text.find(removed), std::string::npos);
    PressButton(details, IDC_DETAILS_CLOSE);

    PressButton(window, IDC_PROGRESS_CLOSE);
    // The exit code is 1 although two removals failed, the same as in the run below where nothing
    // fails.
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

// With no files or directories listed, both steps still show their markers, but nothing can fail
// in them, so the Details button stays hidden.
TEST(FileRemovalWindow, EmptySectionsStillShowBothMarkers)
{
    ScratchDir scratch;
    blockwriter::Contents contents;
    contents.productName = UniqueName("FileRemovalWindowEmpty");
    std::string exe = PackTvun(scratch / "uninst.exe", contents);

    Process process = StartProgram(exe, "/NOREMOVE");
    HWND window = RunToCompletion(process);
    ASSERT_NE(window, HWND(NULL));
    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_FILES));
    EXPECT_TRUE(ItemVisible(window, IDC_PROGRESS_MARK_DIRECTORIES));
    EXPECT_FALSE(ItemVisible(window, IDC_PROGRESS_DETAILS));
    // The window stays open after completion until it is closed, so the wait for the exit code has
    // to follow this press.
    PressButton(window, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

}  // namespace
