// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#include "run/SharedFiles.h"

#include "core/NameCalls.h"
#include "core/RegistryNames.h"
#include "core/RunLog.h"
#include "core/State.h"
#include "res/resource.h"
#include "run/AnsiPath.h"
#include "run/FileRemoval.h"
#include "run/Unregistration.h"
#include "ui/ProgressDialog.h"
#include "ui/SharedFilePrompt.h"

const char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

namespace {

struct StepFlags {
    uint8_t silent;
    uint8_t yesToAll;
    uint8_t noToAll;
};

}  // namespace

SharedCount ReadSharedCount(HKEY key, const char* path)
{
    SharedCount count = {CountMissing, 0, ERROR_SUCCESS, REG_NONE, 0};
    DWORD size = sizeof(count.value);
    LONG queried = CallInKey(RegQueryValueExA, RegQueryValueExW, key, path, nullptr, &count.type,
                             reinterpret_cast<BYTE*>(&count.value), &size);
    if (queried == ERROR_SUCCESS && count.type == REG_DWORD && size == sizeof(count.value)) {
        count.state = CountRead;
        return count;
    }
    // A value of another type or size, or one that cannot be read at all,
    // is another program's count that this one cannot tell. A longer one
    // gives its type and size with ERROR_MORE_DATA.
    count.value = 0;
    count.error = queried == ERROR_MORE_DATA ? ERROR_SUCCESS : static_cast<DWORD>(queried);
    count.size = size;
    if (queried != ERROR_FILE_NOT_FOUND)
        count.state = CountUnreadable;
    return count;
}

SharedVerdict DecideSharedCount(const SharedCount& count)
{
    if (count.state == CountUnreadable)
        return KeepInUse;
    if (count.value != 0 && count.value != 1)
        return LowerCount;
    return Unused;
}

namespace {

LONG WriteCount(HKEY key, const char* path, DWORD count)
{
    return CallInKey(RegSetValueExA, RegSetValueExW, key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                     static_cast<DWORD>(sizeof(count)));
}

// "count B -> A", A what the value holds now; a write or deletion that
// failed leaves it as it was: "count B kept: error N: text".
void LogCount(const SharedCount& count, const char* after, LONG changed)
{
    LogFormat(count.state == CountRead ? "count %u" : "count none", count.value);
    if (changed == ERROR_SUCCESS)
        LogFormat(" -> %s", after);
    else
        LogFormat(" kept: %e", changed);
}

// Count value first, so that the library's own unregistration already sees
// the file as released; the file itself last, deleted as the files step
// deletes its files, one in use at the restart. A file that stays is
// recorded with them. Its line: "count 1 -> deleted; answered Yes", then
// how an unregistration failed, then the error of a file that is left.
void RemoveSharedFile(HKEY key, ByteBuffer& line, const SharedCount& count, const char* answer, const OwnPath& own,
                      const SharedFileHands& hands)
{
    const char* path = line.CStr();
    LONG deleted = hands.DeleteCount(key, path);
    // A count that is not there is as good as deleted.
    if (deleted == ERROR_FILE_NOT_FOUND)
        deleted = ERROR_SUCCESS;
    UnregisterResult unregistered = hands.Unregister(own, path);
    DWORD error = hands.DeleteFile(path);
    uint8_t later = error == ERROR_SUCCESS_REBOOT_REQUIRED;
    uint8_t left = !later && IsLeft(error);
    if (left)
        RecordFailure(FailedFiles, line);
    if (later)
        RecordFailure(RemovedAtRestart, line);
    const char* outcome = left ? "left" : error == ERROR_SUCCESS ? "removed" : "already gone";
    LogFormat("%s\t%s\t", later ? "scheduled for the restart" : outcome, path);
    LogCount(count, "deleted", deleted);
    LogFormat("; %s", answer);
    LogUnregisterResult(unregistered);
    if (left)
        LogFormat("; %e", error);
    LogFormat("\r\n");
}

void ReleaseOne(HKEY key, ByteBuffer& line, StepFlags& flags, HINSTANCE instance, HWND progress, const OwnPath& own,
                const SharedFileHands& hands)
{
    const char* path = line.CStr();
    SharedCount count = hands.ReadCount(key, path);
    SharedVerdict verdict = DecideSharedCount(count);
    if (verdict == KeepInUse) {
        LogFormat("kept\t%s\tcount unreadable, so in use: value and file left as they are; ", path);
        if (count.error == ERROR_SUCCESS)
            LogFormat("type %u, %u bytes: not a 4-byte REG_DWORD\r\n", count.type, count.size);
        else
            LogFormat("%e\r\n", count.error);
        return;
    }
    if (verdict == LowerCount) {
        LONG lowered = hands.WriteCount(key, path, count.value - 1);
        if (lowered == ERROR_SUCCESS)
            LogFormat("lowered\t%s\tcount %u -> %u\r\n", path, count.value, count.value - 1);
        else
            LogFormat("not lowered\t%s\tcount %u kept: %e\r\n", path, count.value, lowered);
        return;
    }

    uint8_t remove = 1;
    const char* answer = "answered Yes";
    if (flags.noToAll) {
        remove = 0;
        answer = "not asked: No to all before";
    } else if (flags.yesToAll) {
        answer = flags.silent ? "not asked: silent run" : "not asked: Yes to all before";
    } else {
        INT_PTR asked = hands.Ask(instance, progress, path);
        switch (asked) {
        case IDC_SHARED_NO_TO_ALL:
            flags.noToAll = 1;
            remove = 0;
            answer = "answered No to all";
            break;
        case IDC_SHARED_NO:
            remove = 0;
            answer = "answered No";
            break;
        case IDC_SHARED_YES_TO_ALL:
            flags.yesToAll = 1;
            answer = "answered Yes to all";
            break;
        case IDC_SHARED_YES:
            break;
        default:
            answer = "the question could not be shown";
            break;
        }
    }
    if (remove) {
        RemoveSharedFile(key, line, count, answer, own, hands);
        return;
    }
    LONG written = hands.WriteCount(key, path, 0);
    LogFormat("kept\t%s\t", path);
    LogCount(count, "0", written);
    LogFormat("; %s\r\n", answer);
}

}  // namespace

