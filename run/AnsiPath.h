// The path rule in the ANSI code page in force, in which the ...A calls
// read every path: its lead bytes as the system tells them.
#ifndef TVUN_RUN_ANSIPATH_H
#define TVUN_RUN_ANSIPATH_H

#include "info/InstallationPath.h"

// Asked of the system once, on the first call.
const LeadBytes& AnsiLeadBytes();

// The path rule's verdict on a path of the block or of the system.
PathVerdict JudgeAnsiPath(const char* path);

#endif
