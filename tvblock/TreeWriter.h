// Builds the binary registry tree of the Registry section from a readable
// description: four roots, keys with a flag, values with a flag.
// Portable C++: used by the tests and by tvpack.
#ifndef TVUN_TVBLOCK_TREEWRITER_H
#define TVUN_TVBLOCK_TREEWRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace treewriter {

// Value flag: exactly 1 deletes. Key flag: anything but 0 deletes once the
// key has no subkeys.
const uint32_t kKeep = 0;
const uint32_t kDelete = 1;

// line: where a manifest wrote the entry (0: nowhere), file: the .reg
// file it comes from (empty: the manifest itself); never encoded.
struct Value {
    std::string name;
    uint32_t flag;
    int line = 0;
    std::string file = std::string();
};

struct Key {
    uint32_t flag;
    std::string name;
    std::vector<Value> values;
    std::vector<Key> subkeys;
    int line = 0;
    std::string file = std::string();
};

enum Root { ClassesRoot, CurrentUser, LocalMachine, Users };

struct Tree {
    Key roots[4];

    // The root's node, for adding values and subkeys to it.
    Key& operator[](Root root) { return roots[root]; }
};

Key MakeKey(uint32_t flag, const std::string& name, std::vector<Value> values = {},
            std::vector<Key> subkeys = {});

std::string BigEndian32(uint32_t number);
std::string EncodeNode(const Key& node);
std::string EncodeTree(const Tree& tree);

// Walks down the tree along a backslash-separated path below a root and
// returns the key there, adding keys that are missing with the given flag.
Key& AddPath(Key& root, const std::string& path, uint32_t flag);

// Registry names compared as the registry does, A to Z without case.
bool SameName(const std::string& a, const std::string& b);

// Merges from's entries into into: entries of the same kind whose names
// match, ignoring the letter case of A to Z as the registry does, become
// one, marked delete when either is; the others are appended in order.
void MergeKey(Key& into, const Key& from);

}  // namespace treewriter

#endif
