// The block's own caption on the dialogs of a run.
#include "ui/Caption.h"

#include "core/State.h"
#include "core/SystemNames.h"

void ShowProductCaption(HWND window)
{
    if (Caption == kDefaultCaption)
        return;
    SystemName title;
    title.Take(Caption, LenientText);
    if (title.Wide != NULL)
        SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.Wide));
    else
        SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.Ansi));
}
