// The question before a shared file that no other program uses is removed:
// dialog template 105 with its four answers.
#ifndef TVUN_UI_SHAREDFILEPROMPT_H
#define TVUN_UI_SHAREDFILEPROMPT_H

#include <windows.h>

// Creation parameter: the path (NUL-terminated). Ends only by one of the
// four buttons, with that button's id.
INT_PTR CALLBACK SharedFilePrompt(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the question modally, owned by owner; the id of the button pressed,
// "No" when a close request ended it unanswered, or 0 / -1 when the dialog
// could not be shown.
INT_PTR AskRemoveSharedFile(HINSTANCE instance, HWND owner, const char* path);

#endif
