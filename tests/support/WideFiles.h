// Files named by UTF-8 paths through the wide Windows calls, whatever the
// test's ANSI code page and however long the path, registry names the same
// way, and console programs run with their output kept.
#ifndef TVUN_TESTS_SUPPORT_WIDEFILES_H
#define TVUN_TESTS_SUPPORT_WIDEFILES_H

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The wide form of a fully qualified path for the file calls: \\?\ in
// front, so that any length is taken.
std::wstring WidePath(const std::string& utf8);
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
// The same with a REG_DWORD.
void SetNumberUtf8(HKEY root, const std::string& key, const std::string& name, DWORD number);
bool KeyExistsUtf8(HKEY root, const std::string& key);
bool ValueExistsUtf8(HKEY root, const std::string& key, const std::string& name);
void DeleteValueUtf8(HKEY root, const std::string& key, const std::string& name);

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
