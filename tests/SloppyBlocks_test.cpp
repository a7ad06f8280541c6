// Whole runs of the real tvun.exe on blocks whose lines reach outside the
// installation or that the system would read in a way nobody meant: one
// table of cases, each a block, an installation with its decoys (in the
// folder the uninstaller starts from, on the system path, in the SharedDLLs
// key, where a pre-uninstall program would be looked for), the exact end
// state, what Details says and what the log says.
// ctest: run serial
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

const DWORD kRunWait = 60000;

std::string CurrentDirectory()
{
    char path[MAX_PATH] = {0};
    GetCurrentDirectoryA(MAX_PATH, path);
    return path;
}

std::string SystemDirectory()
{
    char path[MAX_PATH] = {0};
    GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

// Any value of the SharedDLLs key, of any type: another program's count,
// or the key's default value (empty name).
void SetRawSharedValue(const std::string& name, DWORD type, const std::string& data)
{
    HKEY key = NULL;
    LONG created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    ASSERT_EQ(created, ERROR_SUCCESS);
    RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

// A row's installation, block and expectations, and what the run showed.
struct Case {
    Case() : install("Sloppy " + UniqueName("block"))
    {
        caller = install.Dir().Directory("caller");
        exe = exeDir / "uninst.exe";
    }

    ~Case()
    {
        ForgetPendingUnder(install.Dir().Path());
        ForgetPendingRenames(exe);
        for (const std::string& path : outside)
            DeleteFileA(path.c_str());
        for (const std::string& name : sharedNames)
            DeleteSharedCount(name);
    }

    // A line in the folder that the uninstaller is started from: a decoy
    // that a relative line would name.
    std::string CallerDecoy(const std::string& name, const std::string& contents = "decoy")
    {
        return install.Decoy("caller\\" + name, contents);
    }

    Installation install;
    std::string caller;
    ScratchDir exeDir;
    std::string exe;
    std::string arguments = "/SILENT /NOREMOVE";
    std::string preUninstallCode;
    std::string preUninstallProgram;
    // Interactive: answers the confirmation (when the run gets that far),
    // then calls answer for the questions the row expects, then reads the
    // completion state.
    bool interactive = false;
    bool confirms = true;
    bool throughLoader = false;
    std::function<void(Case&, const Process&)> answer;
    // Snapshot entries the run removes ("file C:\...", "dir ...", "value
    // SharedDLLs:...") and entries whose change the row checks itself.
    std::vector<std::string> removed;
    std::vector<std::string> rewritten;
    std::function<void(Case&)> check;
    // Texts that the run's log holds; a run with any is logged.
    std::vector<std::string> logged;
    std::string log;
    int exitCode = 1;
    std::string status = "Uninstallation complete.";
    std::string details;
    // Files outside the installation and SharedDLLs values of names that
    // are not paths in it, removed again at the end.
    std::vector<std::string> outside;
    std::vector<std::string> sharedNames;

    // What the run showed.
    std::vector<std::string> windows;
    std::vector<std::string> unexpected;
    std::string shownStatus;
    std::string shownDetails;
};

// A refused line and the reason the log gives for it.
struct Refused {
    std::string line;
    const char* reason;
};

const char kRelative[] = "not a fully qualified path";
const char kDevice[] = "a device path";
const char kTrailing[] = "a name ending in a dot or a blank";
const char kDotName[] = "a . or .. name";
const char kSlash[] = "a forward slash";

std::string WithSlashes(std::string path)
{
    for (char& ch : path)
        ch = ch == '\\' ? '/' : ch;
    return path;
}

// Lines of every section that the path rule refuses, each naming a decoy
// at the place Windows would reach: in the caller's folder for a relative
// line; in the installation through a device prefix (with a backslash or a
// slash after it), through a name ending in a dot or a blank, which Windows
// drops, through a .. name, and through forward slashes. A library of the
// relative name on the system path, and each decoy library, would leave a
// trace when unregistered. The log gives each line's reason.
void LayOutsideLines(Case& c, bool withBackups)
{
    Installation& in = c.install;
    std::string relativeDll = UniqueName("tvrel") + ".dll";
    std::string systemDll = SystemDirectory() + "\\" + relativeDll;
    InstallFixture("fx_unregister.dll", systemDll);
    c.outside.push_back(systemDll);
    c.outside.push_back(systemDll + ".trace");
    InstallFixture("fx_unregister.dll", c.caller + "\\" + relativeDll);
    // Another program's count under a relative name: a run must neither
    // lower nor delete it.
    std::string countedDll = UniqueName("tvcounted") + ".dll";
    in.DecoySharedCount(countedDll, 7);
    c.CallerDecoy(countedDll);
    std::vector<std::string> libraries = {"q\\qshared.dll", "q\\slashdot.dll", "q\\slashq.dll", "q\\dropped.dll"};
    for (const std::string& library : libraries) {
        in.Decoy(library);
        InstallFixture("fx_unregister.dll", in.Dir() / library);
    }
    // Another program's count under the name of a device form with a slash.
    std::string slashCounted = "\\\\?/" + (in.Dir() / "q\\slashq.dll");
    in.DecoySharedCount(slashCounted, 7);
    c.sharedNames.push_back(relativeDll);
    c.sharedNames.push_back("\\\\?\\" + (in.Dir() / "q\\qshared.dll"));
    c.sharedNames.push_back("\\\\./" + (in.Dir() / "q\\slashdot.dll"));
    c.sharedNames.push_back(in.Dir() / "q\\dropped.dll.");

    c.CallerDecoy("a.txt");
    for (const char* name : {"qfile.txt", "dotfile.txt", "slashdot.txt", "slashq.txt", "v.txt", "v2.txt", "up.txt",
                             "forward.txt"})
        in.Decoy(std::string("q\\") + name);
    in.Dir().Directory("caller\\reldir");
    for (const char* name : {"qdir", "slashdotdir", "slashqdir", "victim", "victim2", "updir"})
        in.Dir().Directory(std::string("q\\") + name);
    in.Dir().Directory("app");
    std::string real = in.File("real.txt");
    c.removed.push_back("file " + real);

    std::string q = in.Dir() / "q";
    std::string app = in.Dir() / "app";
    std::vector<Refused> shared = {
        {relativeDll, kRelative},
        {countedDll, kRelative},
        {"\\\\?\\" + q + "\\qshared.dll", kDevice},
        {"\\\\./" + q + "\\slashdot.dll", kDevice},
        {slashCounted, kDevice},
        {q + "\\dropped.dll.", kTrailing},
    };
    std::vector<Refused> files = {
        {"a.txt", kRelative},
        {"\\\\?\\" + q + "\\qfile.txt", kDevice},
        {"\\\\.\\" + q + "\\dotfile.txt", kDevice},
        {"\\\\./" + q + "\\slashdot.txt", kDevice},
        {"\\\\?/" + q + "\\slashq.txt", kDevice},
        {q + "\\v.txt.", kTrailing},
        {q + "\\v2.txt ", kTrailing},
        {app + "\\..\\q\\up.txt", kDotName},
        {WithSlashes(q + "\\forward.txt"), kSlash},
    };
    std::vector<Refused> directories = {
        {"reldir", kRelative},
        {"\\\\?\\" + q + "\\qdir", kDevice},
        {"\\\\./" + q + "\\slashdotdir", kDevice},
        {"\\\\?/" + q + "\\slashqdir", kDevice},
        {q + "\\victim.", kTrailing},
        {q + "\\victim2 ", kTrailing},
        {app + "\\..\\q\\updir", kDotName},
    };
    for (const Refused& line : shared)
        in.shared += line.line + "\r\n";
    for (const Refused& line : files)
        in.files += line.line + "\r\n";
    for (const Refused& line : directories)
        in.directories += line.line + "\r\n";

    if (withBackups) {
        // A relative backup copy for a missing target, a relative missing
        // target, and both through the device prefix: nothing is copied.
        c.CallerDecoy("relbackup.bin", "relative backup copy");
        in.Dir().Directory("sys");
        std::string backup = in.Decoy("backup\\b.bin", "backup copy");
        const std::string times = "\t65536\t0\t123456\t30000000\r\n";
        in.backups += "relbackup.bin\t" + (in.Dir() / "sys\\t1.bin") + times;
        in.backups += backup + "\trelmissing.bin" + times;
        in.backups += "\\\\?\\" + backup + "\t" + (in.Dir() / "sys\\t3.bin") + times;
        in.backups += backup + "\t\\\\?\\" + (in.Dir() / "sys\\t4.bin") + times;
        in.backups += "\\\\?/" + backup + "\t" + (in.Dir() / "sys\\t5.bin") + times;
        in.backups += backup + "\t\\\\./" + (in.Dir() / "sys\\t6.bin") + times;
        in.backups += backup + "\t" + (in.Dir() / "sys\\t7.bin.") + times;
        in.backups += backup + "\t" + (in.Dir() / "app\\..\\sys\\t8.bin") + times;
        std::string sys = in.Dir() / "sys";
        c.logged.push_back("[Backups]\r\n"
                           "not restored\t" + sys + "\\t1.bin\tfrom relbackup.bin: " + kRelative + "\r\n"
                           "not restored\trelmissing.bin\t" + kRelative + "\r\n"
                           "not restored\t" + sys + "\\t3.bin\tfrom \\\\?\\" + backup + ": " + kDevice + "\r\n"
                           "not restored\t\\\\?\\" + sys + "\\t4.bin\t" + kDevice + "\r\n"
                           "not restored\t" + sys + "\\t5.bin\tfrom \\\\?/" + backup + ": " + kDevice + "\r\n"
                           "not restored\t\\\\./" + sys + "\\t6.bin\t" + kDevice + "\r\n"
                           "not restored\t" + sys + "\\t7.bin.\t" + kTrailing + "\r\n"
                           "not restored\t" + app + "\\..\\sys\\t8.bin\t" + kDotName + "\r\n");
    }

    std::string listed;
    for (const Refused& line : shared)
        listed += line.line + "\r\n";
    for (const Refused& line : files)
        listed += line.line + "\r\n";
    std::string listedDirectories;
    for (const Refused& line : directories)
        listedDirectories += line.line + "\r\n";
    for (const std::vector<Refused>* section : {&shared, &files, &directories}) {
        std::string logged;
        for (const Refused& line : *section)
            logged += "left\t" + line.line + "\t" + line.reason + "\r\n";
        c.logged.push_back(logged);
    }
    c.status = "Uninstallation complete.\nSome elements couldn't be removed.";
    c.details = "Couldn't delete following files:\r\n" + listed + "\r\nCouldn't remove following directories:\r\n" +
                listedDirectories;
    c.check = [systemDll, relativeDll](Case&) {
        EXPECT_TRUE(FileExists(systemDll));
        EXPECT_FALSE(FileExists(systemDll + ".trace")) << "the system path's library was unregistered";
        EXPECT_FALSE(ReadSharedCount(relativeDll).exists);
    };
}

void RelativeAndDeviceLinesSilent(Case& c)
{
    LayOutsideLines(c, false);
}

void RelativeAndDeviceLinesInteractive(Case& c)
{
    LayOutsideLines(c, true);
    c.interactive = true;
    c.answer = [](Case&, const Process& process) {
        HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
        ASSERT_NE(question, HWND(NULL));
        Answer(question, IDYES);
    };
}

// Not loaded: its dependency is nowhere. A silent run shows no system
// dialog for that. The load was tried in a process of its own, which has
// ended by the time the file is deleted, so the file goes (in the run's own
// process Wine kept a library whose load failed mapped, and the deletion
// was refused).
void MissingDependencySilent(Case& c)
{
    std::string library = c.install.SharedFile("lib\\needsmissing.dll", 1, "fx_needsmissing.dll");
    c.removed.push_back("file " + library);
    c.removed.push_back("value SharedDLLs:" + library);
    c.check = [library](Case&) { EXPECT_FALSE(FileExists(library + ".trace")); };
}

// Its dependency is found beside it, not in the caller's folder.
void DependencyBesideTheLibrary(Case& c)
{
    std::string library = c.install.SharedFile("lib\\needsdep.dll", 1, "fx_needsdep.dll");
    std::string beside = c.install.Dir() / "lib\\fx_dep.dll";
    InstallFixture("fx_dep.dll", beside);
    InstallFixture("fx_dep.dll", c.caller + "\\fx_dep.dll");
    c.removed.push_back("file " + library);
    c.removed.push_back("value SharedDLLs:" + library);
    c.rewritten.push_back("file " + library + ".trace");
    c.check = [library, beside](Case&) { EXPECT_EQ(ReadFileBytes(library + ".trace"), beside); };
}

// Count 1, answered Yes, but held open: the file goes at the restart and
// is reported so.
void HeldSharedFile(Case& c)
{
    std::string library = c.install.SharedFile("lib\\held.dll", 1);
    c.removed.push_back("value SharedDLLs:" + library);
    c.interactive = true;
    auto hold = std::make_shared<HeldFile>(library, kShareNoDelete);
    c.answer = [hold, library](Case&, const Process& process) {
        ASSERT_TRUE(hold->IsOpen());
        HWND prompt = WaitForSharedPrompt(process.id);
        ASSERT_NE(prompt, HWND(NULL));
        Answer(prompt, IDC_SHARED_YES);
    };
    c.status = "Uninstallation complete.\nRestart Windows to finish the removal.";
    c.details = "Will be removed when Windows restarts:\r\n" + library + "\r\n";
    c.check = [library](Case& c) { EXPECT_EQ(PendingUnder(c.install.Dir().Path()), std::vector<std::string>{library}); };
}

// Lines of 0, 1 and 2 bytes are skipped, not recorded: the empty one would
// name the key's default value, the others same-named files of the
// caller's folder.
void EmptySharedLines(Case& c)
{
    ASSERT_FALSE(ReadSharedCount("").exists) << "the SharedDLLs key has a default value already";
    SetRawSharedValue("", REG_DWORD, std::string("\x01\0\0\0", 4));
    c.sharedNames.push_back("");
    c.CallerDecoy("x");
    c.CallerDecoy("xy");
    c.install.shared += "\r\nx\r\nxy\r\n";
    std::string library = c.install.SharedFile("lib\\counted.dll", 2);
    c.rewritten.push_back("value SharedDLLs:" + library);
    c.interactive = true;
    c.check = [library](Case&) {
        EXPECT_EQ(ReadSharedCount(library).Number(), 1u);
        CountValue value = ReadSharedCount("");
        EXPECT_TRUE(value.exists);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value.data, std::string("\x01\0\0\0", 4));
    };
}

// Another program's counts that are not a 4-byte REG_DWORD, by name, type
// and data.
struct OddCount {
    const char* name;
    DWORD type;
    std::string data;
};
const OddCount kOddCounts[] = {
    {"binary8.dll", REG_BINARY, std::string("\x01\0\0\0\0\0\0\0", 8)},
    {"text.dll", REG_SZ, std::string("used by two programs", 21)},
    {"text1.dll", REG_SZ, std::string("1", 2)},
    {"text-empty.dll", REG_SZ, std::string("", 1)},
    {"multi.dll", REG_MULTI_SZ, std::string("a\0\0", 3)},
    {"binary4.dll", REG_BINARY, std::string("\x02\0\0\0", 4)},
    {"binary2.dll", REG_BINARY, std::string("\x01\0", 2)},
    {"binary0.dll", REG_BINARY, std::string()},
    {"dword2.dll", REG_DWORD, std::string("\x01\0", 2)},
};

// Each of them stays byte for byte, with its file, and nothing is asked.
std::vector<std::string> LayOddCounts(Case& c)
{
    std::vector<std::string> paths;
    for (const OddCount& odd : kOddCounts) {
        std::string path = c.install.SharedFile(std::string("lib\\") + odd.name, -1, "fx_unregister.dll");
        SetRawSharedValue(path, odd.type, odd.data);
        paths.push_back(path);
    }
    c.check = [paths](Case&) {
        for (const std::string& path : paths)
            EXPECT_FALSE(FileExists(path + ".trace")) << path << " was unregistered";
    };
    return paths;
}

void UnreadableCounts(Case& c)
{
    LayOddCounts(c);
    c.interactive = true;
}

// The same silent, which asks nobody: the log says why each stays.
void UnreadableCountsSilent(Case& c)
{
    std::vector<std::string> paths = LayOddCounts(c);
    std::string log = c.exeDir / "run.log";
    c.arguments = "/SILENT /NOREMOVE /LOG=" + log;
    c.check = [paths, log](Case&) {
        std::vector<std::string> expected = {"[Shared files]"};
        for (size_t i = 0; i < paths.size(); ++i) {
            const OddCount& odd = kOddCounts[i];
            EXPECT_FALSE(FileExists(paths[i] + ".trace")) << paths[i] << " was unregistered";
            expected.push_back("kept\t" + paths[i] + "\tcount unreadable, so in use: value and file left as they are; type " +
                               std::to_string(odd.type) + ", " + std::to_string(odd.data.size()) +
                               " bytes: not a 4-byte REG_DWORD");
        }
        std::vector<std::string> lines = TextLines(ReadFileBytes(log));
        auto at = std::find(lines.begin(), lines.end(), "[Shared files]");
        auto end = std::find(at, lines.end(), "");
        EXPECT_EQ(std::vector<std::string>(at, end), expected);
    };
}

// Enter keeps the file, its count released to 0, as No does: "No" is the
// default button and has the focus. It answers for this file only: the
// question comes again.
void EnterKeepsTheFileAsNoDoes(Case& c)
{
    std::string first = c.install.SharedFile("lib\\first.dll", 1);
    std::string second = c.install.SharedFile("lib\\second.dll", 1);
    c.rewritten.push_back("value SharedDLLs:" + first);
    c.removed.push_back("file " + second);
    c.removed.push_back("value SharedDLLs:" + second);
    c.interactive = true;
    c.answer = [second](Case&, const Process& process) {
        HWND prompt = WaitForSharedPrompt(process.id);
        ASSERT_NE(prompt, HWND(NULL));
        HWND focus = FocusOf(prompt);
        EXPECT_EQ(focus, GetDlgItem(prompt, IDC_SHARED_NO));
        EXPECT_EQ(ItemStyle(prompt, IDC_SHARED_NO) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        EXPECT_EQ(ItemStyle(prompt, IDC_SHARED_YES) & BS_TYPEMASK, BS_PUSHBUTTON);
        PostKey(focus, VK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(prompt) || !IsWindowVisible(prompt); }, kGuiWait));
        HWND again = WaitForSharedPrompt(process.id);
        ASSERT_NE(again, HWND(NULL)) << "no question for the second file";
        EXPECT_NE(ItemText(again, IDC_SHARED_TEXT).find(second), std::string::npos);
        Answer(again, IDC_SHARED_YES);
    };
    c.check = [first](Case&) {
        EXPECT_TRUE(FileExists(first));
        EXPECT_EQ(ReadSharedCount(first).Number(), 0u);
    };
}

