// File and directory removal in-process: what lands in FailedFiles and
// FailedDirectories, byte for byte, on real files in a scratch folder,
// where the restart may not take what is held.
#include "run/FileRemoval.h"

#include <gtest/gtest.h>

#include <string>

#include "core/State.h"
#include "run/SelfRemoval.h"
#include "tests/support/HeldFile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::HeldFile;
using testsupport::kShareNoDelete;
using testsupport::ScratchDir;

using testsupport::Bytes;

std::string CurrentDirectory()
{
    char path[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, path);
    return path;
}

// Runs with the current directory in the scratch folder, so that short
// relative lines would name files there, and puts it back afterwards.
class InDirectory {
public:
    explicit InDirectory(const std::string& path) : saved_(CurrentDirectory())
    {
        SetCurrentDirectoryA(path.c_str());
    }
    ~InDirectory() { SetCurrentDirectoryA(saved_.c_str()); }

private:
    std::string saved_;
};

BOOL RefuseDelayedMove(const char*)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The delayed delete refused, as for a user without the rights: what is
// held is left and recorded as any failure, and the prefix's pending
// deletes stay as they are.
class FileRemoval : public ::testing::Test {
protected:
    void SetUp() override
    {
        FailedFiles.Assign("");
        FailedDirectories.Assign("");
        DelayedMove = RefuseDelayedMove;
    }
    void TearDown() override
    {
        DelayedMove = DelayedDelete;
        FailedFiles.Assign("");
        FailedDirectories.Assign("");
        EXPECT_EQ(RemovedAtRestart.Length, 0);
    }

    ScratchDir scratch;
};

TEST_F(FileRemoval, RecordsFailuresAsReadInSectionOrder)
{
    std::string readOnly = scratch.File("ro.txt");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    std::string first = scratch.File("held1.txt");
    std::string second = scratch.File("held2.txt");
    std::string last = scratch.File("held3.txt");
    std::string plain = scratch.File("plain.txt");
    HeldFile hold1(first, kShareNoDelete);
    HeldFile hold2(second, kShareNoDelete);
    HeldFile hold3(last, kShareNoDelete);
    ASSERT_TRUE(hold1.IsOpen() && hold2.IsOpen() && hold3.IsOpen());

    // The second held file is listed in other letters and with a doubled
    // backslash: the record keeps the line as it stood, not the file's own
    // name.
    std::string secondAsListed = scratch.Path() + "\\\\HELD2.TXT";
    ByteBuffer files;
    testsupport::SetBytes(files, readOnly + "\r\n" + first + "\r\n" + scratch / "gone.txt" + "\r\n" +
                   scratch / "nodir\\gone.txt" + "\r\n" + secondAsListed + "\r\n" + plain + "\r\n" + last);
    RemoveFiles(files, 1, NULL);

    EXPECT_EQ(Bytes(FailedFiles), first + "\r\n" + secondAsListed + "\r\n" + last + "\r\n");
    EXPECT_FALSE(testsupport::FileExists(readOnly));
    EXPECT_FALSE(testsupport::FileExists(plain));
    EXPECT_TRUE(testsupport::FileExists(first));
    EXPECT_TRUE(testsupport::FileExists(last));
    EXPECT_EQ(Bytes(FailedDirectories), "");
}

// A line that is processed and is not a full path is recorded untried: the
// 3-byte line is, the shorter ones are skipped. None of them touches the
// same-named files in the current folder.
TEST_F(FileRemoval, SkipsLinesOfTwoBytesOrFewer)
{
    InDirectory here(scratch.Path());
    scratch.File("a");
    scratch.File("ab");
    scratch.File("abc");

    ByteBuffer files;
    testsupport::SetBytes(files, std::string("\r\na\r\nab\r\n\r\nabc\r\n"));
    RemoveFiles(files, 1, NULL);

    EXPECT_EQ(Bytes(FailedFiles), "abc\r\n");
    for (const char* name : {"a", "ab", "abc"})
        EXPECT_TRUE(testsupport::FileExists(scratch / name)) << name;
}

TEST_F(FileRemoval, DirectoriesTriedOnceEachInSectionOrder)
{
    std::string parent = scratch.Directory("parent");
    std::string child = scratch.Directory("parent\\child");
    std::string full = scratch.Directory("full");
    std::string kept = scratch.File("full\\kept.txt");
    std::string empty = scratch.Directory("empty");
    std::string lastFull = scratch.Directory("lastfull");
    scratch.File("lastfull\\kept.txt");
    std::string lastEmpty = scratch.Directory("lastempty");

    ByteBuffer directories;
    testsupport::SetBytes(directories, parent + "\r\n" + child + "\r\n" + full + "\r\n" + scratch / "gone" + "\r\n" +
                         scratch / "nodir\\gone" + "\r\n" + empty + "\r\n" + lastFull + "\r\n" + lastEmpty);
    RemoveDirectories(directories, 1, NULL);

    EXPECT_EQ(Bytes(FailedDirectories), parent + "\r\n" + full + "\r\n" + lastFull + "\r\n");
    EXPECT_TRUE(testsupport::DirectoryExists(parent));
    EXPECT_FALSE(testsupport::DirectoryExists(child));
    EXPECT_TRUE(testsupport::FileExists(kept));
    EXPECT_FALSE(testsupport::DirectoryExists(empty));
    EXPECT_FALSE(testsupport::DirectoryExists(lastEmpty));

    // The last line without CR LF is processed in the files step too.
    std::string lastFile = scratch.File("last.txt");
    ByteBuffer files;
    testsupport::SetBytes(files, lastFile);
    RemoveFiles(files, 1, NULL);
    EXPECT_FALSE(testsupport::FileExists(lastFile));
    EXPECT_EQ(Bytes(FailedFiles), "");
}

// "C:" names the current directory, which the step makes c:\ before the
// first line: tried, it would be recorded like the 3-byte "C:\".
TEST_F(FileRemoval, DirectoriesSkipShortLinesAndStartInDriveRoot)
{
    InDirectory here(scratch.Path());
    ByteBuffer directories;
    testsupport::SetBytes(directories, std::string("\r\nC:\r\nc\r\nC:\\\r\n"));
    RemoveDirectories(directories, 1, NULL);

    EXPECT_EQ(Bytes(FailedDirectories), "C:\\\r\n");
    EXPECT_STRCASEEQ(CurrentDirectory().c_str(), "c:\\");
}

TEST_F(FileRemoval, EmptySectionsChangeNothingButTheCurrentDirectory)
{
    InDirectory here(scratch.Path());
    ByteBuffer files;
    ByteBuffer directories;
    RemoveFiles(files, 1, NULL);
    EXPECT_STRCASEEQ(CurrentDirectory().c_str(), scratch.Path().c_str());
    RemoveDirectories(directories, 1, NULL);
    EXPECT_STRCASEEQ(CurrentDirectory().c_str(), "c:\\");
    EXPECT_EQ(FailedFiles.Length, 0);
    EXPECT_EQ(FailedDirectories.Length, 0);
}

TEST_F(FileRemoval, ClearReadOnlyKeepsTheOtherBits)
{
    std::string path = scratch.File("hidden.txt");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    ClearReadOnly(path.c_str());
    EXPECT_EQ(testsupport::Attributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ClearReadOnly((scratch / "gone.txt").c_str());
    EXPECT_FALSE(testsupport::FileExists(scratch / "gone.txt"));
}

}  // namespace
