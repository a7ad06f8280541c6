// Before the first step: the listed files that running programs hold now,
// the question to the user, and closing those programs on request.
#ifndef TVUN_RUN_FILESINUSE_H
#define TVUN_RUN_FILESINUSE_H

#include <stdint.h>
#include <windows.h>

#include "info/UninstallInfo.h"
#include "run/Switches.h"

// How long the run waits for programs it asked to close, looking again
// (30 s).
const DWORD kCloseWait = 30000;

// Looks at the Files lines and at the Shared lines whose files the run may
// delete (their count leaves them to no other program). When programs hold
// some, an interactive run asks (owned by progress): Close programs asks
// them to close and waits up to kCloseWait until nothing is held, Retry
// looks again, and the question comes back while something is held;
// Continue goes on. A silent run asks nothing and goes on, after closing
// them first with /CLOSEAPPLICATIONS. What stays held goes at the restart.
// 0 when the user cancelled, or closed the progress window meanwhile:
// nothing may be removed then.
uint8_t SettleFilesInUse(SectionTexts& sections, const RunSwitches& switches, HINSTANCE instance, HWND progress);

#endif
