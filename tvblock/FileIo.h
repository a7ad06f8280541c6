// Files and folders of the machine that tvpack runs on, named by UTF-8
// paths on every platform: POSIX calls natively, the wide Win32 calls on
// Windows. A write lands whole or not at all.
#ifndef TVUN_TVBLOCK_FILEIO_H
#define TVUN_TVBLOCK_FILEIO_H

#include <cstdint>
#include <string>
#include <vector>

namespace tvpack {

// On failure error is "PATH: cannot open" or "PATH: cannot read".
bool ReadFile(const std::string& path, std::string& bytes, std::string& error);

// Writes through a temporary file beside path and renames it into place,
// so that a failure leaves no half-written file and path untouched. The
// temporary file has a name drawn afresh and is created only where no
// entry of that name is (O_CREAT | O_EXCL, CREATE_NEW): never through a
// link that someone planted; an existing name is passed over for another.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error);

// The next temporary file name that WriteFileWhole would try for path,
// drawn from a state that starts from the clock and the process; tests
// seed the state to know the names beforehand.
std::string DrawTemporaryPath(const std::string& path);
void SeedTemporaryNames(uint64_t seed);

bool IsFolder(const std::string& path);

struct FolderEntry {
    std::string name;
    // A directory, or a link to one.
    bool isDirectory;
    // A link (on Windows any reparse point, a junction too).
    bool isLink;
};

// A folder's entries but "." and "..", in no order; false when it cannot
// be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries);

// folder and name joined by the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// path made absolute from the current folder, for messages.
std::string AbsolutePath(const std::string& path);

// name, when it is relative, in the folder of file: how a manifest names
// the files it takes in.
std::string BesideFile(const std::string& file, const std::string& name);

enum StampOutcome { StampRead, StampUnreadable, StampNeedsWindows };

// A file's version (0.0.0.0 when it has no version information, as the
// uninstaller counts it) and last-write time, read as the uninstaller reads
// them: on Windows only, since the paths are those of the target machine.
StampOutcome ReadFileStamp(const std::string& path, uint32_t& versionMs, uint32_t& versionLs, uint32_t& timeHigh,
                           uint32_t& timeLow, std::string& error);

#ifdef _WIN32
// UTF-8 and the UTF-16 of the wide calls, NUL-terminated; not
// std::wstring, whose code would double tvpack.exe's string code.
std::vector<wchar_t> Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide);

// The full path in the ANSI code page, for the product's ...A calls: the
// short form where the long one holds a character the page lacks. False
// when neither fits.
bool AnsiPath(const std::string& utf8, std::string& ansi);
// The full path in UTF-8, as a run of a UTF-8 block spells its own.
bool FullPath(const std::string& utf8, std::string& full);
#endif

}  // namespace tvpack

#endif
