// An in-memory registry whose calls the walker's fuzzer binds to the
// walker's registry seam: keys with subkeys and values, refusals, keys
// that vanish during a walk, and a record of what is deleted.
#include "fuzz/MemoryRegistry.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>

#include "core/ByteBuffer.h"

// A key opened through the calls: its root and path, and the access asked.
struct StubKey {
    int root;
    std::vector<std::string> path;
    REGSAM access;
};

namespace memoryregistry {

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
    std::string folded = Folded(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (Folded(names[i]) == folded)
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

std::string Folded(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(FoldUpper(static_cast<uint8_t>(c)));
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


namespace {

LONG WINAPI OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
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

LONG WINAPI DeleteValue(HKEY key, LPCSTR name)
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

LONG WINAPI EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                    LPDWORD classSize, PFILETIME lastWrite)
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

LONG WINAPI DeleteKey(HKEY key, LPCSTR name)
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

LONG WINAPI CloseKey(HKEY key)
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

}  // namespace

const RegistryCalls kCalls = {OpenKey, DeleteValue, EnumKey, DeleteKey, CloseKey};

}  // namespace memoryregistry
