// The driver through the real tvun.exe: load failures and their messages,
// the switches, the confirmation, the single-instance mutex and the
// pre-uninstall program.
// ctest: timeout 40
#include <gtest/gtest.h>

#include <string>

#include "tests/support/GuiDriving.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"

namespace {

using blockwriter::Contents;
using namespace testsupport;

// Builds uninstallers by packing a block of contents behind tvun.exe, starts them as real
// processes and judges them by exit code, message text and the files a probe program leaves.
// Without /MSICODES a run that goes through ends with 1 and one that stops early with 0; with it,
// a finished run gives 0 and a held lock 1618. The probe writes a ".out" file when it runs and
// takes its exit code from a ".code" file, which must exist before the run; without one it ends
// with 0. /NOREMOVE keeps the packed exe, so a test can start it again.
const char kCorrupt[] = "Uninstallation information corrupt. Aborting.";

// Sets just the name and a registry section of 32 zero bytes, so a test adds only the fields it is
// about. Callers build the name from UniqueName, because the lock goes by product name and a
// shared one would make tests block each other.
Contents Product(const std::string& name)
{
    Contents c;
    c.productName = name;
    c.registry = std::string(32, '\0');
    return c;
}

// The copy lies in the test's own folder because ".out" and ".code" are formed from the returned
// path; a shared probe would mix the traces of different tests.
std::string CopyProbe(const ScratchDir& dir, const std::string& name = "pre.exe")
{
    std::string path = dir / name;
    CopyFileA((ModuleDirectory() + "\\preuninstall_probe.exe").c_str(), path.c_str(), FALSE);
    return path;
}

// Answers the first message box of the process and returns its text.
std::string AnswerBox(const Process& process, int button)
{
    HWND box = WaitForDialog(process.id, "Tarvex Uninstaller");
    // A missing box becomes a text of its own, so a comparison with the expected message fails
    // readably, and tests that only need some box compare against this marker.
    if (box == NULL)
        return "(no box)";
    // Read before the button is pressed, since the press ends the box and its text with it.
    std::string text = MessageBoxText(box);
    PressButton(box, button);
    return text;
}

// Replaces only the last four bytes, so the file keeps its length and its block stays intact. The
// input must have at least four bytes, or the size subtraction wraps.
std::string BadTrailer(const std::string& packed, uint32_t start)
{
    std::string bytes = packed.substr(0, packed.size() - 4);
    // Low byte first: 0x00012345 is written as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((start >> (8 * i)) & 0xFF);
    return bytes;
}

TEST(Driver, LoadFailuresEndWithZeroAndTheirMessage)
{
    ScratchDir dir;
    std::string image = ReadFileBytes(TvunPath());
    std::string plain = blockwriter::PlainBlock(Product(UniqueName("Load")));
    std::string stored = blockwriter::StoredBlock(plain, {3, 4}, {5, 6});
    // The inner layer is built separately so that it can be damaged before the outer one is
    // wrapped round it. The outer layer is then sound in itself, and the load gets as far as the
    // inner check.
    std::string innerBad = blockwriter::WrapLayer(plain, {3, 4});
    innerBad[1] = static_cast<char>(innerBad[1] ^ 1);
    std::string outerBad = stored;
    // Flips one bit and keeps the length, which sets this case apart from the truncated block.
    outerBad[outerBad.size() - 1] = static_cast<char>(outerBad.back() ^ 1);
    std::string packed = blockwriter::AppendBlock(image, stored);
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"bare exe", image},
        {"truncated block", blockwriter::AppendBlock(image, stored.substr(0, stored.size() - 3))},
        {"trailer past the end", BadTrailer(packed, static_cast<uint32_t>(packed.size()) + 10)},
        {"trailer 0xFFFFFFFF", BadTrailer(packed, 0xFFFFFFFFu)},
        {"outer checksum", blockwriter::AppendBlock(image, outerBad)},
        {"inner checksum", blockwriter::AppendBlock(image, blockwriter::WrapLayer(innerBad, {5, 6}))},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, bad1.exe to bad6.exe, so none is written over an exe that
        // has just run.
        std::string exe = dir / ("bad" + std::to_string(++n) + ".exe");
        WriteFileBytes(exe, c.file);
        // A silent run that showed its message would hang until the timeout.
        EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), 0);
        Process interactive = StartProgram(exe, "/NOREMOVE");
        EXPECT_EQ(AnswerBox(interactive, IDOK), kCorrupt);
        EXPECT_EQ(WaitForExit(interactive, kGuiWait), 0);
    }
}