// The packed copy at a path of exactly MAX_PATH characters runs. Wine's
// CreateProcessA refuses such a path; its loader started from the Unix
// side takes it.
void ExeAtFullLengthPath(Case& c)
{
    std::string folder = c.exeDir.Path();
    const std::string name = "\\uninst.exe";
    size_t pad = MAX_PATH - folder.size() - name.size() - 1;
    folder += "\\" + std::string(pad > 200 ? 200 : pad, 'p');
    if (pad > 200)
        folder += "\\" + std::string(pad - 201, 'q');
    MakeDirectories(folder);
    c.exe = folder + name;
    ASSERT_EQ(c.exe.size(), static_cast<size_t>(MAX_PATH));
    std::string file = c.install.File("app.txt");
    c.removed.push_back("file " + file);
    c.throughLoader = true;
    c.interactive = true;
}

// One character more: the path cannot be read whole, and the run ends at
// once with the message for an unreadable block.
void ExeBeyondFullLengthPath(Case& c)
{
    ExeAtFullLengthPath(c);
    std::string longer = c.exe.substr(0, c.exe.size() - 4) + "x.exe";
    c.exe = longer;
    // Too long for DeleteFileA: the cleanup takes the device form.
    c.outside.push_back("\\\\?\\" + longer);
    c.removed.clear();
    c.confirms = false;
    c.exitCode = 0;
    c.answer = [](Case&, const Process& process) {
        HWND box = WaitForMessageBox(process.id, "Couldn't read uninstallation information. Aborting.");
        ASSERT_NE(box, HWND(NULL));
        Answer(box, IDOK);
    };
}

