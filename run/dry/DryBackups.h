// The backup step's hands for tvpack check: the run's own decision, which
// only looks at the target, and the copy recorded instead of made; each
// line recorded in the log's words. Nothing changes. Windows only.
#ifndef TVUN_RUN_DRY_DRYBACKUPS_H
#define TVUN_RUN_DRY_DRYBACKUPS_H

#include <windows.h>

#include <string>
#include <vector>

#include "run/Backups.h"

namespace tvpack {

// One at a time: the hands are plain functions, as the step takes them. A
// copy would succeed when the backup copy is there; a line that stays gets
// the time or version that decided it.
class DryBackups {
public:
    DryBackups();
    ~DryBackups();
    DryBackups(const DryBackups&) = delete;
    DryBackups& operator=(const DryBackups&) = delete;

    static const BackupHands kHands;

    // The step's lines in its order, once it is done.
    const std::vector<std::string>& Finish();

private:
    static BackupVerdict Decide(BackupLine& entry);
    static BOOL Copy(const char* backup, const char* target);
    // The line decided last into words.
    void Word();

    std::vector<std::string> lines_;
    // What the hands saw of the line decided last.
    bool decided_ = false;
    std::string backup_;
    std::string target_;
    uint32_t versionMs_ = 0;
    uint32_t versionLs_ = 0;
    FILETIME written_ = {0, 0};
    BackupVerdict verdict_ = RestoreTarget;
    bool copied_ = false;
    DWORD copyError_ = ERROR_SUCCESS;
};

}  // namespace tvpack

#endif
