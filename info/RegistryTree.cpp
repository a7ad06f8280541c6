// The binary registry tree of the Registry section and its walker, which
// probes access rights and removes flagged values and keys bottom-up.
#include "info/RegistryTree.h"

#include <string.h>

#include "core/LineIndex.h"
#include "run/State.h"

RegistryCalls WalkerRegistry = {RegOpenKeyExA, RegDeleteValueA, RegEnumKeyExA, RegDeleteKeyA, RegCloseKey};

namespace {

struct RootKey {
    HKEY key;
    const char* name;
};

// The four root nodes stand in the section in this order.
const RootKey kRootKeys[4] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
};

// The lines of FailedRegistryKeys, indexed for the length of one delete
// pass; a walk started on its own reads the list line by line instead.
LineIndex* FailedKeyIndex = NULL;

const REGSAM kReadWrite = KEY_READ | KEY_WRITE;
const uint32_t kDeleteValue = 1;

// The shortest entries: an empty name and a flag; a flag, an empty name and
// an empty node. A count that cannot fit in the bytes left is impossible.
const uint32_t kMinValueEntry = 5;
const uint32_t kMinSubkeyEntry = 13;

uint8_t Stopped(uint32_t cursor)
{
    return cursor == kTreeStopped ? 1 : 0;
}

uint32_t BytesLeft(const ByteBuffer& section, uint32_t cursor)
{
    uint32_t length = static_cast<uint32_t>(section.Length);
    return cursor < length ? length - cursor : 0;
}

uint8_t ReadNumber(const ByteBuffer& section, uint32_t* cursor, uint32_t* number)
{
    if (BytesLeft(section, *cursor) < 4) {
        *cursor = kTreeStopped;
        return 0;
    }
    *number = section.ReadBE32(*cursor);
    *cursor += 4;
    return 1;
}

uint8_t ReadCount(const ByteBuffer& section, uint32_t* cursor, uint32_t minEntry, uint32_t* count)
{
    if (!ReadNumber(section, cursor, count))
        return 0;
    if (*count > BytesLeft(section, *cursor) / minEntry) {
        *cursor = kTreeStopped;
        return 0;
    }
    return 1;
}

// A name counts only with its NUL inside the section: the NUL that CStr
// puts after the last byte would end a cut-off name, naming another key.
const char* ReadName(const char* bytes, const ByteBuffer& section, uint32_t* cursor)
{
    uint32_t left = BytesLeft(section, *cursor);
    if (left == 0) {
        *cursor = kTreeStopped;
        return NULL;
    }
    const char* name = bytes + *cursor;
    const void* nul = memchr(name, 0, left);
    if (nul == NULL) {
        *cursor = kTreeStopped;
        return NULL;
    }
    *cursor += static_cast<uint32_t>(static_cast<const char*>(nul) - name) + 1;
    return name;
}

// Reads a node's values and its subkey count; in delete mode (key given)
// deletes the values flagged 1.
uint8_t ReadNodeHead(const char* bytes, const ByteBuffer& section, uint32_t* cursor, HKEY key,
                     uint32_t* subkeyCount)
{
    uint32_t valueCount = 0;
    if (!ReadCount(section, cursor, kMinValueEntry, &valueCount))
        return 0;
    for (uint32_t i = 0; i < valueCount; ++i) {
        const char* name = ReadName(bytes, section, cursor);
        uint32_t flag = 0;
        if (name == NULL || !ReadNumber(section, cursor, &flag))
            return 0;
        if (key != NULL && flag == kDeleteValue)
            WalkerRegistry.DeleteValue(key, name);
    }
    return ReadCount(section, cursor, kMinSubkeyEntry, subkeyCount);
}

void SkipEntries(const char* bytes, const ByteBuffer& section, uint32_t* cursor, uint32_t count)
{
    for (uint32_t i = 0; i < count && !Stopped(*cursor); ++i) {
        uint32_t flag = 0;
        if (!ReadNumber(section, cursor, &flag) || ReadName(bytes, section, cursor) == NULL)
            return;
        SkipNode(bytes, section, cursor);
    }
}

