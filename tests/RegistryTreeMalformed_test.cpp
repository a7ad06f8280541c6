// Malformed Registry sections: every truncation of a small tree, corrupt
// counts, names without their NUL, deep and long trees. The load refuses a
// malformed tree, and the walker reads nothing outside the section.
#include "info/RegistryTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/UninstallInfo.h"
#include "tests/support/RegistrySpy.h"
#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/TreeWriter.h"

namespace {

using testsupport::RegistrySpy;
using treewriter::MakeKey;
using treewriter::Tree;

const HKEY kRoots[4] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};

// The section's bytes copied to the end of a page that is followed by an
// inaccessible one, and a ByteBuffer whose Data points there while the
// copy lives: any read past the last byte faults and ends the program.
class GuardedSection {
public:
    explicit GuardedSection(const std::string& bytes)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        size_t page = system.dwPageSize;
        size_t dataPages = (bytes.size() + page - 1) / page;
        base_ = static_cast<char*>(VirtualAlloc(NULL, (dataPages + 1) * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD previous = 0;
        VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &previous);
        bytes_ = base_ + dataPages * page - bytes.size();
        if (!bytes.empty())
            memcpy(bytes_, bytes.data(), bytes.size());
        testsupport::SetBytes(section_, bytes);
        own_ = section_.Data;
        section_.Data = reinterpret_cast<uint8_t*>(bytes_);
    }
    ~GuardedSection()
    {
        section_.Data = own_;
        VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardedSection(const GuardedSection&) = delete;
    GuardedSection& operator=(const GuardedSection&) = delete;

    const char* Bytes() const { return bytes_; }
    const ByteBuffer& Section() const { return section_; }
    TreeBytes Tree() const
    {
        TreeBytes tree = {reinterpret_cast<const uint8_t*>(bytes_), static_cast<uint32_t>(section_.Length)};
        return tree;
    }

private:
    char* base_;
    char* bytes_;
    ByteBuffer section_;
    uint8_t* own_;
};

std::string Number(uint32_t number)
{
    return treewriter::BigEndian32(number);
}

// A tree that lists something under every root; its last byte ends the
// name "Last"'s node.
Tree SmallTree()
{
    Tree tree;
    tree[treewriter::ClassesRoot].subkeys = {MakeKey(1, "TvMalformed", {{"v", 1}}, {MakeKey(1, "Sub")})};
    tree[treewriter::CurrentUser].values = {{"RootValue", 1}, {"", 0}};
    tree[treewriter::CurrentUser].subkeys = {
        MakeKey(0, "Software", {}, {MakeKey(1, "TvMalformed", {{"", 1}, {"w", 2}}, {MakeKey(2, "Deep")})}),
    };
    tree[treewriter::LocalMachine].subkeys = {MakeKey(1, "Gone"), MakeKey(0, "Kept", {{"x", 1}})};
    tree[treewriter::Users].subkeys = {MakeKey(1, "Last")};
    return tree;
}

// A chain of nested keys below the first root, three empty roots after it.
std::string Chain(uint32_t depth)
{
    std::string level = Number(0) + Number(1) + Number(1) + std::string("K", 2);
    std::string bytes;
    bytes.reserve(depth * level.size() + 32);
    for (uint32_t i = 0; i < depth; ++i)
        bytes += level;
    bytes += std::string(8, '\0');
    return bytes + std::string(24, '\0');
}

struct Row {
    std::string name;
    std::string bytes;
    bool wellFormed;
    bool walkDirectly;  // not so deep that the walker on its own would exhaust the stack
};

std::vector<Row> Rows()
{
    std::string complete = treewriter::EncodeTree(SmallTree());
    std::vector<Row> rows;
    rows.push_back({"complete", complete, true, true});
    for (size_t length = 1; length < complete.size(); ++length)
        rows.push_back({"cut to " + std::to_string(length) + " bytes", complete.substr(0, length), false, true});

    std::string fourth = treewriter::EncodeNode(SmallTree()[treewriter::Users]);
    size_t lastSubkeyCount = complete.size() - fourth.size() + 4;
    auto with = [&](size_t at, const std::string& number) {
        std::string bytes = complete;
        bytes.replace(at, 4, number);
        return bytes;
    };
    rows.push_back({"first value count 0xFFFFFFFF", with(0, Number(0xFFFFFFFF)), false, true});
    rows.push_back({"first subkey count 0xFFFFFFFF", with(4, Number(0xFFFFFFFF)), false, true});
    rows.push_back({"first value count 0x80000000", with(0, Number(0x80000000)), false, true});
    rows.push_back({"first value count 0x7FFFFFFF", with(0, Number(0x7FFFFFFF)), false, true});
    rows.push_back({"last subkey count one too many", with(lastSubkeyCount, Number(2)), false, true});
    rows.push_back({"last count runs past the end", with(complete.size() - 4, Number(1)), false, true});
    rows.push_back({"ends in a name without its NUL", complete.substr(0, complete.rfind("Last") + 4), false, true});
    std::string unterminated = complete;
    unterminated.replace(unterminated.rfind("Last") + 4, std::string::npos, 13, 'x');
    rows.push_back({"last name and node all text", unterminated, false, true});
    rows.push_back({"bytes after the fourth root", complete + "\xFF\xFF\xFF\xFF" + "junk", true, true});

    rows.push_back({"chain at the depth limit", Chain(kMaxTreeDepth), true, true});
    rows.push_back({"chain one level too deep", Chain(kMaxTreeDepth + 1), false, true});
    rows.push_back({"chain 200000 levels deep", Chain(200000), false, false});
    std::string cutChain = Chain(200000);
    rows.push_back({"deep chain cut off", cutChain.substr(0, cutChain.size() - 40), false, false});

    // 200000 value entries with empty names, about 1 MB: long but sound.
    std::string manyValues = Number(200000);
    for (int i = 0; i < 200000; ++i)
        manyValues += std::string(1, '\0') + Number(0);
    rows.push_back({"200000 values", manyValues + Number(0) + std::string(24, '\0'), true, true});
    // Far more entries than the bytes left could hold: refused at the count.
    rows.push_back({"count 0xFFFFFFFF before 1 MB of zeros", Number(0xFFFFFFFF) + std::string(1 << 20, '\0'), false,
                    true});
    return rows;
}

// The walker on its own, over all four roots as a pass runs it, against a
// registry in which every listed key exists and is empty.
void WalkDirectly(const GuardedSection& guarded, uint8_t probe)
{
    RegistrySpy spy(RegistrySpy::FakeRegistry);
    uint32_t cursor = 0;
    for (HKEY root : kRoots) {
        PtrList keyPath;
        char rootName[] = "ROOT";
        keyPath.Add(rootName, -1);
        ByteBuffer failedKeys;
        FailedKeyList failed(failedKeys);
        WalkRegistryTree(root, guarded.Bytes(), guarded.Section(), &cursor, probe, probe ? nullptr : &keyPath,
                         probe ? nullptr : &failed);
        EXPECT_EQ(failedKeys.Length, 0);
        if (!probe) {
            EXPECT_EQ(keyPath.Count, 1);
        }
        if (cursor == kTreeStopped)
            break;
        EXPECT_LE(cursor, static_cast<uint32_t>(guarded.Section().Length));
    }
    EXPECT_EQ(spy.OpenKeys(), 0u);
    EXPECT_TRUE(spy.Faults.empty());
}

// The load refuses the block before anything runs; a sound tree is walked
// by both passes without leaving a key open.
TEST(MalformedRegistryTree, IsRefusedAtLoad)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        GuardedSection guarded(row.bytes);
        EXPECT_EQ(CheckTree(guarded.Tree()) == 1, row.wellFormed);

