// Helpers for the window tests: running tvun.exe up to its progress window,
// reading that window's controls, and the resources inside tvun.exe.
#ifndef TVUN_TESTS_SUPPORT_GUIDRIVING_H
#define TVUN_TESTS_SUPPORT_GUIDRIVING_H

#include <windows.h>

#include <functional>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

const DWORD kGuiWait = 20000;

// A product name no other test program uses at the same time (the mutex).
std::string UniqueProduct(const char* base);

// Starts exe with /NOREMOVE and answers the confirmation with Yes. The
// progress window, or NULL when none appeared.
HWND StartToProgressWindow(const std::string& exe, Process& process);

// The progress window of the process (not a message box with its caption).
HWND ProgressWindowOf(DWORD processId, DWORD timeoutMs);

// A top-level dialog of the process with that caption.
HWND WaitForDialog(DWORD processId, const char* caption, DWORD timeoutMs);

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// True once the window is in its completion state (Close enabled).
bool WaitForCompletion(HWND progress, DWORD timeoutMs);

bool ItemVisible(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
LONG ItemStyle(HWND dialog, int id);
// The control with the keyboard focus in the window's thread.
HWND FocusOf(HWND window);

// A key pressed and released while the window has the focus.
void PostKey(HWND window, UINT virtualKey);
// The close box of the caption (the system command it sends).
void PostCloseBox(HWND window);

bool ProcessRunning(const Process& process);

// tvun.exe mapped as data, for its resources; loaded once.
HMODULE TvunResources();
// The raw bytes of one resource of tvun.exe; empty when missing.
std::string TvunResource(LPCSTR type, int id, WORD language);

// The language every resource of tvun.exe carries: Finnish.
const WORD kTvunLanguage = MAKELANGID(LANG_FINNISH, SUBLANG_DEFAULT);

// A modeless dialog in this process from one of tvun.exe's templates, with
// its images from tvun.exe. Hidden unless asked: destroying a shown window
// costs Wine about two seconds on a screen without a window manager.
HWND CreateTvunDialog(int id, DLGPROC procedure, bool shown = false);

}  // namespace testsupport

#endif
