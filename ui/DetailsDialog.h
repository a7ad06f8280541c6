// The details window: what the run could not remove, in one read-only box.
#ifndef TVUN_UI_DETAILSDIALOG_H
#define TVUN_UI_DETAILSDIALOG_H

#include <windows.h>

INT_PTR CALLBACK DetailsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
