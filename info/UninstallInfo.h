// Reads the uninstallation information block from the end of the running
// executable, removes its two scrambling layers and cuts it into sections.
#ifndef TVUN_INFO_UNINSTALLINFO_H
#define TVUN_INFO_UNINSTALLINFO_H

#include "core/ByteBuffer.h"

enum LoadOutcome {
    Loaded,
    Unreadable,
    NoMemory,
    Corrupt
};

// The smallest stored block: an empty plain block in two layers.
const int32_t kLayerOverhead = 10;

LoadOutcome LoadUninstallInfo(const char* ownPath, ByteBuffer& uninstallInfo);

// Unscrambles one layer in place and drops its 10 trailing bytes; 1 when
// the layer's checksum matched.
uint8_t UnwrapLayer(ByteBuffer& layer);

// The plain block carries all five section headers, each once and in
// order, before the Registry section starts.
uint8_t HasSoundSections(const ByteBuffer& plainBlock);

// The Registry section is empty or holds four complete root nodes: a tree
// that ends inside a node is refused with the block, before anything runs.
uint8_t HasSoundRegistryTree(const ByteBuffer& plainBlock);

enum HeaderFieldIndex {
    ProductNameField,
    PreUninstallCodeField,
    PreUninstallProgramField
};

// Copies one NUL-separated field of the header line into field; a field
// that the line does not hold is empty.
void HeaderField(const ByteBuffer& headerLine, HeaderFieldIndex index, ByteBuffer& field);

struct SectionTexts {
    ByteBuffer Shared;
    ByteBuffer Backups;
    ByteBuffer Files;
    ByteBuffer Directories;
};

// Leaves only the Registry section in uninstallInfo.
void SplitSections(ByteBuffer& uninstallInfo, SectionTexts& sections);

#endif
