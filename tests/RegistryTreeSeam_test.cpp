// The walker in this process against the real registry, its calls seen and
// some keys refused through the registry seam: access failures in both
// passes, the read-only fallback, closing keys, recording undeletable keys.
#include "info/RegistryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "core/RunLog.h"
#include "core/State.h"
#include "tests/support/Registry.h"
#include "tests/support/RegistrySpy.h"
#include "tests/support/TestSupport.h"
#include "tvblock/TreeWriter.h"

namespace {

using testsupport::RegistrySpy;
using testsupport::TestKey;
using treewriter::Key;
using treewriter::MakeKey;
using treewriter::Tree;

std::string Failed()
{
    return testsupport::Bytes(FailedRegistryKeys);
}

class RegistryWalker : public ::testing::Test {
protected:
    void SetUp() override { FailedRegistryKeys.Assign(static_cast<const char*>(nullptr)); }

    static uint8_t Probe(const Tree& tree)
    {
        ByteBuffer section;
        testsupport::SetBytes(section, treewriter::EncodeTree(tree));
        return ProbeRegistryAccess(section);
    }

    static void Remove(const std::string& bytes)
    {
        ByteBuffer section;
        testsupport::SetBytes(section, bytes);
        RemoveRegistryEntries(section, FailedRegistryKeys);
    }
    static void Remove(const Tree& tree) { Remove(treewriter::EncodeTree(tree)); }
};

TEST_F(RegistryWalker, EmptyTreesMakeNoRegistryCall)
{
    RegistrySpy spy;
    Remove(std::string());
    EXPECT_TRUE(spy.Calls.empty());
    Tree empty;
    EXPECT_EQ(treewriter::EncodeTree(empty), std::string(32, '\0'));
    EXPECT_EQ(Probe(empty), 1);
    Remove(empty);
    EXPECT_TRUE(spy.Calls.empty());
}

// Every key the walker opens is closed once, and before its deletion; the
// probe only opens and closes.
TEST_F(RegistryWalker, KeysAreClosedOnceAndBeforeTheirDeletion)
{
    TestKey key(HKEY_CURRENT_USER);
    key.Set("A\\B\\C", "v");
    key.Create("A\\B\\Kept\\Unlisted");
    key.Create("D");
    Tree tree;
    key.In(tree).subkeys = {
        MakeKey(1, "A", {}, {MakeKey(1, "B", {}, {MakeKey(1, "C", {{"v", 1}}), MakeKey(1, "Kept")})}),
        MakeKey(0, "D"),
        MakeKey(1, "Missing", {}, {MakeKey(1, "D")}),
    };
    RegistrySpy spy;
    EXPECT_EQ(Probe(tree), 1);
    EXPECT_EQ(spy.CountCalls("delete"), 0u);
    EXPECT_EQ(spy.CountCalls("enum"), 0u);
    EXPECT_EQ(spy.OpenKeys(), 0u);
    spy.Calls.clear();

    Remove(tree);
    EXPECT_TRUE(spy.Faults.empty()) << spy.Faults.front();
    EXPECT_EQ(spy.OpenKeys(), 0u);
    EXPECT_FALSE(key.Has("A\\B\\C"));
    EXPECT_TRUE(key.Has("A\\B\\Kept\\Unlisted"));
    EXPECT_TRUE(key.Has("D"));
    EXPECT_EQ(spy.CountCalls("delete key"), 1u) << "only C is empty";
}

// A key that refuses read-write access but whose node lists no values is
// walked read-only: its flagged subkeys still go.
TEST_F(RegistryWalker, RefusedKeyWithoutListedValuesIsWalkedReadOnly)
{
    TestKey key(HKEY_CURRENT_USER);
    key.Set("Locked\\Child", "v");
    key.Create("Locked\\Child\\Grand");
    Tree tree;
    key.In(tree).subkeys = {
        MakeKey(1, "Locked", {}, {MakeKey(1, "Child", {{"v", 1}}, {MakeKey(1, "Grand")})}),
    };
    RegistrySpy spy;
    spy.Refuse(key.FullName("Locked"));
    EXPECT_EQ(Probe(tree), 1);
    spy.Calls.clear();

    Remove(tree);
    EXPECT_EQ(std::count(spy.Calls.begin(), spy.Calls.end(), "open rw " + key.FullName("Locked")), 1);
    EXPECT_EQ(std::count(spy.Calls.begin(), spy.Calls.end(), "open r " + key.FullName("Locked")), 1);
    EXPECT_FALSE(key.Has("Locked\\Child"));
    EXPECT_TRUE(key.Has("Locked")) << "the seam refuses its deletion too";
    EXPECT_EQ(Failed(), key.FullName("Locked") + "\r\n");
    EXPECT_TRUE(spy.Faults.empty());
    EXPECT_EQ(spy.OpenKeys(), 0u);
}

TEST_F(RegistryWalker, ProbeFailsAtARefusedKeyItCannotWalk)
{
    struct Row {
        const char* name;
        std::vector<treewriter::Value> values;
        LONG readResult;
        uint8_t probe;
    };
    const Row rows[] = {
        {"lists a value flagged 0", {{"v", 0}}, ERROR_SUCCESS, 0},
        {"lists a value flagged 1", {{"v", 1}}, ERROR_SUCCESS, 0},
        {"read access refused too", {}, ERROR_ACCESS_DENIED, 0},
        {"read open fails otherwise: skipped", {}, ERROR_FILE_NOT_FOUND, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestKey user(HKEY_CURRENT_USER);
        TestKey machine(HKEY_LOCAL_MACHINE);
        user.Set("Locked", "v");
        user.Create("Locked\\Child");
        machine.Create("Gone");
        Tree tree;
        user.In(tree).subkeys = {MakeKey(1, "Locked", row.values, {MakeKey(1, "Child")})};
        machine.In(tree).subkeys = {MakeKey(1, "Gone")};
        RegistrySpy spy;
        spy.Refuse(user.FullName("Locked"), row.readResult);

        EXPECT_EQ(Probe(tree), row.probe);
        EXPECT_EQ(spy.CountCalls("HKEY_LOCAL_MACHINE") > 0, row.probe == 1) << "later roots are probed only after a pass";
        EXPECT_EQ(spy.CountCalls("HKEY_USERS") > 0, false);
        EXPECT_EQ(spy.CountCalls("delete"), 0u);
        EXPECT_EQ(spy.OpenKeys(), 0u);
        EXPECT_TRUE(user.Has("Locked\\Child"));
        EXPECT_TRUE(user.HasValue("Locked", "v"));
        EXPECT_TRUE(machine.Has("Gone"));
    }
}

// In delete mode an access failure ends the work on the enclosing key's
// remaining subkeys; the refused key and the flagged enclosing key are
// recorded, the rest of the tree is still walked.
TEST_F(RegistryWalker, AccessFailureSkipsTheRestOfTheNode)
{
    TestKey user(HKEY_CURRENT_USER);
    TestKey machine(HKEY_LOCAL_MACHINE);
    user.Create("A\\Locked\\Child");
    user.Create("A\\After");
    user.Create("D");
    machine.Create("E");
    Tree tree;
    user.In(tree).subkeys = {
        MakeKey(1, "A", {},
                {MakeKey(1, "Locked", {{"v", 0}}, {MakeKey(1, "Child")}), MakeKey(1, "After")}),
        MakeKey(1, "D"),
    };
    machine.In(tree).subkeys = {MakeKey(1, "E")};
    RegistrySpy spy;
    spy.Refuse(user.FullName("A\\Locked"));

    Remove(tree);
    EXPECT_TRUE(user.Has("A\\Locked\\Child"));
    EXPECT_TRUE(user.Has("A\\After"));
    EXPECT_EQ(spy.CountCalls("After"), 0u) << "no registry call for the skipped entries";
    EXPECT_EQ(spy.CountCalls("Child"), 0u);
    EXPECT_FALSE(user.Has("D"));
    EXPECT_FALSE(machine.Has("E"));
    EXPECT_EQ(Failed(), user.FullName("A\\Locked") + "\r\n" + user.FullName("A") + "\r\n");
    EXPECT_EQ(spy.OpenKeys(), 0u);
}

// Every key the log calls left is in the failure list, also one the delete
// pass could not open and a flagged key with an empty name, which names no
// subkey and is never opened.
TEST_F(RegistryWalker, KeysLoggedAsLeftAreRecorded)
{
    TestKey user(HKEY_CURRENT_USER);
    user.Set("Kept\\Refused", "v");
    user.Create("Unopenable");
    user.Create("Removed");
    Tree tree;
    // A refusal ends the work on its parent's other subkeys: it has one alone.
    user.In(tree).subkeys = {
        MakeKey(0, "Kept", {}, {MakeKey(1, "Refused", {{"v", 1}})}),
        MakeKey(1, "Unopenable"),
        MakeKey(1, ""),
        MakeKey(1, "Removed"),
    };
    RegistrySpy spy;
    spy.Refuse(user.FullName("Kept\\Refused"));
    spy.Refuse(user.FullName("Unopenable"), ERROR_INVALID_HANDLE);
    testsupport::ScratchDir dir;
    std::string log = dir / "run.log";
    ASSERT_EQ(OpenRunLog(log.c_str()), 1);
    Remove(tree);
    CloseRunLog();

    std::vector<std::string> left;
    for (const std::string& line : testsupport::TextLines(testsupport::ReadFileBytes(log))) {
        if (line.compare(0, 5, "left\t") == 0)
            left.push_back(line.substr(5, line.find('\t', 5) - 5));
    }
    EXPECT_EQ(left, std::vector<std::string>({user.FullName("Kept\\Refused"), user.FullName("Unopenable"),
                                              user.FullName("") + "\\"}));
    std::string listed;
    for (const std::string& key : left)
        listed += key + "\r\n";
    EXPECT_EQ(Failed(), listed);
    EXPECT_FALSE(user.Has("Removed"));
}

// A key listed twice: left the first time, for a subkey that only the
// second listing names, and removed the second time. It is not left.
TEST_F(RegistryWalker, KeyRemovedByALaterListingIsNotLeft)
{
    TestKey user(HKEY_CURRENT_USER);
    user.Create("Twice\\Sub");
    Tree tree;
    user.In(tree).subkeys = {
        MakeKey(1, "Twice"),
        MakeKey(1, "TWICE", {}, {MakeKey(1, "Sub")}),
    };
    testsupport::ScratchDir dir;
    std::string log = dir / "run.log";
    ASSERT_EQ(OpenRunLog(log.c_str()), 1);
    Remove(tree);
    CloseRunLog();

    EXPECT_FALSE(user.Has("Twice"));
    EXPECT_EQ(Failed(), "");
    std::vector<std::string> lines = testsupport::TextLines(testsupport::ReadFileBytes(log));
    EXPECT_EQ(lines, std::vector<std::string>({
                         "left\t" + user.FullName("Twice") + "\tholds other content: subkey \"Sub\"",
                         "removed\t" + user.FullName("TWICE\\Sub"),
                         "removed\t" + user.FullName("TWICE"),
                     }));
}

// Full paths from the root, one line per key whatever the letter case or
// how often the key is met, lines already there included.
TEST_F(RegistryWalker, UndeletableKeysAreRecordedOnce)
{
    TestKey user(HKEY_CURRENT_USER);
    TestKey machine(HKEY_LOCAL_MACHINE);
    user.Create("X\\Y\\Unlisted");
    user.Create("Twice\\Unlisted");
    machine.Create("M\\Unlisted");
    Tree tree;
    user.In(tree).subkeys = {
        MakeKey(0, "X", {}, {MakeKey(1, "Y")}),
        MakeKey(1, "Twice"),
        MakeKey(1, "TWICE"),
        MakeKey(1, "twice"),
    };
    machine.In(tree).subkeys = {MakeKey(1, "M")};
    std::string earlier = user.FullName("X\\Y");
    std::transform(earlier.begin(), earlier.end(), earlier.begin(),
                   [](unsigned char c) { return static_cast<char>(tolower(c)); });
    FailedRegistryKeys.Append("C:\\some\\file\r\n", 0).Append(earlier.c_str(), 0).Append("\r\n", 0);

    Remove(tree);
    EXPECT_EQ(Failed(), "C:\\some\\file\r\n" + earlier + "\r\n" + user.FullName("Twice") + "\r\n" +
                            machine.FullName("M") + "\r\n");
    EXPECT_TRUE(user.Has("X\\Y\\Unlisted"));
    EXPECT_TRUE(user.Has("Twice\\Unlisted"));
}

}  // namespace
