// The question before a shared file that no other program uses is removed:
// dialog template 105 with its four answers.
#include "ui/SharedFilePrompt.h"

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "res/resource.h"

namespace {

INT_PTR OnInitDialog(HWND window, const char* path)
{
    ByteBuffer text("Shared file ");
    text.Append(path).Append(" doesn't seem to be used by any programs. Do you want to remove this file?");
    SetItemText(window, IDC_SHARED_TEXT, text.CStr());
    // Enter answers for this file only: the focus goes to the default
    // button "Yes", not to the first tab stop "Yes to all".
    SetFocus(GetDlgItem(window, IDC_SHARED_YES));
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK SharedFilePrompt(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(window, reinterpret_cast<const char*>(lParam));
    case WM_COMMAND:
        // IDCANCEL (Escape, the close box) is left alone on purpose: the
        // user has to pick one of the four answers.
        switch (LOWORD(wParam)) {
        case IDC_SHARED_YES:
        case IDC_SHARED_NO:
        case IDC_SHARED_YES_TO_ALL:
        case IDC_SHARED_NO_TO_ALL:
            EndDialog(window, LOWORD(wParam));
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR AskRemoveSharedFile(HINSTANCE instance, HWND owner, const char* path)
{
    INT_PTR answer = ModalDialog(instance, IDD_SHARED, owner, SharedFilePrompt, reinterpret_cast<LPARAM>(path));
    // Closing the progress window while the question is open ends the
    // question's loop unanswered (Wine then reports the default button) and
    // the loop posts the quit again: that is no agreement to remove the file.
    MSG quit;
    BOOL quitPending = PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    if (quitPending)
        return IDC_SHARED_NO;
    return answer;
}
