// Registry removal through the real tvun.exe, silent, against the real
// registry of the Wine prefix: values and keys by their flags, bottom-up,
// missing keys, all four roots, empty and malformed trees.
#include "info/RegistryTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tvblock/TreeWriter.h"

namespace {

using testsupport::TestKey;
using treewriter::Key;
using treewriter::MakeKey;
using treewriter::Tree;

// A silent run of a packed copy with nothing but the Registry section.
int RunTree(const std::string& registry)
{
    testsupport::ScratchDir dir;
    blockwriter::Contents contents;
    contents.productName = testsupport::UniqueName("RegistryTest");
    contents.registry = registry;
    std::string exe = testsupport::PackTvun(dir / "uninstall.exe", contents);
    return testsupport::RunProgram(exe, "/SILENT /NOREMOVE");
}

TEST(RegistryRemoval, ValuesGoByTheirFlag)
{
    TestKey key(HKEY_CURRENT_USER);
    for (const char* name : {"One", "Zero", "Two", "Unlisted", ""})
        key.Set("", name);
    Tree tree;
    key.In(tree).values = {{"One", 1}, {"Zero", 0}, {"Two", 2}, {"", 1}};

    ASSERT_EQ(RunTree(treewriter::EncodeTree(tree)), 1);
    EXPECT_FALSE(key.HasValue("", "One"));
    EXPECT_TRUE(key.HasValue("", "Zero"));
    EXPECT_TRUE(key.HasValue("", "Two"));
    EXPECT_TRUE(key.HasValue("", "Unlisted"));
    EXPECT_FALSE(key.HasValue("", "")) << "the default value is listed with an empty name";
}

TEST(RegistryRemoval, FlaggedKeysGoBottomUpOnceTheyHaveNoSubkeys)
{
    TestKey key(HKEY_CURRENT_USER);
    key.Set("Leftovers", "a");
    key.Set("Leftovers", "b");
    key.Set("HasUnlisted", "v");
    key.Set("HasUnlisted", "w");
    key.Create("HasUnlisted\\Extra");
    key.Create("FlagTwo");
    key.Set("L1", "v");
    key.Set("L1\\L2", "v");
    key.Set("L1\\L2\\L3", "v");
    key.Set("L1\\L2\\L3\\L4", "unlisted");
    key.Create("Kept\\Gone");
    key.Create("Outer\\Inner\\Deep");
    Tree tree;
    key.In(tree).subkeys = {
        MakeKey(1, "Leftovers"),
        MakeKey(1, "HasUnlisted", {{"v", 1}}),
        MakeKey(2, "FlagTwo"),
        MakeKey(1, "L1", {{"v", 1}},
                {MakeKey(1, "L2", {{"v", 1}}, {MakeKey(1, "L3", {{"v", 1}}, {MakeKey(1, "L4")})})}),
        MakeKey(0, "Kept", {}, {MakeKey(1, "Gone")}),
        MakeKey(1, "Outer", {}, {MakeKey(1, "Inner")}),
    };

    ASSERT_EQ(RunTree(treewriter::EncodeTree(tree)), 1);
    EXPECT_FALSE(key.Has("Leftovers")) << "unlisted values go with their key";
    EXPECT_TRUE(key.Has("HasUnlisted\\Extra"));
    EXPECT_FALSE(key.HasValue("HasUnlisted", "v"));
    EXPECT_TRUE(key.HasValue("HasUnlisted", "w"));
    EXPECT_FALSE(key.Has("FlagTwo")) << "any key flag but 0 deletes";
    EXPECT_FALSE(key.Has("L1"));
    EXPECT_TRUE(key.Has("Kept"));
    EXPECT_FALSE(key.Has("Kept\\Gone"));
    EXPECT_TRUE(key.Has("Outer\\Inner\\Deep"));
    EXPECT_TRUE(key.Has(""));
}

// A listed key that is not there is passed over with everything its node
// lists; the bait entries name real keys and values relative to the
// parent, which a misread node would delete.
TEST(RegistryRemoval, MissingKeysAreSkippedWithTheirWholeNode)
{
    TestKey user(HKEY_CURRENT_USER);
    TestKey machine(HKEY_LOCAL_MACHINE);
    user.Set("", "Bait");
    user.Create("BaitKey");
    user.Create("Present");
    machine.Create("Present");
    machine.Set("", "v");
    Key missing = MakeKey(1, "Missing", {{"Bait", 1}},
                          {MakeKey(1, "BaitKey"), MakeKey(1, "Deeper", {{"Bait", 1}}, {MakeKey(1, "BaitKey")})});
    Tree tree;
    user.In(tree).subkeys = {missing, MakeKey(1, "Present")};
    // The user root's node also ends with a missing key.
    missing.name = testsupport::UniqueName("TvTestMissing");
    tree[treewriter::CurrentUser].subkeys.push_back(missing);
    Key& machineNode = machine.In(tree);
    machineNode.values = {{"v", 1}};
    machineNode.subkeys = {MakeKey(1, "Present")};

    ASSERT_EQ(RunTree(treewriter::EncodeTree(tree)), 1);
    EXPECT_TRUE(user.HasValue("", "Bait"));
    EXPECT_TRUE(user.Has("BaitKey"));
    EXPECT_FALSE(user.Has("Present")) << "the next sibling is still handled";
    EXPECT_FALSE(machine.Has("Present")) << "the next root is still handled";
    EXPECT_FALSE(machine.HasValue("", "v"));
}

TEST(RegistryRemoval, EveryRootIsWalkedInTurn)
{
    const HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    TestKey keys[] = {TestKey(roots[0]), TestKey(roots[1]), TestKey(roots[2]), TestKey(roots[3])};
    std::string rootValue = testsupport::UniqueName("TvTestRootValue");
    testsupport::SetValue(HKEY_CURRENT_USER, "", rootValue);
    Tree tree;
    for (TestKey& key : keys) {
        key.Set("", "v");
        key.Set("", "Stays");
        key.Set("Gone", "w");
        Key& node = key.In(tree);
        node.values = {{"v", 1}, {"Stays", 0}};
        node.subkeys = {MakeKey(1, "Gone", {{"w", 1}})};
    }
    // A root node's values are deleted in the predefined key itself.
    tree[treewriter::CurrentUser].values = {{rootValue, 1}};

    EXPECT_EQ(RunTree(treewriter::EncodeTree(tree)), 1);
    for (TestKey& key : keys) {
        SCOPED_TRACE(testsupport::RootName(key.Root()));
        EXPECT_FALSE(key.Has("Gone"));
        EXPECT_FALSE(key.HasValue("", "v"));
        EXPECT_TRUE(key.HasValue("", "Stays"));
    }
    EXPECT_FALSE(testsupport::ValueExists(HKEY_CURRENT_USER, "", rootValue));
    RegDeleteValueA(HKEY_CURRENT_USER, rootValue.c_str());
}

TEST(RegistryRemoval, EmptyTreesChangeNothing)
{
    struct Row {
        const char* name;
        std::string registry;
    };
    const Row rows[] = {
        {"empty section", ""},
        {"four empty roots", std::string(32, '\0')},
        {"four empty roots and bytes after them", std::string(32, '\0') + "\x01\x02\x03"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestKey key(HKEY_CURRENT_USER);
        key.Set("", "v");
        key.Create("Sub");
        EXPECT_EQ(RunTree(row.registry), 1);
        EXPECT_TRUE(key.HasValue("", "v"));
        EXPECT_TRUE(key.Has("Sub"));
    }
}

// A tree that is cut off or corrupt removes nothing at all; the complete
// one shows what it would remove.
TEST(RegistryRemoval, MalformedTreesRemoveNothing)
{
    auto build = [](const TestKey& key) {
        Tree tree;
        key.In(tree).subkeys = {MakeKey(1, "Gone", {{"v", 1}}, {MakeKey(1, "Child")})};
        return treewriter::EncodeTree(tree);
    };
    struct Row {
        const char* name;
        std::function<void(std::string&)> mangle;
        bool removes;
    };
    const Row rows[] = {
        {"complete", [](std::string&) {}, true},
        {"cut in half", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, false},
        {"last byte missing", [](std::string& bytes) { bytes.pop_back(); }, false},
        {"first count 0xFFFFFFFF", [](std::string& bytes) { bytes.replace(0, 4, 4, '\xFF'); }, false},
        {"ends in a name without its NUL",
         [](std::string& bytes) { bytes.resize(bytes.find("Child") + 5); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestKey key(HKEY_CURRENT_USER);
        key.Set("Gone", "v");
        key.Create("Gone\\Child");
        std::string bytes = build(key);
        row.mangle(bytes);
        // A tree that ends inside a node is refused with the whole block.
        EXPECT_EQ(RunTree(bytes), row.removes ? 1 : 0);
        EXPECT_EQ(key.Has("Gone\\Child"), !row.removes);
        EXPECT_EQ(key.HasValue("Gone", "v"), !row.removes);
    }
}

}  // namespace
