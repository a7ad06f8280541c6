// The binary registry tree of the Registry section and its walker, which
// probes access rights and removes flagged values and keys bottom-up.
#ifndef TVUN_INFO_REGISTRYTREE_H
#define TVUN_INFO_REGISTRYTREE_H

#include <windows.h>

#include "core/ByteBuffer.h"
#include "core/PtrList.h"

// The registry functions the walker calls. They are the real ones unless a
// test binds wrappers, for instance to refuse access to chosen keys, which
// Wine never does by itself.
struct RegistryCalls {
    LONG(WINAPI* OpenKey)(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened);
    LONG(WINAPI* DeleteValue)(HKEY key, LPCSTR name);
    LONG(WINAPI* EnumKey)(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                          LPSTR className, LPDWORD classSize, PFILETIME lastWrite);
    LONG(WINAPI* DeleteKey)(HKEY key, LPCSTR name);
    LONG(WINAPI* CloseKey)(HKEY key);
};
extern RegistryCalls WalkerRegistry;

// The deepest subkey level below a root that a tree may hold: the nesting
// limit of the registry itself. Deeper trees are malformed.
const uint32_t kMaxTreeDepth = 512;

// The cursor value of a pass that has met an impossible read; every later
// read fails too, so the pass ends without another registry call.
const uint32_t kTreeStopped = 0xFFFFFFFFu;

// Moves the cursor just past one node, or to kTreeStopped when the node does
// not lie wholly inside the section or nests deeper than kMaxTreeDepth.
void SkipNode(const char* bytes, const ByteBuffer& section, uint32_t* cursor);

// 1 when the section holds four complete root nodes within the depth limit.
uint8_t CheckRegistryTree(const char* bytes, const ByteBuffer& section);

// Walks the node at the cursor for the open key, in probe mode (probe 1,
// keyPath null) or delete mode. 0 after an access failure. Its reads stay
// inside the section whatever the bytes; it recurses once per level, which
// the passes bound by checking the tree with CheckRegistryTree first.
uint8_t WalkRegistryTree(HKEY key, const char* bytes, const ByteBuffer& section, uint32_t* cursor,
                         uint8_t probe, PtrList* keyPath);

uint8_t ProbeRegistryAccess(ByteBuffer& registrySection);
void RemoveRegistryEntries(ByteBuffer& registrySection);

#endif
