// A hash index of the lines of a growing line list, letter case ignored,
// in one locked block of movable, zero-filled global memory.
#include "core/LineIndex.h"

#include "core/GlobalBlock.h"

namespace {

const uint32_t kFirstCapacity = 64;

// FNV-1a over the folded bytes: texts that Equals ignoring case hash alike.
uint32_t FoldedHash(const uint8_t* bytes, int32_t length)
{
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i) {
        hash ^= FoldUpper(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

bool FoldedEqual(const uint8_t* a, const uint8_t* b, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if (FoldUpper(a[i]) != FoldUpper(b[i]))
            return false;
    }
    return true;
}

}  // namespace

LineIndex::LineIndex() : Capacity(0), Used(0), Indexed(0)
{
    Slots = static_cast<Slot*>(AllocateBlock(&Handle, 0));
}

LineIndex::~LineIndex()
{
    FreeBlock(&Handle);
    Slots = NULL;
}

void LineIndex::Insert(uint32_t hash, int32_t offset, int32_t length)
{
    if ((Used + 1) * 2 > Capacity)
        Grow();
    uint32_t mask = Capacity - 1;
    uint32_t at = hash & mask;
    while (Slots[at].offset != 0)
        at = (at + 1) & mask;
    Slots[at].hash = hash;
    Slots[at].offset = offset + 1;
    Slots[at].length = length;
    ++Used;
}

// Doubles the table and places every slot again; the table stays at most
// half full so that probing ends soon.
void LineIndex::Grow()
{
    uint32_t oldCapacity = Capacity;
    uint32_t newCapacity = oldCapacity == 0 ? kFirstCapacity : oldCapacity * 2;
    HGLOBAL fresh = NULL;
    Slot* freshSlots = static_cast<Slot*>(AllocateBlock(&fresh, newCapacity * sizeof(Slot)));
    uint32_t mask = newCapacity - 1;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (Slots[i].offset == 0)
            continue;
        uint32_t at = Slots[i].hash & mask;
        while (freshSlots[at].offset != 0)
            at = (at + 1) & mask;
        freshSlots[at] = Slots[i];
    }
    FreeBlock(&Handle);
    Handle = fresh;
    Slots = freshSlots;
    Capacity = newCapacity;
}

// Reads the lines added since the last call with the list's own line
// reader, so that a line here is exactly a line of the line loop. A last
// line without CR LF may still grow: it stays outside the index.
void LineIndex::CatchUp(ByteBuffer& list)
{
    if (list.Length < Indexed) {
        for (uint32_t i = 0; i < Capacity; ++i)
            Slots[i].offset = 0;
        Used = 0;
        Indexed = 0;
    }
    ByteBuffer line;
    int32_t cursor = Indexed;
    while (list.HasIndex(cursor)) {
        int32_t start = cursor;
        list.ReadLine(&cursor, line, 0);
        bool ended = cursor - start >= 2 && list.Data[cursor - 2] == '\r' && list.Data[cursor - 1] == '\n';
        if (!ended)
            break;
        Insert(FoldedHash(list.Data + start, line.Length), start, line.Length);
        Indexed = cursor;
    }
}

uint8_t LineIndex::Contains(ByteBuffer& list, const ByteBuffer& text)
{
    CatchUp(list);
    if (Capacity > 0) {
        uint32_t hash = FoldedHash(text.Data, text.Length);
        uint32_t mask = Capacity - 1;
        for (uint32_t at = hash & mask; Slots[at].offset != 0; at = (at + 1) & mask) {
            const Slot& slot = Slots[at];
            if (slot.hash != hash || slot.length != text.Length)
                continue;
            if (text.Length == 0 || FoldedEqual(list.Data + slot.offset - 1, text.Data, text.Length))
                return 1;
        }
    }
    // The unfinished last line, if any, compared as the line loop would.
    int32_t cursor = Indexed;
    if (!list.HasIndex(cursor))
        return 0;
    ByteBuffer line;
    list.ReadLine(&cursor, line, 0);
    return line.Equals(text, 0);
}
