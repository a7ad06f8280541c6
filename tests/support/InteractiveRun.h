// Drives an interactive run of a packed uninstaller as a user would: the
// confirmation, the questions of the steps, and the completion state.
#ifndef TVUN_TESTS_SUPPORT_INTERACTIVERUN_H
#define TVUN_TESTS_SUPPORT_INTERACTIVERUN_H

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/GuiDriving.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// Starts exe and answers its confirmation with Yes; a failed expectation
// when no confirmation shows.
Process StartConfirmed(const std::string& exe);

// A message box (not the progress window) whose text begins with textStart.
HWND WaitForMessageBox(DWORD processId, const std::string& textStart, DWORD timeoutMs = kGuiWait);
// The shared-file question (caption "Remove shared file").
HWND WaitForSharedPrompt(DWORD processId, DWORD timeoutMs = kGuiWait);

// Presses the button and waits until the dialog is gone.
void Answer(HWND dialog, int id);

struct RunEnd {
    int exitCode = kTimedOut;
    // "caption: text" of every other dialog that showed before the end;
    // each was answered No (the files in use, Cancel).
    std::vector<std::string> unexpected;
    // Step markers shown in the completion state.
    std::vector<int> markers;
};

// Waits for the completion state, closes the progress window and waits for
// the exit. A run without a progress window simply ends.
RunEnd FinishRun(Process& process, DWORD timeoutMs = kRunWait);

}  // namespace testsupport

#endif
