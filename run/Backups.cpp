// Second removal step: copies backed-up system files back over targets
// that nothing has changed since the installation.
#include "run/Backups.h"

#include "core/NameCalls.h"
#include "core/RunLog.h"
#include "core/State.h"
#include "info/BlockFormat.h"
#include "res/resource.h"
#include "run/AnsiPath.h"
#include "ui/ProgressDialog.h"

namespace {

const char kQuestion[] =
    "Tarvex Installer has taken backup copies of DLL, VxD, drv and other system files during "
    "installation. Do you want to restore these backups? (This is recommended if the program has "
    "caused malicious functionality.)";

const uint8_t kTab = 9;

// The text before the next TAB, which is then taken off the line with its
// TAB. Without a TAB the field is the whole rest and the rest stays, so
// every later field repeats it.
void TakeField(ByteBuffer& rest, ByteBuffer& field)
{
    int32_t tab = rest.FindByte(kTab, 0);
    if (tab == -1) {
        field.Assign(rest);
        return;
    }
    field.Assign(rest.Mid(0, tab));
    rest.Erase(0, tab + 1);
}

uint32_t ReadNumber(const ByteBuffer& text)
{
    return ReadLenientDecimal(text.Data, static_cast<uint32_t>(text.Length));
}

}  // namespace

const char* const kTimeChanged = "changed since the installation: last-write time";
const char* const kVersionChanged = "changed since the installation: version";

void SplitBackupLine(ByteBuffer& line, BackupLine& entry)
{
    ByteBuffer field;
    TakeField(line, entry.backup);
    TakeField(line, entry.target);
    TakeField(line, field);
    entry.versionMs = ReadNumber(field);
    TakeField(line, field);
    entry.versionLs = ReadNumber(field);
    TakeField(line, field);
    entry.written.dwHighDateTime = ReadNumber(field);
    // The last field is all that is left, TABs included.
    entry.written.dwLowDateTime = ReadNumber(line);
}

// A target that cannot be opened (missing, locked, refused) is restored;
// one that can is restored only as the installation left it: same
// last-write time and same version. A target without version information
// counts as version 0.0.0.0, which is what an installer records for such a
// file.
BackupVerdict DecideBackup(BackupLine& entry)
{
    if (JudgeAnsiPath(entry.target.CStr()) != PathAccepted)
        return KeepTargetRefused;
    if (JudgeAnsiPath(entry.backup.CStr()) != PathAccepted)
        return KeepBackupRefused;
    HANDLE target = CallOnPath(CreateFileA, CreateFileW, INVALID_HANDLE_VALUE, entry.target.CStr(), GENERIC_READ,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return RestoreTarget;
    FILETIME written;
    ZeroMemory(&written, sizeof(written));
    GetFileTime(target, NULL, NULL, &written);
    CloseHandle(target);
    LONG order = CompareFileTime(&written, &entry.written);
    if (order != 0)
        return KeepTimeChanged;
    uint32_t ms = 0;
    uint32_t ls = 0;
    QueryFileVersion(entry.target.CStr(), &ms, &ls);
    if (CompareVersions(ms, ls, entry.versionMs, entry.versionLs) != 0)
        return KeepVersionChanged;
    return RestoreTarget;
}

namespace {

// The copy's result is looked at for the log only.
void RestoreOne(ByteBuffer& line, const BackupHands& hands)
{
    BackupLine entry;
    SplitBackupLine(line, entry);
    BackupVerdict verdict = hands.Decide(entry);
    const char* target = entry.target.CStr();
    if (verdict == KeepBackupRefused) {
        LogFormat("not restored\t%s\tfrom %s: %s\r\n", target, entry.backup.CStr(),
                  PathReason(JudgeAnsiPath(entry.backup.CStr())));
        return;
    }
    if (verdict != RestoreTarget) {
        const char* reason = kTimeChanged;
        if (verdict == KeepVersionChanged)
            reason = kVersionChanged;
        else if (verdict == KeepTargetRefused)
            reason = PathReason(JudgeAnsiPath(target));
        LogFormat("not restored\t%s\t%s\r\n", target, reason);
        return;
    }
    BOOL copied = hands.Copy(entry.backup.CStr(), target);
    if (copied)
        LogFormat("restored\t%s\tfrom %s\r\n", target, entry.backup.CStr());
    else
        LogFormat("not restored\t%s\tfrom %s: the copy failed; %e\r\n", target, entry.backup.CStr(), GetLastError());
}

}  // namespace

const BackupHands kBackupHands = {DecideBackup, CopyNamedFile};

void RestoreBackups(ByteBuffer& backupsText, uint8_t silent, HWND progress)
{
    LogHeading("Backups");
    if (silent) {
        if (backupsText.Length > 2)
            LogFormat("note\tnone restored: a silent run restores no backups\r\n");
        return;
    }
    ShowStepMarker(progress, IDC_PROGRESS_MARK_BACKUPS);
    if (backupsText.Length <= 2)
        return;
    int answer = ShowMessage(progress, kQuestion, Caption, MB_YESNO);
    if (answer != IDYES) {
        LogFormat("note\tnone restored: the user answered No\r\n");
        return;
    }
    RestoreBackupLines(backupsText, kBackupHands);
}

void RestoreBackupLines(ByteBuffer& backupsText, const BackupHands& hands)
{
    ByteBuffer line;
    int32_t cursor = 0;
    while (backupsText.HasIndex(cursor)) {
        backupsText.ReadLine(&cursor, line, 0);
        if (line.Length <= 2)
            continue;
        RestoreOne(line, hands);
    }
}

int32_t QueryFileVersion(const char* path, uint32_t* ms, uint32_t* ls)
{
    DWORD handle = 0;
    DWORD size = CallOnPath(GetFileVersionInfoSizeA, GetFileVersionInfoSizeW, static_cast<DWORD>(0), path, &handle);
    if (size == 0)
        return -1;
    void* block = GlobalAlloc(GPTR, size);
    if (block == NULL)
        return -2;
    BOOL read = CallOnPath(GetFileVersionInfoA, GetFileVersionInfoW, FALSE, path, handle, size, block);
    if (!read) {
        GlobalFree(block);
        return -3;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT fixedLength = 0;
    BOOL found = VerQueryValueA(block, "\\", reinterpret_cast<void**>(&fixed), &fixedLength);
    if (!found || fixed == NULL) {
        GlobalFree(block);
        return -4;
    }
    *ms = fixed->dwFileVersionMS;
    *ls = fixed->dwFileVersionLS;
    GlobalFree(block);
    return 1;
}

int32_t CompareVersions(uint32_t firstMs, uint32_t firstLs, uint32_t secondMs, uint32_t secondLs)
{
    const uint32_t first[4] = {firstMs >> 16, firstMs & 0xFFFF, firstLs >> 16, firstLs & 0xFFFF};
    const uint32_t second[4] = {secondMs >> 16, secondMs & 0xFFFF, secondLs >> 16, secondLs & 0xFFFF};
    for (int part = 0; part < 4; ++part) {
        if (second[part] < first[part])
            return -1;
        if (second[part] > first[part])
            return 1;
    }
    return 0;
}
