// Third and fourth removal steps: deletes the listed files, then removes
// the listed directories, recording what could not be removed.
#include "run/FileRemoval.h"

#include "core/NameCalls.h"
#include "core/RunLog.h"
#include "core/State.h"
#include "res/resource.h"
#include "run/AnsiPath.h"
#include "ui/ProgressDialog.h"

void ClearReadOnly(const char* path)
{
    DWORD attributes = CallOnPath(GetFileAttributesA, GetFileAttributesW, INVALID_FILE_ATTRIBUTES, path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    CallOnPath(SetFileAttributesA, SetFileAttributesW, FALSE, path,
               attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

uint8_t IsLeft(DWORD error)
{
    // A path that does not exist, or whose parent does not, counts as removed.
    bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return error != ERROR_SUCCESS && !gone ? 1 : 0;
}

void RecordFailure(ByteBuffer& failures, const ByteBuffer& line)
{
    failures.Append(line).Append("\r\n");
}

void RecordRefusedPath(ByteBuffer& failures, ByteBuffer& line, PathVerdict verdict)
{
    RecordFailure(failures, line);
    LogFormat("left\t%s\t%s\r\n", line.CStr(), PathReason(verdict));
}

namespace {

// The log's line for one path: removed, already gone, or left with the
// error.
void LogRemoval(const char* path, DWORD error)
{
    if (error == ERROR_SUCCESS)
        LogFormat("removed\t%s\r\n", path);
    else if (!IsLeft(error))
        LogFormat("already gone\t%s\r\n", path);
    else
        LogFormat("left\t%s\t%e\r\n", path, error);
}

typedef BOOL (*RemoveCall)(const char* path);

BOOL DeleteNamedFile(const char* path)
{
    return CallOnPath(DeleteFileA, DeleteFileW, FALSE, path);
}

BOOL RemoveNamedDirectory(const char* path)
{
    return CallOnPath(RemoveDirectoryA, RemoveDirectoryW, FALSE, path);
}

// Removing first and clearing the read-only bit only after a failure ends
// in the same state as clearing first: a path that the retry cannot remove
// has had its bit cleared all the same. Most paths then take one call.
DWORD RemoveWithRetry(const char* path, RemoveCall remove)
{
    BOOL removed = remove(path);
    if (removed)
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (!IsLeft(error))
        return error;
    ClearReadOnly(path);
    removed = remove(path);
    if (removed)
        return ERROR_SUCCESS;
    return GetLastError();
}

}  // namespace

DWORD DeleteListedFile(const char* path)
{
    return RemoveWithRetry(path, DeleteNamedFile);
}

// Never removes anything beneath the path.
DWORD RemoveListedDirectory(const char* path)
{
    return RemoveWithRetry(path, RemoveNamedDirectory);
}

void RemoveListedLines(ByteBuffer& text, ListedRemover remove, ByteBuffer& failures)
{
    ByteBuffer line;
    int32_t cursor = 0;
    while (text.HasIndex(cursor)) {
        text.ReadLine(&cursor, line, 0);
        if (line.Length <= 2)
            continue;
        PathVerdict verdict = JudgeAnsiPath(line.CStr());
        if (verdict != PathAccepted) {
            RecordRefusedPath(failures, line, verdict);
            continue;
        }
        DWORD error = remove(line.CStr());
        LogRemoval(line.CStr(), error);
        if (IsLeft(error))
            RecordFailure(failures, line);
    }
}

void LeaveListedDirectories()
{
    BOOL moved = SetCurrentDirectoryA("c:\\");
    if (!moved) {
        char systemFolder[MAX_PATH];
        ZeroMemory(systemFolder, sizeof(systemFolder));
        GetSystemDirectoryA(systemFolder, MAX_PATH);
        SetCurrentDirectoryA(systemFolder);
    }
}

void RemoveFiles(ByteBuffer& filesText, uint8_t silent, HWND progress)
{
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_FILES);
    LogHeading("Files");
    RemoveListedLines(filesText, DeleteListedFile, FailedFiles);
}

// A parent listed before its subdirectory still holds it when its turn
// comes and is recorded, even though the later line removes the child.
void RemoveDirectories(ByteBuffer& directoriesText, uint8_t silent, HWND progress)
{
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_DIRECTORIES);
    LogHeading("Directories");
    LeaveListedDirectories();
    RemoveListedLines(directoriesText, RemoveListedDirectory, FailedDirectories);
}
