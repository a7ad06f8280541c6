// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows.
#ifndef TVUN_RUN_SELFREMOVAL_H
#define TVUN_RUN_SELFREMOVAL_H

#include <stdint.h>

void ScheduleSelfRemoval(const char* ownPath);

// The fallback where the delayed delete is refused: adds "NUL=" + short
// path to the [Rename] section of wininit.ini in the Windows directory.
// Gives SaveToFile's result, or 0 when the file exists but could not be
// read whole and was left alone so that none of its lines is lost.
int32_t AddRenameEntry(const char* windowsDirectory, const char* shortPath);

#endif
