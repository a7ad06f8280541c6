// The uninstall driver: the whole run, from the switches and the block to
// the completion state.
#ifndef TVUN_RUN_DRIVER_H
#define TVUN_RUN_DRIVER_H

#include <stdint.h>
#include <windows.h>

#include "core/ByteBuffer.h"
#include "run/OwnPath.h"

// One run. commandLine is the whole command line, the switches found
// anywhere in it (ReadSwitches), in the ANSI code page; wideCommandLine the
// same as the system holds it, for the run of a UTF-8 block (NULL: taken
// from commandLine). own is the running executable, from whose end the
// block is read, which the run schedules for deletion and starts copies
// of. The result is the process exit code.
int32_t Uninstall(HINSTANCE instance, const char* commandLine, const OwnPath& own,
                  const WCHAR* wideCommandLine = NULL);

#endif
