// The registry tree of the Registry section read plainly, for the fuzzers'
// checks: every key and value it lists with its flag, as far as it goes.
#ifndef TVUN_FUZZ_REFERENCETREE_H
#define TVUN_FUZZ_REFERENCETREE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace {

const size_t kMaxDepth = 600;

struct ListedKey {
    int root;
    std::string path;  // below the root, names joined by backslashes
    uint32_t flag;
};

struct ListedValue {
    int root;
    std::string path;
    std::string name;
    uint32_t flag;
};

// Reads the tree as the format defines it, as far as it goes.
struct ReferenceTree {
    const std::string& bytes;
    size_t at = 0;
    bool broken = false;
    std::vector<ListedKey> keys;
    std::vector<ListedValue> values;

    // Reads the four root nodes; broken when the section ends inside one.
    explicit ReferenceTree(const std::string& section) : bytes(section)
    {
        for (int root = 0; root < 4 && !broken; ++root)
            Node(root, "", 0);
    }

    uint32_t Number()
    {
        if (broken || bytes.size() - at < 4 || at > bytes.size()) {
            broken = true;
            return 0;
        }
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n = (n << 8) | static_cast<uint8_t>(bytes[at + i]);
        at += 4;
        return n;
    }

    std::string Name()
    {
        size_t nul = broken ? std::string::npos : bytes.find('\0', at);
        if (nul == std::string::npos) {
            broken = true;
            return "";
        }
        std::string name = bytes.substr(at, nul - at);
        at = nul + 1;
        return name;
    }

    void Node(int root, const std::string& path, size_t depth)
    {
        if (depth > kMaxDepth)
            broken = true;
        uint32_t valueCount = Number();
        for (uint32_t i = 0; i < valueCount && !broken; ++i) {
            std::string name = Name();
            uint32_t flag = Number();
            if (!broken)
                values.push_back({root, path, name, flag});
        }
        uint32_t subkeyCount = Number();
        for (uint32_t i = 0; i < subkeyCount && !broken; ++i) {
            uint32_t flag = Number();
            std::string name = Name();
            if (broken)
                return;
            std::string subpath = path.empty() ? name : path + "\\" + name;
            keys.push_back({root, subpath, flag});
            Node(root, subpath, depth + 1);
        }
    }
};

}  // namespace

#endif
