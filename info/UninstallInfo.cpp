// Reads the uninstallation information block from the end of the running
// executable, removes its two scrambling layers and cuts it into sections.
#include "info/UninstallInfo.h"

#include "info/RegistryTree.h"

#include <stdlib.h>
#include <string.h>

namespace {

const char* const kSectionHeaders[5] = {
    "Shared:\r\n", "Backups:\r\n", "Files:\r\n", "Directories:\r\n", "Registry:\r\n",
};

int32_t TextLength(const char* text)
{
    return static_cast<int32_t>(strlen(text));
}

// Everything up to the end of the Registry header, or -1 when a header is
// missing. Each header is found as its first occurrence after the one
// before, exactly as SplitSections will find it.
int32_t FindSectionHeaders(const ByteBuffer& block, int32_t positions[5])
{
    int32_t from = 0;
    for (int i = 0; i < 5; ++i) {
        int32_t p = block.Find(kSectionHeaders[i], from, 1);
        if (p < 0)
            return -1;
        positions[i] = p;
        from = p + TextLength(kSectionHeaders[i]);
    }
    return from;
}

}  // namespace

uint8_t HasSoundSections(const ByteBuffer& plainBlock)
{
    int32_t positions[5];
    int32_t textEnd = FindSectionHeaders(plainBlock, positions);
    if (textEnd < 0)
        return 0;
    // A header that also stands anywhere else in front of the Registry
    // section (the header line included) would be cut at the wrong place.
    for (int i = 0; i < 5; ++i) {
        int32_t first = plainBlock.Find(kSectionHeaders[i], 0, 1);
        if (first != positions[i])
            return 0;
        int32_t again = plainBlock.Find(kSectionHeaders[i], first + 1, 1);
        if (again >= 0 && again < positions[4])
            return 0;
    }
    return 1;
}

uint8_t HasSoundRegistryTree(const ByteBuffer& plainBlock)
{
    int32_t positions[5];
    int32_t textEnd = FindSectionHeaders(plainBlock, positions);
    if (textEnd < 0)
        return 0;
    ByteBuffer section;
    section.Assign(plainBlock.Mid(textEnd, plainBlock.Length - textEnd));
    if (section.Length == 0)
        return 1;
    return CheckRegistryTree(section.CStr(), section);
}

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

LoadOutcome LoadUninstallInfo(const char* ownPath, ByteBuffer& uninstallInfo)
{
    HANDLE file = CreateFileA(ownPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Unreadable;

    DWORD size = GetFileSize(file, NULL);
    if (size == INVALID_FILE_SIZE || size < 4) {
        CloseHandle(file);
        return Corrupt;
    }
    SetFilePointer(file, -4, NULL, FILE_END);
    uint8_t trailer[4] = {0, 0, 0, 0};
    DWORD read = 0;
    BOOL ok = ReadFile(file, trailer, 4, &read, NULL);
    if (!ok || read != 4) {
        CloseHandle(file);
        return Unreadable;
    }
    uint32_t start = static_cast<uint32_t>(trailer[0]) | (static_cast<uint32_t>(trailer[1]) << 8) |
                     (static_cast<uint32_t>(trailer[2]) << 16) | (static_cast<uint32_t>(trailer[3]) << 24);
    // The block must lie between the image and the trailer, hold two whole
    // layers, and start where a signed seek can reach.
    if (start > size - 4 || start >= 0x80000000u || size - 4 - start < 2 * kLayerOverhead) {
        CloseHandle(file);
        return Corrupt;
    }
    SetFilePointer(file, static_cast<LONG>(start), NULL, FILE_BEGIN);

    DWORD n = size - start - 4;
    void* stored = malloc(n);
    if (stored == NULL) {
        CloseHandle(file);
        return NoMemory;
    }
    ok = ReadFile(file, stored, n, &read, NULL);
    CloseHandle(file);
    if (!ok || read != n) {
        free(stored);
        return Unreadable;
    }
    uninstallInfo.Assign(static_cast<const char*>(NULL));
    uninstallInfo.Append(static_cast<const char*>(stored), static_cast<int32_t>(n));
    free(stored);

    if (!UnwrapLayer(uninstallInfo))
        return Corrupt;
    if (!UnwrapLayer(uninstallInfo))
        return Corrupt;
    if (!HasSoundSections(uninstallInfo) || !HasSoundRegistryTree(uninstallInfo))
        return Corrupt;
    return Loaded;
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
    int32_t p = uninstallInfo.Find(kSectionHeaders[0], 0, 1);
    uninstallInfo.Erase(0, p + TextLength(kSectionHeaders[0]));
    for (int i = 1; i < 5; ++i) {
        p = uninstallInfo.Find(kSectionHeaders[i], 0, 1);
        texts[i - 1]->Assign(uninstallInfo.Mid(0, p));
        uninstallInfo.Erase(0, p + TextLength(kSectionHeaders[i]));
    }
}
