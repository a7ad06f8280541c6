// Fuzzes the registry tree walker on an in-memory registry bound to its
// registry seam: the tree comes from the input, and the registry holds what
// it names plus decoys, refused keys, missing keys and a key that vanishes
// during the walk. The probe must change nothing; the delete pass may
// delete only what the tree flags, and every key the walker opens is closed.
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "fuzz/ReferenceTree.h"
#include "fuzz/MemoryRegistry.h"
#include "info/RegistryTree.h"

namespace {

namespace registry = memoryregistry;

const char kDecoy[] = "~decoy~";
// Set when a key vanished behind the walker's back in this pass.
bool vanished = false;

void Fail(const char* what, const std::string& detail = "")
{
    fprintf(stderr, "finding: %s %s\n", what, detail.c_str());
    abort();
}

// A path as the registry resolves it: empty names stand for the key itself.
std::string Normal(int root, const std::string& path)
{
    std::string text = registry::kRootNames[root];
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('\\', from);
        std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty())
            text += "\\" + part;
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return registry::Folded(text);
}

std::string NormalRecorded(const std::string& line)
{
    size_t slash = line.find('\\');
    std::string rootName = line.substr(0, slash);
    for (int root = 0; root < 4; ++root) {
        if (rootName == registry::kRootNames[root])
            return Normal(root, slash == std::string::npos ? "" : line.substr(slash + 1));
    }
    Fail("recorded key outside the four roots", line);
    return "";
}

bool StillThere(const std::string& line)
{
    std::string normal = NormalRecorded(line);
    size_t slash = normal.find('\\');
    if (slash == std::string::npos)
        return true;
    for (int root = 0; root < 4; ++root) {
        if (normal.compare(0, slash, registry::kRootNames[root]) == 0)
            return registry::FindKey(root, normal.substr(slash + 1)) != NULL;
    }
    return false;
}

// A path with an empty or doubled separator cannot be made in a registry.
bool Creatable(const std::string& path)
{
    if (path.empty() || path.front() == '\\' || path.back() == '\\')
        return false;
    return path.find("\\\\") == std::string::npos;
}

