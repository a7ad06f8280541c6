// The wininit.ini fallback of self-removal, on real rename files in a
// scratch folder that stands in for the Windows directory.
#include "run/SelfRemoval.h"

#include <gtest/gtest.h>

#include <string>

#include "core/RunLog.h"
#include "tests/support/HeldFile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::HeldFile;
using testsupport::ScratchDir;

const char kShortPath[] = "C:\\TVTEST\\UNINST~1.EXE";
const std::string kEntry = std::string("NUL=") + kShortPath;
const char kAbsent[] = "\x01(absent)";

struct Row {
    const char* name;
    std::string before;  // kAbsent: no file
    std::string after;
};

const Row kRows[] = {
    {"None", kAbsent, "[Rename]\r\n" + kEntry},
    {"ZeroBytes", "", "[Rename]\r\n" + kEntry},
    {"NoRenameLine", "[Boot]\r\na=1", "[Boot]\r\na=1\r\n[Rename]\r\n" + kEntry + "\r\n"},
    {"NoRenameLineEndingInCrLf", "[Boot]\r\na=1\r\n", "[Boot]\r\na=1\r\n\r\n[Rename]\r\n" + kEntry + "\r\n"},
    {"HeaderWithBlankIsNoHeader", "[Rename] \r\nx=y\r\n", "[Rename] \r\nx=y\r\n\r\n[Rename]\r\n" + kEntry + "\r\n"},
    {"Capitals", "[BOOT]\r\n[RENAME]\r\nx=y\r\n", "[BOOT]\r\n[RENAME]\r\n" + kEntry + "\r\nx=y\r\n"},
    {"SmallLetters", "[rename]\r\nx=y", "[rename]\r\n" + kEntry + "\r\nx=y"},
    {"TwoRenameLines", "[Rename]\r\na=b\r\n[Boot]\r\nc=d\r\n[Rename]\r\ne=f\r\n",
     "[Rename]\r\na=b\r\n[Boot]\r\nc=d\r\n[Rename]\r\n" + kEntry + "\r\ne=f\r\n"},
    {"EntryPresent", "[Rename]\r\na=b\r\n" + kEntry + "\r\nc=d\r\n", "[Rename]\r\na=b\r\n" + kEntry + "\r\nc=d\r\n"},
    {"EntryPresentAsLastLine", "[Rename]\r\n" + kEntry, "[Rename]\r\n" + kEntry},
    {"EntryPresentInLaterSection", "[Rename]\r\n[Boot]\r\n" + kEntry + "\r\n",
     "[Rename]\r\n[Boot]\r\n" + kEntry + "\r\n"},
    {"EntryInOtherCase", "[Rename]\r\nNUL=c:\\tvtest\\uninst~1.exe\r\n",
     "[Rename]\r\n" + kEntry + "\r\nNUL=c:\\tvtest\\uninst~1.exe\r\n"},
    {"EntryOnlyBeforeHeader", kEntry + "\r\n[Rename]\r\nx=y\r\n",
     kEntry + "\r\n[Rename]\r\n" + kEntry + "\r\nx=y\r\n"},
    {"LineFeedsOnly", "[Rename]\nx=y\n", "[Rename]\nx=y\n\r\n[Rename]\r\n" + kEntry + "\r\n"},
    {"HeaderIsLastLineWithoutCrLf", "[Boot]\r\na=1\r\n[Rename]", "[Boot]\r\na=1\r\n[Rename]\r\n" + kEntry + "\r\n"},
    {"HeaderIsLastLineWithCrLf", "[Rename]\r\n", "[Rename]\r\n" + kEntry + "\r\n"},
};

// Each row twice: as GetWindowsDirectoryA gives it, and ending with a
// backslash as a root directory does. The second is given with the "\\?\"
// prefix, under which a doubled backslash is an invalid name.
TEST(SelfRemoval, RenameFileShapes)
{
    for (const Row& row : kRows) {
        for (bool trailing : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (trailing ? " (trailing backslash)" : ""));
            ScratchDir scratch;
            std::string windows = scratch.Directory("windows");
            std::string renameFile = windows + "\\wininit.ini";
            if (row.before != kAbsent)
                testsupport::WriteFileBytes(renameFile, row.before);

            std::string given = trailing ? "\\\\?\\" + windows + "\\" : windows;
            EXPECT_EQ(AddRenameEntry(given.c_str(), kShortPath), 1);
            EXPECT_EQ(testsupport::ReadFileBytes(renameFile), row.after);
            EXPECT_FALSE(testsupport::FileExists(windows + "wininit.ini"));
        }
    }
}

