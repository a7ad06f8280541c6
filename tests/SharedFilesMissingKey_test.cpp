// ctest: run serial
// Shared-file release when the SharedDLLs key does not exist: the whole
// key is deleted for the run and put back afterwards, so nothing else may
// run beside this program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/InteractiveRun.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace {

// Deletes the key and puts its values back at the end, whatever happened.
class WithoutSharedDllsKey {
public:
    WithoutSharedDllsKey() : saved_(SaveSharedDllsKey()) { DeleteSharedDllsKey(); }
    ~WithoutSharedDllsKey() { RestoreSharedDllsKey(saved_); }
    WithoutSharedDllsKey(const WithoutSharedDllsKey&) = delete;
    WithoutSharedDllsKey& operator=(const WithoutSharedDllsKey&) = delete;

private:
    std::vector<SavedValue> saved_;
};

TEST(SharedFilesMissingKey, ChangesNothingAndAsksNothing)
{
    ScratchDir dir;
    std::string library = dir / "unused.dll";
    InstallFixture("fx_unregister.dll", library);
    std::string text = dir.File("unused.txt", "shared data");
    blockwriter::Contents contents;
    contents.productName = UniqueName("Missing SharedDLLs");
    contents.shared = blockwriter::Lines({library, text});
    std::string exe = PackTvun(dir / "uninst.exe", contents);

    SetSharedCount("C:\\tvtest\\kept across the test", 3);
    {
        WithoutSharedDllsKey missing;
        ASSERT_FALSE(SharedDllsKeyExists());

        EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), 1);
        EXPECT_TRUE(FileExists(library));
        EXPECT_TRUE(FileExists(text));
        EXPECT_FALSE(FileExists(library + ".trace"));
        EXPECT_FALSE(SharedDllsKeyExists());

        Process process = StartConfirmed(exe);
        RunEnd end = FinishRun(process);
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
        EXPECT_TRUE(FileExists(library));
        EXPECT_TRUE(FileExists(text));
        EXPECT_FALSE(SharedDllsKeyExists());
    }
    // The key's values are back.
    EXPECT_EQ(ReadSharedCount("C:\\tvtest\\kept across the test").Number(), 3u);
    DeleteSharedCount("C:\\tvtest\\kept across the test");
}

}  // namespace
