// Length-counted byte string in one locked block of movable, zero-filled
// global memory that always holds exactly Length bytes.
#include "ByteBuffer.h"

#include <string.h>

#include "core/GlobalBlock.h"

namespace {

// Implements a counted byte string on which text, line and file operations work by index, so NUL
// bytes can be ordinary content. Methods that change the size go through Resize, which fetches
// Data anew because the block may move, and they set Length themselves. Assigning and appending
// funnel into AssignBytes and AppendBytes, while ReadLine cuts lines partly through Mid and its
// shared scratch buffer. Bad positions are answered with a marker value, an unchanged buffer or a
// message text, not with an exception.
int32_t TextLength(const char* text)
{
    return static_cast<int32_t>(strlen(text));
}

}  // namespace

// Folds ASCII a-z and just three high bytes, each down by 0x20 as well. The result does not depend
// on the locale, and other bytes compare only as themselves.
uint8_t FoldUpper(uint8_t byte)
{
    if (byte >= 0x61 && byte <= 0x7A)
        return static_cast<uint8_t>(byte - 0x20);
    if (byte == 0xE5)
        return 0xC5;
    if (byte == 0xE4)
        return 0xC4;
    if (byte == 0xF6)
        return 0xD6;
    return byte;
}

ByteBuffer::ByteBuffer() : Length(0)
{
    Data = static_cast<uint8_t*>(AllocateBlock(&Handle, 0));
}

// Delegating to the default constructor first gives Assign a live block to resize; a null text
// leaves the buffer empty.
ByteBuffer::ByteBuffer(const char* text) : ByteBuffer()
{
    Assign(text);
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) : ByteBuffer()
{
    Assign(other);
}

ByteBuffer::~ByteBuffer()
{
    FreeBlock(&Handle);
    Data = NULL;
}

// The block never keeps spare capacity, and bytes gained are zero.
void ByteBuffer::Resize(int32_t size)
{
    Data = static_cast<uint8_t*>(ResizeBlock(&Handle, static_cast<SIZE_T>(size), NULL));
}

ByteBuffer& ByteBuffer::AssignBytes(const uint8_t* bytes, int32_t count)
{
    Resize(count);
    Length = count;
    if (count > 0)
        memmove(Data, bytes, static_cast<size_t>(count));
    return *this;
}

ByteBuffer& ByteBuffer::AppendBytes(const uint8_t* bytes, int32_t count)
{
    if (count <= 0)
        return *this;
    int32_t oldLength = Length;
    Resize(oldLength + count);
    Length = oldLength + count;
    memcpy(Data + oldLength, bytes, static_cast<size_t>(count));
    return *this;
}

ByteBuffer& ByteBuffer::Assign(const char* text)
{
    if (text == NULL)
        return AssignBytes(NULL, 0);
    return AssignBytes(reinterpret_cast<const uint8_t*>(text), TextLength(text));
}

ByteBuffer& ByteBuffer::Assign(const ByteBuffer& other)
{
    if (&other == this)
        return *this;
    return AssignBytes(other.Data, other.Length);
}

// The 0xFF for a bad index looks the same as a stored 0xFF byte, so callers that must tell them
// apart need HasIndex.
uint8_t ByteBuffer::At(int32_t index) const
{
    if (!HasIndex(index))
        return 0xFF;
    return Data[index];
}

ByteBuffer& ByteBuffer::AppendByte(uint8_t byte)
{
    return AppendBytes(&byte, 1);
}

ByteBuffer& ByteBuffer::Append(const char* text, int32_t count)
{
    // A count of 0 means the whole text up to its NUL; an explicit count can carry NUL bytes
    // along.
    if (count == 0)
        count = TextLength(text);
    return AppendBytes(reinterpret_cast<const uint8_t*>(text), count);
}

ByteBuffer& ByteBuffer::Append(const ByteBuffer& other)
{
    return AppendBytes(other.Data, other.Length);
}

// Compares in place, folding byte by byte; the same result as folding
// private copies, without the copies.
uint8_t ByteBuffer::Equals(const ByteBuffer& other, uint8_t exact) const
{
    if (Length != other.Length)
        return 0;
    if (Length == 0)
        return 1;
    if (exact)
        return memcmp(Data, other.Data, static_cast<size_t>(Length)) == 0 ? 1 : 0;
    for (int32_t i = 0; i < Length; ++i) {
        if (FoldUpper(Data[i]) != FoldUpper(other.Data[i]))
            return 0;
    }
    return 1;
}

