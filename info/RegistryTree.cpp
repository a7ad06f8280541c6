// The binary registry tree of the Registry section and its walker, which
// probes access rights and removes flagged values and keys bottom-up.
#include "info/RegistryTree.h"

#include "core/RegistryNames.h"
#include "core/RunLog.h"

RegistryCalls WalkerRegistry = {OpenNamedKey, DeleteNamedValue, EnumNamedKey, DeleteNamedKey, RegCloseKey};

namespace {

const REGSAM kReadWrite = KEY_READ | KEY_WRITE;

// A subkey's name as the walker is told it: 255 characters, in UTF-8 up
// to 3 bytes each.
const DWORD kNameRoom = 3 * 256;

HKEY RootHandle(int root)
{
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(kRootKeys[root].handle));
}

TreeBytes TreeOf(const char* bytes, const ByteBuffer& section)
{
    TreeBytes tree = {reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(section.Length)};
    return tree;
}

uint8_t Stopped(uint32_t cursor)
{
    return cursor == kTreeStopped ? 1 : 0;
}

// One line per key, letter case ignored: the stack's names joined by
// backslashes, the key's own name last. A key that is gone after all (the
// tree lists it twice, and a later listing removed what held it) has its
// line taken out again. The index is asked before every change of the
// list, so that it sees a list that became shorter and indexes it anew.
void RecordFailedKey(const PtrList* keyPath, FailedKeyList* failed, bool left)
{
    if (keyPath == NULL || failed == NULL)
        return;
    ByteBuffer path;
    for (int32_t i = 0; i < keyPath->Count; ++i) {
        if (i > 0)
            path.AppendByte('\\');
        path.Append(static_cast<const char*>(keyPath->Item(i)), 0);
    }
    uint8_t listed = failed->Index.Contains(failed->Lines, path);
    if (left && !listed)
        failed->Lines.Append(path).Append("\r\n", 0);
    if (left || !listed)
        return;
    ByteBuffer line;
    int32_t cursor = 0;
    while (failed->Lines.HasIndex(cursor)) {
        int32_t start = cursor;
        failed->Lines.ReadLine(&cursor, line, 0);
        if (line.Equals(path, 0)) {
            failed->Lines.Erase(start, cursor - start);
            return;
        }
    }
}

// One line of the log for a flagged key, or with its name a value, of the
// delete pass, by the result of its deletion or of the open that failed.
// What is left is recorded (for a value, its key), so that every key the
// log calls left is listed; a key that is removed or gone is not.
void LogEntry(const PtrList* keyPath, const char* valueName, LONG result, FailedKeyList* failed)
{
    bool gone = result == ERROR_FILE_NOT_FOUND || result == ERROR_KEY_DELETED;
    bool left = result != ERROR_SUCCESS && !gone;
    if (result == ERROR_SUCCESS)
        LogFormat("removed\t%k", keyPath);
    else if (gone)
        LogFormat("already gone\t%k", keyPath);
    else
        LogFormat("left\t%k", keyPath);
    if (left || valueName == NULL)
        RecordFailedKey(keyPath, failed, left);
    if (valueName != NULL)
        LogFormat("\tvalue \"%s\"", valueName);
    if (left)
        LogFormat("\t%e", result);
    LogFormat("\r\n");
}

// Reads a node's values and its subkey count; in delete mode (key given)
// deletes the values flagged for deletion.
uint8_t ReadNodeHead(TreeBytes tree, uint32_t* cursor, HKEY key, const PtrList* keyPath, FailedKeyList* failed,
                     uint32_t* subkeyCount)
{
    uint32_t valueCount = 0;
    if (!ReadTreeCount(tree, cursor, ValueEntries, &valueCount))
        return 0;
    for (uint32_t i = 0; i < valueCount; ++i) {
        const char* name = ReadTreeName(tree, cursor);
        uint32_t flag = 0;
        if (name == NULL || !ReadTreeNumber(tree, cursor, &flag))
            return 0;
        if (key != NULL && flag == kDeleteValueFlag) {
            LONG deleted = WalkerRegistry.DeleteValue(key, name);
            LogEntry(keyPath, name, deleted, failed);
        }
    }
    return ReadTreeCount(tree, cursor, SubkeyEntries, subkeyCount);
}

void SkipEntries(TreeBytes tree, uint32_t* cursor, uint32_t count)
{
    for (uint32_t i = 0; i < count && !Stopped(*cursor); ++i) {
        uint32_t flag = 0;
        if (!ReadTreeNumber(tree, cursor, &flag) || ReadTreeName(tree, cursor) == NULL)
            return;
        SkipNode(tree, cursor);
    }
}

void PopKeyPath(PtrList* keyPath)
{
    if (keyPath != NULL)
        keyPath->Remove(keyPath->Item(keyPath->Count - 1));
}

