// Whole runs of the real tvun.exe on a realistic product installation,
// silent and interactive, surrounded by decoys the block does not name:
// the exact end state, every decoy intact, and what the run reports.
// ctest: run serial
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "res/resource.h"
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
using treewriter::LocalMachine;

std::string Numbered(const char* stem, int n, const char* suffix)
{
    char name[64];
    snprintf(name, sizeof(name), "%s%02d%s", stem, n, suffix);
    return name;
}

// The Orbital suite as its installer left it: 301 files in nested folders
// (a third of the documents read-only), three shared libraries (one used
// by nobody, one counted 3, one without a count), two backed-up system
// files, and keys several levels deep in HKCU and HKLM.
struct Orbital {
    Installation install;
    std::string root;
    std::string heldLog;
    std::string unusedDll;
    std::string countedDll;
    std::string uncountedDll;
    std::string restorable;
    std::vector<std::string> listedFiles;
    std::vector<std::string> listedDirectories;

    Orbital() : install(UniqueName("Orbital Suite"))
    {
        root = install.Dir() / "Orbital";
        auto file = [this](const std::string& name, bool readOnly = false) {
            listedFiles.push_back(install.File("Orbital\\" + name, "bytes of " + name, readOnly));
        };
        auto directory = [this](const std::string& name) {
            listedDirectories.push_back(install.Directory(name.empty() ? "Orbital" : "Orbital\\" + name));
        };
        for (int i = 0; i < 20; ++i)
            file(Numbered("bin\\module", i, ".dll"));
        for (int level = 0; level < 10; ++level) {
            for (int tile = 0; tile < 20; ++tile)
                file(Numbered(Numbered("data\\levels\\lvl", level, "\\tile").c_str(), tile, ".dat"));
        }
        for (int i = 0; i < 30; ++i)
            file(Numbered("docs\\chapter", i, ".txt"), i % 3 == 0);
        for (int plugin = 0; plugin < 5; ++plugin) {
            for (int i = 0; i < 10; ++i)
                file(Numbered(Numbered("plugins\\p", plugin, "\\part").c_str(), i, ".bin"));
        }
        file("logs\\session.log");
        heldLog = listedFiles.back();

        // Deepest first, as the installer lists them.
        directory("bin");
        for (int level = 0; level < 10; ++level)
            directory(Numbered("data\\levels\\lvl", level, ""));
        directory("data\\levels");
        directory("data");
        directory("docs");
        for (int plugin = 0; plugin < 5; ++plugin)
            directory(Numbered("plugins\\p", plugin, ""));
        directory("plugins");
        directory("logs");
        directory("");

        unusedDll = install.SharedFile("common\\orbshared.dll", 1, "fx_unregister.dll");
        countedDll = install.SharedFile("common\\orbcounted.dll", 3);
        uncountedDll = install.SharedFile("common\\orbnocount.dll", -1, "fx_plain.dll");

        restorable = install.Backup("system\\orbsys.dll", "backup\\orbsys.dll", Installation::TargetMissing,
                                    "original system library");
        install.Backup("system\\orbdrv.drv", "backup\\orbdrv.drv", Installation::TargetChanged);

        install.Key(CurrentUser, "", kKeep);
        install.Key(CurrentUser, "Orbital", kDelete);
        install.Key(CurrentUser, "Orbital\\Settings", kDelete, {{"Window", kDelete}, {"Theme", kDelete}});
        install.Key(CurrentUser, "Orbital\\Settings\\Display", kDelete, {{"Width", kDelete}, {"Height", kDelete}});
        install.Key(CurrentUser, "Orbital\\Settings\\Display\\Advanced", kDelete, {{"Gamma", kDelete}, {"", kDelete}});
        install.Key(CurrentUser, "Orbital\\Recent", kDelete, {{"File1", kDelete}, {"File2", kDelete}});
        install.Key(LocalMachine, "", kKeep);
        install.Key(LocalMachine, "Orbital", kDelete, {{"InstallDir", kDelete}});
        install.Key(LocalMachine, "Orbital\\Install", kDelete, {{"Path", kDelete}, {"Version", kDelete}});
        install.Key(LocalMachine, "Orbital\\Components", kDelete);
        install.Key(LocalMachine, "Orbital\\Components\\Core", kDelete, {{"Enabled", kDelete}});
        install.Key(LocalMachine, "Orbital\\Components\\Extras", kDelete);
        install.Key(LocalMachine, "Orbital\\Shared", kKeep, {{"Token", kDelete}, {"Users", kKeep}});

        // What the block does not name and every run must leave as it was;
        // the snapshots hold it all, so a change shows in their difference.
        install.Decoy("Orbital\\bin\\module00.dll.bak");         // beside a listed file
        install.Decoy("Orbital\\data\\levels\\lvl03\\save.dat");  // in a listed directory
        install.Decoy("Orbital Notes.txt");                        // beside the product folder
        install.Decoy("common\\orbshared.dll.manifest");
        install.DecoyKey(CurrentUser, "Orbital\\Settings\\UserProfile", {"Name"});    // unlisted subkey
        install.DecoyKey(CurrentUser, "Orbital\\Settings", {"LastUser"});              // unlisted value, key stays
        install.DecoyKey(LocalMachine, "Orbital\\Shared", {"ForeignToken"});          // unlisted value, kept key
        install.DecoyKey(LocalMachine, "OtherProduct", {"Path"});
        install.DecoySharedCount(install.Decoy("other\\othershared.dll"), 2);
    }