// A file that is there but cannot be read must keep every line: it is left
// alone, not written over as if it were missing.
TEST(SelfRemoval, UnreadableRenameFileIsLeftAlone)
{
    ScratchDir scratch;
    std::string windows = scratch.Directory("windows");
    std::string renameFile = windows + "\\wininit.ini";
    const std::string content = "[Boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\OTHER.EXE\r\n";
    testsupport::WriteFileBytes(renameFile, content);
    {
        // Held for writing without read sharing, as an editor may hold it.
        HeldFile hold(renameFile, FILE_SHARE_WRITE | FILE_SHARE_DELETE, GENERIC_WRITE);
        ASSERT_TRUE(hold.IsOpen());
        EXPECT_EQ(AddRenameEntry(windows.c_str(), kShortPath), 0);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(renameFile), content);

    // A directory in the file's place cannot be opened as a file either.
    std::string other = scratch.Directory("other");
    scratch.Directory("other\\wininit.ini");
    EXPECT_EQ(AddRenameEntry(other.c_str(), kShortPath), 0);
    EXPECT_TRUE(testsupport::DirectoryExists(other + "\\wininit.ini"));
}

TEST(SelfRemoval, MissingWindowsDirectoryWritesNothing)
{
    ScratchDir scratch;
    std::string windows = scratch / "nowindows";
    EXPECT_LT(AddRenameEntry(windows.c_str(), kShortPath), 0);
    EXPECT_FALSE(testsupport::DirectoryExists(windows));
}

// A file without a short path (GetShortPathNameA fails for a file that is
// not there) gets no entry: the Windows directory's rename file is left as
// it was, and the log says the scheduling failed, with the delayed
// delete's error, instead of naming an empty short path.
TEST(SelfRemoval, NoShortPathNoRenameEntry)
{
    ScratchDir scratch;
    std::string missing = scratch / "gone\\uninst.exe";
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string renameFile = std::string(windows) + "\\wininit.ini";
    bool existed = testsupport::FileExists(renameFile);
    std::string before = testsupport::ReadFileBytes(renameFile);
    std::string log = scratch / "run.log";
    ASSERT_EQ(OpenRunLog(log.c_str()), 1);

    ScheduleThroughRenameFile(missing.c_str(), missing.c_str(), ERROR_CALL_NOT_IMPLEMENTED);
    CloseRunLog();

    EXPECT_EQ(testsupport::FileExists(renameFile), existed);
    EXPECT_EQ(testsupport::ReadFileBytes(renameFile), before);
    EXPECT_EQ(testsupport::ReadFileBytes(log),
              "failed\t" + missing + "\tneither the delayed delete nor the rename file took it; " +
                  testsupport::ErrorText(ERROR_CALL_NOT_IMPLEMENTED) + "\r\n");
}

// Which failed directories follow the executable into the pending deletes:
// only folders that hold it, spelt as in its path, deepest first.
struct FolderRow {
    const char* name;
    const char* path;
    const char* directories;
    const char* folders;
};

const FolderRow kFolderRows[] = {
    {"DeepestFirst", "C:\\P\\App\\bin\\u.exe", "C:\\P\r\nC:\\P\\App\\bin\r\nC:\\P\\App\r\n",
     "C:\\P\\App\\bin\r\nC:\\P\\App\r\nC:\\P\r\n"},
    {"OnlyThoseHoldingIt", "C:\\P\\App\\u.exe", "C:\\P\\Data\r\nC:\\P\\App\\Sub\r\nC:\\P\\Ap\r\nC:\\P\\App\r\n",
     "C:\\P\\App\r\n"},
    {"CaseAndTrailingBackslash", "C:\\Program Files\\Acme\\u.exe", "c:\\PROGRAM FILES\\acme\\\r\n",
     "C:\\Program Files\\Acme\r\n"},
    {"DuplicatesOnce", "C:\\P\\u.exe", "C:\\P\r\nc:\\p\\\r\nC:\\P", "C:\\P\r\n"},
    {"NeverTheRoot", "C:\\P\\u.exe", "C:\\\r\nC:\r\nC:\\P\r\n", "C:\\P\r\n"},
    {"NotTheFileItself", "C:\\P\\u.exe", "C:\\P\\u.exe\r\n", ""},
    {"RelativeAndDeviceLinesNever", "C:\\P\\u.exe", "P\r\n\\\\?\\C:\\P\r\n\\P\r\n", ""},
    {"ShareBelowItsRoot", "\\\\srv\\share\\P\\u.exe", "\\\\srv\\share\r\n\\\\srv\\share\\P\r\n",
     "\\\\srv\\share\\P\r\n"},
    {"PathNotQualified", "\\\\?\\C:\\P\\u.exe", "\\\\?\\C:\\P\r\n", ""},
};

TEST(SelfRemoval, FoldersHoldingTheExecutable)
{
    for (const FolderRow& row : kFolderRows) {
        SCOPED_TRACE(row.name);
        ByteBuffer directories(row.directories);
        ByteBuffer folders;
        ListFoldersHolding(row.path, directories, folders);
        EXPECT_EQ(testsupport::Bytes(folders), row.folders);
    }
}

}  // namespace
