// The uninstaller's entry: a copy started to unregister a library does
// only that; a run loads the common controls, hands the command line and
// the executable's own path to the driver and returns its exit code.
#include <string.h>
#include <windows.h>

#include "run/Driver.h"
#include "run/OwnPath.h"
#include "run/Unregistration.h"
#include "ui/CommonControls.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState)
{
    (void)previous;
    (void)commandLine;
    (void)showState;
    const char* wholeLine = GetCommandLineA();
    if (strcmp(wholeLine, kUnregisterCommand) == 0)
        return UnregisterFromInput();
    OwnPath own;
    FindOwnPath(own);
    LoadCommonControls();
    return Uninstall(instance, wholeLine, own, GetCommandLineW());
}
