// Faults during whole runs of the real tvun.exe: the close box while the
// steps run, a second uninstaller at every stage, a pre-uninstall program
// that cannot start, a file locked after the block was read, and keys
// deleted by another program while the registry is walked.
// ctest: run serial
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/RegistryTree.h"
#include "res/resource.h"
#include "run/State.h"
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

const DWORD kRunWait = 60000;

std::string UniqueName(const char* base)
{
    static int counter = 0;
    return std::string(base) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

// A small product with a question in each of the first two steps: an
// unused shared library and a backup whose target is missing.
struct Small {
    Installation install;
    std::vector<std::string> files;
    std::string dir;
    std::string sharedDll;
    std::string restorable;

    explicit Small(const std::string& name) : install(name)
    {
        for (const char* file : {"app\\a.exe", "app\\b.dll", "app\\sub\\c.dat"})
            files.push_back(install.File(file));
        install.Directory("app\\sub");
        dir = install.Directory("app");
        sharedDll = install.SharedFile("common\\s.dll", 1);
        restorable = install.Backup("system\\r.dll", "backup\\r.dll", Installation::TargetMissing);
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

// The progress window exists from before the first step; it may be hidden
// again once closed.
HWND WaitForProgressWindow(DWORD processId)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kRunWait) {
        HWND progress = FindProgressWindow(processId);
        if (progress != NULL)
            return progress;
        Sleep(20);
    }
    return NULL;
}

TEST(Faults, CloseBoxBeforeTheFirstStepLetsTheRunFinish)
{
    ScratchDir at;
    Small p(UniqueName("CloseEarly"));
    std::string exe = p.Pack(at);
    Process process = StartConfirmed(exe);
    HWND progress = WaitForProgressWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    PostMessageA(progress, WM_CLOSE, 0, 0);
    // The questions still come, owned by the hidden window, and are answered.
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, HWND(NULL));
    Answer(prompt, IDC_SHARED_YES);
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDYES);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    p.ExpectRemoved();
    EXPECT_FALSE(FileExists(p.sharedDll));
    EXPECT_TRUE(FileExists(p.restorable));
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
    PostMessageA(FindProgressWindow(process.id), WM_CLOSE, 0, 0);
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
    PostMessageA(FindProgressWindow(process.id), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    EXPECT_FALSE(FileExists(p.sharedDll));
    EXPECT_FALSE(FileExists(p.restorable));
    p.ExpectRemoved();
    EXPECT_TRUE(DeletionPending(exe));
}

}  // namespace
