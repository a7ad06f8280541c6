// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows, and of what else the run leaves to the restart.
#include "run/SelfRemoval.h"

#include <windows.h>

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/RunLog.h"
#include "run/AnsiPath.h"

BOOL DelayedDelete(const char* path)
{
    return CallOnPath(MoveFileExA, MoveFileExW, FALSE, path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

BOOL (*DelayedMove)(const char* path) = DelayedDelete;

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

}  // namespace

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

namespace {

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

void TakeOutLines(ByteBuffer& lines, const char* path)
{
    ByteBuffer line;
    int32_t cursor = 0;
    while (lines.HasIndex(cursor)) {
        int32_t start = cursor;
        lines.ReadLine(&cursor, line, 0);
        if (NamesFolder(line, path, lstrlenA(path))) {
            lines.Erase(start, cursor - start);
            cursor = start;
        }
    }
}

void ScheduleSelfRemoval(const OwnPath& own, const char* ownText, ByteBuffer& failedFiles,
                         ByteBuffer& failedDirectories, ByteBuffer& removedAtRestart)
{
    BOOL scheduled = ScheduleOwnDeletion(own);
    // The 95 family has no delayed delete: its wininit.ini does the same.
    if (!scheduled && !ScheduleThroughRenameFile(own.Ansi, ownText, GetLastError()))
        return;
    TakeOutLines(failedFiles, ownText);
    if (!scheduled)
        return;
    LogFormat("scheduled for the restart\t%s\r\n", ownText);
    // The folders that could not go because they hold this executable,
    // after it and deepest first: each is empty by then unless it holds
    // something else, and the restart removes only empty folders. One that
    // holds nothing but what goes at the restart is no failure. They are
    // listed after the product's own entries only while they are looked at.
    int32_t productEntries = removedAtRestart.Length;
    removedAtRestart.Append(ownText).Append("\r\n");
    ByteBuffer folders;
    ListFoldersHolding(ownText, failedDirectories, folders);
    ByteBuffer folder;
    int32_t cursor = 0;
    while (folders.HasIndex(cursor)) {
        folders.ReadLine(&cursor, folder, 0);
        BOOL folderScheduled = DelayedMove(folder.CStr());
        LogFormat(folderScheduled ? "scheduled for the restart\t%s\tholds the uninstaller\r\n"
                                  : "not scheduled\t%s\tholds the uninstaller; %e\r\n",
                  folder.CStr(), GetLastError());
        if (folderScheduled && HoldsOnlyListed(folder.CStr(), removedAtRestart)) {
            TakeOutLines(failedDirectories, folder.CStr());
            removedAtRestart.Append(folder).Append("\r\n");
        }
    }
    removedAtRestart.Erase(productEntries, removedAtRestart.Length - productEntries);
}

uint8_t ScheduleThroughRenameFile(const char* path, const char* shown, DWORD refused)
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
    return written == 1;
}

uint8_t ScheduleDeletion(const char* path, uint8_t isFile)
{
    BOOL scheduled = DelayedMove(path);
    if (scheduled)
        return 1;
    // The 95 family has no delayed delete; only it reads the rename file,
    // which deletes files only, by their ANSI names.
    if (!isFile || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return 0;
    SystemName name;
    return name.Take(path, PathName) && name.Ansi != NULL &&
           ScheduleThroughRenameFile(name.Ansi, path, ERROR_CALL_NOT_IMPLEMENTED);
}

uint8_t HoldsOnlyListed(const char* directory, ByteBuffer& listed)
{
    // A line that ends in a backslash gives entries that no line names.
    ByteBuffer entry(directory);
    entry.Append("\\*");
    int32_t base = entry.Length - 1;
    WIN32_FIND_DATAA found;
    WIN32_FIND_DATAW wideFound;
    found.cFileName[0] = '\0';
    wideFound.cFileName[0] = L'\0';
    HANDLE search = CallOnPath(
        [&](const char* name) { return FindFirstFileA(name, &found); },
        [&](const WCHAR* name) { return FindFirstFileW(name, &wideFound); }, INVALID_HANDLE_VALUE, entry.CStr());
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    bool wide = CallsAreWide();
    uint8_t only = 1;
    ByteBuffer name;
    do {
        TakeSystemText(found.cFileName, wideFound.cFileName, name);
        const char* text = name.CStr();
        if (text[0] == '.' && (text[1] == '\0' || (text[1] == '.' && text[2] == '\0')))
            continue;
        entry.Erase(base, entry.Length - base);
        entry.Append(name);
        only = IsListedIn(listed, entry.CStr(), entry.Length);
    } while (only && (wide ? FindNextFileW(search, &wideFound) : FindNextFileA(search, &found)));
    FindClose(search);
    return only;
}
