// Helpers for the window tests: finding the windows of a run, reading and
// driving their controls, and the resources inside tvun.exe.
#ifndef TVUN_TESTS_SUPPORT_GUIDRIVING_H
#define TVUN_TESTS_SUPPORT_GUIDRIVING_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

// The longest a window may take to appear, change or go.
const DWORD kGuiWait = 10000;

// The step markers of the progress window, in the order the steps run.
const int kStepMarkers[5] = {IDC_PROGRESS_MARK_SHARED, IDC_PROGRESS_MARK_BACKUPS, IDC_PROGRESS_MARK_FILES,
                             IDC_PROGRESS_MARK_DIRECTORIES, IDC_PROGRESS_MARK_REGISTRY};

// For the window searches: windows of every process.
const DWORD kAnyProcess = 0;

// The visible top-level windows of the process, of the class when one is given.
std::vector<HWND> TopLevelWindows(DWORD processId, const char* className);
// Whether the holding program (fx_holder, fx_stubborn) shows its window
// within the wait: by then it holds what it was given.
bool WaitForHolderWindow(DWORD processId);
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
// The same read through the wide message, in UTF-8: every character as the
// window holds it, whatever the code page can spell.
std::string WindowTextUtf8(HWND window);
std::string ItemTextUtf8(HWND dialog, int id);
// The text of a message box (its static control).
std::string MessageBoxText(HWND box);

// The first visible top-level dialog (class #32770) of the process that
// matches; NULL after the timeout.
HWND WaitForDialog(DWORD processId, const std::function<bool(HWND)>& matches, DWORD timeoutMs = kGuiWait);
// The same for a dialog with that caption.
HWND WaitForDialog(DWORD processId, const char* caption, DWORD timeoutMs = kGuiWait);

// The window that holds the Close button, not a message box with the same caption.
bool IsProgressWindow(HWND window);
HWND WaitForProgressWindow(DWORD processId, DWORD timeoutMs = kGuiWait);

// Starts exe with /NOREMOVE and answers the confirmation with Yes. The
// progress window, or NULL when none appeared.
HWND StartToProgressWindow(const std::string& exe, Process& process);

// True once the window is in its completion state: Close enabled and the
// status text set. The text is the last thing the completion sets (after
// Close and Details), so a test that then reads them sees their final state.
bool WaitForCompletion(HWND progress, DWORD timeoutMs = kGuiWait);

// The progress window of the process once it is in its completion state;
// NULL after the timeout.
HWND WaitForCompletedWindow(DWORD processId, DWORD timeoutMs = kRunWait);

// The step markers (from kStepMarkers) that are shown.
std::vector<int> ShownMarkers(HWND progress);

bool ItemVisible(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
LONG ItemStyle(HWND dialog, int id);
// The control with the keyboard focus in the window's thread.
HWND FocusOf(HWND window);

void PressButton(HWND dialog, int id);
// A key pressed and released while the window has the focus.
void PostKey(HWND window, UINT virtualKey);
// The close box of the caption (the system command it sends).
void PostCloseBox(HWND window);

// Waits until the dialog's thread has handled everything posted to it so
// far (a thread takes its posted messages in order): posts the button of
// the dialog its pushed look, and back, and waits for the look, or for the
// dialog to be gone. Tells that a posted key or command has had all its
// effect, for checks that nothing happened.
bool WaitForPostedMessages(HWND dialog, int buttonId, DWORD timeoutMs = kGuiWait);

// tvun.exe mapped as data, for its resources; loaded once.
HMODULE TvunResources();
// The raw bytes of one resource of tvun.exe; empty when missing.
std::string TvunResource(LPCSTR type, int id, WORD language);

// The language every resource of tvun.exe carries: Finnish.
const WORD kTvunLanguage = MAKELANGID(LANG_FINNISH, SUBLANG_DEFAULT);

// A modeless dialog in this process from one of tvun.exe's templates, with
// its images from tvun.exe; hidden unless asked.
HWND CreateTvunDialog(int id, DLGPROC procedure, bool shown = false);

}  // namespace testsupport

#endif
