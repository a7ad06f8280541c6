// Helpers shared by the tests: scratch installations in the Wine prefix,
// packed copies of tvun.exe, running them, and waiting for a state.
#ifndef TVUN_TESTS_SUPPORT_TESTSUPPORT_H
#define TVUN_TESTS_SUPPORT_TESTSUPPORT_H

#include <windows.h>

#include <functional>
#include <string>

#include "core/ByteBuffer.h"
#include "run/OwnPath.h"
#include "tests/support/UniqueName.h"
#include "tvblock/BlockWriter.h"

namespace testsupport {

// Exit code reported for a program that had to be killed after its timeout.
const int kTimedOut = -1000;
// The longest a whole run of a packed copy may take.
const DWORD kRunWait = 15000;

// A buffer's bytes as a string, and a buffer set to given bytes (NULs too).
std::string Bytes(const ByteBuffer& buffer);
void SetBytes(ByteBuffer& buffer, const std::string& bytes);

std::string ModuleDirectory();
std::string TvunPath();

std::string ReadFileBytes(const std::string& path);
// "error N: " and the system's text for a Windows error, as the run log
// words it.
std::string ErrorText(DWORD error);
// A text's lines, each without its LF or CR LF.
std::vector<std::string> TextLines(const std::string& text);
// OUTCOME <TAB> SUBJECT of every element of the removal steps, as tvpack
// check reports them and as the run's log has them; notes, the
// pre-uninstall program and self-removal aside. A registry entry keeps the
// detail where the log has one (a value's name, the subkey that holds a
// key, an error).
std::vector<std::string> StepElements(const std::string& text);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// A fresh folder under C:\tvtest, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Creates a file (and its folders) with the given contents.
    std::string File(const std::string& name, const std::string& contents = "x") const;
    std::string Directory(const std::string& name) const;

private:
    std::string path_;
};

void RemoveTree(const std::string& path);
void MakeDirectories(const std::string& path);

// The own path of a run in this process: a packed copy's path given in
// the code page, both forms filled as FindOwnPath fills them on NT. An
// empty path names nothing: no copy of it starts.
OwnPath OwnPathOf(const std::string& ansiPath);

// A copy of tvun.exe with the block appended, written to dest.
std::string PackTvun(const std::string& dest, const blockwriter::Contents& contents);
// The same with a stored block given byte for byte (for corrupt blocks).
std::string PackTvunStored(const std::string& dest, const std::string& stored);
// The plain block of a UTF-8 block (the marker, then the texts as UTF-8),
// and a copy of tvun.exe with it.
std::string Utf8PlainBlock(const blockwriter::Contents& contents);
std::string PackTvunUtf8(const std::string& dest, const blockwriter::Contents& contents);

// A running program. One still running when its Process goes (a failed
// check left it waiting) is ended then, so that no program outlives its
// test and holds the output that ctest reads.
struct Process {
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    HANDLE handle = NULL;
    DWORD id = 0;
};

Process StartProgram(const std::string& exe, const std::string& arguments);
// A program that another one started (an uninstaller's pre-uninstall
// program), to be ended with the test as well.
Process AttachProcess(DWORD processId);
// The exit code, or kTimedOut after killing the program.
int WaitForExit(Process& process, DWORD timeoutMs);
int RunProgram(const std::string& exe, const std::string& arguments, DWORD timeoutMs = kRunWait);
bool ProcessRunning(const Process& process);

// Checks the condition every 20 ms until it holds (true) or timeoutMs has
// passed (false); it is checked at least once.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

}  // namespace testsupport

#endif
