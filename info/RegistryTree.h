// The binary registry tree of the Registry section and its walker, which
// probes access rights and removes flagged values and keys bottom-up.
#ifndef TVUN_INFO_REGISTRYTREE_H
#define TVUN_INFO_REGISTRYTREE_H

#include <windows.h>

#include "core/ByteBuffer.h"
#include "core/LineIndex.h"
#include "core/PtrList.h"
#include "info/BlockFormat.h"

// The registry functions the walker calls, with names as the tree holds
// them. They are those of core/RegistryNames (the ...A or ...W call as the
// block's encoding chose) unless a test binds wrappers, for instance to
// refuse access to chosen keys, which Wine never does by itself.
struct RegistryCalls {
    LONG(WINAPI* OpenKey)(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened);
    LONG(WINAPI* DeleteValue)(HKEY key, LPCSTR name);
    LONG(WINAPI* EnumKey)(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                          LPSTR className, LPDWORD classSize, PFILETIME lastWrite);
    LONG(WINAPI* DeleteKey)(HKEY key, LPCSTR name);
    LONG(WINAPI* CloseKey)(HKEY key);
};
extern RegistryCalls WalkerRegistry;

// What a delete pass records a key it cannot delete in: the list of key
// paths, one a line, and the index that keeps any path from being added
// twice, letter case ignored.
struct FailedKeyList {
    explicit FailedKeyList(ByteBuffer& list) : Lines(list) {}

    ByteBuffer& Lines;
    LineIndex Index;
};

// Walks the node at the cursor for the open key, in probe mode (probe 1,
// keyPath and failed null) or delete mode. 0 after an access failure.
//
// Who guards what: the block's load refuses a tree that is not complete or
// nests deeper than kMaxTreeDepth (CheckTree), so the walker, which
// recurses once per level, is handed only trees of bounded depth. Its reads
// are bounded (ReadTreeNumber, ReadTreeName, ReadTreeCount): whatever the
// bytes, none leaves the section, and a pass that meets an impossible read
// stops without another registry call.
uint8_t WalkRegistryTree(HKEY key, const char* bytes, const ByteBuffer& section, uint32_t* cursor,
                         uint8_t probe, PtrList* keyPath, FailedKeyList* failed);

uint8_t ProbeRegistryAccess(ByteBuffer& registrySection);
// Keys that stay are added to failedKeys, one path a line.
void RemoveRegistryEntries(ByteBuffer& registrySection, ByteBuffer& failedKeys);

#endif
