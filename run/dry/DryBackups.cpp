// The backup step's hands for tvpack check: the run's decision, and copies
// recorded instead of made.
#include "run/dry/DryBackups.h"

#include "core/NameCalls.h"
#include "run/AnsiPath.h"
#include "run/FileRemoval.h"
#include "run/dry/CheckWords.h"
#include "tvpack/Wording.h"

namespace tvpack {

namespace {

// The hands are plain function pointers with no context argument, so the static Decide and Copy
// reach their object through this. Only one DryBackups may exist at a time, and it must outlive
// the step that uses kHands.
DryBackups* active = nullptr;

// The target's last-write time now.
FILETIME WrittenNow(const std::string& target)
{
    FILETIME now;
    ZeroMemory(&now, sizeof(now));
    HANDLE opened = CallOnPath(CreateFileA, CreateFileW, INVALID_HANDLE_VALUE, target.c_str(), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    GetFileTime(opened, NULL, NULL, &now);
    CloseHandle(opened);
    return now;
}

}  // namespace

const BackupHands DryBackups::kHands = {Decide, Copy};

DryBackups::DryBackups()
{
    active = this;
}

DryBackups::~DryBackups()
{
    active = nullptr;
}

// Words the entry held since the last Decide. It cannot be done in Decide itself, because Copy, if
// the step calls it, comes later and settles the outcome.
void DryBackups::Word()
{
    if (!decided_)
        return;
    // Cleared so that each entry gives one line, even when Finish is called again.
    decided_ = false;
    // What the step did decides the words; its verdict only why it did not
    // copy.
    const char* outcome = "not restored";
    std::string detail = "from ";
    detail += Shown(backup_);
    if (copied_ && copyError_ == ERROR_SUCCESS) {
        outcome = "restored";
    } else if (copied_ && !IsLeft(copyError_)) {
        detail += ": the backup copy is missing";
    } else if (copied_) {
        detail += ": the copy failed; ";
        detail += ErrorWords(copyError_);
    } else if (verdict_ == KeepTimeChanged) {
        FILETIME now = WrittenNow(target_);
        // Replaces the "from" text instead of adding to it: a changed target is explained by its
        // two times, not by its backup.
        detail = kTimeChanged;
        detail += ' ';
        detail += FormatFileTime(now.dwHighDateTime, now.dwLowDateTime);
        detail += ", recorded ";
        detail += FormatFileTime(written_.dwHighDateTime, written_.dwLowDateTime);
    } else if (verdict_ == KeepVersionChanged) {
        uint32_t ms = 0;
        uint32_t ls = 0;
        QueryFileVersion(target_.c_str(), &ms, &ls);
        detail = kVersionChanged;
        detail += ' ';
        detail += FormatVersion(ms, ls);
        detail += ", recorded ";
        detail += FormatVersion(versionMs_, versionLs_);
    } else if (verdict_ == KeepTargetRefused) {
        detail = PathReason(JudgeAnsiPath(target_.c_str()));
    } else if (verdict_ == KeepBackupRefused) {
        detail += ": ";
        detail += PathReason(JudgeAnsiPath(backup_.c_str()));
    } else {
        detail.clear();
    }
    lines_.push_back(ElementLine(outcome, target_, detail));
}

const std::vector<std::string>& DryBackups::Finish()
{
    // The last entry has no later Decide to word it.
    Word();
    return lines_;
}

BackupVerdict DryBackups::Decide(BackupLine& entry)
{
    DryBackups& dry = *active;
    // The previous entry must be worded before the fields below are overwritten.
    dry.Word();
    dry.decided_ = true;
    // Kept as copies, since Word needs them after this call has returned.
    dry.backup_ = Bytes(entry.backup);
    dry.target_ = Bytes(entry.target);
    dry.versionMs_ = entry.versionMs;
    dry.versionLs_ = entry.versionLs;
    dry.written_ = entry.written;
    dry.verdict_ = DecideBackup(entry);
    dry.copied_ = false;
    dry.copyError_ = ERROR_SUCCESS;
    return dry.verdict_;
}

// Writes nothing, hence the unnamed target: it only looks whether the backup exists. "restored"
// therefore means that the step asked for the copy and its source was found.
BOOL DryBackups::Copy(const char* backup, const char*)
{
    active->copied_ = true;
    if (CallOnPath(GetFileAttributesA, GetFileAttributesW, INVALID_FILE_ATTRIBUTES, backup) != INVALID_FILE_ATTRIBUTES)
        return TRUE;
    active->copyError_ = GetLastError();
    // Sets the error again just before returning, for a caller that reads GetLastError after
    // FALSE, as after a real copy.
    SetLastError(active->copyError_);
    return FALSE;
}

}  // namespace tvpack
