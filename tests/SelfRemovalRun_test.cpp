// Self-removal through the real tvun.exe: a silent run leaves its packed
// executable in PendingFileRenameOperations, "/NOREMOVE" leaves nothing.
// ctest: run serial
#include <gtest/gtest.h>

#include <string>

#include "tests/support/PendingRenames.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ScratchDir;

std::string RenameFilePath()
{
    char windows[MAX_PATH] = {0};
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string path = windows;
    if (path.back() != '\\')
        path += '\\';
    return path + "wininit.ini";
}

// What the rename file is before and after a run: absent, or its bytes
// and time of last write.
struct RenameFileState {
    bool exists;
    std::string bytes;
    FILETIME written;

    static RenameFileState Read()
    {
        RenameFileState state{};
        WIN32_FILE_ATTRIBUTE_DATA data;
        state.exists = GetFileAttributesExA(RenameFilePath().c_str(), GetFileExInfoStandard, &data) != 0;
        if (state.exists) {
            state.bytes = testsupport::ReadFileBytes(RenameFilePath());
            state.written = data.ftLastWriteTime;
        }
        return state;
    }

    bool operator==(const RenameFileState& other) const
    {
        return exists == other.exists && bytes == other.bytes &&
               (!exists || CompareFileTime(&written, &other.written) == 0);
    }
};

// Takes the packed executable out of the value again whatever the test
// found, so that the next start of the prefix deletes nothing.
class ForgetOnExit {
public:
    explicit ForgetOnExit(const std::string& path) : path_(path) {}
    ~ForgetOnExit() { testsupport::ForgetPendingRenames(path_); }

private:
    std::string path_;
};

TEST(SelfRemovalRun, SilentRunSchedulesItsOwnDeletion)
{
    ScratchDir scratch;
    blockwriter::Contents contents;
    contents.productName = testsupport::UniqueName("SelfRemovalRun");
    std::string exe = testsupport::PackTvun(scratch / "uninst.exe", contents);
    ForgetOnExit forget(exe);
    RenameFileState before = RenameFileState::Read();

    EXPECT_EQ(testsupport::RunProgram(exe, "/SILENT"), 1);

    EXPECT_TRUE(testsupport::DeletionPending(exe));
    // The delayed delete worked: the rename file is not read or written.
    EXPECT_TRUE(RenameFileState::Read() == before);
    EXPECT_TRUE(testsupport::FileExists(exe));
    testsupport::ForgetPendingRenames(exe);
    EXPECT_FALSE(testsupport::DeletionPending(exe));
}

TEST(SelfRemovalRun, NoRemoveSchedulesNothing)
{
    ScratchDir scratch;
    blockwriter::Contents contents;
    contents.productName = testsupport::UniqueName("SelfRemovalRunNoRemove");
    std::string exe = testsupport::PackTvun(scratch / "uninst.exe", contents);
    ForgetOnExit forget(exe);
    RenameFileState before = RenameFileState::Read();
    size_t pending = testsupport::PendingRenames().size();

    EXPECT_EQ(testsupport::RunProgram(exe, "/SILENT /noremove"), 1);

    EXPECT_FALSE(testsupport::DeletionPending(exe));
    EXPECT_EQ(testsupport::PendingRenames().size(), pending);
    EXPECT_TRUE(RenameFileState::Read() == before);
}

}  // namespace
