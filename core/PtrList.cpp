// Ordered list of distinct pointers in one locked block of movable,
// zero-filled global memory that always holds exactly Count pointers.
#include "core/PtrList.h"

#include <string.h>

#include "core/GlobalBlock.h"

PtrList::PtrList() : Changed(0), Count(0)
{
    Items = static_cast<const void**>(AllocateBlock(&Handle, 0));
}

PtrList::~PtrList()
{
    FreeBlock(&Handle);
    Items = NULL;
}

// Unlock, reallocate to exactly count pointers, lock again. 0 when the
// block could not be resized: it then keeps its old size and contents.
uint8_t PtrList::Resize(int32_t count)
{
    uint8_t resized = 0;
    SIZE_T bytes = static_cast<SIZE_T>(count) * sizeof(const void*);
    Items = static_cast<const void**>(ResizeBlock(&Handle, bytes, &resized));
    return resized;
}

const void* PtrList::Item(int32_t index) const
{
    if (index < 0 || index >= Count)
        return NULL;
    return Items[index];
}

int32_t PtrList::IndexOf(const void* pointer) const
{
    for (int32_t i = 0; i < Count; ++i) {
        if (Items[i] == pointer)
            return i;
    }
    return -1;
}

int32_t PtrList::Add(const void* pointer, int32_t position)
{
    if (IndexOf(pointer) != -1)
        return -1;
    Changed = 1;
    // The count grows only with the block, so that a failed resize leaves
    // the old items and never a slot the block does not have.
    uint8_t resized = Resize(Count + 1);
    if (!resized || Items == NULL)
        return -1;
    ++Count;
    Items[Count - 1] = pointer;
    if (position >= 0 && position < Count)
        Move(Count - 1, position);
    return 1;
}

int32_t PtrList::Move(int32_t from, int32_t to)
{
    if (from == to || from < 0 || to < 0 || from > Count - 1 || to > Count - 1)
        return -1;
    Changed = 1;
    const void* moved = Items[from];
    if (from < to)
        memmove(Items + from, Items + from + 1, static_cast<size_t>(to - from) * sizeof(const void*));
    else
        memmove(Items + to + 1, Items + to, static_cast<size_t>(from - to) * sizeof(const void*));
    Items[to] = moved;
    return 1;
}

int32_t PtrList::Remove(const void* pointer)
{
    int32_t index = Count > 0 ? IndexOf(pointer) : -1;
    if (index == -1)
        return -1;
    Changed = 1;
    int32_t after = Count - index - 1;
    if (after > 0)
        memmove(Items + index, Items + index + 1, static_cast<size_t>(after) * sizeof(const void*));
    --Count;
    Resize(Count);
    // An empty block locks to null, so removing the last item gives -1.
    return Items != NULL ? 1 : -1;
}
