// The stage for scripts/screenshot: runs a packed tvun.exe with a shared
// file and a backup while the product's program runs and holds its files,
// brings its confirmation, the files-in-use, shared-file and backup
// questions, the completed progress window and the details window on
// screen, and waits while the script takes each picture.
#include <windows.h>

#include <cstdio>
#include <string>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"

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

// Wine on a screen without a window manager leaves a window black where it
// overlaps its owner, so the dialogs owned by the progress window go to the
// free corner.
void MoveToTheFreeCorner(HWND dialog)
{
    SetWindowPos(dialog, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RedrawWindow(dialog, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// A question in the free corner, its picture, and the answer.
bool PoseQuestion(const std::string& dir, HWND question, const std::string& name, int answer)
{
    if (question == NULL)
        return false;
    MoveToTheFreeCorner(question);
    bool posed = Pose(dir, question, name);
    PressButton(question, answer);
    return posed;
}

// The pictures, one after the other, and the run closed as a user closes
// it; the failure, or NULL.
const char* TakePictures(const std::string& shotDir, DWORD processId)
{
    if (!PoseQuestion(shotDir, WaitForMessageBox(processId, "This will remove "), "confirmation", IDYES))
        return "no picture of the confirmation";
    if (!PoseQuestion(shotDir, WaitForDialog(processId, "Files in use", kGuiWait), "in-use", IDC_IN_USE_CONTINUE))
        return "no picture of the files-in-use question";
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
    MoveToTheFreeCorner(details);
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

    // The program runs and holds its project: both go at the restart, and
    // so does their folder; the user's own notes keep the product folder.
    Installation install("Tarvex Studio 2.1");
    std::string program = install.File("Tarvex\\bin\\tarvex.exe", ReadFileBytes(ModuleDirectory() + "\\fx_stubborn.exe"));
    std::string project = install.File("Tarvex\\bin\\project.tvx");
    install.Decoy("Tarvex\\notes.txt");
    install.Directory("Tarvex\\bin");
    install.Directory("Tarvex");
    install.SharedFile("Common Files\\Tarvex Shared Components\\Spelling and Grammar\\tvspell32.dll", 1);
    install.Backup("Windows\\System\\ctl3d.dll", "Tarvex\\Backup\\ctl3d.dll", Installation::TargetMissing);
    blockwriter::Contents contents = install.Contents();
    contents.productName = "Tarvex Studio 2.1";
    std::string exe = PackTvun(install.Dir() / "uninst.exe", contents);
    Process running = StartProgram(program, "\"" + project + "\"");
    WaitForHolderWindow(running.id);

    Process process = StartProgram(exe, "/NOREMOVE");
    const char* failure = TakePictures(shotDir, process.id);
    // A run left waiting after a failure is ended here.
    int exitCode = WaitForExit(process, failure == NULL ? kGuiWait : 0);
    WaitForExit(running, 0);
    ForgetPendingUnder(install.Dir().Path());
    if (failure == NULL && exitCode != 1)
        failure = "the run did not end with 1";
    if (failure != NULL) {
        fprintf(stderr, "screenshot stage: %s\n", failure);
        return 1;
    }
    return 0;
}
