// The details window: what the run could not remove, in one read-only box.
#include "ui/DetailsDialog.h"

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/State.h"
#include "res/resource.h"

namespace {

void AppendList(ByteBuffer& text, const char* heading, const ByteBuffer& list)
{
    if (list.Length == 0)
        return;
    text.Append(heading);
    text.Append(list);
    text.Append("\r\n");
}

INT_PTR OnInitDialog(HWND window)
{
    ByteBuffer text;
    AppendList(text, "Couldn't delete following files:\r\n", FailedFiles);
    AppendList(text, "Couldn't remove following directories:\r\n", FailedDirectories);
    AppendList(text, "Couldn't delete following registry keys:\r\n", FailedRegistryKeys);
    text.Erase(text.Length - 2, 2);
    SetItemText(window, IDC_DETAILS_TEXT, text.CStr());
    SendDlgItemMessageA(window, IDC_DETAILS_TEXT, EM_SETREADONLY, 1, 0);
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK DetailsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(window);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_DETAILS_CLOSE)
            EndDialog(window, 1);
        return 0;
    case WM_CLOSE:
        EndDialog(window, 1);
        return 0;
    default:
        return 0;
    }
}