uint8_t ByteBuffer::Equals(const char* text, uint8_t exact) const
{
    // The temporary copy lets a null text compare equal to an empty buffer.
    ByteBuffer other(text);
    return Equals(other, exact);
}

ByteBuffer& ByteBuffer::Erase(int32_t position, int32_t count)
{
    if (position < 0 || count < 0)
        return *this;
    // The sum is widened to 64 bits so that a large position plus count cannot overflow and slip
    // past the check.
    if (static_cast<int64_t>(position) + count > Length)
        return *this;
    if (count == 0)
        return *this;
    int32_t tail = Length - position - count;
    // The tail moves down before the block shrinks, or its last bytes would be cut off. With
    // Length 10, Erase(2, 3) moves bytes 5-9 to 2-6 and then resizes to 7.
    if (tail > 0)
        memmove(Data + position, Data + position + count, static_cast<size_t>(tail));
    Resize(Length - count);
    Length -= count;
    return *this;
}

int32_t ByteBuffer::FindByte(uint8_t byte, int32_t start) const
{
    if (!HasIndex(start))
        return -1;
    const void* hit = memchr(Data + start, byte, static_cast<size_t>(Length - start));
    if (hit == NULL)
        return -1;
    return static_cast<int32_t>(static_cast<const uint8_t*>(hit) - Data);
}

int32_t ByteBuffer::Find(const char* text, int32_t start, uint8_t exact) const
{
    int32_t n = TextLength(text);
    // An empty text is never found. Checking the remaining length here also keeps last from
    // falling below start.
    if (n == 0 || start < 0 || start >= Length || Length - start < n)
        return -1;
    const uint8_t* needle = reinterpret_cast<const uint8_t*>(text);
    int32_t last = Length - n;
    if (exact) {
        int32_t p = start;
        while (p <= last) {
            // The scan covers only positions where the whole text still fits: with Length 10 and a
            // 3-byte text, last is 7, so memcmp stays inside the block.
            const void* hit = memchr(Data + p, needle[0], static_cast<size_t>(last - p + 1));
            if (hit == NULL)
                return -1;
            p = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - Data);
            if (memcmp(Data + p, needle, static_cast<size_t>(n)) == 0)
                return p;
            ++p;
        }
        return -1;
    }
    for (int32_t p = start; p <= last; ++p) {
        int32_t i = 0;
        while (i < n && FoldUpper(Data[p + i]) == FoldUpper(needle[i]))
            ++i;
        if (i == n)
            return p;
    }
    return -1;
}

// Reads one CR LF line and moves the cursor past it. For "ab\r\ncd" the cursor goes from 0 to 4
// and then to 6, where HasIndex fails and a reading loop ends. A bad cursor is left unmoved and
// puts a message in output that looks like a line, so test HasIndex first.
ByteBuffer& ByteBuffer::ReadLine(int32_t* cursor, ByteBuffer& output, uint8_t keepBytes)
{
    if (cursor == NULL)
        return output.Assign("Invalid param");
    int32_t from = *cursor;
    if (!HasIndex(from))
        return output.Assign("Out of bounds");

    int32_t end = -1;
    int32_t p = from;
    while (p <= Length - 2) {
        // The last byte is left out of the search so that Data[p + 1] can be read; a lone CR stays
        // part of the line.
        const void* hit = memchr(Data + p, '\r', static_cast<size_t>(Length - 1 - p));
        if (hit == NULL)
            break;
        p = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - Data);
        if (Data[p + 1] == '\n') {
            end = p;
            break;
        }
        ++p;
    }

    // An unterminated last line is taken whole, NUL bytes included, whatever keepBytes says.
    if (end < 0) {
        output.Assign(Mid(from, Length - from));
        *cursor = Length;
        return output;
    }
    if (keepBytes) {
        output.Assign(Mid(from, end - from));
    } else {
        // Without keepBytes the line ends at its first NUL, yet the cursor still skips to the next
        // line.
        const void* nul = memchr(Data + from, 0, static_cast<size_t>(end - from));
        int32_t textEnd = nul == NULL ? end : static_cast<int32_t>(static_cast<const uint8_t*>(nul) - Data);
        output.AssignBytes(Data + from, textEnd - from);
    }
    *cursor = end + 2;
    return output;
}