// Only a key without subkeys is deleted: the 95 family's RegDeleteKeyA
// would take them with it. The key is closed before it is deleted.
void DeleteIfEmpty(HKEY key, HKEY subkey, const char* name, const PtrList* keyPath, FailedKeyList* failed)
{
    char* nameBuffer = static_cast<char*>(GlobalAlloc(GPTR, kNameRoom));
    if (nameBuffer == NULL) {
        WalkerRegistry.CloseKey(subkey);
        return;
    }
    DWORD nameSize = kNameRoom;
    FILETIME lastWrite;
    LONG enumerated = WalkerRegistry.EnumKey(subkey, 0, nameBuffer, &nameSize, NULL, NULL, NULL, &lastWrite);
    WalkerRegistry.CloseKey(subkey);
    if (enumerated == ERROR_SUCCESS) {
        RecordFailedKey(keyPath, failed, true);
        LogFormat("left\t%k\tholds other content: subkey \"%s\"\r\n", keyPath, nameBuffer);
        GlobalFree(nameBuffer);
        return;
    }
    GlobalFree(nameBuffer);
    // Another program may have deleted the key, or its parent, since it was
    // opened: it is gone, and reporting it as left would be untrue.
    LONG deleted = WalkerRegistry.DeleteKey(key, name);
    LogEntry(keyPath, NULL, deleted, failed);
}

enum OpenOutcome { Opened, NotOpened, AccessFailure };

// Read-write first. A refused key may still be walked read-only when its
// node lists no values, since only its subkeys need changing then.
// The open's error goes to *error (ERROR_INVALID_NAME for an empty name).
OpenOutcome OpenSubkey(HKEY key, const char* name, TreeBytes tree, uint32_t cursor, HKEY* subkey, LONG* error)
{
    // An empty name names no subkey: opening it gives the key itself, and
    // deleting it would delete the enclosing key, which the tree may keep.
    *error = ERROR_INVALID_NAME;
    if (name[0] == '\0')
        return NotOpened;
    LONG opened = WalkerRegistry.OpenKey(key, name, 0, kReadWrite, subkey);
    *error = opened;
    if (opened == ERROR_SUCCESS)
        return Opened;
    if (opened != ERROR_ACCESS_DENIED)
        return NotOpened;
    // The subkey's value count, read without moving the cursor; a short
    // read counts as none.
    uint32_t peeked = 0;
    ReadTreeNumber(tree, &cursor, &peeked);
    int32_t valueCount = static_cast<int32_t>(peeked);
    if (valueCount > 0)
        return AccessFailure;
    LONG reopened = WalkerRegistry.OpenKey(key, name, 0, KEY_READ, subkey);
    *error = reopened;
    if (reopened == ERROR_SUCCESS)
        return Opened;
    if (reopened == ERROR_ACCESS_DENIED)
        return AccessFailure;
    return NotOpened;
}

}  // namespace

uint8_t WalkRegistryTree(HKEY key, const char* bytes, const ByteBuffer& section, uint32_t* cursor,
                         uint8_t probe, PtrList* keyPath, FailedKeyList* failed)
{
    TreeBytes tree = TreeOf(bytes, section);
    uint32_t subkeyCount = 0;
    if (!ReadNodeHead(tree, cursor, probe ? NULL : key, keyPath, failed, &subkeyCount))
        return 1;
    for (uint32_t i = 0; i < subkeyCount; ++i) {
        uint32_t flag = 0;
        if (!ReadTreeNumber(tree, cursor, &flag))
            return 1;
        const char* name = ReadTreeName(tree, cursor);
        if (name == NULL)
            return 1;
        if (keyPath != NULL)
            keyPath->Add(name, -1);

        HKEY subkey = NULL;
        LONG openError = ERROR_SUCCESS;
        OpenOutcome outcome = OpenSubkey(key, name, tree, *cursor, &subkey, &openError);
        // A name that the system cannot be handed (the 95 family's code page
        // lacks a character of it) leaves the key and all it holds, flagged
        // or not.
        bool unnamed = openError == ERROR_NO_UNICODE_TRANSLATION;
        if (outcome != Opened && !probe && (flag != 0 || unnamed))
            LogEntry(keyPath, NULL, openError, failed);
        if (outcome == AccessFailure) {
            if (!probe) {
                SkipNode(tree, cursor);
                SkipEntries(tree, cursor, subkeyCount - i - 1);
            }
            PopKeyPath(keyPath);
            return 0;
        }
        if (outcome == NotOpened) {
            SkipNode(tree, cursor);
        } else {
            uint8_t walked = WalkRegistryTree(subkey, bytes, section, cursor, probe, keyPath, failed);
            // A pass that met an impossible read deletes nothing more.
            if (probe || flag == 0 || Stopped(*cursor)) {
                WalkerRegistry.CloseKey(subkey);
                if (probe && !walked) {
                    PopKeyPath(keyPath);
                    return 0;
                }
            } else {
                DeleteIfEmpty(key, subkey, name, keyPath, failed);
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
    uint32_t cursor = 0;
    for (int root = 0; root < 4; ++root) {
        uint8_t walked = WalkRegistryTree(RootHandle(root), bytes, registrySection, &cursor, 1, NULL, NULL);
        if (!walked)
            return 0;
    }
    return 1;
}

void RemoveRegistryEntries(ByteBuffer& registrySection, ByteBuffer& failedKeys)
{
    if (registrySection.Length == 0)
        return;
    const char* bytes = registrySection.CStr();
    FailedKeyList failed(failedKeys);
    uint32_t cursor = 0;
    for (int root = 0; root < 4; ++root) {
        PtrList keyPath;
        ByteBuffer rootName(kRootKeys[root].name);
        keyPath.Add(rootName.CStr(), -1);
        WalkRegistryTree(RootHandle(root), bytes, registrySection, &cursor, 0, &keyPath, &failed);
    }
}
