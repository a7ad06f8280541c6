// Faults during whole runs of the real tvun.exe: the close box while the
// steps run, a second uninstaller at every stage, a pre-uninstall program
// that cannot start, a file locked after the block was read, and keys
// deleted by another program while the registry is walked.
// ctest: run serial
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "info/RegistryTree.h"
#include "res/resource.h"
#include "core/State.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/Registry.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;
using treewriter::CurrentUser;
using treewriter::kDelete;
using treewriter::kKeep;

// A small product with a question in each of the first two steps: an
// unused shared library and a backup whose target is missing.
struct Small {
    Installation install;
    std::vector<std::string> files;
    std::string dir;
    std::string sharedDll;
    std::string restorable;

    explicit Small(const std::string& name, bool questions = true) : install(name)
    {
        for (const char* file : {"app\\a.exe", "app\\b.dll", "app\\sub\\c.dat"})
            files.push_back(install.File(file));
        install.Directory("app\\sub");
        dir = install.Directory("app");
        if (questions) {
            sharedDll = install.SharedFile("common\\s.dll", 1);
            restorable = install.Backup("system\\r.dll", "backup\\r.dll", Installation::TargetMissing);
        }
        install.Key(CurrentUser, "", kKeep);
        install.Key(CurrentUser, "App", kDelete, {{"Path", kDelete}});
        install.Key(CurrentUser, "App\\Sub", kDelete, {{"X", kDelete}});
        install.Key(CurrentUser, "Other", kDelete);
    }

    std::string Pack(const ScratchDir& at, const blockwriter::Contents& contents, const char* name = "u.exe")
    {
        std::string exe = PackTvun(at / name, contents);
        packed.push_back(exe);
        return exe;
    }
    std::string Pack(const ScratchDir& at) { return Pack(at, install.Contents()); }

    ~Small()
    {
        for (const std::string& exe : packed)
            ForgetPendingRenames(exe);
    }

    // Everything listed is gone, as a completed run leaves it.
    void ExpectRemoved() const
    {
        for (const std::string& file : files)
            EXPECT_FALSE(FileExists(file)) << file;
        EXPECT_FALSE(DirectoryExists(dir));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, install.SubkeyPath("App")));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, install.SubkeyPath("Other")));
    }

    std::vector<std::string> packed;
};

