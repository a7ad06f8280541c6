// What the run's questions share: shown modally over the progress window,
// and no agreement when closing that window ended them.
#ifndef TVUN_UI_QUESTION_H
#define TVUN_UI_QUESTION_H

#include <windows.h>

// Shows dialog template id modally, owned by owner; the id of the button
// pressed, unanswered when a close request of the owner ended the dialog's
// loop (the loop posts the quit again), or 0 / -1 when the dialog could not
// be shown.
INT_PTR AskQuestion(HINSTANCE instance, int id, HWND owner, DLGPROC procedure, LPARAM parameter, INT_PTR unanswered);

#endif
