// File reading shared by the benchmark programs.
#include "bench/BenchFiles.h"

#include <windows.h>

#include <cstdio>

// Fills a string sized up front with a single read, then trims it to the bytes that arrived, so a
// read that fails gives the same empty string as an empty file.
std::string ReadWhole(const char* path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "bench: cannot read %s\n", path);
        return bytes;
    }
    DWORD size = GetFileSize(file, NULL);
    bytes.resize(size);
    DWORD read = 0;
    if (size > 0)
        ReadFile(file, &bytes[0], size, &read, NULL);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}
