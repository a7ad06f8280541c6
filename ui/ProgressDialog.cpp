// The progress window of an interactive run: title, step markers, the
// completion state, and the two message pumps of the run.
#include "ui/ProgressDialog.h"

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/State.h"
#include "res/resource.h"
#include "ui/DetailsDialog.h"
#include "ui/SidePicture.h"

namespace {

// Created once with the window and never deleted: it ends with the process.
HFONT StatusFont;

// Set in the window's user data when the window ends itself, before it
// posts the quit message. That message may be taken by PumpMessages while
// the steps still run, or swallowed by a modal loop of the platform (moving
// the window, a menu); either way the mark tells RunUntilQuit not to wait.
const LONG_PTR kEnded = 1;

INT_PTR OnInitDialog(HWND window)
{
    HWND status = GetDlgItem(window, IDC_PROGRESS_STATUS);
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(status, WM_GETFONT, 0, 0));
    LOGFONTA description;
    ZeroMemory(&description, sizeof(description));
    int got = GetObjectA(dialogFont, sizeof(description), &description);
    if (got != 0) {
        description.lfWeight = FW_BOLD;
        StatusFont = CreateFontIndirectA(&description);
    }
    if (StatusFont != NULL)
        SendMessageA(status, WM_SETFONT, reinterpret_cast<WPARAM>(StatusFont), TRUE);
    return TRUE;
}

void EndRun(HWND window)
{
    SetWindowLongPtrA(window, DWLP_USER, kEnded);
    EndDialog(window, 1);
    PostQuitMessage(1);
}

}  // namespace

INT_PTR CALLBACK ProgressDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(window);
    case WM_DRAWITEM: {
        // The side picture is the window's one owner-drawn static.
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_STATIC)
            return FALSE;
        DrawSidePicture(item->hDC, item->rcItem);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_COMMAND:
        if (HIWORD(wParam) != 0)
            return 0;
        switch (LOWORD(wParam)) {
        case IDC_PROGRESS_DETAILS: {
            HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongA(window, GWL_HINSTANCE));
            ModalDialog(instance, IDD_DETAILS, window, DetailsDialogProc, 0);
            return 0;
        }
        case IDC_PROGRESS_CLOSE:
            EndRun(window);
            return 1;
        default:
            return 0;
        }
    case WM_CLOSE:
        EndRun(window);
        return 0;
    default:
        return 0;
    }
}

bool PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE)) {
        BOOL got = GetMessageA(&message, NULL, 0, 0);
        if (got == 0)
            return false;
        if (got == -1)
            return true;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void ShowStepMarker(HWND window, int markerId)
{
    ShowWindow(GetDlgItem(window, markerId), SW_SHOWNORMAL);
    PumpMessages();
}

void ShowCompletion(HWND window)
{
    ByteBuffer status("Uninstallation complete.");
    HWND close = GetDlgItem(window, IDC_PROGRESS_CLOSE);
    EnableWindow(close, TRUE);
    SendMessageA(close, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    SetFocus(close);
    if (FailedDirectories.Length > 0 || FailedFiles.Length > 0 || FailedRegistryKeys.Length > 0) {
        status.Append("\nSome elements couldn't be removed.");
        HWND details = GetDlgItem(window, IDC_PROGRESS_DETAILS);
        EnableWindow(details, TRUE);
        ShowWindow(details, SW_SHOWNORMAL);
    }
    SetItemText(window, IDC_PROGRESS_STATUS, status.CStr());
}

int32_t RunUntilQuit(HWND window)
{
    // Without a window nobody could ever post the quit message.
    if (window == NULL || !IsWindow(window))
        return 1;
    LONG_PTR state = GetWindowLongPtrA(window, DWLP_USER);
    if (state == kEnded)
        return 1;
    MSG message;
    for (;;) {
        if (!PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE)) {
            WaitMessage();
            continue;
        }
        BOOL got = GetMessageA(&message, NULL, 0, 0);
        if (got == 0)
            return static_cast<int32_t>(message.wParam);
        if (got == -1)
            return 1;
        if (!IsDialogMessageA(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}
