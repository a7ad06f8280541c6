// Files named by UTF-8 paths through the wide Windows calls, whatever the
// test's ANSI code page, and console programs run with their output kept.
#ifndef TVUN_TESTS_SUPPORT_WIDEFILES_H
#define TVUN_TESTS_SUPPORT_WIDEFILES_H

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// UTF-8 text in the test's ANSI code page, for the ...A calls.
std::string Ansi(const std::string& utf8);
// Text in the test's ANSI code page (a run's log) in UTF-8, as tvpack
// check writes it.
std::string Utf8FromAnsi(const std::string& ansi);

// Creates the file with its folders; aborts the test program on failure.
void CreateFileUtf8(const std::string& path, const std::string& contents = "x");
void CreateDirectoryUtf8(const std::string& path);
bool ExistsUtf8(const std::string& path);
// Every entry below folder as a relative UTF-8 path, folders ending with
// a backslash, sorted.
std::vector<std::string> TreeUtf8(const std::string& folder);

// Sets a string value through RegSetValueExW, creating the key.
void SetValueUtf8(HKEY root, const std::string& key, const std::string& name, const std::string& data);
bool KeyExistsUtf8(HKEY root, const std::string& key);

struct CapturedRun {
    int code;
    std::string out;
    std::string err;
};
// Runs a console program by its wide command line, with standard output
// and standard error caught in files.
CapturedRun RunCapturing(const std::string& commandLine, DWORD timeoutMs = kRunWait);

}  // namespace testsupport

#endif
