// Test-only native stand-ins for what the fuzzed code calls of Win32 and
// reaches through no seam: the containers' global memory (a block moves on
// every reallocation, so that a stale pointer is caught) and the block
// reader's file (in memory); the system's error texts, the calls on the
// names of a UTF-8 block and the registry calls are linked but never
// called.
#include "fuzz/win32/Win32Stub.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>

namespace {

struct Block {
    size_t size;
    unsigned char* data;
    bool fixed;
    int locks;
};

std::set<Block*>& Blocks()
{
    static std::set<Block*> blocks;
    return blocks;
}

// A fixed block's handle is its data pointer.
std::map<void*, Block*>& FixedBlocks()
{
    static std::map<void*, Block*> blocks;
    return blocks;
}

Block* FindBlock(HGLOBAL handle)
{
    if (handle == NULL)
        return NULL;
    std::map<void*, Block*>::iterator fixed = FixedBlocks().find(handle);
    if (fixed != FixedBlocks().end())
        return fixed->second;
    Block* block = static_cast<Block*>(handle);
    if (Blocks().count(block) == 0) {
        fprintf(stderr, "stub: not a global memory handle %p\n", handle);
        abort();
    }
    return block;
}

unsigned char* NewBytes(size_t size)
{
    if (size == 0)
        return NULL;
    return static_cast<unsigned char*>(calloc(size, 1));
}

struct OpenFile {
    std::string path;
    size_t position;
    bool write;
};

std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> files;
    return files;
}

std::set<OpenFile*>& OpenFiles()
{
    static std::set<OpenFile*> open;
    return open;
}

OpenFile* FindFile(HANDLE handle)
{
    OpenFile* file = static_cast<OpenFile*>(handle);
    if (OpenFiles().count(file) == 0) {
        fprintf(stderr, "stub: not an open file handle %p\n", handle);
        abort();
    }
    return file;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    Block* block = new Block;
    block->size = bytes;
    block->data = NewBytes(bytes);
    block->fixed = (flags & GMEM_MOVEABLE) == 0;
    block->locks = 0;
    if (block->fixed) {
        // A fixed block of no bytes still needs a distinct pointer.
        if (block->data == NULL)
            block->data = static_cast<unsigned char*>(calloc(1, 1));
        FixedBlocks()[block->data] = block;
        return block->data;
    }
    Blocks().insert(block);
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags)
{
    (void)flags;
    Block* block = FindBlock(handle);
    if (block == NULL || block->fixed)
        return NULL;
    unsigned char* moved = NewBytes(bytes);
    size_t kept = bytes < block->size ? bytes : block->size;
    if (kept > 0)
        memcpy(moved, block->data, kept);
    free(block->data);
    block->data = moved;
    block->size = bytes;
    return block;
}

