// Deleting first and clearing the read-only bit only after a failure must
// end exactly where clearing first ends: twin fixtures, one per way, for
// the files, directories and shared-file steps, which delete alike.
#include "run/FileRemoval.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/State.h"
#include "run/SelfRemoval.h"
#include "run/SharedFiles.h"
#include "tests/support/HeldFile.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Attributes;
using testsupport::HeldFile;
using testsupport::kShareNoDelete;
using testsupport::ScratchDir;

// One twin of a row: the listed path and what holds it open meanwhile.
struct Twin {
    std::string path;
    std::unique_ptr<HeldFile> hold;
};

using Build = std::function<Twin(const ScratchDir&, const std::string& tag)>;

struct Row {
    const char* name;
    Build build;
};

struct EndState {
    DWORD attributes;  // INVALID_FILE_ATTRIBUTES: gone
    DWORD error;
    bool recorded;
};

bool IsGone(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

BOOL RefuseDelayedMove(const char*)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The order written out literally: clear the bit, then one attempt.
DWORD ClearThenDeleteFile(const char* path)
{
    ClearReadOnly(path);
    BOOL deleted = DeleteFileA(path);
    return deleted ? ERROR_SUCCESS : GetLastError();
}

DWORD ClearThenRemoveDirectory(const char* path)
{
    ClearReadOnly(path);
    BOOL removed = RemoveDirectoryA(path);
    return removed ? ERROR_SUCCESS : GetLastError();
}

Twin Plain(const ScratchDir& scratch, const std::string& tag, DWORD attributes, bool held)
{
    Twin twin;
    twin.path = scratch.File(tag + "\\f.txt");
    SetFileAttributesA(twin.path.c_str(), attributes);
    if (held)
        twin.hold.reset(new HeldFile(twin.path, kShareNoDelete));
    return twin;
}

Twin Directory(const ScratchDir& scratch, const std::string& tag, DWORD attributes, bool withFile, bool held)
{
    Twin twin;
    twin.path = scratch.Directory(tag + "\\d");
    if (withFile)
        scratch.File(tag + "\\d\\inside.txt");
    SetFileAttributesA(twin.path.c_str(), attributes);
    if (held)
        twin.hold.reset(new HeldFile(twin.path, kShareNoDelete));
    return twin;
}

Twin Missing(const ScratchDir& scratch, const std::string& tag, const char* name)
{
    scratch.Directory(tag);
    Twin twin;
    twin.path = scratch / (tag + "\\" + name);
    return twin;
}

const DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
const DWORD kNormal = FILE_ATTRIBUTE_NORMAL;

// Read-only directories are in the rows although Wine keeps no read-only
// bit on a directory: the rows still hold where Windows does keep it.
const Row kFileRows[] = {
    {"Plain", [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kNormal, false); }},
    {"ReadOnly", [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kReadOnly, false); }},
    {"ReadOnlyHidden",
     [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kReadOnly | FILE_ATTRIBUTE_HIDDEN, false); }},
    {"Locked", [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kNormal, true); }},
    {"LockedReadOnly", [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kReadOnly, true); }},
    {"Gone", [](const ScratchDir& s, const std::string& t) { return Missing(s, t, "gone.txt"); }},
    {"FolderGone", [](const ScratchDir& s, const std::string& t) { return Missing(s, t, "nodir\\gone.txt"); }},
    {"DirectoryListedAsFile",
     [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kNormal, false, false); }},
    {"ReadOnlyDirectoryListedAsFile",
     [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kReadOnly, false, false); }},
};

const Row kDirectoryRows[] = {
    {"Empty", [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kNormal, false, false); }},
    {"ReadOnly", [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kReadOnly, false, false); }},
    {"NotEmpty", [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kNormal, true, false); }},
    {"NotEmptyReadOnly",
     [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kReadOnly, true, false); }},
    {"Held", [](const ScratchDir& s, const std::string& t) { return Directory(s, t, kNormal, false, true); }},
    {"FileListedAsDirectory", [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kNormal, false); }},
    {"ReadOnlyFileListedAsDirectory",
     [](const ScratchDir& s, const std::string& t) { return Plain(s, t, kReadOnly, false); }},
    {"Gone", [](const ScratchDir& s, const std::string& t) { return Missing(s, t, "gone"); }},
    {"ParentGone", [](const ScratchDir& s, const std::string& t) { return Missing(s, t, "nodir\\gone"); }},
};

