// The uninstall driver: the whole run, from the switches and the block to
// the completion state.
#ifndef TVUN_RUN_DRIVER_H
#define TVUN_RUN_DRIVER_H

#include <stdint.h>
#include <windows.h>

// One run. commandLine is the whole command line, the switches found
// anywhere in it; ownPath is the running executable, from whose end the
// block is read and which the run schedules for deletion. The result is
// the process exit code.
int32_t Uninstall(HINSTANCE instance, const char* commandLine, const char* ownPath);

#endif
