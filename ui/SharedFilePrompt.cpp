// The question before a shared file that no other program uses is removed:
// dialog template 105 with its four answers.
#include "ui/SharedFilePrompt.h"

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "res/resource.h"
#include "ui/Caption.h"
#include "ui/Question.h"

namespace {

INT_PTR OnInitDialog(HWND window, const char* path)
{
    ByteBuffer text("Shared file ");
    text.Append(path).Append(" doesn't seem to be used by any programs. Do you want to remove this file?");
    SetItemText(window, IDC_SHARED_TEXT, text.CStr());
    ShowProductCaption(window);
    // Enter keeps the file: the focus goes to the default button "No", not
    // to the first tab stop "Yes to all". Keeping a shared file harms
    // nothing; removing one that is still in use breaks another program.
    SetFocus(GetDlgItem(window, IDC_SHARED_NO));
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
    return AskQuestion(instance, IDD_SHARED, owner, SharedFilePrompt, reinterpret_cast<LPARAM>(path), IDC_SHARED_NO);
}
