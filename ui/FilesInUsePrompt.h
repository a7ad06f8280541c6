// The question before the steps when running programs hold files that the
// run removes: dialog template 106 with its four answers.
#ifndef TVUN_UI_FILESINUSEPROMPT_H
#define TVUN_UI_FILESINUSEPROMPT_H

#include <windows.h>

// Shows the question modally, owned by owner, the programs and their files
// in its list (programs: NUL-terminated text). The id of the button
// pressed: Close programs, Retry, Continue, or Cancel (also Escape and the
// close box, and a close request of the owner that ended it unanswered);
// 0 or -1 when the dialog could not be shown.
INT_PTR AskFilesInUse(HINSTANCE instance, HWND owner, const char* programs);

#endif