void PopKeyPath(PtrList* keyPath)
{
    if (keyPath != NULL)
        keyPath->Remove(keyPath->Item(keyPath->Count - 1));
}

// One line per key, letter case ignored: the stack's names joined by
// backslashes, the key's own name last.
void RecordFailedKey(const PtrList* keyPath)
{
    if (keyPath == NULL)
        return;
    ByteBuffer path;
    for (int32_t i = 0; i < keyPath->Count; ++i) {
        if (i > 0)
            path.AppendByte('\\');
        path.Append(static_cast<const char*>(keyPath->Item(i)), 0);
    }
    if (FailedKeyIndex != NULL) {
        if (FailedKeyIndex->Contains(FailedRegistryKeys, path))
            return;
    } else {
        ByteBuffer line;
        int32_t lineCursor = 0;
        while (FailedRegistryKeys.HasIndex(lineCursor)) {
            FailedRegistryKeys.ReadLine(&lineCursor, line, 0);
            if (line.Equals(path, 0))
                return;
        }
    }
    FailedRegistryKeys.Append(path).Append("\r\n", 0);
}

// Only a key without subkeys is deleted: the 95 family's RegDeleteKeyA
// would take them with it. The key is closed before it is deleted.
void DeleteIfEmpty(HKEY key, HKEY subkey, const char* name, const PtrList* keyPath)
{
    char* nameBuffer = static_cast<char*>(GlobalAlloc(GPTR, MAX_PATH));
    if (nameBuffer == NULL) {
        WalkerRegistry.CloseKey(subkey);
        return;
    }
    DWORD nameSize = MAX_PATH;
    FILETIME lastWrite;
    LONG enumerated = WalkerRegistry.EnumKey(subkey, 0, nameBuffer, &nameSize, NULL, NULL, NULL, &lastWrite);
    WalkerRegistry.CloseKey(subkey);
    GlobalFree(nameBuffer);
    if (enumerated == ERROR_SUCCESS) {
        RecordFailedKey(keyPath);
        return;
    }
    LONG deleted = WalkerRegistry.DeleteKey(key, name);
    // Another program may have deleted the key, or its parent, since it was
    // opened: it is gone, and reporting it as left would be untrue.
    bool gone = deleted == ERROR_FILE_NOT_FOUND || deleted == ERROR_KEY_DELETED;
    if (deleted != ERROR_SUCCESS && !gone)
        RecordFailedKey(keyPath);
}

enum OpenOutcome { Opened, NotOpened, AccessFailure };

// Read-write first. A refused key may still be walked read-only when its
// node lists no values, since only its subkeys need changing then.
OpenOutcome OpenSubkey(HKEY key, const char* name, const ByteBuffer& section, uint32_t cursor, HKEY* subkey)
{
    // An empty name names no subkey: opening it gives the key itself, and
    // deleting it would delete the enclosing key, which the tree may keep.
    if (name[0] == '\0')
        return NotOpened;
    LONG opened = WalkerRegistry.OpenKey(key, name, 0, kReadWrite, subkey);
    if (opened == ERROR_SUCCESS)
        return Opened;
    if (opened != ERROR_ACCESS_DENIED)
        return NotOpened;
    int32_t valueCount = static_cast<int32_t>(section.ReadBE32(cursor));
    if (valueCount > 0)
        return AccessFailure;
    LONG reopened = WalkerRegistry.OpenKey(key, name, 0, KEY_READ, subkey);
    if (reopened == ERROR_SUCCESS)
        return Opened;
    if (reopened == ERROR_ACCESS_DENIED)
        return AccessFailure;
    return NotOpened;
}

}  // namespace

