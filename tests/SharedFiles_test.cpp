// Shared-file release through the real tvun.exe on the prefix's SharedDLLs
// key: counts lowered, unused files removed (silently or as answered), and
// the removal's order as seen from inside DllUnregisterServer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace {

const std::string kUnregister = "fx_unregister.dll";
const std::string kPlain = "fx_plain.dll";
const std::string kText = "";  // an ordinary file, not a library
const long long kNoCount = -1;
const char kNoTrace[] = "";
// Seen from inside DllUnregisterServer: OLE initialised, count value already
// deleted. The read-only bit is cleared only when the deletion after the
// unregistration fails, so a read-only library still has it then.
const char kTraceInOrder[] = "ole=1 count=0 readonly=0";
const char kTraceReadOnly[] = "ole=1 count=0 readonly=1";

struct SharedFile {
    const char* name;
    std::string fixture;
    long long count;  // kNoCount: no value
    bool readOnly;
    // After the run:
    bool removed;
    long long countAfter;  // kNoCount: value gone
    const char* trace;
};

class SharedFiles : public ::testing::Test {
protected:
    ScratchDir dir;

    std::string PathOf(const SharedFile& file) const { return dir / file.name; }

    // Installs the files and their counts; the Shared text lists them in
    // order, the last line without CR LF when lastLineBreak is false.
    std::string Install(const std::vector<SharedFile>& files, bool lastLineBreak = true)
    {
        std::string text;
        for (const SharedFile& file : files) {
            std::string path = PathOf(file);
            if (file.fixture.empty())
                dir.File(file.name, "shared data");
            else
                InstallFixture(file.fixture, path);
            if (file.readOnly)
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
            if (file.count == kNoCount)
                DeleteSharedCount(path);
            else
                SetSharedCount(path, static_cast<DWORD>(file.count));
            text += path + "\r\n";
        }
        if (!lastLineBreak)
            text.resize(text.size() - 2);
        return text;
    }

    std::string Pack(const std::string& shared)
    {
        blockwriter::Contents contents;
        contents.productName = UniqueName("Shared");
        contents.shared = shared;
        return PackTvun(dir / "uninst.exe", contents);
    }

    void Check(const std::vector<SharedFile>& files)
    {
        for (const SharedFile& file : files) {
            SCOPED_TRACE(file.name);
            std::string path = PathOf(file);
            EXPECT_EQ(!FileExists(path), file.removed);
            CountValue count = ReadSharedCount(path);
            if (file.countAfter == kNoCount) {
                EXPECT_FALSE(count.exists);
            } else {
                EXPECT_TRUE(count.exists);
                EXPECT_EQ(count.type, static_cast<DWORD>(REG_DWORD));
                EXPECT_EQ(count.data.size(), 4u);
                EXPECT_EQ(count.Number(), static_cast<DWORD>(file.countAfter));
            }
            EXPECT_EQ(ReadFileBytes(path + ".trace"), file.trace);
        }
    }

    void TearDown() override
    {
        for (const std::string& path : installed)
            DeleteSharedCount(path);
    }

    std::vector<std::string> installed;

    void Remember(const std::vector<SharedFile>& files)
    {
        for (const SharedFile& file : files)
            installed.push_back(PathOf(file));
    }
};

TEST_F(SharedFiles, SilentRunLowersCountsAndRemovesUnusedFiles)
{
    const std::vector<SharedFile> files = {
        {"count1.dll", kUnregister, 1, false, true, kNoCount, kTraceInOrder},
        {"count0-no-export.dll", kPlain, 0, false, true, kNoCount, kNoTrace},
        {"no-count.dll", kUnregister, kNoCount, false, true, kNoCount, kTraceInOrder},
        {"count5.dll", kUnregister, 5, false, false, 4, kNoTrace},
        {"count2.txt", kText, 2, false, false, 1, kNoTrace},
        // Unsigned: all bits set is a large count, not -1.
        {"all-bits.txt", kText, 0xFFFFFFFFLL, false, false, 0xFFFFFFFELL, kNoTrace},
        {"last-line.dll", kUnregister, 1, false, true, kNoCount, kTraceInOrder},
    };
    Remember(files);
    std::string exe = Pack(Install(files, false));
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), 1);
    Check(files);
}