// The switches are found anywhere in the command line and in any case, even inside a longer word.
// Exit code 1 proves that /SILENT was seen, as a missed one would leave the run waiting at its
// confirmation.
TEST(Driver, SilentSwitchInEveryForm)
{
    ScratchDir dir;
    std::string exe = PackTvun(dir / "u.exe", Product(UniqueName("Switch")));
    for (const char* arguments : {"/SILENT /NOREMOVE", "/silent /noremove", "/Silent /NoRemove", "/SILENTLY /NOREMOVE",
                                  "x/silentx/noremovex"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunProgram(exe, arguments), 1);
    }
    // -SILENT is not the switch: the confirmation comes.
    Process process = StartProgram(exe, "-SILENT /NOREMOVE");
    EXPECT_NE(AnswerBox(process, IDNO), "(no box)");
    EXPECT_EQ(WaitForExit(process, kGuiWait), 0);
}

TEST(Driver, ConfirmationNoRunsNothing)
{
    ScratchDir dir;
    std::string name = UniqueName("Confirm");
    Contents c = Product(name);
    // 102 is a code that starts the program, so a missing ".out" can only come from the answer No.
    c.preUninstallCode = "102";
    c.preUninstallProgram = CopyProbe(dir);
    std::string exe = PackTvun(dir / "u.exe", c);
    Process process = StartProgram(exe, "/NOREMOVE");
    EXPECT_EQ(AnswerBox(process, IDNO), "This will remove " + name + " from your system, do you want to continue?");
    EXPECT_EQ(WaitForExit(process, kGuiWait), 0);
    EXPECT_FALSE(FileExists(c.preUninstallProgram + ".out"));
}

TEST(Driver, SecondUninstallerOfTheSameProductEndsAtOnce)
{
    ScratchDir dir;
    std::string name = UniqueName("Mutex");
    std::string first = PackTvun(dir / "first.exe", Product(name));
    Contents same = Product(name);
    same.preUninstallCode = "102";
    same.preUninstallProgram = CopyProbe(dir);
    std::string second = PackTvun(dir / "second.exe", same);
    // The control: a different name must not be blocked while the first product's lock is held.
    std::string other = PackTvun(dir / "other.exe", Product(name + "-other"));

    Process waiting = StartProgram(first, "/NOREMOVE");
    HWND box = WaitForDialog(waiting.id, "Tarvex Uninstaller");
    ASSERT_NE(box, HWND(NULL));
    // The 0 alone proves little: the probe has no ".code" file yet, so running it would also stop
    // the run with 0. The missing ".out" tells the two apart.
    EXPECT_EQ(RunProgram(second, "/SILENT /NOREMOVE"), 0);
    EXPECT_FALSE(FileExists(same.preUninstallProgram + ".out"));  // ended before the program
    EXPECT_EQ(RunProgram(other, "/SILENT /NOREMOVE"), 1);
    PressButton(box, IDNO);
    EXPECT_EQ(WaitForExit(waiting, kGuiWait), 0);
    // Once the first has ended, the product's mutex is free again.
    WriteFileBytes(same.preUninstallProgram + ".code", "1");
    // The probe now ends with 1, which lets the run go on, so a result of 1 means that both the
    // lock and the program were passed.
    EXPECT_EQ(RunProgram(second, "/SILENT /NOREMOVE"), 1);
}

TEST(Driver, MutexHeldThroughTheCompletionState)
{
    ScratchDir dir;
    std::string name = UniqueName("Held");
    std::string first = PackTvun(dir / "first.exe", Product(name));
    std::string second = PackTvun(dir / "second.exe", Product(name));
    Process waiting = StartProgram(first, "/NOREMOVE");
    EXPECT_NE(AnswerBox(waiting, IDYES), "(no box)");
    HWND window = WaitForProgressWindow(waiting.id);
    ASSERT_NE(window, HWND(NULL));
    // The lock must outlast the confirmation: the first run has its Yes and now shows its progress
    // window.
    EXPECT_EQ(RunProgram(second, "/SILENT /NOREMOVE"), 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(waiting, kGuiWait), 1);
}

