// Reads the uninstallation information block from the end of the running
// executable (in front of its certificate table when it is signed), removes
// its two scrambling layers and cuts it into sections.
#include "info/UninstallInfo.h"

#include <stdlib.h>
#include <string.h>

#include "info/PeImage.h"

uint8_t UnwrapLayer(ByteBuffer& layer)
{
    int32_t length = layer.Length;
    if (length < kLayerOverhead)
        return 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(layer.CStr());

    uint8_t sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i <= length - 9; ++i)
        sums[i % 8] = static_cast<uint8_t>(sums[i % 8] + bytes[i]);

    uint8_t step = bytes[length - 10];
    uint8_t offset = bytes[length - 9];
    uint8_t running = static_cast<uint8_t>(step + offset);
    for (int32_t i = 0; i <= length - 11; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - running);
        running = static_cast<uint8_t>(running + step);
    }

    uint8_t stored[8];
    memcpy(stored, bytes + length - 8, 8);
    layer.Erase(length - kLayerOverhead, kLayerOverhead);
    return memcmp(sums, stored, 8) == 0 ? 1 : 0;
}

namespace {

// Reads count bytes at a file offset; 1 when all of them came. The high
// part 0 makes the offset an unsigned 32-bit number.
uint8_t ReadAt(const void* file, uint32_t offset, void* bytes, uint32_t count)
{
    LONG high = 0;
    SetFilePointer(const_cast<HANDLE>(file), static_cast<LONG>(offset), &high, FILE_BEGIN);
    DWORD read = 0;
    BOOL ok = ReadFile(const_cast<HANDLE>(file), bytes, count, &read, NULL);
    return ok && read == count ? 1 : 0;
}

}  // namespace

LoadOutcome ReadStoredBlock(HANDLE file, uint32_t trailerEnd, ByteBuffer& stored)
{
    if (trailerEnd < kTrailerLength)
        return Corrupt;
    uint8_t trailer[kTrailerLength] = {0, 0, 0, 0};
    if (!ReadAt(file, trailerEnd - kTrailerLength, trailer, kTrailerLength))
        return Unreadable;
    uint32_t start = static_cast<uint32_t>(trailer[0]) | (static_cast<uint32_t>(trailer[1]) << 8) |
                     (static_cast<uint32_t>(trailer[2]) << 16) | (static_cast<uint32_t>(trailer[3]) << 24);
    // The block must lie between the image and the trailer, hold two whole
    // layers, and start where a signed seek can reach.
    uint32_t blockEnd = trailerEnd - kTrailerLength;
    if (start > blockEnd || start > kMaxBlockStart ||
        blockEnd - start < static_cast<uint32_t>(kStoredBlockOverhead))
        return Corrupt;

    DWORD n = blockEnd - start;
    void* bytes = malloc(n);
    if (bytes == NULL)
        return NoMemory;
    if (!ReadAt(file, start, bytes, n)) {
        free(bytes);
        return Unreadable;
    }
    stored.Assign(static_cast<const char*>(NULL));
    stored.Append(static_cast<const char*>(bytes), static_cast<int32_t>(n));
    free(bytes);
    return Loaded;
}

LoadOutcome CheckStoredBlock(ByteBuffer& block, uint8_t* utf8)
{
    if (!UnwrapLayer(block))
        return Corrupt;
    if (!UnwrapLayer(block))
        return Corrupt;
    // What follows a UTF-8 block's marker is checked and read as any plain
    // block.
    uint8_t marked = block.Length >= static_cast<int32_t>(kUtf8MarkerLength) &&
                     memcmp(block.Data, kUtf8Marker, kUtf8MarkerLength) == 0;
#ifdef TVUN_NO_UTF8_MARKER
    // The tests' older reader, which knows no marker: its Registry header
    // in front of Shared is a section out of order.
    marked = 0;
#endif
    if (marked)
        block.Erase(0, kUtf8MarkerLength);
    // Sections in place and a registry tree that is empty or complete: a
    // broken block is refused here, before anything runs.
    if (!IsSoundPlainBlock(block.Data, static_cast<uint32_t>(block.Length)))
        return Corrupt;
    if (utf8 != NULL)
        *utf8 = marked;
    return Loaded;
}

LoadOutcome LoadUninstallInfo(const char* ownPath, ByteBuffer& uninstallInfo, uint8_t* utf8)
{
    HANDLE file = CreateFileA(ownPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              NULL);
    return LoadUninstallInfoFrom(file, uninstallInfo, utf8);
}

LoadOutcome LoadUninstallInfoFrom(HANDLE file, ByteBuffer& uninstallInfo, uint8_t* utf8)
{
    if (file == INVALID_HANDLE_VALUE)
        return Unreadable;

    LoadOutcome outcome = Corrupt;
    uint32_t ends[kMaxSigningPadding + 1];
    uint32_t endCount = 0;
    DWORD size = GetFileSize(file, NULL);
    if (size != INVALID_FILE_SIZE && size >= kTrailerLength) {
        endCount = FindTrailerEnds(ReadAt, file, size, ends);
        if (endCount == 0)
            outcome = Unreadable;
    }
    // Nothing but the checksums decides between a signed file's candidates:
    // the first block that passes every check is the one.
    for (uint32_t i = 0; i < endCount; ++i) {
        outcome = ReadStoredBlock(file, ends[i], uninstallInfo);
        if (outcome == Loaded)
            outcome = CheckStoredBlock(uninstallInfo, utf8);
        if (outcome != Corrupt)
            break;
    }
    CloseHandle(file);
    return outcome;
}

void HeaderField(const ByteBuffer& headerLine, HeaderFieldIndex index, ByteBuffer& field)
{
    int32_t at = 0;
    for (int i = 0; i < index; ++i) {
        int32_t nul = headerLine.FindByte(0, at);
        if (nul < 0) {
            field.Assign(static_cast<const char*>(NULL));
            return;
        }
        at = nul + 1;
    }
    int32_t end = headerLine.FindByte(0, at);
    if (end < 0)
        end = headerLine.Length;
    field.Assign(headerLine.Mid(at, end - at));
}

void SplitSections(ByteBuffer& uninstallInfo, SectionTexts& sections)
{
    ByteBuffer* texts[4] = {&sections.Shared, &sections.Backups, &sections.Files,
                            &sections.Directories};
    int32_t p = uninstallInfo.Find(kSectionHeaders[SharedSection].text, 0, 1);
    uninstallInfo.Erase(0, p + static_cast<int32_t>(kSectionHeaders[SharedSection].length));
    for (int i = BackupsSection; i < kSectionCount; ++i) {
        p = uninstallInfo.Find(kSectionHeaders[i].text, 0, 1);
        // The same bytes as a copy of Mid(0, p), taken straight from the
        // block: through MidScratch the largest section would be held twice
        // beside the block.
        texts[i - 1]->Assign(static_cast<const char*>(NULL));
        if (p > 0)
            texts[i - 1]->Append(reinterpret_cast<const char*>(uninstallInfo.Data), p);
        else if (p < 0)
            texts[i - 1]->Assign(uninstallInfo.Mid(0, p));
        uninstallInfo.Erase(0, p + static_cast<int32_t>(kSectionHeaders[i].length));
    }
}