// Needs the retry without the bit: Wine refuses to delete a read-only file.
TEST_F(SharedFiles, SilentRunRemovesReadOnlyFileAfterClearingTheBit)
{
    const std::vector<SharedFile> files = {
        {"read-only.dll", kUnregister, 1, true, true, kNoCount, kTraceReadOnly},
    };
    Remember(files);
    std::string exe = Pack(Install(files));
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), 1);
    Check(files);
}

std::string PromptText(const std::string& path)
{
    return "Shared file " + path + " doesn't seem to be used by any programs. Do you want to remove this file?";
}

// Answers the next question about path with id; fails when none comes.
void AnswerPrompt(const Process& process, const std::string& path, int id)
{
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, nullptr) << "no question for " << path;
    EXPECT_EQ(ItemText(prompt, IDC_SHARED_TEXT), PromptText(path));
    Answer(prompt, id);
}

TEST_F(SharedFiles, AnswersYesAndNoOneByOne)
{
    const std::vector<SharedFile> files = {
        {"kept.dll", kUnregister, 1, false, false, 0, kNoTrace},
        {"lowered.dll", kUnregister, 5, false, false, 4, kNoTrace},
        {"removed.dll", kUnregister, 0, false, true, kNoCount, kTraceInOrder},
        {"no-count.txt", kText, kNoCount, false, false, 0, kNoTrace},
    };
    Remember(files);
    std::string exe = Pack(Install(files));
    Process process = StartConfirmed(exe);

    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(ItemText(prompt, IDC_SHARED_TEXT), PromptText(PathOf(files[0])));
    HWND progress = WaitForProgressWindow(process.id);
    EXPECT_NE(progress, nullptr);
    EXPECT_EQ(GetWindow(prompt, GW_OWNER), progress);
    // The step's marker shows before its work; the next step's not yet.
    EXPECT_EQ(ShownMarkers(progress), std::vector<int>{IDC_PROGRESS_MARK_SHARED});
    // Escape and the close box send IDCANCEL, which the question ignores.
    PostMessageA(prompt, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PostMessageA(prompt, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageA(prompt, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForPostedMessages(prompt, IDC_SHARED_NO));
    EXPECT_TRUE(IsWindow(prompt) && IsWindowVisible(prompt));
    EXPECT_TRUE(FileExists(PathOf(files[0])));
    Answer(prompt, IDC_SHARED_NO);

    AnswerPrompt(process, PathOf(files[2]), IDC_SHARED_YES);
    AnswerPrompt(process, PathOf(files[3]), IDC_SHARED_NO);
    RunEnd end = FinishRun(process);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
    Check(files);
}

TEST_F(SharedFiles, NoToAllKeepsTheRestAndStillLowersHigherCounts)
{
    const std::vector<SharedFile> files = {
        {"first.dll", kUnregister, 1, false, false, 0, kNoTrace},
        {"count0.dll", kUnregister, 0, false, false, 0, kNoTrace},
        {"count3.txt", kText, 3, false, false, 2, kNoTrace},
        {"no-count.dll", kUnregister, kNoCount, false, false, 0, kNoTrace},
    };
    Remember(files);
    std::string exe = Pack(Install(files));
    Process process = StartConfirmed(exe);
    AnswerPrompt(process, PathOf(files[0]), IDC_SHARED_NO_TO_ALL);
    RunEnd end = FinishRun(process);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
    Check(files);
}

TEST_F(SharedFiles, YesToAllRemovesTheRestWithoutQuestions)
{
    const std::vector<SharedFile> files = {
        {"first.dll", kUnregister, 1, false, true, kNoCount, kTraceInOrder},
        {"count0-no-export.dll", kPlain, 0, false, true, kNoCount, kNoTrace},
        {"count7.txt", kText, 7, false, false, 6, kNoTrace},
        {"no-count.dll", kUnregister, kNoCount, false, true, kNoCount, kTraceInOrder},
    };
    Remember(files);
    std::string exe = Pack(Install(files));
    Process process = StartConfirmed(exe);
    AnswerPrompt(process, PathOf(files[0]), IDC_SHARED_YES_TO_ALL);
    RunEnd end = FinishRun(process);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
    Check(files);
}

}  // namespace