uint8_t ByteBuffer::HasIndex(int32_t index) const
{
    return index >= 0 && index < Length ? 1 : 0;
}

ByteBuffer& ByteBuffer::Insert(const char* text, int32_t position, int32_t count)
{
    if (position < 0 || position > Length)
        return *this;
    if (count == 0)
        count = TextLength(text);
    if (count <= 0)
        return *this;
    int32_t oldLength = Length;
    Resize(oldLength + count);
    Length = oldLength + count;
    // The old tail must move up before the text is copied in, or it would be overwritten.
    // Inserting 3 bytes at 2 into 5 moves bytes 2-4 to 5-7.
    memmove(Data + position + count, Data + position, static_cast<size_t>(oldLength - position));
    memcpy(Data + position, text, static_cast<size_t>(count));
    return *this;
}

// Returns 1 on success, -3 when the file cannot be opened, -2 when the offset is at or past the
// end (so for an empty file too), and -1 on a failed or short read. The first two failures leave
// the buffer as it was; -1 has already replaced it. A maxCount of 0 reads to the end.
int32_t ByteBuffer::LoadFromFile(const char* path, uint32_t startOffset, uint32_t maxCount)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -3;
    DWORD size = SetFilePointer(file, 0, NULL, FILE_END);
    if (size == INVALID_SET_FILE_POINTER || startOffset >= size) {
        CloseHandle(file);
        return -2;
    }
    DWORD n = size - startOffset;
    SetFilePointer(file, static_cast<LONG>(startOffset), NULL, FILE_BEGIN);
    if (maxCount != 0 && n > maxCount)
        n = maxCount;

    Resize(static_cast<int32_t>(n));
    Length = static_cast<int32_t>(n);
    // Resizing zeroes only gained bytes, so this clears old contents that a short read would leave
    // behind.
    memset(Data, 0, n);
    DWORD read = 0;
    BOOL ok = ReadFile(file, Data, n, &read, NULL);
    CloseHandle(file);
    return ok && read == n ? 1 : -1;
}

// The result is cut from the source straight into the scratch buffer with
// one resize: the same contents as copying the whole source first and
// appending byte by byte, at the cost of the part only.
ByteBuffer& ByteBuffer::Mid(int32_t start, int32_t count) const
{
    // One scratch buffer serves all calls, so a result lasts only until the next Mid and must be
    // copied to be kept.
    static ByteBuffer scratch;
    uint32_t from = static_cast<uint32_t>(start);
    uint32_t end = from + static_cast<uint32_t>(count);
    // A range running past the end gives the whole buffer, not a shortened part: with Length 10,
    // Mid(8, 5) returns all 10 bytes.
    if (end > static_cast<uint32_t>(Length))
        return scratch.AssignBytes(Data, Length);
    if (from >= end)
        return scratch.AssignBytes(NULL, 0);
    return scratch.AssignBytes(Data + from, static_cast<int32_t>(end - from));
}

// Adds a terminator beyond Length without counting it. The next resize drops it and may move the
// block, so fetch the pointer again after any change.
char* ByteBuffer::CStr()
{
    Resize(Length + 1);
    Data[Length] = 0;
    return reinterpret_cast<char*>(Data);
}

void ByteBuffer::ToUpper()
{
    for (int32_t i = 0; i < Length; ++i)
        Data[i] = FoldUpper(Data[i]);
}

int32_t ByteBuffer::SaveToFile(const char* path) const
{
    // CREATE_ALWAYS empties an existing file at once, so a failed write does not keep the old
    // contents.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return -3;
    DWORD written = 0;
    BOOL ok = TRUE;
    if (Length > 0)
        ok = WriteFile(file, Data, static_cast<DWORD>(Length), &written, NULL);
    CloseHandle(file);
    return ok && written == static_cast<DWORD>(Length) ? 1 : -2;
}

uint32_t ByteBuffer::ReadBE32(uint32_t position) const
{
    // The second test catches wraparound: position 0xFFFFFFFE plus 3 becomes 1 and would pass the
    // first. The error value equals four stored 0xFF bytes.
    if (position + 3 >= static_cast<uint32_t>(Length) || position + 3 < position)
        return 0xFFFFFFFFu;
    const uint8_t* p = Data + position;
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
