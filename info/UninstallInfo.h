// Reads the uninstallation information block from the end of the running
// executable, removes its two scrambling layers and cuts it into sections.
#ifndef TVUN_INFO_UNINSTALLINFO_H
#define TVUN_INFO_UNINSTALLINFO_H

#include "core/ByteBuffer.h"
#include "info/BlockFormat.h"

enum LoadOutcome {
    Loaded,
    Unreadable,
    NoMemory,
    Corrupt
};

// Reads the stored block from the end of the file, then checks it. In a
// signed file (a certificate table ends it) the trailer is looked for in
// front of the table, allowing for the signer's padding; each candidate is
// checked in full.
// The plain block of a UTF-8 block is given without its marker, and
// *utf8 (unless NULL) tells which it was.
LoadOutcome LoadUninstallInfo(const char* ownPath, ByteBuffer& uninstallInfo, uint8_t* utf8 = NULL);
// The same from a file opened for reading, which it closes; Unreadable for
// INVALID_HANDLE_VALUE, a file that could not be opened.
LoadOutcome LoadUninstallInfoFrom(HANDLE file, ByteBuffer& uninstallInfo, uint8_t* utf8 = NULL);

// The stored block whose trailer ends at trailerEnd in the open file: the
// bytes between the image and the trailer. Loaded, Unreadable, NoMemory,
// or Corrupt for a trailer that points outside the file or leaves no room
// for two layers.
LoadOutcome ReadStoredBlock(HANDLE file, uint32_t trailerEnd, ByteBuffer& stored);

// Removes both layers of a stored block in place, checking their checksums,
// the five section headers and the registry tree: Loaded with the plain
// block (a UTF-8 block's without its marker, *utf8 set), or Corrupt.
LoadOutcome CheckStoredBlock(ByteBuffer& block, uint8_t* utf8 = NULL);

// Unscrambles one layer in place and drops its 10 trailing bytes; 1 when
// the layer's checksum matched.
uint8_t UnwrapLayer(ByteBuffer& layer);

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
