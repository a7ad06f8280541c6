// The uninstaller's entry: loads the common controls, hands the command
// line and the executable's own path to the driver and returns its exit
// code.
#include <windows.h>

#include "run/Driver.h"
#include "ui/CommonControls.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState)
{
    (void)previous;
    (void)commandLine;
    (void)showState;
    // One byte beyond MAX_PATH, so that a path of exactly MAX_PATH characters
    // still ends in a NUL. A path that fills the buffer was cut short (the
    // call leaves it unterminated on some systems): it names no file of
    // ours, and the run ends as for an unreadable block.
    char ownPath[MAX_PATH + 1];
    ZeroMemory(ownPath, sizeof(ownPath));
    DWORD length = GetModuleFileNameA(NULL, ownPath, sizeof(ownPath));
    if (length == 0 || length >= sizeof(ownPath))
        ownPath[0] = '\0';
    LoadCommonControls();
    return Uninstall(instance, GetCommandLineA(), ownPath);
}
