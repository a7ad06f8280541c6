// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows.
#include "run/SelfRemoval.h"

void ScheduleSelfRemoval(const char* ownPath)
{
    // Not built yet.
    (void)ownPath;
}
