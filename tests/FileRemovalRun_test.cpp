// File and directory removal through the real tvun.exe, run silently on an
// installation in the prefix: what stays on disk shows what was done, and
// what is held waits for the restart in the pending deletes.
// ctest: run serial
#include <gtest/gtest.h>

#include <string>

#include "tests/support/HeldFile.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::DirectoryExists;
using testsupport::FileExists;
using testsupport::HeldFile;
using testsupport::kShareNoDelete;
using testsupport::ScratchDir;

// Packs small installations into a copy of the uninstaller, runs it silently as a separate process
// and judges it from outside by exit code, what is left on disk and which deletions are pending.
// Files that must resist are held open without delete sharing for the whole run, so their deletion
// can only be scheduled. Each test drops the pending deletions under its scratch folder at the
// end, since they are recorded outside that folder and would outlast it. The current directory
// belongs to the whole test process, so it is saved before a change and put back after the run.
std::string CurrentDirectory()
{
    char path[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, path);
    return path;
}

TEST(FileRemovalRun, SilentRunRemovesWhatItCanAndEndsWithOne)
{
    ScratchDir scratch;
    std::string app = scratch.Directory("app");
    std::string readOnly = scratch.File("app\\ro.txt");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string held1 = scratch.File("app\\held1.txt");
    std::string held2 = scratch.File("app\\held2.txt");
    std::string plain = scratch.File("app\\plain.txt");
    std::string lastFile = scratch.File("app\\last.txt");
    // Short lines are relative: they would name files in the directory
    // the uninstaller starts in, and none is passed to the system.
    std::string start = scratch.Directory("start");
    scratch.File("start\\a");
    scratch.File("start\\ab");
    scratch.File("start\\abc");

    // The parent is listed ahead of its child, so it is tried while the child is still inside and
    // fails. The child then goes, and the parent stays behind empty because it is not tried again.
    std::string parent = scratch.Directory("app\\parent");
    std::string child = scratch.Directory("app\\parent\\child");
    std::string full = scratch.Directory("app\\full");
    std::string kept = scratch.File("app\\full\\kept.txt");
    std::string empty = scratch.Directory("app\\empty");
    std::string lastDirectory = scratch.Directory("app\\lastdir");

    blockwriter::Contents contents;
    contents.productName = testsupport::UniqueName("FileRemovalRun");
    // Between the two held files stand a missing file and a file in a missing folder, then an
    // empty line and lines of one, two and three bytes. The last line has no CR LF and must still
    // be processed.
    contents.files = readOnly + "\r\n" + held1 + "\r\n" + app + "\\gone.txt\r\n" + app + "\\nodir\\gone.txt\r\n" +
                     held2 + "\r\n\r\na\r\nab\r\nabc\r\n" + plain + "\r\n" + lastFile;
    contents.directories = parent + "\r\n" + child + "\r\n" + full + "\r\n" + app + "\\gonedir\r\n" + empty +
                           "\r\n" + lastDirectory;
    std::string exe = testsupport::PackTvun(scratch / "uninst.exe", contents);

    HeldFile hold1(held1, kShareNoDelete);
    HeldFile hold2(held2, kShareNoDelete);
    ASSERT_TRUE(hold1.IsOpen() && hold2.IsOpen());
    std::string saved = CurrentDirectory();
    // The uninstaller starts in this directory, so a short line tried as a relative path would
    // delete one of the files placed here.
    SetCurrentDirectoryA(start.c_str());
    int code = testsupport::RunProgram(exe, "/SILENT /NOREMOVE");
    SetCurrentDirectoryA(saved.c_str());

    EXPECT_EQ(code, 1);
    EXPECT_FALSE(FileExists(readOnly));
    EXPECT_TRUE(FileExists(held1));
    EXPECT_TRUE(FileExists(held2));
    EXPECT_FALSE(FileExists(plain));
    EXPECT_FALSE(FileExists(lastFile));
    EXPECT_TRUE(FileExists(start + "\\a"));
    EXPECT_TRUE(FileExists(start + "\\ab"));
    EXPECT_TRUE(FileExists(start + "\\abc"));

    EXPECT_TRUE(DirectoryExists(parent));
    EXPECT_FALSE(DirectoryExists(child));
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(DirectoryExists(empty));
    EXPECT_FALSE(DirectoryExists(lastDirectory));
    // The comparison is exact and in section order: the missing files, the three-byte line and the
    // directories that could not be removed must not be scheduled.
    EXPECT_EQ(testsupport::PendingUnder(scratch.Path()), std::vector<std::string>({held1, held2}));
    testsupport::ForgetPendingUnder(scratch.Path());
}

// Nothing removed, what is held only scheduled: the run still reaches its
// end.
TEST(FileRemovalRun, RunWithOnlyFailuresEndsWithOne)
{
    ScratchDir scratch;
    std::string held = scratch.File("held.txt");
    std::string full = scratch.Directory("full");
    scratch.File("full\\kept.txt");
    blockwriter::Contents contents;
    contents.productName = testsupport::UniqueName("FileRemovalRunFailures");
    contents.files = held + "\r\n";
    contents.directories = full + "\r\n";
    std::string exe = testsupport::PackTvun(scratch / "uninst.exe", contents);

    HeldFile hold(held, kShareNoDelete);
    EXPECT_EQ(testsupport::RunProgram(exe, "/SILENT /NOREMOVE"), 1);
    EXPECT_TRUE(FileExists(held));
    EXPECT_TRUE(DirectoryExists(full));
    // The full directory is left in place, while the held file is both still there and marked for
    // the restart.
    EXPECT_TRUE(testsupport::DeletionPending(held));
    testsupport::ForgetPendingUnder(scratch.Path());
}

}  // namespace
