// The stage for scripts/screenshot: brings the completed progress window and
// the details window on screen and waits while the script takes each
// picture. Disabled in ordinary test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "res/resource.h"
#include "core/State.h"
#include "tests/support/GuiDriving.h"
#include "ui/ProgressDialog.h"

namespace {

using namespace testsupport;

std::string ShotDir()
{
    const char* dir = getenv("TVUN_SHOT_DIR");
    return dir ? dir : "";
}

// Tells the script where the window is; it answers with name.go once it
// has the picture.
void Announce(HWND window, const std::string& name)
{
    RECT rect;
    GetWindowRect(window, &rect);
    std::string geometry = std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
                           "+" + std::to_string(rect.left) + "+" + std::to_string(rect.top) + "\n";
    WriteFileBytes(ShotDir() + "\\" + name + ".ready", geometry);
}

bool Taken(const std::string& name)
{
    return FileExists(ShotDir() + "\\" + name + ".go");
}

// Wine on a screen without a window manager leaves a window black where it
// overlaps its owner, so the details window is moved into the free corner.
void MoveClear(HWND window)
{
    SetWindowPos(window, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RedrawWindow(window, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// For windows of another process, which paints on its own.
void Pose(HWND window, const std::string& name)
{
    Sleep(700);
    Announce(window, name);
    WaitUntil([&] { return Taken(name); }, 60000);
}

// The in-process windows are served by this thread's own loops, so the
// posing runs from a timer inside them.
HWND StagedProgress;
int StagePhase;
int StageTicks;

void CALLBACK StageTick(HWND, UINT, UINT_PTR timer, DWORD)
{
    ++StageTicks;
    static HWND details;
    switch (StagePhase) {
    case 0:
        if (StageTicks >= 7) {
            Announce(StagedProgress, "progress-failures");
            StagePhase = 1;
        }
        return;
    case 1:
        if (Taken("progress-failures")) {
            PostMessageA(StagedProgress, WM_COMMAND, IDC_PROGRESS_DETAILS, 0);
            StageTicks = 0;
            StagePhase = 2;
        }
        return;
    case 2:
        details = WaitForDialog(GetCurrentProcessId(), "Details", 0);
        if (details != NULL && StageTicks == 3)
            MoveClear(details);
        if (details != NULL && StageTicks >= 10) {
            Announce(details, "details");
            StagePhase = 3;
        }
        return;
    case 3:
        if (Taken("details")) {
            PostMessageA(details, WM_CLOSE, 0, 0);
            StagePhase = 4;
        }
        return;
    default:
        KillTimer(NULL, timer);
        PostMessageA(StagedProgress, WM_COMMAND, IDC_PROGRESS_CLOSE, 0);
        return;
    }
}

TEST(ProgressDialogScreenshot, DISABLED_Stage)
{
    ASSERT_FALSE(ShotDir().empty()) << "run through scripts/screenshot";
    ScratchDir dir;
    // Held open without delete sharing, so that the files step fails on it.
    std::string locked = dir.File("Tarvex\\bin\\tarvex.exe");
    HANDLE hold = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    blockwriter::Contents contents;
    contents.productName = "Tarvex Studio 2.1";
    contents.files = blockwriter::Lines({locked});
    // Both stay, since the file in them does.
    contents.directories = blockwriter::Lines({dir / "Tarvex\\bin", dir / "Tarvex"});
    contents.registry = std::string(32, '\0');
    std::string exe = PackTvun(dir / "uninst.exe", contents);

    Process process;
    HWND progress = StartToProgressWindow(exe, process);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(WaitForCompletion(progress, kGuiWait));
    Pose(progress, "progress");
    bool offered = ItemVisible(progress, IDC_PROGRESS_DETAILS);
    if (offered) {
        PressButton(progress, IDC_PROGRESS_DETAILS);
        HWND details = WaitForDialog(process.id, "Details", kGuiWait);
        ASSERT_NE(details, nullptr);
        MoveClear(details);
        Pose(details, "details");
        PressButton(details, IDC_DETAILS_CLOSE);
    }
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
    CloseHandle(hold);
    if (offered)
        return;

    // This build's run could not fail: show the same windows here, from
    // tvun.exe's own resources, with example failure lists.
    FailedFiles.Assign("C:\\Program Files\\Tarvex\\bin\\tarvex.exe\r\nC:\\Program Files\\Tarvex\\bin\\render.dll\r\n");
    FailedDirectories.Assign("C:\\Program Files\\Tarvex\\bin\r\nC:\\Program Files\\Tarvex\r\n");
    FailedRegistryKeys.Assign("HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Studio\r\n");
    StagedProgress = CreateDialogParamA(TvunResources(), MAKEINTRESOURCEA(IDD_PROGRESS), NULL, ProgressDialogProc, 0);
    ASSERT_NE(StagedProgress, nullptr);
    SetDlgItemTextA(StagedProgress, IDC_PROGRESS_TITLE, "Removing Tarvex Studio 2.1 from your system...");
    for (int marker : {IDC_PROGRESS_MARK_SHARED, IDC_PROGRESS_MARK_BACKUPS, IDC_PROGRESS_MARK_FILES,
                       IDC_PROGRESS_MARK_DIRECTORIES, IDC_PROGRESS_MARK_REGISTRY})
        ShowStepMarker(StagedProgress, marker);
    ShowCompletion(StagedProgress);
    SetTimer(NULL, 0, 100, StageTick);
    EXPECT_EQ(RunUntilQuit(StagedProgress), 1);
}

}  // namespace