// Beside an interactive run of the product held at its question, a second
// one with /SILENT /MSICODES ends with 1618 and changes nothing, also for a
// product whose name cannot name a mutex as it is: one with a backslash,
// one of 300 characters.
TEST(Driver, LockForEveryProductName)
{
    // The unique part stays in front and the padding brings the name to exactly 300 characters,
    // beyond the 260 that Windows allows for a mutex name.
    const std::string longName = UniqueName("Long");
    const std::string rows[] = {
        UniqueName("Acme\\Notes"),
        longName + std::string(300 - longName.size(), 'x'),
        UniqueName("Plain"),
    };
    for (const std::string& name : rows) {
        SCOPED_TRACE(name.substr(0, 40));
        // The installation has a plain name of its own; only the product name in the block takes
        // the awkward form, so paths and keys stay valid.
        Installation install(UniqueName("Lock"));
        install.File("app\\app.exe");
        install.Directory("app");
        // A run that slipped past the lock would lower this count from 3 to 2, which the snapshots
        // would show.
        install.SharedFile("lib\\shared.dll", 3);
        install.Key(treewriter::CurrentUser, "", treewriter::kDelete, {{"Version", treewriter::kDelete}});
        Contents contents = install.Contents();
        contents.productName = name;
        std::string first = PackTvun(install.Dir() / "first.exe", contents);
        std::string second = PackTvun(install.Dir() / "second.exe", contents);
        // Taken after both exes are written, as they lie in the installation's own folder.
        Snapshot before = install.Take();

        Process waiting = StartProgram(first, "/NOREMOVE");
        HWND question = WaitForMessageBox(waiting.id, "This will remove ");
        ASSERT_NE(question, HWND(NULL));
        EXPECT_EQ(RunProgram(second, "/SILENT /NOREMOVE /MSICODES"), 1618);
        EXPECT_EQ(Difference(before, install.Take()), "");
        Answer(question, IDNO);
        EXPECT_EQ(WaitForExit(waiting, kGuiWait), 0);
    }
}

// A name that can name a mutex keeps the lock of earlier builds exactly
// ("tvun_" + name + "_mutex"), so that they and this one exclude each
// other; two long names that agree in all but their last characters get
// two locks.
TEST(Driver, LockNamesOfEarlierBuildsAndOfLongNames)
{
    ScratchDir dir;
    std::string name = UniqueName("Earlier");
    std::string exe = PackTvun(dir / "u.exe", Product(name));
    // The test itself plays the earlier build by owning a mutex of the old name.
    HANDLE earlier = CreateMutexA(NULL, TRUE, ("tvun_" + name + "_mutex").c_str());
    ASSERT_NE(earlier, HANDLE(NULL));
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /MSICODES"), 1618);
    ReleaseMutex(earlier);
    // A mutex lives until its last handle is closed; releasing ownership alone would leave the
    // name in existence.
    CloseHandle(earlier);
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /MSICODES"), 0);

    std::string stem = UniqueName("Long");
    // 290 characters plus ten digits make 300, and the two names differ only in the last digit. A
    // lock name made by cutting off the end would be the same for both.
    stem += std::string(290 - stem.size(), 'y');
    std::string firstLong = PackTvun(dir / "long1.exe", Product(stem + "0123456789"));
    std::string secondLong = PackTvun(dir / "long2.exe", Product(stem + "0123456788"));
    Process waiting = StartProgram(firstLong, "/NOREMOVE");
    HWND question = WaitForMessageBox(waiting.id, "This will remove ");
    ASSERT_NE(question, HWND(NULL));
    EXPECT_EQ(RunProgram(secondLong, "/SILENT /NOREMOVE /MSICODES"), 0);
    // The counterpart to the line before: a long name still locks out its own product.
    EXPECT_EQ(RunProgram(firstLong, "/SILENT /NOREMOVE /MSICODES"), 1618);
    Answer(question, IDNO);
    EXPECT_EQ(WaitForExit(waiting, kGuiWait), 0);
}

// The code is compared as text, not as a number: only an empty code, "100" and "101" keep the
// program from starting here, while "0101", " 101" and "1010" do not match them.
TEST(Driver, PreUninstallProgramCodes)
{
    struct Case {
        const char* code;
        bool runs;
    } cases[] = {
        {"", false}, {"100", false}, {"101", false}, {"102", true}, {"0101", true}, {" 101", true}, {"1010", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("code '") + c.code + "'");
        ScratchDir dir;
        Contents contents = Product(UniqueName("Code"));
        contents.preUninstallCode = c.code;
        contents.preUninstallProgram = CopyProbe(dir);
        std::string exe = PackTvun(dir / "u.exe", contents);
        // With no ".code" file the probe ends with 0 and stops the run, so 0 means it ran and 1
        // means it was passed over.
        EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), c.runs ? 0 : 1);
        EXPECT_EQ(FileExists(contents.preUninstallProgram + ".out"), c.runs);
    }
}