        blockwriter::Contents contents;
        contents.productName = "P";
        contents.registry = row.bytes;
        ByteBuffer block;
        testsupport::SetBytes(block, blockwriter::StoredBlock(blockwriter::PlainBlock(contents), {3, 5}, {7, 11}));
        EXPECT_EQ(CheckStoredBlock(block), row.wellFormed ? Loaded : Corrupt);
        if (!row.wellFormed)
            continue;

        ByteBuffer section;
        testsupport::SetBytes(section, row.bytes);
        RegistrySpy spy(RegistrySpy::FakeRegistry);
        EXPECT_EQ(ProbeRegistryAccess(section), 1);
        size_t probeCalls = spy.Calls.size();
        ByteBuffer failedKeys;
        RemoveRegistryEntries(section, failedKeys);
        if (row.name == "complete") {
            EXPECT_GT(spy.Calls.size(), probeCalls);
        }
        EXPECT_EQ(spy.OpenKeys(), 0u);
    }
}

// The walker itself never reads past the section, whatever the bytes, and
// stops at the first impossible read without leaving a key open.
TEST(MalformedRegistryTree, WalkerReadsOnlyInsideTheSection)
{
    for (const Row& row : Rows()) {
        if (!row.walkDirectly)
            continue;
        SCOPED_TRACE(row.name);
        GuardedSection guarded(row.bytes);
        WalkDirectly(guarded, 1);
        WalkDirectly(guarded, 0);
        uint32_t cursor = 0;
        SkipNode(guarded.Tree(), &cursor);
    }
}

}  // namespace
