// Shared-file release through the real tvun.exe on the prefix's SharedDLLs
// key: counts lowered, unused files removed (silently or as answered), the
// removal's order as seen from inside DllUnregisterServer, libraries that
// crash or hang there; and in this process, counts that cannot be written.
#include <gtest/gtest.h>
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "core/RunLog.h"
#include "res/resource.h"
#include "run/SharedFiles.h"
#include "tests/support/Installation.h"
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

// The step in this process on the SharedDLLs key opened for reading only:
// every write and deletion of a count fails, and the log says so instead
// of "lowered" or "deleted". The file that was to go goes all the same.
TEST(SharedFilesInProcess, CountsThatCannotBeWrittenAreLoggedAsKept)
{
    ScratchDir dir;
    std::string lowered = dir.File("lowered.dat");
    std::string removed = dir.File("removed.dat");
    SetSharedCount(lowered, 3);
    SetSharedCount(removed, 1);
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, testsupport::kSharedDllsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string uninstaller = dir / "uninst.exe";
    ASSERT_TRUE(CopyFileA(TvunPath().c_str(), uninstaller.c_str(), FALSE));
    OwnPath own = OwnPathOf(uninstaller);
    std::string log = dir / "run.log";
    ASSERT_EQ(OpenRunLog(log.c_str()), 1);

    ByteBuffer section((lowered + "\r\n" + removed + "\r\n").c_str());
    ReleaseSharedFilesIn(key, section, 1, NULL, NULL, own, kSharedFileHands);
    CloseRunLog();
    RegCloseKey(key);

    std::string refused = ErrorText(ERROR_ACCESS_DENIED);
    EXPECT_EQ(TextLines(ReadFileBytes(log)), std::vector<std::string>({
                                                 "not lowered\t" + lowered + "\tcount 3 kept: " + refused,
                                                 "note\tunregistering " + removed,
                                                 "removed\t" + removed + "\tcount 1 kept: " + refused +
                                                     "; not asked: silent run",
                                             }));
    EXPECT_EQ(ReadSharedCount(lowered).Number(), 3u);
    EXPECT_EQ(ReadSharedCount(removed).Number(), 1u);
    EXPECT_FALSE(FileExists(removed));
    DeleteSharedCount(lowered);
    DeleteSharedCount(removed);
}

// A process of that name runs (winedbg.exe: a crash dialog is up).
bool ProcessNamed(const char* name)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    ZeroMemory(&entry, sizeof(entry));
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        found = lstrcmpiA(entry.szExeFile, name) == 0;
    CloseHandle(snapshot);
    return found;
}

// A library, another file and its folder, and a log of the silent run.
struct LibraryRun {
    explicit LibraryRun(const char* fixture) : install(UniqueName("Library"))
    {
        library = install.SharedFile("lib\\shared.dll", 1, fixture);
        file = install.File("app\\app.exe");
        folder = install.Directory("app");
        exe = PackTvun(install.Dir() / "uninst.exe", install.Contents());
        log = install.Dir() / "run.log";
        arguments = "/SILENT /NOREMOVE /MSICODES /LOG=" + log;
    }

    // The run went through every step: everything listed is gone, and the
    // library's line says how its unregistration failed.
    void ExpectCompleted(const std::string& failure) const
    {
        EXPECT_FALSE(FileExists(file));
        EXPECT_FALSE(DirectoryExists(folder));
        EXPECT_FALSE(FileExists(library));
        std::string text = ReadFileBytes(log);
        EXPECT_NE(text.find("\r\nnote\tunregistering " + library + "\r\nremoved\t" + library +
                            "\tcount 1 -> deleted; not asked: silent run; unregistration failed: " + failure + "\r\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\r\nExit code: 0 (the run reached its end; 0 elements left)\r\n"), std::string::npos);
    }

    Installation install;
    std::string library;
    std::string file;
    std::string folder;
    std::string exe;
    std::string log;
    std::string arguments;
};

// DllUnregisterServer writes through a null pointer: its process ends, no
// crash dialog shows, and the run goes on as after a failed unregistration.
TEST(SharedLibraries, CrashEndsOnlyItsOwnProcess)
{
    LibraryRun run("fx_crash.dll");
    EXPECT_EQ(RunProgram(run.exe, run.arguments), 0);
    run.ExpectCompleted("0xC0000005");
    EXPECT_FALSE(ProcessNamed("winedbg.exe"));
    EXPECT_EQ(WaitForDialog(kAnyProcess, "Program Error", 0), HWND(NULL));
}

// DllUnregisterServer never returns, and the run is held there: the log
// already names the library. Its process ended from outside (the run's own
// time limit is shortened in DriverInProcess), the run goes on.
TEST(SharedLibraries, HangIsNamedInTheLogWhileItLasts)
{
    LibraryRun run("fx_hang.dll");
    Process process = StartProgram(run.exe, run.arguments);
    std::string trace = run.library + ".trace";
    ASSERT_TRUE(WaitUntil([&] { return !ReadFileBytes(trace).empty(); }, kRunWait));
    EXPECT_NE(ReadFileBytes(run.log).find("\r\nnote\tunregistering " + run.library + "\r\n"), std::string::npos);
    EXPECT_TRUE(ProcessRunning(process));

    HANDLE hanging = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(ReadFileBytes(trace))));
    ASSERT_NE(hanging, HANDLE(NULL));
    EXPECT_TRUE(TerminateProcess(hanging, 0xC000013A));
    CloseHandle(hanging);
    EXPECT_EQ(WaitForExit(process, kRunWait), 0);
    run.ExpectCompleted("0xC000013A");
}

}  // namespace