// The uninstaller inside the product's folders, which it cannot remove
// while it runs: they follow it into the pending deletes, deepest first,
// and the restart removes those that are empty by then.
struct HoldingFolders {
    std::string product;
    std::string bin;
    std::string x86;
    std::string notes;
    std::string userFile;
};

HoldingFolders LayHoldingFolders(Case& c)
{
    HoldingFolders f;
    Installation& in = c.install;
    std::string library = in.File("Acme\\bin\\x86\\acme.dll");
    std::string readme = in.File("Acme\\readme.txt");
    f.userFile = in.Decoy("Acme\\notes\\user.txt", "the user's own notes");
    f.x86 = in.Directory("Acme\\bin\\x86");
    f.bin = in.Directory("Acme\\bin");
    f.notes = in.Directory("Acme\\notes");
    f.product = in.Directory("Acme");
    c.exe = f.x86 + "\\uninst.exe";
    c.removed = {"file " + library, "file " + readme};
    return f;
}

void FoldersFollowTheExecutable(Case& c)
{
    HoldingFolders f = LayHoldingFolders(c);
    std::string log = c.exeDir / "run.log";
    c.arguments = "/SILENT /LOG=" + log;
    c.check = [f, log](Case& c) {
        EXPECT_EQ(PendingUnder(c.install.Dir().Path()), std::vector<std::string>({c.exe, f.x86, f.bin, f.product}));
        std::string text = ReadFileBytes(log);
        std::string selfRemoval = "[Self-removal]\r\nscheduled for the restart\t" + c.exe + "\r\n";
        for (const std::string& folder : {f.x86, f.bin, f.product})
            selfRemoval += "scheduled for the restart\t" + folder + "\tholds the uninstaller\r\n";
        EXPECT_NE(text.find(selfRemoval), std::string::npos) << text;
        int restarted = RunProgram(SystemDirectory() + "\\wineboot.exe", "-r", kRunWait);
        EXPECT_EQ(restarted, 0);
        EXPECT_TRUE(PendingUnder(c.install.Dir().Path()).empty());
        EXPECT_FALSE(FileExists(c.exe));
        EXPECT_FALSE(DirectoryExists(f.x86));
        EXPECT_FALSE(DirectoryExists(f.bin));
        EXPECT_EQ(ReadFileBytes(f.userFile), "the user's own notes");
        EXPECT_TRUE(DirectoryExists(f.product));
    };
}