// Without questions the close request is taken by the pumps between the
// steps, wherever it lands: the window goes, every step still runs.
TEST(Faults, CloseBoxDuringTheStepsLetsTheRunFinish)
{
    ScratchDir at;
    Small p(UniqueName("CloseEarly"), false);
    std::string exe = p.Pack(at);
    Process process = StartConfirmed(exe);
    HWND progress = WaitForProgressWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    PostMessageA(progress, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    p.ExpectRemoved();
    EXPECT_TRUE(DeletionPending(exe));
}

// The close box while the shared-file question is open (Task Manager's
// End task sends it; the disabled window's own box cannot): the window
// goes and the question ends unanswered. That is no agreement: the file
// stays with a count of 0 as for "No". The run goes on and ends with 1.
TEST(Faults, CloseBoxWhileTheSharedFileQuestionIsOpen)
{
    ScratchDir at;
    Small p(UniqueName("CloseAtPrompt"));
    std::string exe = p.Pack(at);
    Process process = StartConfirmed(exe);
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    PostMessageA(WaitForProgressWindow(process.id), WM_CLOSE, 0, 0);
    // The backup question still comes and is answered Yes.
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    EXPECT_FALSE(IsWindow(prompt) && IsWindowVisible(prompt));
    Answer(question, IDYES);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    EXPECT_TRUE(FileExists(p.sharedDll));
    CountValue count = ReadSharedCount(p.sharedDll);
    EXPECT_TRUE(count.exists && count.Number() == 0);
    EXPECT_TRUE(FileExists(p.restorable));
    p.ExpectRemoved();
    EXPECT_TRUE(DeletionPending(exe));
}

// The same while the backup question is open: nothing is restored, the
// remaining steps still run.
TEST(Faults, CloseBoxWhileTheBackupQuestionIsOpen)
{
    ScratchDir at;
    Small p(UniqueName("CloseAtBackups"));
    std::string exe = p.Pack(at);
    Process process = StartConfirmed(exe);
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    Answer(prompt, IDC_SHARED_YES);
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    PostMessageA(WaitForProgressWindow(process.id), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    EXPECT_FALSE(FileExists(p.sharedDll));
    EXPECT_FALSE(FileExists(p.restorable));
    p.ExpectRemoved();
    EXPECT_TRUE(DeletionPending(exe));
}

// A second uninstaller of the same product, silent and interactive, ends
// at once with 0 and changes nothing, whatever stage the first is in.
TEST(Faults, SecondInstanceDuringEveryStage)
{
    ScratchDir at;
    Small p(UniqueName("Twice"));
    // The pre-uninstall program is another product's uninstaller, which
    // waits on its own confirmation: the first run waits in RunAndWait.
    Small helper(UniqueName("Helper"));
    blockwriter::Contents helperContents;
    helperContents.productName = UniqueName("HelperProduct");
    helperContents.registry = std::string(32, '\0');
    std::string helperExe = helper.Pack(at, helperContents, "helper.exe");
    blockwriter::Contents contents = p.install.Contents();
    contents.preUninstallCode = "102";
    contents.preUninstallProgram = helperExe;
    std::string first = p.Pack(at, contents, "first.exe");
    std::string second = p.Pack(at, contents, "second.exe");

    auto secondEndsAtOnce = [&](const char* stage) {
        SCOPED_TRACE(stage);
        Snapshot before = p.install.Take();
        EXPECT_EQ(RunProgram(second, "/SILENT"), 0);
        EXPECT_EQ(RunProgram(second, ""), 0);
        EXPECT_EQ(Difference(before, p.install.Take()), "");
    };

    Process process = StartProgram(first, "");
    HWND confirmation = WaitForMessageBox(process.id, "This will remove ");
    ASSERT_NE(confirmation, HWND(NULL));
    secondEndsAtOnce("confirmation open");
    Answer(confirmation, IDYES);

    // Its confirmation, in a process that the first run started.
    HWND helperBox = WaitForDialog(kAnyProcess, [&](HWND window) {
        return MessageBoxText(window).find(helperContents.productName) != std::string::npos;
    });
    ASSERT_NE(helperBox, HWND(NULL)) << "the pre-uninstall program did not start";
    DWORD helperId = 0;
    GetWindowThreadProcessId(helperBox, &helperId);
    Process helperProcess = AttachProcess(helperId);
    secondEndsAtOnce("pre-uninstall program running");
    Answer(helperBox, IDYES);
    HWND helperProgress = WaitForCompletedWindow(helperId);
    ASSERT_NE(helperProgress, HWND(NULL));
    PressButton(helperProgress, IDC_PROGRESS_CLOSE);

    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    secondEndsAtOnce("shared-file question open");
    Answer(prompt, IDC_SHARED_YES);

    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    secondEndsAtOnce("backup question open");
    Answer(question, IDNO);

    HWND progress = WaitForCompletedWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    secondEndsAtOnce("completion state");
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    p.ExpectRemoved();
}

// A pre-uninstall program that cannot be started neither stops the run
// nor is reported.
TEST(Faults, PreUninstallProgramThatCannotStart)
{
    ScratchDir at;
    std::string notAProgram = at.File("notes.exe", "just text, not a program");
    std::string folder = at.Directory("folder.exe");
    struct Case {
        const char* name;
        std::string program;
    } cases[] = {
        {"a text file", notAProgram},
        {"a folder", folder},
        {"a missing drive", "Q:\\nowhere\\pre.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Small p(UniqueName("NoStart"));
        blockwriter::Contents contents = p.install.Contents();
        contents.preUninstallCode = "102";
        contents.preUninstallProgram = c.program;
        EXPECT_EQ(RunProgram(p.Pack(at, contents), "/SILENT", kRunWait), 1);
        p.ExpectRemoved();
    }
    // Interactive: the first window after the confirmation is the step's
    // question, not a message about the program.
    Small p(UniqueName("NoStartShown"));
    blockwriter::Contents contents = p.install.Contents();
    contents.preUninstallCode = "102";
    contents.preUninstallProgram = notAProgram;
    Process process = StartConfirmed(p.Pack(at, contents));
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    Answer(prompt, IDC_SHARED_YES);
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDNO);
    RunEnd end = FinishRun(process, kRunWait);
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_TRUE(end.unexpected.empty());
    p.ExpectRemoved();
}

// A file locked by another program after the block was read: recorded,
// its folder too, and both shown under Details exactly.
TEST(Faults, FileLockedBetweenListingAndDeleting)
{
    ScratchDir at;
    Small p(UniqueName("Locked"));
    Process process = StartConfirmed(p.Pack(at));
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    HeldFile held(p.files[1], kShareNoDelete);
    ASSERT_TRUE(held.IsOpen());
    Answer(prompt, IDC_SHARED_YES);
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDNO);
    HWND progress = WaitForCompletedWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), "Uninstallation complete.\nRestart Windows to finish the removal.");
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(process.id, "Details");
    ASSERT_NE(details, HWND(NULL));
    // Held after the run looked for programs: it goes at the restart all
    // the same, and so does its folder, which holds nothing else by then.
    EXPECT_EQ(ItemText(details, IDC_DETAILS_TEXT),
              "Will be removed when Windows restarts:\r\n" + p.files[1] + "\r\n" + p.dir + "\r\n");
    Answer(details, IDC_DETAILS_CLOSE);
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    EXPECT_TRUE(FileExists(p.files[1]));
    EXPECT_FALSE(FileExists(p.files[0]));
    EXPECT_FALSE(FileExists(p.files[2]));
    EXPECT_EQ(PendingUnder(p.install.Dir().Path()), std::vector<std::string>({p.files[1], p.dir}));
    ForgetPendingUnder(p.install.Dir().Path());
}

