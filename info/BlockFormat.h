// The uninstallation block's format as its writers and its reader share it:
// the layers, the section headers, the registry tree's encoding and limits,
// and the lenient numbers of Backups lines. Portable: no platform headers.
#ifndef TVUN_INFO_BLOCKFORMAT_H
#define TVUN_INFO_BLOCKFORMAT_H

#include <stddef.h>
#include <stdint.h>

// The file ends with the block's offset, 4 bytes little-endian; the block
// starts where a signed 32-bit seek reaches.
const uint32_t kTrailerLength = 4;
const uint32_t kMaxBlockStart = 0x7FFFFFFFu;

// Each layer appends a step byte, an offset byte and 8 checksum bytes.
const int32_t kLayerOverhead = 10;
// Two layers around the plain block.
const int32_t kStoredBlockOverhead = 2 * kLayerOverhead;

enum SectionIndex {
    SharedSection,
    BackupsSection,
    FilesSection,
    DirectoriesSection,
    RegistrySection,
    kSectionCount
};

// Matched byte for byte, case included, each once and in this order.
struct SectionHeader {
    const char* text;
    uint32_t length;
    const char* name;
};
const SectionHeader kSectionHeaders[kSectionCount] = {
    {"Shared:\r\n", 9, "Shared"},
    {"Backups:\r\n", 10, "Backups"},
    {"Files:\r\n", 8, "Files"},
    {"Directories:\r\n", 14, "Directories"},
    {"Registry:\r\n", 11, "Registry"},
};

// A UTF-8 block's plain block starts with these bytes, then reads as any
// other: its texts and the tree's names are UTF-8. A reader that predates
// it finds the Registry header in front of the Shared one and refuses the
// block as corrupt instead of misreading its names.
const char kUtf8Marker[] = "Registry:\r\nUTF-8\r\n";
const uint32_t kUtf8MarkerLength = 18;

// The four root nodes stand in the Registry section in this order.
struct RootKeyName {
    uint32_t handle;
    const char* name;
    const char* shortName;
};
const RootKeyName kRootKeys[4] = {
    {0x80000000u, "HKEY_CLASSES_ROOT", "HKCR"},
    {0x80000001u, "HKEY_CURRENT_USER", "HKCU"},
    {0x80000002u, "HKEY_LOCAL_MACHINE", "HKLM"},
    {0x80000003u, "HKEY_USERS", "HKU"},
};

// A value entry's flag deletes only for exactly this number; a key's for
// any number but 0.
const uint32_t kDeleteValueFlag = 1;

// The deepest subkey level below a root that a tree may hold: the nesting
// limit of the registry itself. Deeper trees are malformed.
const uint32_t kMaxTreeDepth = 512;

// The cursor value of a tree read that has met an impossible read; every
// later read fails too.
const uint32_t kTreeStopped = 0xFFFFFFFFu;

// The Registry section's bytes.
struct TreeBytes {
    const uint8_t* bytes;
    uint32_t length;
};

// Bounded reads at the cursor, which then moves past what was read. An
// impossible read (past the end, a name without its NUL inside the section,
// a count that the bytes left cannot hold) gives 0 or NULL and sets the
// cursor to kTreeStopped.
uint8_t ReadTreeNumber(TreeBytes tree, uint32_t* cursor, uint32_t* number);
const char* ReadTreeName(TreeBytes tree, uint32_t* cursor);
enum TreeEntryKind { ValueEntries, SubkeyEntries };
uint8_t ReadTreeCount(TreeBytes tree, uint32_t* cursor, TreeEntryKind kind, uint32_t* count);

// Moves the cursor just past one node, or to kTreeStopped when the node does
// not lie wholly inside the section or nests deeper than kMaxTreeDepth.
void SkipNode(TreeBytes tree, uint32_t* cursor);

// 1: the section is empty or holds four complete root nodes within the
// depth limit (bytes after them are never read). -1: it ends inside a node.
// -2: it nests deeper than kMaxTreeDepth.
int32_t CheckTree(TreeBytes tree);

// Finds the five section headers of a plain block. 1 when each stands
// exactly once in front of the Registry section, in order, with starts[i]
// the offset of header i; -1 when header *section is missing in its place,
// -2 when it stands twice.
int32_t LocateSections(const uint8_t* block, uint32_t length, uint32_t starts[kSectionCount],
                       int32_t* section);

// 1 when the plain block's sections are sound and its Registry section is
// empty or a sound tree: what the uninstaller accepts after both layers.
uint8_t IsSoundPlainBlock(const uint8_t* block, uint32_t length);

// A number field of a Backups line: blanks, an optional sign, decimal
// digits up to the first other byte, modulo 2^32; no digits give 0.
uint32_t ReadLenientDecimal(const uint8_t* text, uint32_t length);

#endif