void FoldersStayWithNoRemove(Case& c)
{
    LayHoldingFolders(c);
    c.check = [](Case& c) { EXPECT_TRUE(PendingUnder(c.install.Dir().Path()).empty()); };
}

// A pre-uninstall program that the path rule refuses, with a program
// planted where Windows would look for it: in the caller's folder. It
// would stop the run; it is not started, and the run goes on.
void RefusedPreUninstallProgram(Case& c, const std::string& program, const char* reason)
{
    std::string planted = c.caller + "\\pre.exe";
    ASSERT_TRUE(CopyFileA((ModuleDirectory() + "\\preuninstall_probe.exe").c_str(), planted.c_str(), FALSE));
    c.CallerDecoy("pre.exe.code", "0");
    c.preUninstallCode = "102";
    c.preUninstallProgram = program;
    std::string file = c.install.File("app.txt");
    c.removed.push_back("file " + file);
    c.logged.push_back("[Pre-uninstall program]\r\nnot started\t" + program + "\t" + reason +
                       "; the run goes on as if the block named no program\r\n");
}

void RelativePreUninstallProgram(Case& c)
{
    RefusedPreUninstallProgram(c, "pre.exe", kRelative);
}

void DriveRelativePreUninstallProgram(Case& c)
{
    RefusedPreUninstallProgram(c, c.caller.substr(0, 2) + "pre.exe", kRelative);
}

