// A hash index of the lines of a growing line list, letter case ignored:
// finds whether the list holds a line equal to a text without reading the
// whole list again for every question.
#ifndef TVUN_CORE_LINEINDEX_H
#define TVUN_CORE_LINEINDEX_H

#include "core/ByteBuffer.h"

class LineIndex {
public:
    LineIndex();
    ~LineIndex();
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    // 1 when the line loop over the list (ReadLine with keep-bytes 0) meets
    // a line that Equals the text with the exact flag 0, else 0. Lines added
    // to the list since the last call are indexed first; a list that has
    // become shorter is indexed anew.
    uint8_t Contains(ByteBuffer& list, const ByteBuffer& text);

private:
    struct Slot {
        uint32_t hash;
        int32_t offset;  // the line's first byte in the list, plus one; 0 for a free slot
        int32_t length;
    };

    void CatchUp(ByteBuffer& list);
    void Insert(uint32_t hash, int32_t offset, int32_t length);
    void Grow();

    HGLOBAL Handle;
    Slot* Slots;
    uint32_t Capacity;
    uint32_t Used;
    // The list's bytes before this position are indexed, up to a line start.
    int32_t Indexed;
};

#endif
