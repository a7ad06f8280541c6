// Test-only control of the native stand-ins: the block reader's file in
// memory, for the fuzzers.
#ifndef TVUN_FUZZ_WIN32_WIN32STUB_H
#define TVUN_FUZZ_WIN32_WIN32STUB_H

#include <windows.h>

#include <string>

namespace stub {

void SetFile(const std::string& path, const std::string& bytes);
void ClearFiles();
// Handles of files and blocks still open or allocated; the fuzzers check
// that a call leaves none behind.
int OpenFileCount();

}  // namespace stub

#endif