void RootRelativePreUninstallProgram(Case& c)
{
    RefusedPreUninstallProgram(c, c.caller.substr(2) + "\\pre.exe", kRelative);
}

void DeviceFormPreUninstallProgram(Case& c)
{
    RefusedPreUninstallProgram(c, "\\\\?\\" + c.caller + "\\pre.exe", kDevice);
}

void SlashDeviceFormPreUninstallProgram(Case& c)
{
    RefusedPreUninstallProgram(c, "\\\\./" + c.caller + "\\pre.exe", kDevice);
}

struct Row {
    const char* name;
    void (*build)(Case&);
};

const Row kRows[] = {
    {"RelativeAndDeviceLinesSilent", RelativeAndDeviceLinesSilent},
    {"RelativeAndDeviceLinesInteractive", RelativeAndDeviceLinesInteractive},
    {"MissingDependencySilent", MissingDependencySilent},
    {"DependencyBesideTheLibrary", DependencyBesideTheLibrary},
    {"HeldSharedFile", HeldSharedFile},
    {"EmptySharedLines", EmptySharedLines},
    {"UnreadableCounts", UnreadableCounts},
    {"UnreadableCountsSilent", UnreadableCountsSilent},
    {"EnterKeepsTheFileAsNoDoes", EnterKeepsTheFileAsNoDoes},
    {"ExeAtFullLengthPath", ExeAtFullLengthPath},
    {"ExeBeyondFullLengthPath", ExeBeyondFullLengthPath},
    {"FoldersFollowTheExecutable", FoldersFollowTheExecutable},
    {"FoldersStayWithNoRemove", FoldersStayWithNoRemove},
    {"RelativePreUninstallProgram", RelativePreUninstallProgram},
    {"DriveRelativePreUninstallProgram", DriveRelativePreUninstallProgram},
    {"RootRelativePreUninstallProgram", RootRelativePreUninstallProgram},
    {"DeviceFormPreUninstallProgram", DeviceFormPreUninstallProgram},
    {"SlashDeviceFormPreUninstallProgram", SlashDeviceFormPreUninstallProgram},
};