    std::string Packed(const ScratchDir& at) const { return PackTvun(at / "orbital-uninstall.exe", install.Contents()); }

    std::string Key(treewriter::Root rootKey, const std::string& path) const { return install.RegistryPath(rootKey, path); }

    // The log that the test holds open goes at the restart, and so does its
    // folder, which holds nothing else.
    std::string ExpectedAtRestart() const { return Lines({heldLog, root + "\\logs"}); }

    std::string ExpectedFailedDirectories() const
    {
        return Lines({root + "\\bin", root + "\\data\\levels\\lvl03", root + "\\data\\levels", root + "\\data", root});
    }

    std::string ExpectedFailedKeys() const
    {
        return Lines({Key(CurrentUser, "Orbital\\Settings"), Key(CurrentUser, "Orbital"), Key(LocalMachine, "Orbital")});
    }

    static std::string Lines(std::initializer_list<std::string> lines) { return blockwriter::Lines(lines); }
};

// Takes out of the snapshot what a run is expected to remove: every listed
// file, the directories that end empty, and the listed keys and values.
Snapshot ExpectedAfter(const Orbital& p, const Snapshot& before, bool interactive)
{
    Snapshot expected = before;
    for (const std::string& file : p.listedFiles) {
        if (file != p.heldLog)
            expected.entries.erase("file " + file);
    }
    for (const std::string& dir : p.listedDirectories) {
        std::string kept = p.ExpectedFailedDirectories() + p.ExpectedAtRestart();
        if (kept.find(dir + "\r\n") == std::string::npos)
            expected.entries.erase("dir " + dir);
    }
    const std::string hkcu = "HKCU\\" + p.install.SubkeyPath("Orbital");
    const std::string hklm = "HKLM\\" + p.install.SubkeyPath("Orbital");
    for (const char* gone : {"\\Settings\\Display", "\\Settings\\Display\\Advanced", "\\Recent"})
        expected.entries.erase("key " + hkcu + gone);
    for (const char* gone : {"\\Settings\\Display:Width", "\\Settings\\Display:Height", "\\Settings\\Display\\Advanced:Gamma",
                             "\\Settings\\Display\\Advanced:", "\\Recent:File1", "\\Recent:File2", "\\Settings:Window",
                             "\\Settings:Theme"})
        expected.entries.erase("value " + hkcu + gone);
    for (const char* gone : {"\\Install", "\\Components", "\\Components\\Core", "\\Components\\Extras"})
        expected.entries.erase("key " + hklm + gone);
    for (const char* gone : {":InstallDir", "\\Install:Path", "\\Install:Version", "\\Components\\Core:Enabled",
                             "\\Shared:Token"})
        expected.entries.erase("value " + hklm + gone);

    // Shared files: the unused one goes with its count; the counted one
    // loses one use; the uncounted one goes in a silent run, and stays with
    // a count of 0 when the user answers No.
    expected.entries.erase("file " + p.unusedDll);
    expected.entries.erase("value SharedDLLs:" + p.unusedDll);
    if (!interactive)
        expected.entries.erase("file " + p.uncountedDll);
    return expected;
}