const SharedFileHands kSharedFileHands = {ReadSharedCount, WriteCount, DeleteNamedValue, AskRemoveSharedFile,
                                          UnregisterLibrary, DeleteOrSchedule};

void ReleaseSharedFiles(ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress,
                        const OwnPath& own)
{
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_SHARED);
    LogHeading("Shared files");
    if (sharedText.Length == 0)
        return;

    HKEY key = NULL;
    LONG opened = OpenNamedKey(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ | KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS) {
        LogFormat("note\tnone touched: the SharedDLLs key cannot be opened; %e\r\n", opened);
        return;
    }
    ReleaseSharedFilesIn(key, sharedText, silent, instance, progress, own, kSharedFileHands);
    RegCloseKey(key);
}

void ReleaseSharedFilesIn(HKEY key, ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress,
                          const OwnPath& own, const SharedFileHands& hands)
{
    // A silent run asks nothing: every unused file goes.
    StepFlags flags = {silent, silent, 0};
    ByteBuffer line;
    int32_t cursor = 0;
    while (sharedText.HasIndex(cursor)) {
        sharedText.ReadLine(&cursor, line, 0);
        // An empty line would name the key's default value.
        if (line.Length <= 2)
            continue;
        // Neither its count nor the file is touched: recorded as left.
        PathVerdict verdict = JudgeAnsiPath(line.CStr());
        if (verdict != PathAccepted) {
            RecordRefusedPath(FailedFiles, line, verdict);
            continue;
        }
        // Nor when the name cannot be handed to the system (the 95 family's
        // code page lacks a character of it): its count cannot be read.
        DWORD unnamed = NameError(line.CStr(), PathName);
        if (unnamed != ERROR_SUCCESS) {
            RecordFailure(FailedFiles, line);
            LogFormat("left\t%s\t%e\r\n", line.CStr(), unnamed);
            continue;
        }
        ReleaseOne(key, line, flags, instance, progress, own, hands);
    }
}