// The completion state as a user reads it: the status, and the Details
// text when offered. Returns early when another dialog shows, which
// FinishRun then answers and reports.
void ReadCompletion(Case& c, const Process& process)
{
    HWND progress = NULL;
    WaitUntil(
        [&] {
            for (HWND window : TopLevelWindows(process.id, "#32770")) {
                if (GetDlgItem(window, IDC_PROGRESS_CLOSE) == NULL)
                    return true;
                if (ItemEnabled(window, IDC_PROGRESS_CLOSE)) {
                    progress = window;
                    return true;
                }
            }
            return WaitForSingleObject(process.handle, 0) == WAIT_OBJECT_0;
        },
        kRunWait);
    if (progress == NULL)
        return;
    c.shownStatus = ItemText(progress, IDC_PROGRESS_STATUS);
    if (!ItemVisible(progress, IDC_PROGRESS_DETAILS))
        return;
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(process.id, "Details");
    ASSERT_NE(details, HWND(NULL));
    c.shownDetails = ItemText(details, IDC_DETAILS_TEXT);
    Answer(details, IDC_DETAILS_CLOSE);
}

// Silent: every top-level window of the process until it ends.
int WatchSilentRun(Case& c, Process& process)
{
    WaitUntil(
        [&] {
            for (HWND window : TopLevelWindows(process.id, nullptr))
                c.windows.push_back(WindowText(window));
            return WaitForSingleObject(process.handle, 0) == WAIT_OBJECT_0;
        },
        kRunWait);
    return WaitForExit(process, 5000);
}

