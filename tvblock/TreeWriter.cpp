// Builds the binary registry tree of the Registry section from a readable
// description: four roots, keys with a flag, values with a flag.
#include "tvblock/TreeWriter.h"

namespace treewriter {

// Builds the registry tree in memory and turns it into bytes. AddPath and MergeKey grow and
// combine nodes made by MakeKey, and EncodeTree then walks the four roots in enum order, with
// EncodeNode recursing into the subkeys. Numbers go through BigEndian32, and names end in a zero
// byte. Nothing is sorted on the way, so the order of insertion is the order in the bytes.
Key MakeKey(uint32_t flag, const std::string& name, std::vector<Value> values, std::vector<Key> subkeys)
{
    Key key;
    key.flag = flag;
    key.name = name;
    key.values = std::move(values);
    key.subkeys = std::move(subkeys);
    return key;
}

std::string BigEndian32(uint32_t number)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((number >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

// Writes what a node holds but not its own flag and name, which the parent writes before
// recursing; a root's are therefore never encoded. A node with the single value A marked 1 and no
// subkeys gives 00000001, 41 00, 00000001, 00000000 in hex.
std::string EncodeNode(const Key& node)
{
    std::string bytes = BigEndian32(static_cast<uint32_t>(node.values.size()));
    for (const Value& value : node.values) {
        bytes += value.name;
        bytes += '\0';
        bytes += BigEndian32(value.flag);
    }
    bytes += BigEndian32(static_cast<uint32_t>(node.subkeys.size()));
    for (const Key& subkey : node.subkeys) {
        bytes += BigEndian32(subkey.flag);
        bytes += subkey.name;
        bytes += '\0';
        bytes += EncodeNode(subkey);
    }
    return bytes;
}

std::string EncodeTree(const Tree& tree)
{
    std::string bytes;
    for (const Key& root : tree.roots)
        bytes += EncodeNode(root);
    return bytes;
}

// Names are compared byte for byte here, unlike in MergeKey. The flag goes to the keys that are
// added, while keys already there keep theirs. Adding a key may move its siblings in their vector,
// so references from earlier calls can become invalid.
Key& AddPath(Key& root, const std::string& path, uint32_t flag)
{
    Key* at = &root;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('\\', from);
        std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        Key* next = nullptr;
        for (Key& subkey : at->subkeys) {
            if (subkey.name == name)
                next = &subkey;
        }
        if (next == nullptr) {
            at->subkeys.push_back(MakeKey(flag, name));
            next = &at->subkeys.back();
        }
        at = next;
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return *at;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

namespace {

// A value deletes only for kDelete; a key for any flag but kKeep.
uint32_t MergedFlag(uint32_t a, uint32_t b, bool isValue)
{
    bool aDeletes = isValue ? a == kDelete : a != kKeep;
    return aDeletes ? a : b;
}

}  // namespace

// Leaves into's own name and flag alone; the caller settles those.
void MergeKey(Key& into, const Key& from)
{
    for (const Value& value : from.values) {
        bool merged = false;
        for (Value& existing : into.values) {
            if (!merged && SameName(existing.name, value.name)) {
                existing.flag = MergedFlag(existing.flag, value.flag, true);
                merged = true;
            }
        }
        if (!merged)
            into.values.push_back(value);
    }
    for (const Key& subkey : from.subkeys) {
        Key* match = nullptr;
        for (Key& existing : into.subkeys) {
            if (match == nullptr && SameName(existing.name, subkey.name))
                match = &existing;
        }
        if (match == nullptr) {
            // The whole subtree is copied as it stands, so there is nothing to descend into.
            into.subkeys.push_back(subkey);
            continue;
        }
        match->flag = MergedFlag(match->flag, subkey.flag, false);
        MergeKey(*match, subkey);
    }
}

}  // namespace treewriter
