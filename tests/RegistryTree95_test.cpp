// The delete pass on the 95 family: the prefix made to report Windows 98
// for the uninstaller, no probe, and the registry step runs as on NT.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win98Mode.h"
#include "tvblock/TreeWriter.h"

// ctest: run serial

namespace {

using testsupport::ReportedVersion;
using testsupport::TestKey;
using testsupport::Win98Mode;
using treewriter::MakeKey;
using treewriter::Tree;

TEST(RegistryRemoval95, DeletePassRunsWithoutProbe)
{
    testsupport::ScratchDir dir;
    TestKey key(HKEY_CURRENT_USER);
    key.Set("", "Gone");
    key.Set("", "Kept");
    key.Set("L1\\L2\\L3", "v");
    key.Create("Flagged\\Unlisted");
    Tree tree;
    treewriter::Key& node = key.In(tree);
    node.values = {{"Gone", 1}, {"Kept", 0}};
    node.subkeys = {
        MakeKey(1, "Missing", {{"Kept", 1}}, {MakeKey(1, "L1")}),
        MakeKey(1, "L1", {}, {MakeKey(1, "L2", {}, {MakeKey(2, "L3", {{"v", 1}})})}),
        // RegDeleteKeyA takes a key's subkeys with it on this family: only
        // the emptiness test keeps this one.
        MakeKey(1, "Flagged"),
    };
    blockwriter::Contents contents;
    contents.productName = testsupport::UniqueName("RegistryTest95");
    contents.registry = treewriter::EncodeTree(tree);
    std::string exe = testsupport::PackTvun(dir / "uninstall.exe", contents);

    int exitCode = 0;
    {
        Win98Mode mode;
        ASSERT_NE(ReportedVersion(dir.Path()).find(" 4.10"), std::string::npos)
            << "the prefix does not report Windows 98";
        exitCode = testsupport::RunProgram(exe, "/SILENT /NOREMOVE");
    }
    EXPECT_EQ(ReportedVersion(dir.Path()).find(" 4.10"), std::string::npos) << "the NT family is back";
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(key.HasValue("", "Gone"));
    EXPECT_TRUE(key.HasValue("", "Kept"));
    EXPECT_FALSE(key.Has("L1"));
    EXPECT_TRUE(key.Has("Flagged\\Unlisted"));
}

}  // namespace
