// The uninstallation block's format as its writers and its reader share it:
// bounded reads of the registry tree, its soundness, and the section layout.
#include "info/BlockFormat.h"

#include <string.h>

namespace {

// The shortest entries: an empty name and a flag; a flag, an empty name and
// an empty node. A count that cannot fit in the bytes left is impossible.
const uint32_t kMinValueEntry = 5;
const uint32_t kMinSubkeyEntry = 13;

uint32_t BytesLeft(TreeBytes tree, uint32_t cursor)
{
    return cursor < tree.length ? tree.length - cursor : 0;
}

// Reads a node's value entries and its subkey count.
uint8_t SkipNodeHead(TreeBytes tree, uint32_t* cursor, uint32_t* subkeyCount)
{
    uint32_t valueCount = 0;
    if (!ReadTreeCount(tree, cursor, ValueEntries, &valueCount))
        return 0;
    for (uint32_t i = 0; i < valueCount; ++i) {
        uint32_t flag = 0;
        if (ReadTreeName(tree, cursor) == NULL || !ReadTreeNumber(tree, cursor, &flag))
            return 0;
    }
    return ReadTreeCount(tree, cursor, SubkeyEntries, subkeyCount);
}

// A loop over the levels rather than recursion, so that no tree, however
// deep, can exhaust the stack; pending holds each open level's subkeys
// still to read. 1, or -1 / -2 as CheckTree gives them.
int32_t SkipNodeChecked(TreeBytes tree, uint32_t* cursor)
{
    uint32_t pending[kMaxTreeDepth + 1];
    uint32_t depth = 0;
    if (!SkipNodeHead(tree, cursor, &pending[0]))
        return -1;
    for (;;) {
        if (pending[depth] == 0) {
            if (depth == 0)
                return 1;
            --depth;
            continue;
        }
        --pending[depth];
        uint32_t flag = 0;
        if (!ReadTreeNumber(tree, cursor, &flag) || ReadTreeName(tree, cursor) == NULL)
            return -1;
        if (depth == kMaxTreeDepth) {
            *cursor = kTreeStopped;
            return -2;
        }
        ++depth;
        if (!SkipNodeHead(tree, cursor, &pending[depth]))
            return -1;
    }
}

int32_t FindText(const uint8_t* block, uint32_t length, const SectionHeader& header, uint32_t from)
{
    if (length < header.length)
        return -1;
    for (uint32_t at = from; at <= length - header.length; ++at) {
        const void* first = memchr(block + at, header.text[0], length - header.length - at + 1);
        if (first == NULL)
            return -1;
        at = static_cast<uint32_t>(static_cast<const uint8_t*>(first) - block);
        if (memcmp(block + at, header.text, header.length) == 0)
            return static_cast<int32_t>(at);
    }
    return -1;
}

bool IsBlank(uint8_t byte)
{
    return byte == ' ' || (byte >= 9 && byte <= 13);
}

}  // namespace

uint8_t ReadTreeNumber(TreeBytes tree, uint32_t* cursor, uint32_t* number)
{
    if (BytesLeft(tree, *cursor) < 4) {
        *cursor = kTreeStopped;
        return 0;
    }
    const uint8_t* at = tree.bytes + *cursor;
    *number = (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
              (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
    *cursor += 4;
    return 1;
}

// A name counts only with its NUL inside the section: a NUL after the last
// byte would end a cut-off name, naming another key.
const char* ReadTreeName(TreeBytes tree, uint32_t* cursor)
{
    uint32_t left = BytesLeft(tree, *cursor);
    if (left == 0) {
        *cursor = kTreeStopped;
        return NULL;
    }
    const char* name = reinterpret_cast<const char*>(tree.bytes + *cursor);
    const void* nul = memchr(name, 0, left);
    if (nul == NULL) {
        *cursor = kTreeStopped;
        return NULL;
    }
    *cursor += static_cast<uint32_t>(static_cast<const char*>(nul) - name) + 1;
    return name;
}

uint8_t ReadTreeCount(TreeBytes tree, uint32_t* cursor, TreeEntryKind kind, uint32_t* count)
{
    if (!ReadTreeNumber(tree, cursor, count))
        return 0;
    uint32_t minEntry = kind == ValueEntries ? kMinValueEntry : kMinSubkeyEntry;
    if (*count > BytesLeft(tree, *cursor) / minEntry) {
        *cursor = kTreeStopped;
        return 0;
    }
    return 1;
}

void SkipNode(TreeBytes tree, uint32_t* cursor)
{
    SkipNodeChecked(tree, cursor);
}

int32_t CheckTree(TreeBytes tree)
{
    if (tree.length == 0)
        return 1;
    uint32_t cursor = 0;
    for (int root = 0; root < 4; ++root) {
        int32_t skipped = SkipNodeChecked(tree, &cursor);
        if (skipped != 1)
            return skipped;
    }
    return 1;
}

// Each header is found as its first occurrence after the one before, as the
// section split finds it; a header that also stands anywhere else in front
// of the Registry section (the header line included) would be cut at the
// wrong place.
int32_t LocateSections(const uint8_t* block, uint32_t length, uint32_t starts[kSectionCount], int32_t* section)
{
    uint32_t from = 0;
    for (int i = 0; i < kSectionCount; ++i) {
        int32_t p = FindText(block, length, kSectionHeaders[i], from);
        if (p < 0) {
            *section = i;
            return -1;
        }
        starts[i] = static_cast<uint32_t>(p);
        from = starts[i] + kSectionHeaders[i].length;
    }
    for (int i = 0; i < kSectionCount; ++i) {
        int32_t first = FindText(block, length, kSectionHeaders[i], 0);
        int32_t again = FindText(block, length, kSectionHeaders[i], static_cast<uint32_t>(first) + 1);
        if (static_cast<uint32_t>(first) != starts[i] ||
            (again >= 0 && static_cast<uint32_t>(again) < starts[RegistrySection])) {
            *section = i;
            return -2;
        }
    }
    return 1;
}

uint8_t IsSoundPlainBlock(const uint8_t* block, uint32_t length)
{
    uint32_t starts[kSectionCount];
    int32_t section = 0;
    if (LocateSections(block, length, starts, &section) != 1)
        return 0;
    uint32_t registry = starts[RegistrySection] + kSectionHeaders[RegistrySection].length;
    TreeBytes tree = {block + registry, length - registry};
    return CheckTree(tree) == 1 ? 1 : 0;
}

uint32_t ReadLenientDecimal(const uint8_t* text, uint32_t length)
{
    uint32_t at = 0;
    while (at < length && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    uint32_t value = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9') {
        value = value * 10u + static_cast<uint32_t>(text[at] - '0');
        ++at;
    }
    return negative ? 0u - value : value;
}
