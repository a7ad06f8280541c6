// The stage for scripts/screenshot: runs a packed tvun.exe with a shared
// file and a backup, whose files step fails on a locked file, brings its
// confirmation, its two questions, its completed progress window and its
// details window on screen, and waits while the script takes each picture.
#include <windows.h>

#include <cstdio>
#include <string>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"

namespace {

using namespace testsupport;

// The script's wait for each picture.
const DWORD kShotWait = 60000;

// Tells the script in dir where the window is and waits for its answer,
// name.go, once it has the picture.
bool Pose(const std::string& dir, HWND window, const std::string& name)
{
    // The other process paints on its own: give it time to finish.
    Sleep(700);
    RECT rect;
    GetWindowRect(window, &rect);
    std::string geometry = std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) +
                           "+" + std::to_string(rect.left) + "+" + std::to_string(rect.top) + "\n";
    WriteFileBytes(dir + "\\" + name + ".ready", geometry);
    return WaitUntil([&] { return FileExists(dir + "\\" + name + ".go"); }, kShotWait);
}

// A question in the free corner (see the details window below), its
// picture, and the answer.
bool PoseQuestion(const std::string& dir, HWND question, const std::string& name, int answer)
{
    if (question == NULL)
        return false;
    SetWindowPos(question, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RedrawWindow(question, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    bool posed = Pose(dir, question, name);
    Answer(question, answer);
    return posed;
}

// The pictures, one after the other, and the run closed as a user closes
// it; the failure, or NULL.
const char* TakePictures(const std::string& shotDir, DWORD processId)
{
    if (!PoseQuestion(shotDir, WaitForMessageBox(processId, "This will remove "), "confirmation", IDYES))
        return "no picture of the confirmation";
    if (!PoseQuestion(shotDir, WaitForSharedPrompt(processId), "shared-file", IDC_SHARED_NO))
        return "no picture of the shared-file question";
    if (!PoseQuestion(shotDir, WaitForMessageBox(processId, "Tarvex Installer has taken"), "backups", IDNO))
        return "no picture of the backup question";
    HWND progress = WaitForProgressWindow(processId);
    if (progress == NULL)
        return "no progress window";
    if (!WaitForCompletion(progress, kGuiWait))
        return "the progress window did not reach its completion state";
    if (!ItemVisible(progress, IDC_PROGRESS_DETAILS))
        return "the run offered no details";
    if (!Pose(shotDir, progress, "progress"))
        return "no picture of the progress window";

    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(processId, "Details", kGuiWait);
    if (details == NULL)
        return "the details window did not open";
    // Wine on a screen without a window manager leaves a window black where
    // it overlaps its owner, so the details window goes to the free corner.
    SetWindowPos(details, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RedrawWindow(details, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    if (!Pose(shotDir, details, "details"))
        return "no picture of the details window";

    PressButton(details, IDC_DETAILS_CLOSE);
    PressButton(progress, IDC_PROGRESS_CLOSE);
    return NULL;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: screenshot_stage WINDOWS-DIR (run through scripts/screenshot)\n");
        return 2;
    }
    std::string shotDir = argv[1];

    // The files step fails on the held file, so both directories stay.
    Installation install("Tarvex Studio 2.1");
    std::string locked = install.File("Tarvex\\bin\\tarvex.exe");
    HeldFile held(locked, kShareNoDelete);
    install.Directory("Tarvex\\bin");
    install.Directory("Tarvex");
    install.SharedFile("Common Files\\Tarvex Shared Components\\Spelling and Grammar\\tvspell32.dll", 1);
    install.Backup("Windows\\System\\ctl3d.dll", "Tarvex\\Backup\\ctl3d.dll", Installation::TargetMissing);
    blockwriter::Contents contents = install.Contents();
    contents.productName = "Tarvex Studio 2.1";
    std::string exe = PackTvun(install.Dir() / "uninst.exe", contents);

    Process process = StartProgram(exe, "/NOREMOVE");
    const char* failure = TakePictures(shotDir, process.id);
    // A run left waiting after a failure is ended here.
    int exitCode = WaitForExit(process, failure == NULL ? kGuiWait : 0);
    if (failure == NULL && exitCode != 1)
        failure = "the run did not end with 1";
    if (failure != NULL) {
        fprintf(stderr, "screenshot stage: %s\n", failure);
        return 1;
    }
    return 0;
}
