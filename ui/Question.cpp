// What the run's questions share.
#include "ui/Question.h"

#include "core/NameCalls.h"

INT_PTR AskQuestion(HINSTANCE instance, int id, HWND owner, DLGPROC procedure, LPARAM parameter, INT_PTR unanswered)
{
    INT_PTR answer = ModalDialog(instance, id, owner, procedure, parameter);
    // Wine then reports the default button: that is no answer.
    MSG quit;
    if (PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        return unanswered;
    return answer;
}
