// The block's own caption on the dialogs of a run.
#include "ui/Caption.h"

#include "core/State.h"

void ShowProductCaption(HWND window)
{
    if (ProductCaption.Length > 0)
        SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Caption));
}