uint32_t Mix(uint32_t seed, uint32_t index)
{
    uint32_t x = seed ^ (index * 0x9E3779B9u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

void Populate(const ReferenceTree& tree, uint32_t seed)
{
    registry::ClearRegistry();
    std::set<std::string> missing;
    for (size_t i = 0; i < tree.keys.size(); ++i) {
        const ListedKey& listed = tree.keys[i];
        uint32_t dice = seed == 0 ? 0 : Mix(seed, static_cast<uint32_t>(i));
        if (!Creatable(listed.path) || (dice & 7) == 1) {
            missing.insert(Normal(listed.root, listed.path));
            continue;
        }
        bool underMissing = false;
        for (const std::string& gone : missing) {
            std::string mine = Normal(listed.root, listed.path);
            if (mine.compare(0, gone.size() + 1, gone + "\\") == 0)
                underMissing = true;
        }
        if (underMissing)
            continue;
        registry::Key& key = registry::AddKey(listed.root, listed.path);
        key.denyWrite = key.denyWrite || (dice & 0x38) == 0x08;
        key.denyAll = key.denyAll || (dice & 0x1C0) == 0x40;
        if ((dice & 0x600) == 0x200) {
            registry::AddKey(listed.root, listed.path + "\\" + kDecoy);
        }
        registry::Key* again = registry::FindKey(listed.root, listed.path);
        if ((dice & 0x800) != 0)
            again->values.push_back(kDecoy);
    }
    for (const ListedValue& value : tree.values) {
        registry::Key* key = value.path.empty() ? &registry::Root(value.root) : registry::FindKey(value.root, value.path);
        if (key != NULL && Creatable(value.path.empty() ? "x" : value.path))
            key->values.push_back(value.name);
    }
    registry::Root(0).values.push_back(kDecoy);
    registry::AddKey(2, kDecoy);
}

// Another program deletes one of the listed keys at the chosen call.
void VanishDuring(const ReferenceTree& tree, uint32_t seed)
{
    if (tree.keys.empty() || (seed & 0x30000) != 0x10000)
        return;
    const ListedKey victim = tree.keys[Mix(seed, 77) % tree.keys.size()];
    int when = static_cast<int>(Mix(seed, 78) % 64) + 1;
    registry::SetBeforeCall([victim, when](int call) {
        if (call == when && Creatable(victim.path) && registry::RemoveKeyBehindTheBack(victim.root, victim.path))
            vanished = true;
    });
}

void CheckDeletePass(const ReferenceTree& tree, ByteBuffer& failedKeys)
{
    std::set<std::string> flaggedKeys;
    // A key reached through an empty name is no key of the tree: that name
    // would only name its parent again. The log calls it left all the same,
    // so its line (that path and a backslash) may be recorded, and so may
    // the key of a flagged value that is left.
    std::set<std::string> recordable;
    for (const ListedKey& key : tree.keys) {
        if (key.flag != 0 && Creatable(key.path))
            flaggedKeys.insert(Normal(key.root, key.path));
        if (key.flag != 0)
            recordable.insert(Normal(key.root, key.path));
    }
    for (const ListedValue& value : tree.values) {
        if (value.flag == 1)
            recordable.insert(Normal(value.root, value.path));
    }
    std::set<std::string> flaggedValues;
    for (const ListedValue& value : tree.values) {
        if (value.flag == 1 && (value.path.empty() || Creatable(value.path)))
            flaggedValues.insert(Normal(value.root, value.path) + ":" + registry::Folded(value.name));
    }
    for (const std::string& deleted : registry::DeletedKeys()) {
        if (flaggedKeys.count(registry::Folded(deleted)) == 0)
            Fail("deleted a key the tree does not flag:", deleted);
    }
    for (const std::string& deleted : registry::DeletedValues()) {
        size_t colon = deleted.find(':');
        std::string key = deleted.substr(0, colon);
        std::string name = deleted.substr(colon + 1);
        if (flaggedValues.count(registry::Folded(key) + ":" + registry::Folded(name)) == 0)
            Fail("deleted a value the tree does not flag:", deleted);
    }
    // A name holding CR LF cannot stand on one line of the list (the Details
    // window shows it over two): the lines are checked for other trees only.
    for (const ListedKey& key : tree.keys) {
        if (key.path.find("\r\n") != std::string::npos)
            return;
    }
    // Every line: a flagged key of the tree, once, letter case ignored.
    std::set<std::string> seen;
    ByteBuffer line;
    int32_t cursor = 0;
    int32_t lines = 0;
    while (failedKeys.HasIndex(cursor)) {
        failedKeys.ReadLine(&cursor, line, 0);
        std::string text(reinterpret_cast<const char*>(line.Data), static_cast<size_t>(line.Length));
        if (recordable.count(NormalRecorded(text)) == 0)
            Fail("recorded a key the tree does not flag:", text);
        if (!seen.insert(registry::Folded(text)).second)
            Fail("recorded a key twice:", text);
        // What is reported as left must be there (unless another program
        // took it after it was reported); a line ending in the backslash of
        // an empty name names no key that could be.
        if (!vanished && text.back() != '\\' && !StillThere(text))
            Fail("recorded a key that is gone:", text);
        ++lines;
    }
    if (failedKeys.Length > 0 && (failedKeys.Length < 2 || failedKeys.Data[failedKeys.Length - 2] != '\r' ||
                                  failedKeys.Data[failedKeys.Length - 1] != '\n'))
        Fail("a recorded key without its CR LF");
    (void)lines;
}

ByteBuffer SectionOf(const std::string& bytes)
{
    ByteBuffer section;
    section.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    return section;
}

}  // namespace

// Four control bytes (which keys are missing, refused, hold decoys, or
// vanish), then the Registry section.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t seed = static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                    static_cast<uint32_t>(data[2]) << 8 | data[3];
    std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    ReferenceTree tree(bytes);
    WalkerRegistry = registry::kCalls;

    Populate(tree, seed);
    vanished = false;
    VanishDuring(tree, seed);
    ByteBuffer probed = SectionOf(bytes);
    ProbeRegistryAccess(probed);
    if (registry::ChangingCalls() != 0)
        Fail("the probe changed the registry");
    if (registry::OpenKeyCount() != 0)
        Fail("the probe left a key open");

    Populate(tree, seed);
    vanished = false;
    VanishDuring(tree, seed);
    ByteBuffer failedKeys;
    ByteBuffer section = SectionOf(bytes);
    RemoveRegistryEntries(section, failedKeys);
    if (registry::OpenKeyCount() != 0)
        Fail("the delete pass left a key open");
    CheckDeletePass(tree, failedKeys);
    registry::ClearRegistry();
    return 0;
}
