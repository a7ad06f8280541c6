// Length-counted byte string held in one locked block of movable global
// memory; every text, path, line list and the whole block lives in one.
#ifndef TVUN_CORE_BYTEBUFFER_H
#define TVUN_CORE_BYTEBUFFER_H

#include <stdint.h>
#include <windows.h>

class ByteBuffer {
public:
    ByteBuffer();
    explicit ByteBuffer(const char* text);
    ByteBuffer(const ByteBuffer& other);
    ~ByteBuffer();
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    ByteBuffer& Assign(const char* text);
    ByteBuffer& Assign(const ByteBuffer& other);
    uint8_t At(int32_t index) const;
    ByteBuffer& AppendByte(uint8_t byte);
    ByteBuffer& Append(const char* text, int32_t count = 0);
    ByteBuffer& Append(const ByteBuffer& other);
    uint8_t Equals(const ByteBuffer& other, uint8_t exact) const;
    uint8_t Equals(const char* text, uint8_t exact) const;
    ByteBuffer& Erase(int32_t position, int32_t count);
    int32_t FindByte(uint8_t byte, int32_t start) const;
    int32_t Find(const char* text, int32_t start, uint8_t exact) const;
    ByteBuffer& ReadLine(int32_t* cursor, ByteBuffer& output, uint8_t keepBytes);
    uint8_t HasIndex(int32_t index) const;
    ByteBuffer& Insert(const char* text, int32_t position, int32_t count = 0);
    int32_t LoadFromFile(const char* path, uint32_t startOffset, uint32_t maxCount);
    ByteBuffer& Mid(int32_t start, int32_t count) const;
    char* CStr();
    void ToUpper();
    int32_t SaveToFile(const char* path) const;
    uint32_t ReadBE32(uint32_t position) const;

    int32_t Length;
    HGLOBAL Handle;
    uint8_t* Data;

private:
    void Resize(int32_t size);
    ByteBuffer& AssignBytes(const uint8_t* bytes, int32_t count);
    ByteBuffer& AppendBytes(const uint8_t* bytes, int32_t count);
};

// The one case folding of the system: a-z, and the Latin-1 letters
// a-ring, a-umlaut and o-umlaut.
uint8_t FoldUpper(uint8_t byte);

#endif
