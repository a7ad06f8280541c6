// Writes uninstallation blocks as an installer does: the plain block, two
// scrambling layers with their checksums, and the trailer after the image.
// Portable C++: used by the tests and by tvpack.
#ifndef TVUN_TVBLOCK_BLOCKWRITER_H
#define TVUN_TVBLOCK_BLOCKWRITER_H

#include <cstdint>
#include <random>
#include <string>

namespace blockwriter {

// What one uninstallation block holds. The four text sections are the
// bytes between their headers (lines ended by CR LF); registry holds the
// binary tree bytes as they are. A UTF-8 block (utf8) starts with the
// marker, its texts UTF-8; else they are bytes of an ANSI code page.
struct Contents {
    std::string productName;
    std::string preUninstallCode;
    std::string preUninstallProgram;
    std::string shared;
    std::string backups;
    std::string files;
    std::string directories;
    std::string registry;
    bool utf8 = false;
};

struct LayerKey {
    uint8_t step;
    uint8_t offset;
};

// Joins paths into a section text, each line ended by CR LF.
std::string Lines(std::initializer_list<std::string> lines);

std::string PlainBlock(const Contents& contents);

// One layer: scrambled payload, step byte, offset byte, 8 checksum bytes.
std::string WrapLayer(const std::string& payload, LayerKey key);

// Reverses WrapLayer; false when the checksum does not match. The payload
// is unscrambled in both cases.
bool UnwrapLayer(const std::string& layer, std::string& payload);

// The plain block in its inner layer, inside the outer layer.
std::string StoredBlock(const std::string& plain, LayerKey inner, LayerKey outer);

LayerKey RandomKey(std::mt19937& random);
std::mt19937 SeededRandom();

// The executable image with the stored block and its 4-byte little-endian
// trailer (the block's offset) appended.
std::string AppendBlock(const std::string& image, const std::string& stored);

// Contents to a complete packed image with fresh random layer keys.
std::string Pack(const std::string& image, const Contents& contents);

// The same, laid out for signing: zero filler between the image and the
// block makes the file a multiple of 8 bytes long, so that a signer adds no
// padding and the trailer stays just in front of the certificate table.
std::string PackForSigning(const std::string& image, const Contents& contents);

}  // namespace blockwriter

#endif