LPVOID GlobalLock(HGLOBAL handle)
{
    Block* block = FindBlock(handle);
    if (block == NULL)
        return NULL;
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    Block* block = FindBlock(handle);
    if (block == NULL)
        return FALSE;
    if (block->locks > 0)
        --block->locks;
    return block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    Block* block = FindBlock(handle);
    if (block == NULL)
        return NULL;
    if (block->fixed)
        FixedBlocks().erase(block->data);
    else
        Blocks().erase(block);
    free(block->data);
    delete block;
    return NULL;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    Block* block = FindBlock(handle);
    return block == NULL ? 0 : block->size;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD attributes, HANDLE templateFile)
{
    (void)share;
    (void)security;
    (void)attributes;
    (void)templateFile;
    std::map<std::string, std::string>::iterator found = Files().find(path);
    if (disposition == OPEN_EXISTING && found == Files().end())
        return INVALID_HANDLE_VALUE;
    if (disposition == CREATE_ALWAYS)
        Files()[path].clear();
    else if (disposition != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    OpenFile* file = new OpenFile;
    file->path = path;
    file->position = 0;
    file->write = (access & GENERIC_WRITE) != 0;
    OpenFiles().insert(file);
    return file;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh)
{
    OpenFile* file = FindFile(handle);
    size_t size = Files()[file->path].size();
    if (sizeHigh != NULL)
        *sizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method)
{
    OpenFile* file = FindFile(handle);
    int64_t move = distance;
    if (distanceHigh != NULL)
        move = (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance);
    int64_t base = 0;
    if (method == FILE_CURRENT)
        base = static_cast<int64_t>(file->position);
    else if (method == FILE_END)
        base = static_cast<int64_t>(Files()[file->path].size());
    int64_t target = base + move;
    // A seek before the start fails and leaves the position; past the end is allowed.
    if (target < 0)
        return INVALID_SET_FILE_POINTER;
    file->position = static_cast<size_t>(target);
    if (distanceHigh != NULL)
        *distanceHigh = static_cast<LONG>(target >> 32);
    return static_cast<DWORD>(target);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, void* overlapped)
{
    (void)overlapped;
    OpenFile* file = FindFile(handle);
    const std::string& bytes = Files()[file->path];
    size_t available = file->position < bytes.size() ? bytes.size() - file->position : 0;
    size_t n = count < available ? count : available;
    if (n > 0)
        memcpy(buffer, bytes.data() + file->position, n);
    file->position += n;
    if (read != NULL)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, void* overlapped)
{
    (void)overlapped;
    OpenFile* file = FindFile(handle);
    if (!file->write)
        return FALSE;
    std::string& bytes = Files()[file->path];
    if (bytes.size() < file->position + count)
        bytes.resize(file->position + count);
    if (count > 0)
        memcpy(&bytes[file->position], buffer, count);
    file->position += count;
    if (written != NULL)
        *written = count;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    OpenFile* file = FindFile(handle);
    OpenFiles().erase(file);
    delete file;
    return TRUE;
}

// The run log's system texts: the fuzzers open no log.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message, DWORD language, LPSTR buffer, DWORD size,
                     void* arguments)
{
    (void)flags;
    (void)source;
    (void)message;
    (void)language;
    (void)buffer;
    (void)size;
    (void)arguments;
    return 0;
}

// The calls on names of a UTF-8 block: never called for the ANSI blocks
// that the fuzzers read; each fails.

BOOL GetVersionExA(OSVERSIONINFOA* version)
{
    (void)version;
    return FALSE;
}

void ZeroMemory(void* bytes, SIZE_T count)
{
    memset(bytes, 0, count);
}

void CopyMemory(void* to, const void* from, SIZE_T count)
{
    memcpy(to, from, count);
}

namespace {

DWORD lastError;

}  // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

int MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int)
{
    abort();
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, BOOL*)
{
    abort();
}

int lstrlenW(LPCWSTR)
{
    abort();
}

LPWSTR lstrcpyW(LPWSTR, LPCWSTR)
{
    abort();
}

DWORD FormatMessageW(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, void*)
{
    abort();
}

HANDLE CreateFileW(LPCWSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE)
{
    abort();
}

LONG RegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY)
{
    abort();
}

LONG RegDeleteValueW(HKEY, LPCWSTR)
{
    abort();
}

LONG RegEnumKeyExW(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, PFILETIME)
{
    abort();
}

LONG RegDeleteKeyW(HKEY, LPCWSTR)
{
    abort();
}

// The walker's seam names the real registry calls; the walker's fuzzer
// binds its in-memory registry (fuzz/MemoryRegistry) in their place.
namespace {

LONG NeverCalled()
{
    fprintf(stderr, "stub: a registry call outside the walker's seam\n");
    abort();
}

}  // namespace

LONG RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY)
{
    return NeverCalled();
}

LONG RegDeleteValueA(HKEY, LPCSTR)
{
    return NeverCalled();
}

LONG RegEnumKeyExA(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPSTR, LPDWORD, PFILETIME)
{
    return NeverCalled();
}

LONG RegDeleteKeyA(HKEY, LPCSTR)
{
    return NeverCalled();
}

LONG RegCloseKey(HKEY)
{
    return NeverCalled();
}

namespace stub {

void SetFile(const std::string& path, const std::string& bytes)
{
    Files()[path] = bytes;
}

void ClearFiles()
{
    Files().clear();
}

int OpenFileCount()
{
    return static_cast<int>(OpenFiles().size());
}

}  // namespace stub
