// Schedules the deletion of the uninstaller's own executable at the next
// start of Windows.
#include "run/SelfRemoval.h"

#include <windows.h>

#include "core/ByteBuffer.h"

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

int32_t AddRenameEntry(const char* windowsDirectory, const char* shortPath)
{
    ByteBuffer path(windowsDirectory);
    if (path.At(path.Length - 1) != '\\')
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

void ScheduleSelfRemoval(const char* ownPath)
{
    BOOL scheduled = MoveFileExA(ownPath, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    if (scheduled)
        return;

    // The 95 family has no delayed delete: its wininit.ini does the same.
    char windowsDirectory[MAX_PATH];
    ZeroMemory(windowsDirectory, sizeof(windowsDirectory));
    GetWindowsDirectoryA(windowsDirectory, MAX_PATH);
    char shortPath[MAX_PATH];
    ZeroMemory(shortPath, sizeof(shortPath));
    GetShortPathNameA(ownPath, shortPath, MAX_PATH);
    AddRenameEntry(windowsDirectory, shortPath);
}
