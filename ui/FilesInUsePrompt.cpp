// The question before the steps when running programs hold files that the
// run removes: dialog template 106 with its four answers.
#include "ui/FilesInUsePrompt.h"

#include "core/NameCalls.h"
#include "res/resource.h"
#include "ui/Caption.h"
#include "ui/Question.h"

namespace {

INT_PTR CALLBACK FilesInUseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetItemText(window, IDC_IN_USE_LIST, reinterpret_cast<const char*>(lParam));
        ShowProductCaption(window);
        // The focus to the first tab stop: Close programs, the default.
        return TRUE;
    case WM_COMMAND:
        // The four buttons: Cancel, and the three that follow the list.
        if (LOWORD(wParam) != IDC_IN_USE_CANCEL && LOWORD(wParam) < IDC_IN_USE_CLOSE)
            return FALSE;
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR AskFilesInUse(HINSTANCE instance, HWND owner, const char* programs)
{
    return AskQuestion(instance, IDD_IN_USE, owner, FilesInUseProc, reinterpret_cast<LPARAM>(programs),
                       IDC_IN_USE_CANCEL);
}
