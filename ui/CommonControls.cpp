// Loads the common controls before the first dialog, so that the dialogs
// find their control classes under the Common Controls 6 manifest.
#include "ui/CommonControls.h"

#include <windows.h>
#include <commctrl.h>

namespace {

typedef BOOL(WINAPI* InitCommonControlsExProc)(const INITCOMMONCONTROLSEX*);

}  // namespace

void LoadCommonControls()
{
    // Looked up rather than imported: the first Windows 95 has only
    // comctl32 4.00, without InitCommonControlsEx, and an import of it would
    // stop the program from loading there. That system reads no manifest,
    // and its dialogs need nothing from the library. The library stays
    // loaded for the dialogs.
    HMODULE library = LoadLibraryA("comctl32.dll");
    if (library == NULL)
        return;
    FARPROC found = GetProcAddress(library, "InitCommonControlsEx");
    if (found == NULL)
        return;
    InitCommonControlsExProc init =
        reinterpret_cast<InitCommonControlsExProc>(reinterpret_cast<void (*)(void)>(found));
    INITCOMMONCONTROLSEX classes;
    ZeroMemory(&classes, sizeof(classes));
    classes.dwSize = sizeof(classes);
    classes.dwICC = ICC_STANDARD_CLASSES;
    // A library older than version 6 refuses the flag; the dialogs then use
    // the system's own controls, as they always did.
    init(&classes);
}