// A loop over the levels rather than recursion, so that no tree, however
// deep, can exhaust the stack; pending holds each open level's subkeys
// still to read.
void SkipNode(const char* bytes, const ByteBuffer& section, uint32_t* cursor)
{
    uint32_t pending[kMaxTreeDepth + 1];
    uint32_t depth = 0;
    if (!ReadNodeHead(bytes, section, cursor, NULL, &pending[0]))
        return;
    for (;;) {
        if (pending[depth] == 0) {
            if (depth == 0)
                return;
            --depth;
            continue;
        }
        --pending[depth];
        uint32_t flag = 0;
        if (!ReadNumber(section, cursor, &flag) || ReadName(bytes, section, cursor) == NULL)
            return;
        if (depth == kMaxTreeDepth) {
            *cursor = kTreeStopped;
            return;
        }
        ++depth;
        if (!ReadNodeHead(bytes, section, cursor, NULL, &pending[depth]))
            return;
    }
}

uint8_t CheckRegistryTree(const char* bytes, const ByteBuffer& section)
{
    uint32_t cursor = 0;
    for (int root = 0; root < 4; ++root)
        SkipNode(bytes, section, &cursor);
    return Stopped(cursor) ? 0 : 1;
}

uint8_t WalkRegistryTree(HKEY key, const char* bytes, const ByteBuffer& section, uint32_t* cursor,
                         uint8_t probe, PtrList* keyPath)
{
    uint32_t subkeyCount = 0;
    if (!ReadNodeHead(bytes, section, cursor, probe ? NULL : key, &subkeyCount))
        return 1;
    for (uint32_t i = 0; i < subkeyCount; ++i) {
        uint32_t flag = 0;
        if (!ReadNumber(section, cursor, &flag))
            return 1;
        const char* name = ReadName(bytes, section, cursor);
        if (name == NULL)
            return 1;
        if (keyPath != NULL)
            keyPath->Add(name, -1);

        HKEY subkey = NULL;
        OpenOutcome outcome = OpenSubkey(key, name, section, *cursor, &subkey);
        if (outcome == AccessFailure) {
            if (!probe) {
                SkipNode(bytes, section, cursor);
                SkipEntries(bytes, section, cursor, subkeyCount - i - 1);
            }
            PopKeyPath(keyPath);
            return 0;
        }
        if (outcome == NotOpened) {
            SkipNode(bytes, section, cursor);
        } else {
            uint8_t walked = WalkRegistryTree(subkey, bytes, section, cursor, probe, keyPath);
            // A pass that met an impossible read deletes nothing more.
            if (probe || flag == 0 || Stopped(*cursor)) {
                WalkerRegistry.CloseKey(subkey);
                if (probe && !walked) {
                    PopKeyPath(keyPath);
                    return 0;
                }
            } else {
                DeleteIfEmpty(key, subkey, name, keyPath);
            }
        }
        PopKeyPath(keyPath);
        if (Stopped(*cursor))
            return 1;
    }
    return 1;
}

uint8_t ProbeRegistryAccess(ByteBuffer& registrySection)
{
    const char* bytes = registrySection.CStr();
    // A malformed tree is walked by neither pass, so it has nothing to refuse.
    uint8_t sound = CheckRegistryTree(bytes, registrySection);
    if (!sound)
        return 1;
    uint32_t cursor = 0;
    for (int root = 0; root < 4; ++root) {
        uint8_t walked = WalkRegistryTree(kRootKeys[root].key, bytes, registrySection, &cursor, 1, NULL);
        if (!walked)
            return 0;
    }
    return 1;
}

void RemoveRegistryEntries(ByteBuffer& registrySection)
{
    if (registrySection.Length == 0)
        return;
    const char* bytes = registrySection.CStr();
    // Checked whole before the first registry call: a cut-off or corrupt
    // tree removes nothing rather than a guess.
    uint8_t sound = CheckRegistryTree(bytes, registrySection);
    if (!sound)
        return;
    LineIndex failedKeys;
    FailedKeyIndex = &failedKeys;
    uint32_t cursor = 0;
    for (int root = 0; root < 4; ++root) {
        PtrList keyPath;
        ByteBuffer rootName(kRootKeys[root].name);
        keyPath.Add(rootName.CStr(), -1);
        WalkRegistryTree(kRootKeys[root].key, bytes, registrySection, &cursor, 0, &keyPath);
    }
    FailedKeyIndex = NULL;
}
