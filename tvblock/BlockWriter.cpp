// Writes uninstallation blocks as an installer does: the plain block, two
// scrambling layers with their checksums, and the trailer after the image.
#include "tvblock/BlockWriter.h"

#ifdef _WIN32
// The C runtime's rand_s, the system's generator (RtlGenRandom), one of
// the sources that std::random_device picks from on Windows, without its
// 3 KB of picking; stdlib.h declares it only when _CRT_RAND_S comes before
// every include.
extern "C" int __cdecl rand_s(unsigned int* value);
#endif

#include "info/BlockFormat.h"

namespace blockwriter {

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string PlainBlock(const Contents& contents)
{
    std::string block;
    if (contents.utf8)
        block.assign(kUtf8Marker, kUtf8MarkerLength);
    block += contents.productName;
    block += '\0';
    block += contents.preUninstallCode;
    block += '\0';
    block += contents.preUninstallProgram;
    if (!contents.caption.empty()) {
        block += '\0';
        block += contents.caption;
    }
    block += "\r\n";
    const std::string* texts[kSectionCount] = {&contents.shared, &contents.backups, &contents.files,
                                               &contents.directories, &contents.registry};
    for (int i = 0; i < kSectionCount; ++i)
        block += kSectionHeaders[i].text + *texts[i];
    return block;
}

std::string WrapLayer(const std::string& payload, LayerKey key)
{
    std::string layer;
    layer.reserve(payload.size() + kLayerOverhead);
    for (size_t i = 0; i < payload.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(payload[i]);
        layer += static_cast<char>(static_cast<uint8_t>(byte + key.offset + (i + 1) * key.step));
    }
    layer += static_cast<char>(key.step);
    layer += static_cast<char>(key.offset);
    uint8_t sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < layer.size(); ++i)
        sums[i % 8] = static_cast<uint8_t>(sums[i % 8] + static_cast<uint8_t>(layer[i]));
    layer.append(reinterpret_cast<const char*>(sums), 8);
    return layer;
}

bool UnwrapLayer(const std::string& layer, std::string& payload)
{
    payload.clear();
    if (layer.size() < static_cast<size_t>(kLayerOverhead))
        return false;
    size_t n = layer.size() - kLayerOverhead;
    uint8_t sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < n + 2; ++i)
        sums[i % 8] = static_cast<uint8_t>(sums[i % 8] + static_cast<uint8_t>(layer[i]));
    uint8_t step = static_cast<uint8_t>(layer[n]);
    uint8_t offset = static_cast<uint8_t>(layer[n + 1]);
    payload.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte = static_cast<uint8_t>(layer[i]);
        payload[i] = static_cast<char>(static_cast<uint8_t>(byte - offset - (i + 1) * step));
    }
    for (size_t j = 0; j < 8; ++j) {
        if (sums[j] != static_cast<uint8_t>(layer[n + 2 + j]))
            return false;
    }
    return true;
}

std::string StoredBlock(const std::string& plain, LayerKey inner, LayerKey outer)
{
    return WrapLayer(WrapLayer(plain, inner), outer);
}

LayerKey RandomKey(std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    LayerKey key;
    key.step = static_cast<uint8_t>(byte(random));
    key.offset = static_cast<uint8_t>(byte(random));
    return key;
}

std::mt19937 SeededRandom()
{
    unsigned int words[4] = {0, 0, 0, 0};
#ifdef _WIN32
    for (unsigned int& word : words)
        rand_s(&word);
#else
    std::random_device device;
    for (unsigned int& word : words)
        word = device();
#endif
    std::seed_seq seed(words, words + 4);
    return std::mt19937(seed);
}

std::string AppendBlock(const std::string& image, const std::string& stored)
{
    uint32_t start = static_cast<uint32_t>(image.size());
    std::string packed = image + stored;
    for (int i = 0; i < 4; ++i)
        packed += static_cast<char>((start >> (8 * i)) & 0xFF);
    return packed;
}

namespace {

std::string FreshStoredBlock(const Contents& contents)
{
    std::mt19937 random = SeededRandom();
    LayerKey inner = RandomKey(random);
    LayerKey outer = RandomKey(random);
    return StoredBlock(PlainBlock(contents), inner, outer);
}

}  // namespace

std::string Pack(const std::string& image, const Contents& contents)
{
    return AppendBlock(image, FreshStoredBlock(contents));
}

std::string PackForSigning(const std::string& image, const Contents& contents)
{
    std::string stored = FreshStoredBlock(contents);
    size_t filler = (8 - (image.size() + stored.size() + kTrailerLength) % 8) % 8;
    return AppendBlock(image + std::string(filler, '\0'), stored);
}

}  // namespace blockwriter