void ExpectEndState(const Orbital& p, const Snapshot& before, bool interactive)
{
    Snapshot after = p.install.Take();
    Snapshot expected = ExpectedAfter(p, before, interactive);

    // The changes that add or rewrite entries, checked one by one and then
    // taken as they are.
    EXPECT_EQ(ReadSharedCount(p.countedDll).Number(), 2u);
    expected.entries["value SharedDLLs:" + p.countedDll] = after.entries["value SharedDLLs:" + p.countedDll];
    EXPECT_TRUE(FileExists(p.unusedDll + ".trace")) << "DllUnregisterServer was not called";
    expected.entries["file " + p.unusedDll + ".trace"] = after.entries["file " + p.unusedDll + ".trace"];
    if (interactive) {
        CountValue count = ReadSharedCount(p.uncountedDll);
        EXPECT_TRUE(count.exists && count.type == REG_DWORD && count.Number() == 0);
        expected.entries["value SharedDLLs:" + p.uncountedDll] = after.entries["value SharedDLLs:" + p.uncountedDll];
        EXPECT_EQ(ReadFileBytes(p.restorable), "original system library");
        expected.entries["file " + p.restorable] = after.entries["file " + p.restorable];
    } else {
        EXPECT_FALSE(FileExists(p.restorable)) << "a silent run restored a backup";
    }
    EXPECT_EQ(Difference(expected, after), "");
}

TEST(EndToEnd, SilentRun)
{
    Orbital p;
    ScratchDir exeDir;
    std::string exe = p.Packed(exeDir);
    Snapshot before = p.install.Take();
    ASSERT_GT(before.entries.size(), 340u);
    {
        HeldFile held(p.heldLog, kShareNoDelete);
        ASSERT_TRUE(held.IsOpen());
        EXPECT_EQ(RunProgram(exe, "/SILENT", kRunWait), 1);
    }
    EXPECT_TRUE(DeletionPending(exe));
    ForgetPendingRenames(exe);
    EXPECT_EQ(PendingUnder(p.root), std::vector<std::string>({p.heldLog, p.root + "\\logs"}));
    ForgetPendingUnder(p.root);
    ExpectEndState(p, before, false);
}

// Answers as a user would: Yes to the confirmation, Yes for the unused
// library, No for the uncounted one, Yes to restoring the backups; then
// reads the status and the Details text and closes.
TEST(EndToEnd, InteractiveRun)
{
    Orbital p;
    ScratchDir exeDir;
    std::string exe = p.Packed(exeDir);
    Snapshot before = p.install.Take();
    HeldFile held(p.heldLog, kShareNoDelete);
    ASSERT_TRUE(held.IsOpen());

    Process process = StartConfirmed(exe);
    for (const std::string& dll : {p.unusedDll, p.uncountedDll}) {
        HWND prompt = WaitForSharedPrompt(process.id);
        ASSERT_NE(prompt, HWND(NULL)) << dll;
        EXPECT_EQ(ItemText(prompt, IDC_SHARED_TEXT),
                  "Shared file " + dll + " doesn't seem to be used by any programs. Do you want to remove this file?");
        Answer(prompt, dll == p.unusedDll ? IDC_SHARED_YES : IDC_SHARED_NO);
    }
    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, HWND(NULL));
    Answer(question, IDYES);

    HWND progress = WaitForCompletedWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS),
              "Uninstallation complete.\nSome elements couldn't be removed.\nRestart Windows to finish the removal.");
    EXPECT_EQ(ShownMarkers(progress), std::vector<int>(std::begin(kStepMarkers), std::end(kStepMarkers)));
    ASSERT_TRUE(ItemVisible(progress, IDC_PROGRESS_DETAILS));
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(process.id, "Details");
    ASSERT_NE(details, HWND(NULL));
    EXPECT_EQ(ItemText(details, IDC_DETAILS_TEXT),
              "Couldn't remove following directories:\r\n" + p.ExpectedFailedDirectories() +
                  "\r\nCouldn't delete following registry keys:\r\n" + p.ExpectedFailedKeys() +
                  "\r\nWill be removed when Windows restarts:\r\n" + p.ExpectedAtRestart());
    Answer(details, IDC_DETAILS_CLOSE);
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    held.Release();

    EXPECT_TRUE(DeletionPending(exe));
    ForgetPendingRenames(exe);
    EXPECT_EQ(PendingUnder(p.root), std::vector<std::string>({p.heldLog, p.root + "\\logs"}));
    ForgetPendingUnder(p.root);
    ExpectEndState(p, before, true);
}

}  // namespace
