// The progress window of an interactive run: title, step markers, the
// completion state, and the two message pumps of the run.
#ifndef TVUN_UI_PROGRESSDIALOG_H
#define TVUN_UI_PROGRESSDIALOG_H

#include <stdint.h>
#include <windows.h>

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dispatches what is queued now and returns; never waits. False when it
// took a quit message (the progress window's own end is kept in its mark
// as well, for RunUntilQuit).
bool PumpMessages();

void ShowStepMarker(HWND window, int markerId);

void ShowCompletion(HWND window);

// Serves the window until the quit message and returns its code.
int32_t RunUntilQuit(HWND window);

#endif