// Keys that another program deletes after the probe and before the
// registry step: skipped, nothing reported for them, the rest removed.
TEST(Faults, KeysDeletedBetweenProbeAndRemoval)
{
    ScratchDir at;
    Small p(UniqueName("Vanish"));
    Process process = StartConfirmed(p.Pack(at));
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    DeleteKeyTree(HKEY_CURRENT_USER, p.install.SubkeyPath("Other"));
    DeleteKeyTree(HKEY_CURRENT_USER, p.install.SubkeyPath("App\\Sub"));
    Answer(prompt, IDC_SHARED_YES);
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDNO);
    HWND progress = WaitForCompletedWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), "Uninstallation complete.");
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    p.ExpectRemoved();
}

// Keys deleted by another program in the middle of the walk, through the
// walker's registry seam on the real registry: a key about to be opened,
// and the key being walked right after it was opened.
struct Vanishing {
    static HKEY Root;
    static std::string OnOpen;  // when this name is opened ...
    static std::string Victim;  // ... this path (below Root) is deleted
    static bool AfterOpen;

    static LONG WINAPI OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
    {
        bool hit = !OnOpen.empty() && _stricmp(name, OnOpen.c_str()) == 0;
        if (hit && !AfterOpen)
            DeleteKeyTree(Root, Victim);
        LONG result = RegOpenKeyExA(key, name, options, access, opened);
        if (hit && AfterOpen)
            DeleteKeyTree(Root, Victim);
        return result;
    }
};
HKEY Vanishing::Root = HKEY_CURRENT_USER;
std::string Vanishing::OnOpen;
std::string Vanishing::Victim;
bool Vanishing::AfterOpen = false;

TEST(Faults, KeysDeletedDuringTheWalk)
{
    struct Case {
        const char* name;
        const char* onOpen;
        const char* victim;
        bool afterOpen;
    } cases[] = {
        {"a later sibling before it is reached", "App", "Other", false},
        {"a subkey just before it is opened", "Sub", "App\\Sub", false},
        {"the key being walked, after it was opened", "Sub", "App\\Sub", true},
        {"the parent of the key being walked", "Sub", "App", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Small p(UniqueName("Walk"));
        blockwriter::Contents contents = p.install.Contents();
        ByteBuffer section;
        SetBytes(section, contents.registry);
        Vanishing::OnOpen = c.onOpen;
        Vanishing::Victim = p.install.SubkeyPath(c.victim);
        Vanishing::AfterOpen = c.afterOpen;
        RegistryCalls saved = WalkerRegistry;
        WalkerRegistry.OpenKey = Vanishing::OpenKey;
        FailedRegistryKeys.Assign(static_cast<const char*>(NULL));
        RemoveRegistryEntries(section, FailedRegistryKeys);
        WalkerRegistry = saved;
        EXPECT_EQ(Bytes(FailedRegistryKeys), "");
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, p.install.SubkeyPath("App")));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, p.install.SubkeyPath("Other")));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, p.install.SubkeyPath("")));
    }
}

}  // namespace
