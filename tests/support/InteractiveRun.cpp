// Drives an interactive run of a packed uninstaller as a user would: the
// confirmation, the questions of the steps, and the completion state.
#include "tests/support/InteractiveRun.h"

#include <gtest/gtest.h>

namespace testsupport {

Process StartConfirmed(const std::string& exe)
{
    Process process = StartProgram(exe, "");
    HWND box = WaitForMessageBox(process.id, "This will remove ");
    EXPECT_NE(box, nullptr) << "no confirmation";
    if (box != NULL)
        Answer(box, IDYES);
    return process;
}

HWND WaitForMessageBox(DWORD processId, const std::string& textStart, DWORD timeoutMs)
{
    return WaitForDialog(
        processId,
        [&](HWND window) {
            return !IsProgressWindow(window) && MessageBoxText(window).compare(0, textStart.size(), textStart) == 0;
        },
        timeoutMs);
}

HWND WaitForSharedPrompt(DWORD processId, DWORD timeoutMs)
{
    return WaitForDialog(processId, "Remove shared file", timeoutMs);
}

void Answer(HWND dialog, int id)
{
    PressButton(dialog, id);
    WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kGuiWait);
}

RunEnd FinishRun(Process& process, DWORD timeoutMs)
{
    RunEnd end;
    WaitUntil(
        [&] {
            if (!ProcessRunning(process))
                return true;
            for (HWND window : TopLevelWindows(process.id, "#32770")) {
                if (IsProgressWindow(window)) {
                    if (WaitForCompletion(window, 0)) {
                        end.markers = ShownMarkers(window);
                        PressButton(window, IDC_PROGRESS_CLOSE);
                    }
                    continue;
                }
                std::string text = MessageBoxText(window);
                if (text.empty())
                    text = ItemText(window, IDC_SHARED_TEXT) + ItemText(window, IDC_IN_USE_LIST);
                end.unexpected.push_back(WindowText(window) + ": " + text);
                // No for a message box and for the shared-file question
                // alike, Cancel for the files in use.
                PressButton(window, IDNO);
                PressButton(window, IDC_IN_USE_CANCEL);
                Answer(window, IDC_SHARED_NO);
            }
            return false;
        },
        timeoutMs);
    end.exitCode = WaitForExit(process, 5000);
    return end;
}

}  // namespace testsupport
