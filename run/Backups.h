// Second removal step: copies backed-up system files back over targets
// that nothing has changed since the installation.
#ifndef TVUN_RUN_BACKUPS_H
#define TVUN_RUN_BACKUPS_H

#include "core/ByteBuffer.h"

void RestoreBackups(ByteBuffer& backupsText, uint8_t silent, HWND progress);

// One line of the Backups section: backup copy, target, the target's
// recorded version words and last-write time.
struct BackupLine {
    ByteBuffer backup;
    ByteBuffer target;
    uint32_t versionMs;
    uint32_t versionLs;
    FILETIME written;
};
// Takes the six TAB-separated fields off the line, which is left holding
// the last one.
void SplitBackupLine(ByteBuffer& line, BackupLine& entry);

// Whether the backup goes back over its target, decided without copying:
// never when the path rule refuses the target or the backup copy (in this
// order), nor when the target has changed since the installation (its
// time, else its version).
enum BackupVerdict { RestoreTarget, KeepTargetRefused, KeepBackupRefused, KeepTimeChanged, KeepVersionChanged };
BackupVerdict DecideBackup(BackupLine& entry);
// The reasons of the last two in the log's words, which tvpack check gives
// too.
extern const char* const kTimeChanged;
extern const char* const kVersionChanged;

// What the step does for one line: decides, looking at the target
// (DecideBackup), and copies the backup over it (CopyNamedFile). A run's
// are kBackupHands; tvpack check gives hands that only look and record.
struct BackupHands {
    BackupVerdict (*Decide)(BackupLine& entry);
    BOOL (*Copy)(const char* backup, const char* target);
};
extern const BackupHands kBackupHands;

// The step's loop, once the user has agreed: each line of more than 2
// bytes restored or not, and logged.
void RestoreBackupLines(ByteBuffer& backupsText, const BackupHands& hands);

// 1 with the file version's two words; -1 no version information, -2 no
// memory, -3 unreadable, -4 no fixed file information. On failure ms and
// ls are left as they were.
int32_t QueryFileVersion(const char* path, uint32_t* ms, uint32_t* ls);

// -1 when the second version is lower than the first, 1 when higher, 0 when equal.
int32_t CompareVersions(uint32_t firstMs, uint32_t firstLs, uint32_t secondMs, uint32_t secondLs);

#endif
