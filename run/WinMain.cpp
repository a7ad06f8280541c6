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
    char ownPath[MAX_PATH];
    ZeroMemory(ownPath, sizeof(ownPath));
    GetModuleFileNameA(NULL, ownPath, MAX_PATH);
    LoadCommonControls();
    return Uninstall(instance, GetCommandLineA(), ownPath);
}
