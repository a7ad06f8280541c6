// Test-only native stand-ins for global memory, files and the registry:
// blocks move on every reallocation so that a stale pointer is caught, and
// the registry lives in memory and records what is deleted.
#include "fuzz/win32/Win32Stub.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>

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

// The in-memory registry.

struct StubKey {
    int root;
    std::vector<std::string> path;
    REGSAM access;
};

namespace stub {

const char* const kRootNames[4] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                   "HKEY_USERS"};

namespace {

Key roots[4];
std::vector<std::string> deletedKeys;
std::vector<std::string> deletedValues;
std::set<StubKey*> openKeys;
int changingCalls = 0;
int callNumber = 0;
std::function<void(int)> beforeCall;

int IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    std::string folded = FoldCase(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (FoldCase(names[i]) == folded)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t slash = path.find('\\', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            return parts;
        from = slash + 1;
    }
}

Key* Walk(int root, const std::vector<std::string>& path)
{
    Key* at = &roots[root];
    for (const std::string& name : path) {
        int index = IndexOf(at->subkeyNames, name);
        if (index < 0)
            return NULL;
        at = &at->subkeys[static_cast<size_t>(index)];
    }
    return at;
}

std::string Join(int root, const std::vector<std::string>& path)
{
    std::string text = kRootNames[root];
    for (const std::string& name : path)
        text += "\\" + name;
    return text;
}

int RootOf(HKEY key)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000003u)
        return static_cast<int>(value - 0x80000000u);
    return -1;
}

// Resolves a handle to its root and path; false for a handle that was never
// opened or is closed.
bool Resolve(HKEY key, int* root, std::vector<std::string>* path, REGSAM* access)
{
    int predefined = RootOf(key);
    if (predefined >= 0) {
        *root = predefined;
        path->clear();
        *access = KEY_READ | KEY_WRITE;
        return true;
    }
    if (openKeys.count(key) == 0) {
        fprintf(stderr, "stub: registry call on a key that is not open\n");
        abort();
    }
    *root = key->root;
    *path = key->path;
    *access = key->access;
    return true;
}

void BeforeCall()
{
    ++callNumber;
    if (beforeCall)
        beforeCall(callNumber);
}

}  // namespace

std::string FoldCase(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    }
    return folded;
}

Key& Root(int index)
{
    return roots[index];
}

void ClearRegistry()
{
    for (Key& root : roots)
        root = Key();
    deletedKeys.clear();
    deletedValues.clear();
    changingCalls = 0;
    callNumber = 0;
    beforeCall = nullptr;
    for (StubKey* key : openKeys)
        delete key;
    openKeys.clear();
}

Key& AddKey(int root, const std::string& path)
{
    Key* at = &roots[root];
    for (const std::string& name : SplitPath(path)) {
        int index = IndexOf(at->subkeyNames, name);
        if (index < 0) {
            at->subkeyNames.push_back(name);
            at->subkeys.push_back(Key());
            index = static_cast<int>(at->subkeys.size()) - 1;
        }
        at = &at->subkeys[static_cast<size_t>(index)];
    }
    return *at;
}

Key* FindKey(int root, const std::string& path)
{
    return Walk(root, SplitPath(path));
}

bool RemoveKeyBehindTheBack(int root, const std::string& path)
{
    std::vector<std::string> parts = SplitPath(path);
    std::vector<std::string> parentPath(parts.begin(), parts.end() - 1);
    Key* parent = Walk(root, parentPath);
    if (parent == NULL)
        return false;
    int index = IndexOf(parent->subkeyNames, parts.back());
    if (index < 0)
        return false;
    parent->subkeyNames.erase(parent->subkeyNames.begin() + index);
    parent->subkeys.erase(parent->subkeys.begin() + index);
    return true;
}

const std::vector<std::string>& DeletedKeys()
{
    return deletedKeys;
}

const std::vector<std::string>& DeletedValues()
{
    return deletedValues;
}

int OpenKeyCount()
{
    return static_cast<int>(openKeys.size());
}

int ChangingCalls()
{
    return changingCalls;
}

void SetBeforeCall(std::function<void(int)> hook)
{
    beforeCall = hook;
}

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

using namespace stub;