// Only 0 stops the run. Other codes are not handed on: a program ending with 7 still gives a run
// result of 1.
TEST(Driver, PreUninstallProgramExitCodeDecides)
{
    struct Case {
        const char* name;
        const char* exitCode;
        int runResult;
    } cases[] = {
        {"exit 0 stops the run", "0", 0},
        {"exit 1 goes on", "1", 1},
        {"exit 7 goes on", "7", 1},
        {"exit -1 goes on", "-1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Contents contents = Product(UniqueName("Exit"));
        contents.preUninstallCode = "102";
        contents.preUninstallProgram = CopyProbe(dir);
        WriteFileBytes(contents.preUninstallProgram + ".code", c.exitCode);
        std::string exe = PackTvun(dir / "u.exe", contents);
        EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), c.runResult);
        EXPECT_TRUE(FileExists(contents.preUninstallProgram + ".out"));
    }
    ScratchDir dir;
    Contents missing = Product(UniqueName("Missing"));
    missing.preUninstallCode = "102";
    missing.preUninstallProgram = dir / "not-there.exe";
    // A program that is not there counts as no objection, and the run goes through.
    EXPECT_EQ(RunProgram(PackTvun(dir / "u.exe", missing), "/SILENT /NOREMOVE"), 1);
}

// A program named by the uninstaller's folder is the one beside it: its
// exit code 0 stops the run.
TEST(Driver, PreUninstallProgramInTheUninstallersFolder)
{
    ScratchDir dir;
    std::string probe = CopyProbe(dir);
    WriteFileBytes(probe + ".code", "0");
    Contents contents = Product(UniqueName("Beside"));
    contents.preUninstallCode = "102";
    contents.preUninstallProgram = "${UninstallerFolder}\\pre.exe";
    std::string exe = PackTvun(dir / "u.exe", contents);
    // The slash binds tighter than the plus, so the log's path is complete before it is joined to
    // the switch.
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /LOG=" + dir / "run.log"), 0);
    EXPECT_TRUE(FileExists(probe + ".out"));
    // The match runs on into the next heading, so the resolved folder must be the only entry of
    // its section.
    EXPECT_NE(ReadFileBytes(dir / "run.log").find("\r\n[Folders]\r\nresolved\t${UninstallerFolder}\t" + dir.Path() +
                                                  "\r\n\r\n[Pre-uninstall program]\r\n"),
              std::string::npos)
        << ReadFileBytes(dir / "run.log");
}

TEST(Driver, PreUninstallProgramGetsNoArgumentsNorEnvironment)
{
    ScratchDir dir;
    Contents contents = Product(UniqueName("Env"));
    contents.preUninstallCode = "102";
    contents.preUninstallProgram = CopyProbe(dir);
    WriteFileBytes(contents.preUninstallProgram + ".code", "1");
    // Set in this process before the start, so the uninstaller inherits it; the probe must not.
    SetEnvironmentVariableA("TVUN_TEST_MARK", "inherited?");
    Process process = StartProgram(PackTvun(dir / "u.exe", contents), "/NOREMOVE extra words");
    EXPECT_NE(AnswerBox(process, IDYES), "(no box)");
    HWND window = WaitForProgressWindow(process.id);
    ASSERT_NE(window, HWND(NULL));
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
    std::string byUninstaller = ReadFileBytes(contents.preUninstallProgram + ".out");

    // The same program started by path alone with an empty environment block:
    // what Wine itself adds is all it may see.
    DeleteFileA((contents.preUninstallProgram + ".out").c_str());
    // The old ".out" is deleted first, so a second start that wrote nothing cannot pass on the
    // first one's output.
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    // Two zero bytes form an empty environment block. NULL in its place would hand down this
    // process's environment, mark included.
    char environment[2] = {0, 0};
    ASSERT_TRUE(CreateProcessA(contents.preUninstallProgram.c_str(), NULL, NULL, NULL, FALSE, 0, environment, NULL,
                               &startup, &info));
    WaitForSingleObject(info.hProcess, kGuiWait);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    std::string byLauncher = ReadFileBytes(contents.preUninstallProgram + ".out");

    // Comparing the two outputs allows for whatever the system adds by itself, which a fixed
    // expected text could not.
    EXPECT_EQ(byUninstaller, byLauncher);
    EXPECT_EQ(byUninstaller.find("TVUN_TEST_MARK"), std::string::npos);
    EXPECT_EQ(byUninstaller.find("extra"), std::string::npos);
}

}  // namespace
