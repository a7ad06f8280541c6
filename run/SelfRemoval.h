// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows.
#ifndef TVUN_RUN_SELFREMOVAL_H
#define TVUN_RUN_SELFREMOVAL_H

void ScheduleSelfRemoval(const char* ownPath);

#endif