LONG RegOpenKeyExA(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
{
    (void)options;
    BeforeCall();
    int root = 0;
    std::vector<std::string> path;
    REGSAM parentAccess = 0;
    Resolve(key, &root, &path, &parentAccess);
    if (Walk(root, path) == NULL)
        return ERROR_KEY_DELETED;
    if (name != NULL && name[0] != '\0') {
        for (const std::string& part : SplitPath(name)) {
            if (part.empty())
                return ERROR_FILE_NOT_FOUND;
            path.push_back(part);
        }
    }
    Key* found = Walk(root, path);
    if (found == NULL)
        return ERROR_FILE_NOT_FOUND;
    if (found->denyAll || (found->denyWrite && (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY))))
        return ERROR_ACCESS_DENIED;
    StubKey* handle = new StubKey;
    handle->root = root;
    handle->path = path;
    handle->access = access;
    openKeys.insert(handle);
    *opened = handle;
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name)
{
    BeforeCall();
    ++changingCalls;
    int root = 0;
    std::vector<std::string> path;
    REGSAM access = 0;
    Resolve(key, &root, &path, &access);
    Key* found = Walk(root, path);
    if (found == NULL)
        return ERROR_FILE_NOT_FOUND;
    if ((access & KEY_SET_VALUE) == 0 || found->denyWrite)
        return ERROR_ACCESS_DENIED;
    std::string valueName = name == NULL ? "" : name;
    int index = IndexOf(found->values, valueName);
    if (index < 0)
        return ERROR_FILE_NOT_FOUND;
    found->values.erase(found->values.begin() + index);
    deletedValues.push_back(Join(root, path) + ":" + valueName);
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR className, LPDWORD classSize, PFILETIME lastWrite)
{
    (void)reserved;
    (void)className;
    (void)classSize;
    BeforeCall();
    int root = 0;
    std::vector<std::string> path;
    REGSAM access = 0;
    Resolve(key, &root, &path, &access);
    Key* found = Walk(root, path);
    if (found == NULL)
        return ERROR_FILE_NOT_FOUND;
    if (index >= found->subkeyNames.size())
        return ERROR_NO_MORE_ITEMS;
    const std::string& subkey = found->subkeyNames[index];
    if (subkey.size() + 1 > *nameSize)
        return ERROR_MORE_DATA;
    memcpy(name, subkey.c_str(), subkey.size() + 1);
    *nameSize = static_cast<DWORD>(subkey.size());
    if (lastWrite != NULL) {
        lastWrite->dwLowDateTime = 0;
        lastWrite->dwHighDateTime = 0;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, LPCSTR name)
{
    BeforeCall();
    ++changingCalls;
    int root = 0;
    std::vector<std::string> path;
    REGSAM access = 0;
    Resolve(key, &root, &path, &access);
    if (name == NULL)
        return ERROR_INVALID_HANDLE;
    // As on Windows, the name is opened and what it names is deleted: an
    // empty name is the key itself.
    std::vector<std::string> target = path;
    if (name[0] != '\0') {
        for (const std::string& part : SplitPath(name)) {
            if (part.empty())
                return ERROR_FILE_NOT_FOUND;
            target.push_back(part);
        }
    }
    if (target.empty())
        return ERROR_ACCESS_DENIED;
    std::vector<std::string> parentPath(target.begin(), target.end() - 1);
    Key* parent = Walk(root, parentPath);
    Key* found = Walk(root, target);
    if (parent == NULL || found == NULL)
        return ERROR_FILE_NOT_FOUND;
    // The NT family refuses a key that still has subkeys.
    if (found->denyWrite || found->denyAll || !found->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    int index = IndexOf(parent->subkeyNames, target.back());
    parent->subkeyNames.erase(parent->subkeyNames.begin() + index);
    parent->subkeys.erase(parent->subkeys.begin() + index);
    deletedKeys.push_back(Join(root, target));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    BeforeCall();
    if (RootOf(key) >= 0)
        return ERROR_SUCCESS;
    if (openKeys.count(key) == 0) {
        fprintf(stderr, "stub: a key closed twice or never opened\n");
        abort();
    }
    openKeys.erase(key);
    delete key;
    return ERROR_SUCCESS;
}
