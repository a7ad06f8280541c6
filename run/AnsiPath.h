// The path rule in the encoding of the block's texts: the ANSI code page
// in force, in which the ...A calls read every path, its lead bytes as the
// system tells them; or UTF-8, which has none.
#ifndef TVUN_RUN_ANSIPATH_H
#define TVUN_RUN_ANSIPATH_H

#include "info/InstallationPath.h"

// The ANSI code page's, asked of the system once, on the first call.
const LeadBytes& AnsiLeadBytes();
// Those of the block's texts: none for a UTF-8 block.
const LeadBytes& BlockLeadBytes();

// The path rule's verdict on a path of the block, or one of the system
// taken into the run's encoding.
PathVerdict JudgeAnsiPath(const char* path);

#endif