// Starts exe through Wine's loader, as a Unix shell does, and takes the
// process by the first message box it shows, which starts with textStart:
// the loader hands out no handle of it.
Process StartThroughLoader(const Case& c, const std::string& textStart)
{
    Process process;
    char loader[MAX_PATH] = {0};
    DWORD length = GetEnvironmentVariableA("WINELOADER", loader, MAX_PATH);
    EXPECT_GT(length, 0u) << "no WINELOADER";
    std::string loaderPath = "Z:" + std::string(loader);
    for (char& ch : loaderPath)
        ch = ch == '/' ? '\\' : ch;
    std::string commandLine = "wine \"" + c.exe + "\" /NOREMOVE";
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    BOOL started = CreateProcessA(loaderPath.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info);
    EXPECT_TRUE(started) << loaderPath;
    HWND box = WaitForDialog(kAnyProcess, [&](HWND window) {
        return MessageBoxText(window).compare(0, textStart.size(), textStart) == 0;
    });
    EXPECT_NE(box, nullptr) << "no message box " << textStart;
    if (box == NULL)
        return process;
    DWORD processId = 0;
    GetWindowThreadProcessId(box, &processId);
    return AttachProcess(processId);
}

int RunCase(Case& c)
{
    std::string saved = CurrentDirectory();
    SetCurrentDirectoryA(c.caller.c_str());
    std::string logSwitch;
    if (!c.logged.empty()) {
        c.log = c.exeDir / "run.log";
        logSwitch = " /LOG=" + c.log;
    }
    int code = kTimedOut;
    if (!c.interactive) {
        Process process = StartProgram(c.exe, c.arguments + logSwitch);
        code = WatchSilentRun(c, process);
    } else {
        Process process = c.throughLoader
                              ? StartThroughLoader(c, c.confirms ? "This will remove " : "Couldn't read")
                              : StartProgram(c.exe, "/NOREMOVE" + logSwitch);
        if (c.confirms) {
            HWND box = WaitForMessageBox(process.id, "This will remove ");
            EXPECT_NE(box, HWND(NULL)) << "no confirmation";
            if (box != NULL)
                Answer(box, IDYES);
        }
        if (c.answer)
            c.answer(c, process);
        if (c.confirms)
            ReadCompletion(c, process);
        RunEnd end = FinishRun(process, kRunWait);
        c.unexpected = end.unexpected;
        code = end.exitCode;
    }
    SetCurrentDirectoryA(saved.c_str());
    return code;
}

