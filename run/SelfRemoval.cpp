// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows.
#include "run/SelfRemoval.h"

#include <windows.h>

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/RunLog.h"
#include "run/AnsiPath.h"

namespace {

// LoadFromFile gives -3 both for a missing file and for one it could not
// open; only the first may be created anew.
bool IsMissing(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool EndsWithCrLf(const ByteBuffer& content)
{
    int32_t n = content.Length;
    return n >= 2 && content.At(n - 2) == '\r' && content.At(n - 1) == '\n';
}

// The entry goes after the last [Rename] line unless that section, or any
// line from the first [Rename] on, already holds it in the same case.
void InsertRenameEntry(ByteBuffer& content, const ByteBuffer& entry)
{
    uint8_t sectionFound = 0;
    uint8_t entryPresent = 0;
    int32_t insertAt = 0;
    ByteBuffer line;
    int32_t cursor = 0;
    while (content.HasIndex(cursor)) {
        content.ReadLine(&cursor, line, 0);
        if (line.Equals("[Rename]", 0)) {
            sectionFound = 1;
            insertAt = cursor;
        }
        if (sectionFound && line.Equals(entry, 1))
            entryPresent = 1;
    }
    if (!sectionFound) {
        content.Append("\r\n[Rename]\r\n");
        insertAt = content.Length;
    }
    if (entryPresent)
        return;

    ByteBuffer insertion;
    // A [Rename] header on the last line without CR LF: the entry must not
    // run on after it on the same line.
    if (insertAt == content.Length && !EndsWithCrLf(content))
        insertion.Append("\r\n");
    insertion.Append(entry).Append("\r\n");
    content.Insert(insertion.CStr(), insertAt, insertion.Length);
}

// A Directories line names the folder path[0, length), the letter case of
// single-byte characters ignored, double-byte ones compared as they are;
// backslashes at its end are not part of the name.
bool NamesFolder(const ByteBuffer& line, const char* path, int32_t length)
{
    const LeadBytes& lead = BlockLeadBytes();
    uint32_t end = static_cast<uint32_t>(length);
    if (TrimBackslashes(reinterpret_cast<const char*>(line.Data), static_cast<uint32_t>(line.Length), lead) != end)
        return false;
    for (uint32_t i = 0; i < end;) {
        uint32_t next = NextCharacter(path, end, i, lead);
        bool single = next == i + 1;
        for (; i < next; ++i) {
            uint8_t listed = line.At(static_cast<int32_t>(i));
            uint8_t own = static_cast<uint8_t>(path[i]);
            if (single ? FoldUpper(listed) != FoldUpper(own) : listed != own)
                return false;
        }
    }
    return true;
}

bool IsListedIn(ByteBuffer& lines, const char* path, int32_t length)
{
    ByteBuffer line;
    int32_t cursor = 0;
    while (lines.HasIndex(cursor)) {
        lines.ReadLine(&cursor, line, 0);
        if (JudgeAnsiPath(line.CStr()) == PathAccepted && NamesFolder(line, path, length))
            return true;
    }
    return false;
}

// Each backslash from from on ends the name of a folder that holds path:
// the deeper ones first, then the one that this backslash ends.
void ListFoldersFrom(const char* path, uint32_t length, uint32_t from, ByteBuffer& directories, ByteBuffer& folders)
{
    uint32_t end = FindBackslash(path, length, from, BlockLeadBytes());
    if (end == length)
        return;
    ListFoldersFrom(path, length, end + 1, directories, folders);
    if (IsListedIn(directories, path, static_cast<int32_t>(end)))
        folders.Append(path, static_cast<int32_t>(end)).Append("\r\n");
}

}  // namespace

void ListFoldersHolding(const char* path, ByteBuffer& directories, ByteBuffer& folders)
{
    uint32_t rootLength = 0;
    if (JudgePath(path, BlockLeadBytes(), &rootLength) != PathAccepted)
        return;
    ListFoldersFrom(path, static_cast<uint32_t>(lstrlenA(path)), rootLength, directories, folders);
}

int32_t AddRenameEntry(const char* windowsDirectory, const char* shortPath)
{
    ByteBuffer path(windowsDirectory);
    if (TrimBackslashes(path.CStr(), static_cast<uint32_t>(path.Length), AnsiLeadBytes()) ==
        static_cast<uint32_t>(path.Length))
        path.AppendByte('\\');
    path.Append("wininit.ini");

    ByteBuffer content;
    int32_t loaded = content.LoadFromFile(path.CStr(), 0, 0);
    // Written anew, an unreadable file would lose its other lines; left
    // alone, only this executable stays after the restart.
    if (loaded == -1)
        return 0;
    if (loaded == -3 && !IsMissing(path.CStr()))
        return 0;

    ByteBuffer entry("NUL=");
    entry.Append(shortPath);
    if (loaded == 1) {
        InsertRenameEntry(content, entry);
    } else {
        content.Assign("[Rename]\r\n");
        content.Append(entry);
    }
    return content.SaveToFile(path.CStr());
}

void ScheduleSelfRemoval(const OwnPath& own, const char* ownText, ByteBuffer& failedDirectories)
{
    BOOL scheduled = ScheduleOwnDeletion(own);
    if (scheduled) {
        LogFormat("scheduled for the restart\t%s\r\n", ownText);
        // The folders that could not go because they hold this executable,
        // after it and deepest first: each is empty by then unless it holds
        // something else, and the restart removes only empty folders.
        ByteBuffer folders;
        ListFoldersHolding(ownText, failedDirectories, folders);
        ByteBuffer folder;
        int32_t cursor = 0;
        while (folders.HasIndex(cursor)) {
            folders.ReadLine(&cursor, folder, 0);
            BOOL folderScheduled =
                CallOnPath(MoveFileExA, MoveFileExW, FALSE, folder.CStr(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            LogFormat(folderScheduled ? "scheduled for the restart\t%s\tholds the uninstaller\r\n"
                                      : "not scheduled\t%s\tholds the uninstaller; %e\r\n",
                      folder.CStr(), GetLastError());
        }
        return;
    }
    // The 95 family has no delayed delete: its wininit.ini does the same.
    ScheduleThroughRenameFile(own.Ansi, ownText, GetLastError());
}

void ScheduleThroughRenameFile(const char* path, const char* shown, DWORD refused)
{
    char windowsDirectory[MAX_PATH];
    ZeroMemory(windowsDirectory, sizeof(windowsDirectory));
    GetWindowsDirectoryA(windowsDirectory, MAX_PATH);
    char shortPath[MAX_PATH];
    ZeroMemory(shortPath, sizeof(shortPath));
    DWORD shortLength = GetShortPathNameA(path, shortPath, MAX_PATH);
    // Without its short path the file has no name the rename file can hold.
    int32_t written = 0;
    if (shortLength != 0 && shortLength < MAX_PATH)
        written = AddRenameEntry(windowsDirectory, shortPath);
    ByteBuffer shortText;
    TakeSystemText(shortPath, NULL, shortText);
    if (written == 1)
        LogFormat("written to the rename file\t%s\t%s\r\n", shown, shortText.CStr());
    else
        LogFormat("failed\t%s\tneither the delayed delete nor the rename file took it; %e\r\n", shown, refused);
}
