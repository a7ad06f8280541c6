// Third and fourth removal steps: deletes the listed files, then removes
// the listed directories, recording what could not be removed.
#include "run/FileRemoval.h"

#include "res/resource.h"
#include "run/State.h"
#include "ui/ProgressDialog.h"

namespace {

// A path that does not exist, or whose parent does not, counts as removed.
bool IsGone(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void RecordFailure(ByteBuffer& failures, const ByteBuffer& line)
{
    failures.Append(line).Append("\r\n");
}

}  // namespace

void ClearReadOnly(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    SetFileAttributesA(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// Deleting first and clearing the read-only bit only after a failure ends
// in the same state as clearing first: a file that the retry cannot delete
// has had its bit cleared all the same. Most files then take one call.
DWORD DeleteListedFile(const char* path)
{
    BOOL deleted = DeleteFileA(path);
    if (deleted)
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (IsGone(error))
        return error;
    ClearReadOnly(path);
    deleted = DeleteFileA(path);
    if (deleted)
        return ERROR_SUCCESS;
    return GetLastError();
}

// The same order as for files; never removes anything beneath the path.
DWORD RemoveListedDirectory(const char* path)
{
    BOOL removed = RemoveDirectoryA(path);
    if (removed)
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (IsGone(error))
        return error;
    ClearReadOnly(path);
    removed = RemoveDirectoryA(path);
    if (removed)
        return ERROR_SUCCESS;
    return GetLastError();
}

void RemoveFiles(ByteBuffer& filesText, uint8_t silent, HWND progress)
{
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_FILES);
    ByteBuffer line;
    int32_t cursor = 0;
    while (filesText.HasIndex(cursor)) {
        filesText.ReadLine(&cursor, line, 0);
        if (line.Length <= 2)
            continue;
        DWORD error = DeleteListedFile(line.CStr());
        if (error != ERROR_SUCCESS && !IsGone(error))
            RecordFailure(FailedFiles, line);
    }
}

// Each directory is tried once, in section order: a parent listed before
// its subdirectory is recorded even though the subdirectory goes later.
void RemoveDirectories(ByteBuffer& directoriesText, uint8_t silent, HWND progress)
{
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_DIRECTORIES);
    // Out of every listed directory, so that none is held as the current one.
    SetCurrentDirectoryA("c:\\");
    ByteBuffer line;
    int32_t cursor = 0;
    while (directoriesText.HasIndex(cursor)) {
        directoriesText.ReadLine(&cursor, line, 0);
        if (line.Length <= 2)
            continue;
        DWORD error = RemoveListedDirectory(line.CStr());
        if (error != ERROR_SUCCESS && !IsGone(error))
            RecordFailure(FailedDirectories, line);
    }
}
