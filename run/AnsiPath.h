// The path rule in the ANSI code page in force, in which the ...A calls
// read every path: its lead bytes as the system tells them.
#ifndef TVUN_RUN_ANSIPATH_H
#define TVUN_RUN_ANSIPATH_H

#include "info/InstallationPath.h"

// Asked of the system once, on the first call.
const LeadBytes& AnsiLeadBytes();

inline PathVerdict JudgeAnsiPath(const char* path)
{
    return JudgePath(path, AnsiLeadBytes(), 0);
}

#endif