using Step = std::function<void(ByteBuffer& section, const std::string& path)>;

void FilesStep(ByteBuffer& section, const std::string&)
{
    RemoveFiles(section, 1, NULL);
}

void DirectoriesStep(ByteBuffer& section, const std::string&)
{
    RemoveDirectories(section, 1, NULL);
}

// A silent run with the file's count at 1: the file is used by no other
// program and goes without a question. Its unregistration finds no copy of
// the uninstaller to run and fails, which changes nothing for the file.
void SharedStep(ByteBuffer& section, const std::string& path)
{
    testsupport::SetSharedCount(path, 1);
    OwnPath none = testsupport::OwnPathOf("");
    ReleaseSharedFiles(section, 1, NULL, NULL, none);
    testsupport::DeleteSharedCount(path);
}

// Three twins per row: the literal order, the product's one-path helper
// (for its exact error), and the whole step on one line (for recording).
void CompareOrders(const Row& row, DWORD (*literal)(const char*), DWORD (*product)(const char*), const Step& step,
                   ByteBuffer& failures)
{
    SCOPED_TRACE(row.name);
    ScratchDir scratch;
    Twin reference = row.build(scratch, "reference");
    Twin helper = row.build(scratch, "helper");
    Twin stepped = row.build(scratch, "step");

    EndState expected;
    expected.error = literal(reference.path.c_str());
    expected.attributes = Attributes(reference.path);
    expected.recorded = expected.error != ERROR_SUCCESS && !IsGone(expected.error);

    EndState viaHelper;
    viaHelper.error = product(helper.path.c_str());
    viaHelper.attributes = Attributes(helper.path);

    failures.Assign("");
    ByteBuffer section(stepped.path.c_str());
    section.Append("\r\n");
    // What is held stays, as for a user whom the restart may not take it for.
    DelayedMove = RefuseDelayedMove;
    step(section, stepped.path);
    DelayedMove = DelayedDelete;
    EndState viaStep;
    viaStep.attributes = Attributes(stepped.path);
    viaStep.recorded = failures.Length > 0;
    std::string recorded = testsupport::Bytes(failures);
    failures.Assign("");

    EXPECT_EQ(viaHelper.error, expected.error);
    EXPECT_EQ(viaHelper.attributes, expected.attributes);
    EXPECT_EQ(viaStep.attributes, expected.attributes);
    EXPECT_EQ(viaStep.recorded, expected.recorded);
    EXPECT_EQ(recorded, expected.recorded ? stepped.path + "\r\n" : "");
}

TEST(FileRemovalOrder, DeleteFirstEndsLikeClearFirst)
{
    for (const Row& row : kFileRows)
        CompareOrders(row, ClearThenDeleteFile, DeleteListedFile, FilesStep, FailedFiles);
}

TEST(FileRemovalOrder, SharedFileDeleteFirstEndsLikeClearFirst)
{
    for (const Row& row : kFileRows)
        CompareOrders(row, ClearThenDeleteFile, DeleteListedFile, SharedStep, FailedFiles);
}

TEST(FileRemovalOrder, RemoveFirstEndsLikeClearFirst)
{
    for (const Row& row : kDirectoryRows)
        CompareOrders(row, ClearThenRemoveDirectory, RemoveListedDirectory, DirectoriesStep, FailedDirectories);
}

// The rows must reach every outcome, or the sameness above proves little.
TEST(FileRemovalOrder, RowsCoverEveryOutcome)
{
    ScratchDir scratch;
    Twin bare = Plain(scratch, "bare", kReadOnly, false);
    EXPECT_FALSE(DeleteFileA(bare.path.c_str()));  // so the retry is what deletes it
    Twin readOnlyHeld = Plain(scratch, "a", kReadOnly, true);
    EXPECT_EQ(DeleteListedFile(readOnlyHeld.path.c_str()), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Attributes(readOnlyHeld.path) & kReadOnly, 0u);
    Twin readOnly = Plain(scratch, "b", kReadOnly, false);
    EXPECT_EQ(DeleteListedFile(readOnly.path.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
    Twin full = Directory(scratch, "c", kNormal, true, false);
    EXPECT_EQ(RemoveListedDirectory(full.path.c_str()), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    Twin file = Plain(scratch, "d", kReadOnly, false);
    EXPECT_NE(RemoveListedDirectory(file.path.c_str()), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Attributes(file.path) & kReadOnly, 0u);
}

}  // namespace
