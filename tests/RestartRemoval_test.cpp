// What the files and directories steps leave to the restart, in this
// process: held files, then the directories that hold nothing else, deepest
// first, in the prefix's pending deletes; the 95 family's rename file
// through the seam of the delayed delete, which Wine never refuses; the
// uninstaller's own file and folders.
// ctest: run serial
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RunLog.h"
#include "core/State.h"
#include "run/FileRemoval.h"
#include "run/SelfRemoval.h"
#include "tests/support/HeldFile.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

class RestartRemoval : public ::testing::Test {
protected:
    void TearDown() override
    {
        ForgetPendingUnder(scratch.Path());
        DelayedMove = DelayedDelete;
        FailedFiles.Assign("");
        FailedDirectories.Assign("");
        RemovedAtRestart.Assign("");
    }

    // The two steps on the lines, silently.
    void Remove(const std::vector<std::string>& files, const std::vector<std::string>& directories)
    {
        ByteBuffer filesText;
        ByteBuffer directoriesText;
        for (const std::string& file : files)
            filesText.Append(file.c_str()).Append("\r\n");
        for (const std::string& directory : directories)
            directoriesText.Append(directory.c_str()).Append("\r\n");
        RemoveFiles(filesText, 1, NULL);
        RemoveDirectories(directoriesText, 1, NULL);
    }

    ScratchDir scratch;
};

TEST_F(RestartRemoval, DirectoriesFollowWhatTheyHoldDeepestFirst)
{
    std::string plain = scratch.File("a\\plain.txt");
    std::string first = scratch.File("a\\b\\first.txt");
    std::string second = scratch.File("a\\b\\c\\second.txt");
    std::string third = scratch.File("d\\third.txt");
    scratch.File("d\\user.txt");
    HeldFile hold1(first, kShareNoDelete);
    HeldFile hold2(second, kShareNoDelete);
    HeldFile hold3(third, kShareNoDelete);
    std::string c = scratch / "a\\b\\c";
    std::string b = scratch / "a\\b";
    std::string a = scratch / "a";
    std::string d = scratch / "d";

    Remove({plain, first, second, third}, {c, b, a, d});

    EXPECT_FALSE(FileExists(plain));
    EXPECT_EQ(Bytes(RemovedAtRestart), blockwriter::Lines({first, second, third, c, b, a}));
    EXPECT_EQ(Bytes(FailedFiles), "");
    // It holds the user's own file.
    EXPECT_EQ(Bytes(FailedDirectories), d + "\r\n");
    EXPECT_EQ(PendingUnder(scratch.Path()), std::vector<std::string>({first, second, third, c, b, a}));
}

// A parent listed before its subdirectory still holds it, not yet
// scheduled, when its turn comes: it stays, as it always has.
TEST_F(RestartRemoval, ParentListedFirstStays)
{
    std::string held = scratch.File("p\\q\\held.txt");
    HeldFile hold(held, kShareNoDelete);
    std::string p = scratch / "p";
    std::string q = scratch / "p\\q";

    Remove({held}, {p, q});

    EXPECT_EQ(Bytes(RemovedAtRestart), blockwriter::Lines({held, q}));
    EXPECT_EQ(Bytes(FailedDirectories), p + "\r\n");
}

BOOL RefuseDelayedMove(const char*)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The 95 family has no delayed delete at all.
BOOL NoDelayedMove(const char*)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

// Without the rights for the delayed delete (on the NT family the rename
// file is never read): what is held is left and listed as it always was.
TEST_F(RestartRemoval, RefusedDelayedDeleteLeavesWhatIsHeld)
{
    std::string held = scratch.File("a\\held.txt");
    HeldFile hold(held, kShareNoDelete);
    std::string a = scratch / "a";
    DelayedMove = RefuseDelayedMove;

    Remove({held}, {a});

    EXPECT_EQ(Bytes(RemovedAtRestart), "");
    EXPECT_EQ(Bytes(FailedFiles), held + "\r\n");
    EXPECT_EQ(Bytes(FailedDirectories), a + "\r\n");
}

// The 95 family: a held file goes into the rename file by its short path;
// a directory, which that file cannot delete, stays.
TEST_F(RestartRemoval, RenameFileWithoutTheDelayedDelete)
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string renameFile = std::string(windows) + "\\wininit.ini";
    bool existed = FileExists(renameFile);
    std::string before = ReadFileBytes(renameFile);
    std::string held = scratch.File("a\\held.txt");
    HeldFile hold(held, kShareNoDelete);
    std::string a = scratch / "a";
    char shortPath[MAX_PATH] = {0};
    GetShortPathNameA(held.c_str(), shortPath, MAX_PATH);
    std::string log = scratch / "run.log";
    ASSERT_EQ(OpenRunLog(log.c_str()), 1);
    DelayedMove = NoDelayedMove;

    Remove({held}, {a});
    CloseRunLog();
    std::string after = ReadFileBytes(renameFile);
    if (existed)
        WriteFileBytes(renameFile, before);
    else
        DeleteFileA(renameFile.c_str());

    EXPECT_EQ(Bytes(RemovedAtRestart), held + "\r\n");
    EXPECT_EQ(Bytes(FailedDirectories), a + "\r\n");
    EXPECT_NE(after.find("[Rename]\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("NUL=" + std::string(shortPath)), std::string::npos) << after;
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\n[Files]\r\nwritten to the rename file\t" + held + "\t" + shortPath +
                        "\r\nscheduled for the restart\t" + held + "\r\n"),
              std::string::npos)
        << text;
}

// The uninstaller's own file and the folders holding it follow it into the
// pending deletes; those that then hold nothing else are no failures, and
// are not the product's files that wait for the restart.
TEST_F(RestartRemoval, TheUninstallersFileAndFolders)
{
    std::string exe = scratch.File("P\\F\\uninstall.exe");
    std::string held = scratch.File("P\\F\\held.txt");
    scratch.File("P\\user.txt");
    std::string f = scratch / "P\\F";
    std::string p = scratch / "P";
    FailedFiles.Assign((exe + "\r\n").c_str());
    FailedDirectories.Assign((f + "\r\n" + p + "\r\n").c_str());
    RemovedAtRestart.Assign((held + "\r\n").c_str());

    OwnPath own = OwnPathOf(exe);
    ScheduleSelfRemoval(own, exe.c_str(), FailedFiles, FailedDirectories, RemovedAtRestart);

    EXPECT_EQ(Bytes(FailedFiles), "");
    EXPECT_EQ(Bytes(FailedDirectories), p + "\r\n");
    EXPECT_EQ(Bytes(RemovedAtRestart), held + "\r\n");
    EXPECT_EQ(PendingUnder(scratch.Path()), std::vector<std::string>({exe, f, p}));
}

}  // namespace
