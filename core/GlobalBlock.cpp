// The containers' memory: one block of movable, zero-filled global memory,
// locked for the container's whole life and resized to the exact size.
#include "core/GlobalBlock.h"

namespace {

const UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

}  // namespace

void* AllocateBlock(HGLOBAL* handle, SIZE_T size)
{
    *handle = GlobalAlloc(kBlockFlags, size);
    return GlobalLock(*handle);
}

void* ResizeBlock(HGLOBAL* handle, SIZE_T size, uint8_t* resized)
{
    GlobalUnlock(*handle);
    HGLOBAL moved = GlobalReAlloc(*handle, size, kBlockFlags);
    if (moved != NULL)
        *handle = moved;
    if (resized != NULL)
        *resized = moved != NULL ? 1 : 0;
    return GlobalLock(*handle);
}

void FreeBlock(HGLOBAL* handle)
{
    GlobalUnlock(*handle);
    GlobalFree(*handle);
    *handle = NULL;
}
