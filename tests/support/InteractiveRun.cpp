// Drives an interactive run of a packed uninstaller as a user would: the
// confirmation, the questions of the steps, and the completion state.
#include "tests/support/InteractiveRun.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

const int kProgressClose = 1017;
const int kSharedNo = 1006;

bool IsProgressWindow(HWND window)
{
    return GetDlgItem(window, kProgressClose) != NULL;
}

}  // namespace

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
    DWORD start = GetTickCount();
    for (;;) {
        for (HWND window : TopLevelWindows(processId, "#32770")) {
            if (!IsProgressWindow(window) && MessageBoxText(window).compare(0, textStart.size(), textStart) == 0)
                return window;
        }
        if (GetTickCount() - start > timeoutMs)
            return NULL;
        Sleep(50);
    }
}

HWND WaitForSharedPrompt(DWORD processId, DWORD timeoutMs)
{
    return WaitForWindow(processId, "#32770", "Remove shared file", timeoutMs);
}

HWND FindProgressWindow(DWORD processId)
{
    for (HWND window : TopLevelWindows(processId, "#32770")) {
        if (IsProgressWindow(window))
            return window;
    }
    return NULL;
}

void Answer(HWND dialog, int id)
{
    PressButton(dialog, id);
    DWORD start = GetTickCount();
    while (IsWindow(dialog) && IsWindowVisible(dialog) && GetTickCount() - start < kWindowTimeoutMs)
        Sleep(20);
}

RunEnd FinishRun(Process& process, DWORD timeoutMs)
{
    RunEnd end;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        if (WaitForSingleObject(process.handle, 0) == WAIT_OBJECT_0)
            break;
        for (HWND window : TopLevelWindows(process.id, "#32770")) {
            if (IsProgressWindow(window)) {
                if (IsWindowEnabled(GetDlgItem(window, kProgressClose))) {
                    end.markers.clear();
                    for (int marker = 1010; marker <= 1014; ++marker) {
                        if (IsWindowVisible(GetDlgItem(window, marker)))
                            end.markers.push_back(marker);
                    }
                    PressButton(window, kProgressClose);
                }
                continue;
            }
            std::string text = MessageBoxText(window);
            if (text.empty())
                text = ItemText(window, 1003);
            end.unexpected.push_back(WindowText(window) + ": " + text);
            // No for a message box and for the shared-file question alike.
            PressButton(window, IDNO);
            Answer(window, kSharedNo);
        }
        Sleep(50);
    }
    end.exitCode = WaitForExit(process, 5000);
    return end;
}

}  // namespace testsupport
