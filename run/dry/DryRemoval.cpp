// Files and directories as the run's removal steps would leave them:
// removers that open what they would remove, and remove nothing, and what
// they would leave to the restart.
#include "run/dry/DryRemoval.h"

#include <algorithm>

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/State.h"
#include "run/AnsiPath.h"
#include "run/Driver.h"
#include "run/Holders.h"
#include "run/dry/CheckWords.h"
#include "run/dry/FoldedName.h"
#include "tvblock/CodePage.h"
#include "tvblock/Digits.h"
#include "tvpack/Wording.h"

namespace tvpack {

namespace {

DryRemoval* active = nullptr;

// A backslash at the end that is a character of its own.
bool EndsWithBackslash(const std::string& path)
{
    return TrimBackslashes(path.data(), static_cast<uint32_t>(path.size()), BlockLeadBytes()) < path.size();
}

// As the file system compares paths: no backslash at the end but after a
// drive, letters folded as Windows folds them.
std::string Folded(std::string path)
{
    size_t trimmed = TrimBackslashes(path.data(), static_cast<uint32_t>(path.size()), BlockLeadBytes());
    path.resize(std::max(trimmed, std::min(path.size(), static_cast<size_t>(3))));
    return FoldedName(path);
}

// Whether the path would open for deletion: a file held open without
// delete sharing is in use, one the user may not delete is denied. The
// read-only bit is no obstacle: the run clears it.
DWORD OpensForDeletion(const char* path, DWORD flags)
{
    HANDLE opened = CallOnPath(CreateFileA, CreateFileW, INVALID_HANDLE_VALUE, path, DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                               nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(opened);
    return ERROR_SUCCESS;
}

}  // namespace

DryRemoval::DryRemoval(const std::string& uninstaller, const std::vector<std::string>& directories)
    : uninstaller_(Folded(uninstaller)), restartTakes_(true)
{
    for (const std::string& directory : directories)
        directories_.push_back(Folded(directory));
    // The delayed delete adds to a value of this key; the 95 family's rename
    // file needs no right.
    if (IsNtFamily()) {
        HKEY key = NULL;
        LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                                    KEY_SET_VALUE, &key);
        restartTakes_ = opened == ERROR_SUCCESS;
        if (restartTakes_)
            RegCloseKey(key);
    }
    active = this;
}

DryRemoval::~DryRemoval()
{
    active = nullptr;
}

DWORD DryRemoval::Record(const char* path, DWORD error, const std::string& why)
{
    bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    if (error == ERROR_SUCCESS_REBOOT_REQUIRED)
        restart_.insert(Folded(path));
    else if (error == ERROR_SUCCESS || gone)
        removed_.insert(Folded(path));
    else
        left_.insert(Folded(path));
    std::string words = why;
    if (words.empty() && error == ERROR_SHARING_VIOLATION)
        words = "in use";
    else if (words.empty() && error == ERROR_ACCESS_DENIED)
        words = "access denied";
    else if (words.empty())
        words = "error " + Decimal(error, 0);
    outcomes_.push_back(Outcome{path, error, words});
    return error;
}

void DryRemoval::RecordRefused()
{
    if (!refused_)
        return;
    std::string last = outcomes_.empty() ? std::string() : outcomes_.back().path;
    for (const std::string& line : refused_->Look(last)) {
        left_.insert(Folded(line));
        outcomes_.push_back(Outcome{line, ERROR_INVALID_NAME, RefusalWords(line)});
    }
}

void DryRemoval::Unwatch()
{
    RecordRefused();
    refused_.reset();
}

DWORD DryRemoval::WouldDeleteFile(const char* path)
{
    DryRemoval& dry = *active;
    dry.RecordRefused();
    if (dry.removed_.count(Folded(path)) != 0)
        return dry.Record(path, ERROR_FILE_NOT_FOUND);
    // Windows refuses a running program's own file; the run leaves it to the
    // restart, after everything else.
    if (Folded(path) == dry.uninstaller_)
        return dry.Record(path, ERROR_ACCESS_DENIED, "the uninstaller itself, deleted at the restart");
    DWORD attributes = CallOnPath(GetFileAttributesA, GetFileAttributesW, INVALID_FILE_ATTRIBUTES, path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return dry.Record(path, GetLastError());
    // DeleteFileA refuses a directory so.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return dry.Record(path, ERROR_ACCESS_DENIED, "a directory, not a file");
    // A program's own file or a loaded library opens all the same, but
    // Windows refuses its deletion.
    DWORD opened = OpensForDeletion(path, FILE_ATTRIBUTE_NORMAL);
    bool loaded = opened == ERROR_SUCCESS && IsRunningImage(path);
    if (opened != ERROR_SHARING_VIOLATION && !loaded)
        return dry.Record(path, opened);
    return dry.Pending(path, loaded ? ERROR_ACCESS_DENIED : opened, "in use");
}

// What is in use goes at the restart, unless the delayed delete would be
// refused: then it is left, with the error the run meets.
DWORD DryRemoval::Pending(const char* path, DWORD error, const std::string& why)
{
    if (restartTakes_)
        return Record(path, ERROR_SUCCESS_REBOOT_REQUIRED, why);
    return Record(path, error, why + "; no right to the delayed delete");
}

DWORD DryRemoval::WouldRemoveDirectory(const char* path)
{
    DryRemoval& dry = *active;
    dry.RecordRefused();
    std::string folded = Folded(path);
    size_t line = dry.nextDirectory_;
    while (line < dry.directories_.size() && dry.directories_[line] != folded)
        ++line;
    dry.nextDirectory_ = line + 1;
    if (dry.removed_.count(folded) != 0)
        return dry.Record(path, ERROR_FILE_NOT_FOUND);
    DWORD attributes = CallOnPath(GetFileAttributesA, GetFileAttributesW, INVALID_FILE_ATTRIBUTES, path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return dry.Record(path, GetLastError());
    // RemoveDirectoryA refuses a file so.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return dry.Record(path, ERROR_DIRECTORY, "a file, not a directory");
    // One in use (a program's current folder) or holding what goes at the
    // restart goes then too, when it holds nothing else.
    DWORD opened = OpensForDeletion(path, FILE_FLAG_BACKUP_SEMANTICS);
    if (opened != ERROR_SUCCESS && opened != ERROR_SHARING_VIOLATION)
        return dry.Record(path, opened);
    bool pending = false;
    std::string holds = dry.Holds(path, line, &pending);
    if (!holds.empty())
        return dry.Record(path, ERROR_DIR_NOT_EMPTY, holds);
    // The run names the entries after the line as it stands.
    if (pending && EndsWithBackslash(path))
        return dry.Record(path, ERROR_DIR_NOT_EMPTY, "holds what goes at the restart; the line ends in a backslash");
    if (pending || opened == ERROR_SHARING_VIOLATION)
        return dry.Pending(path, pending ? ERROR_DIR_NOT_EMPTY : opened, "holds what goes at the restart");
    return dry.Record(path, ERROR_SUCCESS);
}

bool DryRemoval::FollowsTheUninstaller(const std::string& folder)
{
    restart_.insert(uninstaller_);
    bool pending = false;
    bool follows = Holds(folder, directories_.size(), &pending).empty();
    if (follows)
        restart_.insert(Folded(folder));
    return follows;
}

std::string DryRemoval::Holds(const std::string& path, size_t line, bool* pending) const
{
    const size_t kNamed = 3;
    std::string pattern = path;
    if (!EndsWithBackslash(pattern))
        pattern += '\\';
    // The entries by the calls the run would make, their names in the
    // run's encoding.
    std::string entries = pattern + "*";
    SystemName form;
    if (!form.Take(entries.c_str(), PathName))
        return std::string();
    WIN32_FIND_DATAA found;
    WIN32_FIND_DATAW wideFound;
    found.cFileName[0] = '\0';
    bool wide = form.Wide != NULL;
    HANDLE search = wide ? FindFirstFileW(form.Wide, &wideFound) : FindFirstFileA(form.Ansi, &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::string();
    unsigned page = TextsAreUtf8() ? codepage::kUtf8Page : GetACP();
    ByteBuffer text;
    std::string named;
    size_t count = 0;
    do {
        TakeSystemText(found.cFileName, wide ? wideFound.cFileName : NULL, text);
        std::string name = text.CStr();
        std::string entry = Folded(pattern + name);
        if (restart_.count(entry) != 0)
            *pending = true;
        if (name == "." || name == ".." || removed_.count(entry) != 0 || restart_.count(entry) != 0)
            continue;
        if (++count <= kNamed)
            named += (count > 1 ? ", " : "") + FormatText(name, page) + " (" + Note(entry, line) + ")";
    } while (wide ? FindNextFileW(search, &wideFound) : FindNextFileA(search, &found));
    FindClose(search);
    if (count == 0)
        return std::string();
    if (count > kNamed)
        named += " and " + Decimal(count - kNamed, 0) + " more";
    return "holds " + named;
}

// What the block does with an entry that a directory still holds when its
// turn comes.
std::string DryRemoval::Note(const std::string& entry, size_t line) const
{
    if (entry == uninstaller_)
        return "the uninstaller itself";
    if (left_.count(entry) != 0)
        return "listed, but left";
    for (size_t later = line + 1; later < directories_.size(); ++later) {
        if (directories_[later] == entry)
            return "listed after it";
    }
    return "not listed";
}

}  // namespace tvpack
