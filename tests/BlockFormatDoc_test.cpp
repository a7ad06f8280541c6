// The worked example of docs/format.md, byte for byte against the block
// writer: the plain block, both layers and the trailer; and the UTF-8
// block's marker.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "info/BlockFormat.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/TreeWriter.h"

namespace {

std::string DocumentPath()
{
#ifdef _WIN32
    // The tests run under Wine, which sees the Unix root as drive Z:.
    return std::string("Z:") + TVUN_SOURCE_DIR + "/docs/format.md";
#else
    return std::string(TVUN_SOURCE_DIR) + "/docs/format.md";
#endif
}

// Every hex dump of the document by its title: a line "TITLE (N bytes)"
// inside a fenced block, then lines of an offset and up to 16 bytes.
std::map<std::string, std::string> HexDumps(const std::string& text)
{
    std::map<std::string, std::string> dumps;
    std::istringstream lines(text);
    std::string line;
    std::string title;
    while (std::getline(lines, line)) {
        size_t open = line.find(" (");
        if (line.size() > 7 && line.compare(line.size() - 7, 7, " bytes)") == 0 && open != std::string::npos) {
            title = line.substr(0, open);
            dumps[title].clear();
            continue;
        }
        if (line == "```") {
            title.clear();
            continue;
        }
        if (title.empty())
            continue;
        std::istringstream fields(line.substr(line.find(' ') == std::string::npos ? line.size() : line.find(' ')));
        unsigned int byte = 0;
        while (fields >> std::hex >> byte)
            dumps[title] += static_cast<char>(byte);
    }
    return dumps;
}

TEST(BlockFormatDocument, WorkedExampleIsWhatTheWriterWrites)
{
    std::ifstream file(DocumentPath(), std::ios::binary);
    ASSERT_TRUE(file) << DocumentPath();
    std::ostringstream text;
    text << file.rdbuf();
    std::map<std::string, std::string> dumps = HexDumps(text.str());

    blockwriter::Contents contents;
    contents.productName = "Demo";
    contents.files = blockwriter::Lines({"C:\\D\\a.txt"});
    contents.directories = blockwriter::Lines({"C:\\D"});
    treewriter::Tree tree;
    tree[treewriter::CurrentUser].subkeys = {
        treewriter::MakeKey(treewriter::kKeep, "Software", {},
                            {treewriter::MakeKey(treewriter::kDelete, "Demo", {{"", treewriter::kDelete}})})};
    contents.registry = treewriter::EncodeTree(tree);

    std::string plain = blockwriter::PlainBlock(contents);
    std::string inner = blockwriter::WrapLayer(plain, {0x03, 0x05});
    std::string outer = blockwriter::WrapLayer(inner, {0x07, 0x0b});
    std::string packed = blockwriter::AppendBlock(std::string(65536, 'M'), outer);

    EXPECT_EQ(dumps["plain block"], plain);
    EXPECT_EQ(dumps["inner layer"], inner);
    EXPECT_EQ(dumps["outer layer"], outer);
    EXPECT_EQ(dumps["trailer"], packed.substr(packed.size() - 4));
    EXPECT_EQ(blockwriter::StoredBlock(plain, {0x03, 0x05}, {0x07, 0x0b}), outer);
    EXPECT_EQ(dumps["UTF-8 marker"], std::string(kUtf8Marker, kUtf8MarkerLength));
}

}  // namespace
