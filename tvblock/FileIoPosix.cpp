// Files and folders of the machine that tvpack runs on, natively: the
// POSIX calls, which take UTF-8 names as they are.
#include "tvblock/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tvblock/TemporaryNames.h"

namespace tvpack {

namespace {

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated; a count of 0 is a failure, or the loop might never end.
bool WriteAll(int file, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    int file = open(path.c_str(), O_RDONLY);
    struct stat status;
    // A folder can be opened for reading and would fail only at read, so it is refused here as one
    // that cannot be opened. Up to this point bytes is untouched; after a read error it holds what
    // was read so far.
    if (file < 0 || fstat(file, &status) != 0 || S_ISDIR(status.st_mode)) {
        if (file >= 0)
            close(file);
        error = path + ": cannot open";
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t count = read(file, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            close(file);
            error = path + ": cannot read";
            return false;
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    close(file);
    return true;
}

// The slash stays with the folder: "/a/b.txt" gives "/a/" and the drawn name, "b.txt" the name
// alone. The temporary file must share the target's folder because rename cannot cross file
// systems.
std::string DrawTemporaryPath(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + NextTemporaryName();
}

// Seconds fill the upper half and nanoseconds the lower; the process number is mixed in so that
// two processes started at the same moment draw different names.
uint64_t ClockSeed()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
           (static_cast<uint64_t>(getpid()) << 16);
}

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error)
{
    std::string temporary;
    int file = -1;
    // Only a name already taken leads to another draw. Any other error, such as a missing folder,
    // would come back for each name, so it ends the loop with errno intact for the message.
    for (int attempt = 0; file < 0 && attempt < kTemporaryAttempts; ++attempt) {
        temporary = DrawTemporaryPath(path);
        // O_EXCL: created here and now, never an entry that was there
        // already, a link above all.
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0 && errno != EEXIST)
            break;
    }
    if (file < 0) {
        error = path + ": cannot write (" + strerror(errno) + ")";
        return false;
    }
    bool written = WriteAll(file, bytes);
    // close may change errno, so the write's error is kept before it.
    int writeError = errno;
    // Some file systems report a failed write only at close, so its result counts too. The message
    // then uses close's errno if the writing itself succeeded.
    bool closed = close(file) == 0;
    if (!written || !closed) {
        unlink(temporary.c_str());
        error = path + ": cannot write (" + strerror(written ? errno : writeError) + ")";
        return false;
    }
    // rename replaces an existing file in one step, so a reader sees the old content or the new,
    // never a part. If path is a link, the link itself is replaced, not its target.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        // unlink may overwrite errno, so rename's error is saved first.
        int renameError = errno;
        unlink(temporary.c_str());
        error = path + ": cannot write (" + strerror(renameError) + ")";
        return false;
    }
    return true;
}

bool IsFolder(const std::string& path)
{
    struct stat status;
    // stat follows links, so a link to a folder counts as one.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return false;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = JoinPath(path, name);
        struct stat status;
        // lstat looks at the link itself, where stat would follow it. An entry that vanishes
        // between readdir and these calls is still listed, with both flags false.
        bool isLink = lstat(full.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        // A link counts as what it points to; a dangling one as a file.
        bool isDirectory = stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        entries.push_back(FolderEntry{name, isDirectory, isLink});
    }
    closedir(folder);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder means the current one; adding a slash would turn the name into a path from
    // the root.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Only puts the current folder in front: "." and ".." stay, and the path need not exist. When the
// current folder cannot be told, path comes back as given, which is enough for a message.
std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char folder[4096];
    if (getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    return JoinPath(folder, path);
}

std::string BesideFile(const std::string& file, const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? name : JoinPath(file.substr(0, slash), name);
}

// The four numbers are left unset, so a caller may use them only after StampRead.
StampOutcome ReadFileStamp(const std::string& path, uint32_t&, uint32_t&, uint32_t&, uint32_t&, std::string& error)
{
    error = path +
            ": taking a backup's version and time from its target needs the Windows build, on the machine that "
            "the uninstaller runs on; give them with TvBlockAddBackup";
    return StampNeedsWindows;
}

}  // namespace tvpack
