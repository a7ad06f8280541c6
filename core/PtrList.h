// Ordered list of distinct pointers that it does not own, in one locked
// block of movable global memory; the registry walker's key-path stack.
#ifndef TVUN_CORE_PTRLIST_H
#define TVUN_CORE_PTRLIST_H

#include <stdint.h>
#include <windows.h>

class PtrList {
public:
    PtrList();
    ~PtrList();
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    const void* Item(int32_t index) const;
    int32_t IndexOf(const void* pointer) const;
    int32_t Add(const void* pointer, int32_t position);
    int32_t Move(int32_t from, int32_t to);
    int32_t Remove(const void* pointer);

    uint8_t Changed;
    HGLOBAL Handle;
    const void** Items;
    int32_t Count;

private:
    uint8_t Resize(int32_t count);
};

#endif