class SloppyBlocks : public ::testing::TestWithParam<Row> {};

TEST_P(SloppyBlocks, NothingOutsideTheLists)
{
    Case c;
    GetParam().build(c);
    if (HasFatalFailure())
        return;
    // Through a short name: a path longer than MAX_PATH can only be copied.
    blockwriter::Contents contents = c.install.Contents();
    contents.preUninstallCode = c.preUninstallCode;
    contents.preUninstallProgram = c.preUninstallProgram;
    std::string staged = PackTvun(c.exeDir / "staged.exe", contents);
    ASSERT_TRUE(CopyFileA(staged.c_str(), c.exe.c_str(), FALSE)) << GetLastError();
    DeleteFileA(staged.c_str());
    Snapshot before = c.install.Take();

    EXPECT_EQ(RunCase(c), c.exitCode);

    Snapshot after = c.install.Take();
    Snapshot expected = before;
    for (const std::string& entry : c.removed)
        EXPECT_EQ(expected.entries.erase(entry), 1u) << entry;
    for (const std::string& entry : c.rewritten)
        expected.entries[entry] = after.entries[entry];
    EXPECT_EQ(Difference(expected, after), "");
    if (c.check)
        c.check(c);
    std::string log = c.log.empty() ? std::string() : ReadFileBytes(c.log);
    for (const std::string& text : c.logged)
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    EXPECT_TRUE(c.windows.empty()) << c.windows[0];
    EXPECT_TRUE(c.unexpected.empty()) << c.unexpected[0];
    if (c.interactive && c.confirms) {
        EXPECT_EQ(c.shownStatus, c.status);
        EXPECT_EQ(c.shownDetails, c.details);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SloppyBlocks, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
