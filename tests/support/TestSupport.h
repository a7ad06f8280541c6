// Helpers shared by the tests: scratch installations in the Wine prefix,
// packed copies of tvun.exe, running them, and finding their windows.
#ifndef TVUN_TESTS_SUPPORT_TESTSUPPORT_H
#define TVUN_TESTS_SUPPORT_TESTSUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "tools/BlockWriter.h"

namespace testsupport {

// Exit code reported for a program that had to be killed after its timeout.
const int kTimedOut = -1000;

// A buffer's bytes as a string, and a buffer set to given bytes (NULs too).
std::string Bytes(const ByteBuffer& buffer);
void SetBytes(ByteBuffer& buffer, const std::string& bytes);

std::string ModuleDirectory();
std::string TvunPath();

std::string ReadFileBytes(const std::string& path);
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

// A copy of tvun.exe with the block appended, written to dest.
std::string PackTvun(const std::string& dest, const blockwriter::Contents& contents);
// The same with a stored block given byte for byte (for corrupt blocks).
std::string PackTvunStored(const std::string& dest, const std::string& stored);

struct Process {
    HANDLE handle = NULL;
    DWORD id = 0;
};

Process StartProgram(const std::string& exe, const std::string& arguments);
// The exit code, or kTimedOut after killing the program.
int WaitForExit(Process& process, DWORD timeoutMs);
int RunProgram(const std::string& exe, const std::string& arguments, DWORD timeoutMs = 60000);

// A visible top-level window of the process with the class and, when
// title is not null, that exact text; NULL after the timeout.
HWND WaitForWindow(DWORD processId, const char* className, const char* title, DWORD timeoutMs);
// The same, for a dialog that holds a control with the given id (to tell
// the progress window from a message box with the same caption).
HWND WaitForDialogWithItem(DWORD processId, const char* title, int itemId, DWORD timeoutMs);
// The progress window of a run: the dialog with the Close button 1017.
HWND WaitForProgressWindow(DWORD processId, DWORD timeoutMs);
std::vector<HWND> TopLevelWindows(DWORD processId, const char* className);
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
// The text of a message box (its static control).
std::string MessageBoxText(HWND box);
void PressButton(HWND dialog, int id);

}  // namespace testsupport

#endif
