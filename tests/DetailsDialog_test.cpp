// The details window, built in this process from tvun.exe's own template
// 103 with the real procedure: the text from the three failure lists, the
// read-only box, and which commands end the dialog.
// ctest: run serial
// (The keyboard focus follows the one active window of the screen, which
// windows of test programs running alongside would take.)
#include "ui/DetailsDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "core/State.h"
#include "tests/support/GuiDriving.h"

namespace {

using namespace testsupport;

void SetLists(const char* files, const char* directories, const char* keys)
{
    FailedFiles.Assign(files);
    FailedDirectories.Assign(directories);
    FailedRegistryKeys.Assign(keys);
}

std::string EditText(HWND details)
{
    HWND edit = GetDlgItem(details, IDC_DETAILS_TEXT);
    int length = GetWindowTextLengthA(edit);
    std::string text(length + 1, '\0');
    GetWindowTextA(edit, &text[0], length + 1);
    text.resize(length);
    return text;
}

HWND CreateDetails()
{
    return CreateTvunDialog(IDD_DETAILS, DetailsDialogProc);
}

class DetailsDialogTest : public ::testing::Test {
protected:
    void TearDown() override { SetLists("", "", ""); }
};

TEST_F(DetailsDialogTest, TextListsEachNonEmptyListUnderItsHeading)
{
    const char kFilesHead[] = "Couldn't delete following files:\r\n";
    const char kDirsHead[] = "Couldn't remove following directories:\r\n";
    const char kKeysHead[] = "Couldn't delete following registry keys:\r\n";
    const std::string files = "C:\\App\\a.exe\r\nC:\\App\\b d.dll\r\n";
    const std::string dirs = "C:\\App\\data\r\nC:\\App\r\n";
    const std::string keys = "HKEY_LOCAL_MACHINE\\Software\\App\r\n";
    struct Case {
        const char* name;
        std::string files, dirs, keys, expected;
    } cases[] = {
        {"none", "", "", "", ""},
        {"files only", files, "", "", kFilesHead + files},
        {"directories only, two entries", "", dirs, "", kDirsHead + dirs},
        {"registry keys only", "", "", keys, kKeysHead + keys},
        {"files and directories", files, dirs, "", kFilesHead + files + "\r\n" + kDirsHead + dirs},
        {"files and registry keys", files, "", keys, kFilesHead + files + "\r\n" + kKeysHead + keys},
        {"directories and registry keys", "", dirs, keys, kDirsHead + dirs + "\r\n" + kKeysHead + keys},
        {"all three", files, dirs, keys,
         kFilesHead + files + "\r\n" + kDirsHead + dirs + "\r\n" + kKeysHead + keys},
        {"one entry each", "F\r\n", "D\r\n", "K\r\n",
         std::string(kFilesHead) + "F\r\n\r\n" + kDirsHead + "D\r\n\r\n" + kKeysHead + "K\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLists(c.files.c_str(), c.dirs.c_str(), c.keys.c_str());
        HWND details = CreateDetails();
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(EditText(details), c.expected);
        EXPECT_TRUE(ItemStyle(details, IDC_DETAILS_TEXT) & ES_READONLY);
        DestroyWindow(details);
    }
}

TEST_F(DetailsDialogTest, EachOpeningReadsTheListsAfresh)
{
    SetLists("C:\\one\r\n", "", "");
    HWND first = CreateDetails();
    SetLists("", "", "HKEY_CURRENT_USER\\Software\\X\r\n");
    HWND second = CreateDetails();
    EXPECT_EQ(EditText(first), "Couldn't delete following files:\r\nC:\\one\r\n");
    EXPECT_EQ(EditText(second), "Couldn't delete following registry keys:\r\nHKEY_CURRENT_USER\\Software\\X\r\n");
    DestroyWindow(first);
    DestroyWindow(second);
}

// What the modal dialog saw and did, recorded from a timer in its own loop.
struct Ending {
    const char* name;
    UINT message;
    WPARAM wParam;
};
struct ModalRun {
    Ending ending;
    HWND details = NULL;
    bool closeFocused = false;
    bool openAfterCancel = false;
    std::string textAfterTyping;
    int tick = 0;
};
ModalRun* Current;

void CALLBACK DriveModal(HWND, UINT, UINT_PTR timer, DWORD)
{
    ModalRun& run = *Current;
    switch (++run.tick) {
    case 1:
        run.details = WaitForDialog(GetCurrentProcessId(), "Details", 0);
        run.closeFocused = GetFocus() == GetDlgItem(run.details, IDC_DETAILS_CLOSE);
        // Escape sends the cancel command; typing goes to a read-only box.
        PostMessageA(run.details, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(GetDlgItem(run.details, IDC_DETAILS_TEXT), WM_CHAR, 'x', 1);
        return;
    case 2:
        run.openAfterCancel = IsWindowVisible(run.details) != 0;
        run.textAfterTyping = GetDlgItem(run.details, IDC_DETAILS_TEXT) ? EditText(run.details) : "";
        PostMessageA(run.details, run.ending.message, run.ending.wParam, 0);
        return;
    default:
        // Still open after the ending message: end the test's wait.
        KillTimer(NULL, timer);
        EndDialog(run.details, 99);
        return;
    }
}

TEST_F(DetailsDialogTest, CloseButtonAndCloseBoxEndWithOneCancelDoesNothing)
{
    SetLists("C:\\locked.dll\r\n", "", "");
    const Ending endings[] = {
        {"Close button", WM_COMMAND, IDC_DETAILS_CLOSE},
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
        {"close message", WM_CLOSE, 0},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ModalRun run;
        run.ending = ending;
        Current = &run;
        UINT_PTR timer = SetTimer(NULL, 0, 200, DriveModal);
        INT_PTR result = DialogBoxParamA(TvunResources(), MAKEINTRESOURCEA(IDD_DETAILS), NULL, DetailsDialogProc, 0);
        KillTimer(NULL, timer);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(run.closeFocused);
        EXPECT_TRUE(run.openAfterCancel);
        EXPECT_EQ(run.textAfterTyping, "Couldn't delete following files:\r\nC:\\locked.dll\r\n");
    }
}

}  // namespace
