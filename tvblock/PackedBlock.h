// Between manifests and blocks: the block a manifest gives, and reading a
// packed executable's block back into a manifest as the uninstaller sees it.
#ifndef TVUN_TVBLOCK_PACKEDBLOCK_H
#define TVUN_TVBLOCK_PACKEDBLOCK_H

#include <string>
#include <vector>

#include "tvblock/BlockWriter.h"
#include "tvblock/Entries.h"
#include "tvblock/TreeWriter.h"

namespace tvpack {

blockwriter::Contents BuildContents(const Manifest& manifest);

// The certificate table of a signed file, as its security directory names
// it. Only where the table ends the file does the block lie in front of it.
struct Signature {
    bool present = false;
    bool endsFile = false;
    uint32_t tableSize = 0;
};
Signature FindSignature(const std::string& file);

// True when file is a PE image with nothing after its headers and
// sections but, at most, the certificate table of a signature: an
// uninstaller that carries no block, rather than one whose block is damaged.
bool HoldsOnlyImage(const std::string& file);

// The plain block of a packed executable, after checking the trailer and
// both layers; in a signed file, in front of the certificate table as the
// uninstaller finds it. On failure, error names what failed.
bool UnpackBlock(const std::string& packed, std::string& plain, std::string& error);

// True when image already ends with a block whose both layers check.
bool CarriesBlock(const std::string& image);

// Cuts a plain block as the uninstaller does, a UTF-8 block's after its
// marker (contents.utf8 set). Bytes that the uninstaller drops are reported
// in warnings; a block it would refuse gives false.
bool SplitPlainBlock(const std::string& plain, blockwriter::Contents& contents, std::vector<std::string>& warnings,
                     std::string& error);

// The manifest of a block's contents. What the manifest cannot reproduce
// byte for byte, but the uninstaller reads alike, goes to warnings.
bool ContentsToManifest(const blockwriter::Contents& contents, Manifest& manifest,
                        std::vector<std::string>& warnings, std::string& error);

// Reads the four root nodes of a Registry section; end is where they stop.
bool DecodeTree(const std::string& section, treewriter::Tree& tree, size_t& end, std::string& error);

}  // namespace tvpack

#endif
