// The delete pass on the 95 family: the prefix made to report Windows 98
// for the uninstaller, no probe, and the registry step runs as on NT.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tools/TreeWriter.h"

// ctest: run serial

namespace {

using testsupport::TestKey;
using treewriter::MakeKey;
using treewriter::Tree;

// Programs started from now on see the 95 family; the previous setting is
// put back at the end, also when a check fails.
class Win98Mode {
public:
    Win98Mode()
    {
        HKEY key = NULL;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
        char previous[64] = {0};
        DWORD size = sizeof(previous) - 1;
        LONG read = RegQueryValueExA(key, "Version", NULL, NULL, reinterpret_cast<BYTE*>(previous), &size);
        hadPrevious_ = read == ERROR_SUCCESS;
        previous_ = previous;
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
        RegCloseKey(key);
    }
    ~Win98Mode()
    {
        HKEY key = NULL;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, KEY_ALL_ACCESS, &key);
        if (hadPrevious_)
            RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous_.c_str()),
                           static_cast<DWORD>(previous_.size() + 1));
        else
            RegDeleteValueA(key, "Version");
        RegCloseKey(key);
    }

private:
    bool hadPrevious_;
    std::string previous_;
};

// The version that a program started now reports, as cmd's "ver" prints it.
std::string ReportedVersion(const testsupport::ScratchDir& dir)
{
    std::string output = dir / "ver.txt";
    testsupport::RunProgram("C:\\windows\\system32\\cmd.exe", "/c ver > " + output);
    return testsupport::ReadFileBytes(output);
}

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
        ASSERT_NE(ReportedVersion(dir).find(" 4.10"), std::string::npos) << "the prefix does not report Windows 98";
        exitCode = testsupport::RunProgram(exe, "/SILENT /NOREMOVE");
    }
    EXPECT_EQ(ReportedVersion(dir).find(" 4.10"), std::string::npos) << "the NT family is back";
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(key.HasValue("", "Gone"));
    EXPECT_TRUE(key.HasValue("", "Kept"));
    EXPECT_FALSE(key.Has("L1"));
    EXPECT_TRUE(key.Has("Flagged\\Unlisted"));
}

}  // namespace
