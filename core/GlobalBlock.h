// The containers' memory: one block of movable, zero-filled global memory,
// locked for the container's whole life and resized to the exact size.
#ifndef TVUN_CORE_GLOBALBLOCK_H
#define TVUN_CORE_GLOBALBLOCK_H

#include <stdint.h>
#include <windows.h>

// A zero-size block; its locked pointer is null, as a block of size zero
// provides no memory.
void* AllocateBlock(HGLOBAL* handle, SIZE_T size);

// Unlock, reallocate to exactly size bytes, lock again; bytes gained are
// zero. When the reallocation fails the old block stays as it was and
// *resized (when given) is 0. Returns the locked pointer.
void* ResizeBlock(HGLOBAL* handle, SIZE_T size, uint8_t* resized);

void FreeBlock(HGLOBAL* handle);

#endif
