// The stage for scripts/screenshot: runs a packed tvun.exe while the
// product's program runs and holds its files, brings the files-in-use
// question, the completed progress window and the details window on screen,
// and waits while the script takes each picture.
#include <windows.h>

#include <cstdio>
#include <string>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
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

// The three pictures, one after the other, and the run closed as a user
// closes it; the failure, or NULL.
const char* TakePictures(const std::string& shotDir, HWND progress, DWORD processId)
{
    HWND question = WaitForDialog(processId, "Files in use", kGuiWait);
    if (question == NULL)
        return "the run did not ask about the files in use";
    MoveToTheFreeCorner(question);
    if (!Pose(shotDir, question, "in-use"))
        return "no picture of the files-in-use question";
    PressButton(question, IDC_IN_USE_CONTINUE);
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

    ScratchDir dir;
    // The program runs and holds its project: both go at the restart, and
    // so does their folder; the user's own notes keep the product folder.
    std::string program = dir.File("Tarvex\\bin\\tarvex.exe", ReadFileBytes(ModuleDirectory() + "\\fx_stubborn.exe"));
    std::string project = dir.File("Tarvex\\bin\\project.tvx");
    dir.File("Tarvex\\notes.txt");
    blockwriter::Contents contents;
    contents.productName = "Tarvex Studio 2.1";
    contents.files = blockwriter::Lines({program, project});
    contents.directories = blockwriter::Lines({dir / "Tarvex\\bin", dir / "Tarvex"});
    contents.registry = std::string(32, '\0');
    std::string exe = PackTvun(dir / "uninst.exe", contents);
    Process running = StartProgram(program, "\"" + project + "\"");
    WaitUntil([&] { return !TopLevelWindows(running.id, "TvunHolder").empty(); }, kGuiWait);

    Process process;
    HWND progress = StartToProgressWindow(exe, process);
    const char* failure = "no progress window";
    if (progress != NULL)
        failure = TakePictures(shotDir, progress, process.id);
    // A run left waiting after a failure is ended here.
    int exitCode = WaitForExit(process, failure == NULL ? kGuiWait : 0);
    WaitForExit(running, 0);
    ForgetPendingUnder(dir.Path());
    if (failure == NULL && exitCode != 1)
        failure = "the run did not end with 1";
    if (failure != NULL) {
        fprintf(stderr, "screenshot stage: %s\n", failure);
        return 1;
    }
    return 0;
}
