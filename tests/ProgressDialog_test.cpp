// The progress window of the real tvun.exe, driven from outside as a user
// would: its title, markers and completion state, the keys and the close
// box, a close while the steps run, the details window, and a window that
// cannot be created.
// ctest: run serial
// (The keyboard focus follows the one active window of the screen, which
// windows of test programs running alongside would take.)
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"
#include "tvblock/BlockWriter.h"

namespace {

using blockwriter::Contents;
using namespace testsupport;

const char kComplete[] = "Uninstallation complete.";
const char kWithFailures[] = "Uninstallation complete.\nSome elements couldn't be removed.";
const std::vector<int> kAllMarkers(std::begin(kStepMarkers), std::end(kStepMarkers));

Contents Product(const std::string& name)
{
    Contents c;
    c.productName = name;
    c.registry = std::string(32, '\0');
    return c;
}

// Many paths that do not exist: the files step takes a while over them.
std::string ManyMissingFiles(const ScratchDir& dir, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += dir / ("missing\\file" + std::to_string(i) + ".dat") + "\r\n";
    return lines;
}

TEST(ProgressDialog, CompletedRunWithoutFailures)
{
    ScratchDir dir;
    std::string name = UniqueName("Plain Product");
    std::string exe = PackTvun(dir / "u.exe", Product(name));
    Process process;
    HWND progress = StartToProgressWindow(exe, process);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(WindowText(progress), "Tarvex Uninstaller");
    ASSERT_TRUE(WaitForCompletion(progress, kGuiWait));

    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_TITLE), "Removing " + name + " from your system...");
    EXPECT_EQ(ShownMarkers(progress), kAllMarkers);
    EXPECT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), kComplete);
    EXPECT_FALSE(ItemVisible(progress, IDC_PROGRESS_DETAILS));
    EXPECT_FALSE(ItemEnabled(progress, IDC_PROGRESS_DETAILS));
    EXPECT_EQ(ItemStyle(progress, IDC_PROGRESS_CLOSE) & 0x0F, BS_DEFPUSHBUTTON);
    HWND focus = FocusOf(progress);
    EXPECT_EQ(focus, GetDlgItem(progress, IDC_PROGRESS_CLOSE));

    // Escape is the cancel command, which the window ignores.
    PostKey(focus, VK_ESCAPE);
    ASSERT_TRUE(WaitForPostedMessages(progress, IDC_PROGRESS_CLOSE));
    EXPECT_TRUE(ProcessRunning(process));
    EXPECT_TRUE(IsWindowVisible(progress));

    PostKey(focus, VK_RETURN);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

TEST(ProgressDialog, EveryWayOfClosingTheCompletedWindowEndsWithOne)
{
    ScratchDir dir;
    std::string exe = PackTvun(dir / "u.exe", Product(UniqueName("Closing")));
    struct Way {
        const char* name;
        void (*close)(HWND progress);
    } ways[] = {
        {"Close button clicked",
         [](HWND progress) { PostMessageA(GetDlgItem(progress, IDC_PROGRESS_CLOSE), BM_CLICK, 0, 0); }},
        {"close box", [](HWND progress) { PostCloseBox(progress); }},
        {"Alt+F4",
         [](HWND progress) {
             HWND focus = FocusOf(progress);
             PostMessageA(focus ? focus : progress, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Process process;
        HWND progress = StartToProgressWindow(exe, process);
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(WaitForCompletion(progress, kGuiWait));
        way.close(progress);
        EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
    }
}

// Reads the window while the steps run: until the driver shows the last
// marker (just before the registry step, so before the completion state)
// Close stays disabled and Details hidden; a marker once shown is never
// hidden again.
class StepWatch {
public:
    explicit StepWatch(HWND progress) : progress_(progress) {}

    // Checks the window once; true once the completion state has begun.
    bool Sample()
    {
        // The buttons first: if the last marker is still hidden after them,
        // the completion state had not begun when they were read.
        bool closeEnabled = ItemEnabled(progress_, IDC_PROGRESS_CLOSE);
        bool closeShown = ItemVisible(progress_, IDC_PROGRESS_CLOSE);
        bool detailsShown = ItemVisible(progress_, IDC_PROGRESS_DETAILS);
        bool detailsEnabled = ItemEnabled(progress_, IDC_PROGRESS_DETAILS);
        std::vector<int> markers = ShownMarkers(progress_);
        for (int marker : shown_)
            EXPECT_NE(std::find(markers.begin(), markers.end(), marker), markers.end())
                << "marker " << marker << " hidden again";
        shown_ = markers;
        if (std::find(markers.begin(), markers.end(), IDC_PROGRESS_MARK_REGISTRY) == markers.end()) {
            EXPECT_FALSE(closeEnabled);
            EXPECT_TRUE(closeShown);
            EXPECT_FALSE(detailsShown);
            EXPECT_FALSE(detailsEnabled);
        }
        return closeEnabled;
    }

    const std::vector<int>& Shown() const { return shown_; }

private:
    HWND progress_;
    std::vector<int> shown_;
};

// The run is held in its first two steps by their questions, where the
// window is read at a known point; in between and after them it is read
// as often as it can be.
TEST(ProgressDialog, WhileTheStepsRun)
{
    Installation install(UniqueName("Slow"));
    install.SharedFile("common\\unused.dll", 1);
    install.Backup("system\\gone.dll", "backup\\gone.dll", Installation::TargetMissing);
    // One file that is there, or the run would find the product gone.
    install.File("app.exe");
    Contents c = install.Contents();
    c.files += ManyMissingFiles(install.Dir(), 30000);
    std::string exe = PackTvun(install.Dir() / "u.exe", c);
    Process process;
    HWND progress = StartToProgressWindow(exe, process);
    ASSERT_NE(progress, nullptr);
    StepWatch watch(progress);

    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(watch.Sample());
    EXPECT_EQ(watch.Shown(), std::vector<int>{IDC_PROGRESS_MARK_SHARED});
    Answer(prompt, IDC_SHARED_NO);

    HWND question = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(watch.Sample());
    EXPECT_EQ(watch.Shown(), (std::vector<int>{IDC_PROGRESS_MARK_SHARED, IDC_PROGRESS_MARK_BACKUPS}));
    Answer(question, IDNO);

    EXPECT_TRUE(WaitUntil([&] { return watch.Sample(); }, kRunWait));
    EXPECT_EQ(watch.Shown(), kAllMarkers);
    PostCloseBox(progress);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

// Holds the shared-file step inside DllUnregisterServer of a copy of
// fx_unregister.dll: the call waits for the event named in <dll>.hold
// once it has left its trace.
class HeldUnregistration {
public:
    explicit HeldUnregistration(const std::string& dll) : trace_(dll + ".trace")
    {
        std::string name = UniqueName("tvtest-hold");
        event_ = CreateEventA(NULL, TRUE, FALSE, name.c_str());
        WriteFileBytes(dll + ".hold", name);
    }
    ~HeldUnregistration()
    {
        Release();
        CloseHandle(event_);
    }
    HeldUnregistration(const HeldUnregistration&) = delete;
    HeldUnregistration& operator=(const HeldUnregistration&) = delete;

    // True once the step is inside the call.
    bool WaitForHold() const
    {
        return WaitUntil([&] { return FileExists(trace_); }, kGuiWait);
    }
    void Release() { SetEvent(event_); }

private:
    std::string trace_;
    HANDLE event_;
};

// The close box while a step runs hides the window at the next marker; the
// run still goes through every step and then ends with 1 by itself, not
// waiting in the completion state.
TEST(ProgressDialog, CloseWhileTheStepsRunStillFinishesThem)
{
    Installation install(UniqueName("Closed Early"));
    std::string dll = install.SharedFile("common\\held.dll", 1, "fx_unregister.dll");
    std::string last = install.File("last.txt");
    std::string emptyDir = install.Directory("empty");
    std::string exe = PackTvun(install.Dir() / "u.exe", install.Contents());
    HeldUnregistration held(dll);
    Process process;
    HWND progress = StartToProgressWindow(exe, process);
    ASSERT_NE(progress, nullptr);
    HWND prompt = WaitForSharedPrompt(process.id);
    ASSERT_NE(prompt, nullptr);
    Answer(prompt, IDC_SHARED_YES);
    ASSERT_TRUE(held.WaitForHold());

    EXPECT_FALSE(ItemEnabled(progress, IDC_PROGRESS_CLOSE));
    EXPECT_EQ(ShownMarkers(progress), std::vector<int>{IDC_PROGRESS_MARK_SHARED});
    PostCloseBox(progress);
    held.Release();
    EXPECT_EQ(WaitForExit(process, kRunWait), 1);
    EXPECT_FALSE(FileExists(dll));
    EXPECT_FALSE(FileExists(last));
    EXPECT_FALSE(DirectoryExists(emptyDir));
}

TEST(ProgressDialog, FailureOffersDetailsAgainAndAgain)
{
    ScratchDir dir;
    // A directory listed as a file: a failure for good, where a held file
    // would go at the restart.
    std::string locked = dir.Directory("in use.dll");
    Contents c = Product(UniqueName("Failing"));
    c.files = blockwriter::Lines({locked});
    std::string exe = PackTvun(dir / "u.exe", c);
    Process process;
    HWND progress = StartToProgressWindow(exe, process);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(WaitForCompletion(progress, kGuiWait));
    ASSERT_EQ(ItemText(progress, IDC_PROGRESS_STATUS), kWithFailures);
    EXPECT_TRUE(ItemVisible(progress, IDC_PROGRESS_DETAILS));
    EXPECT_TRUE(ItemEnabled(progress, IDC_PROGRESS_DETAILS));
    EXPECT_EQ(FocusOf(progress), GetDlgItem(progress, IDC_PROGRESS_CLOSE));

    struct Ending {
        const char* name;
        void (*end)(HWND details);
    } endings[] = {
        {"Close button", [](HWND details) { PressButton(details, IDC_DETAILS_CLOSE); }},
        {"close box", [](HWND details) { PostCloseBox(details); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        PostMessageA(GetDlgItem(progress, IDC_PROGRESS_DETAILS), BM_CLICK, 0, 0);
        HWND details = WaitForDialog(process.id, "Details", kGuiWait);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(GetWindow(details, GW_OWNER), progress);
        EXPECT_FALSE(IsWindowEnabled(progress));
        EXPECT_EQ(ItemText(details, IDC_DETAILS_TEXT), "Couldn't delete following files:\r\n" + locked + "\r\n");
        EXPECT_TRUE(ItemStyle(details, IDC_DETAILS_TEXT) & ES_READONLY);
        PostKey(FocusOf(details), VK_ESCAPE);
        ASSERT_TRUE(WaitForPostedMessages(details, IDC_DETAILS_CLOSE));
        EXPECT_TRUE(IsWindowVisible(details));
        ending.end(details);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(details); }, kGuiWait));
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(progress) != 0; }, kGuiWait));
    }
    // Clicking Details moved the focus and the default to it; Close still ends.
    PostMessageA(GetDlgItem(progress, IDC_PROGRESS_CLOSE), BM_CLICK, 0, 0);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

// tvun.exe with its progress template renumbered from 102 to 101, which
// keeps the resource directory sorted; empty when the layout is not found.
std::string WithoutProgressTemplate(std::string image)
{
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    DWORD resources = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    DWORD base = 0;
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (resources >= section->VirtualAddress && resources < section->VirtualAddress + section->Misc.VirtualSize)
            base = resources - section->VirtualAddress + section->PointerToRawData;
    }
    if (base == 0)
        return std::string();
    auto entries = [&](DWORD offset) {
        const IMAGE_RESOURCE_DIRECTORY* directory =
            reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(&image[base + offset]);
        return std::make_pair(reinterpret_cast<IMAGE_RESOURCE_DIRECTORY_ENTRY*>(&image[base + offset + 16]),
                              directory->NumberOfNamedEntries + directory->NumberOfIdEntries);
    };
    auto root = entries(0);
    for (int i = 0; i < root.second; ++i) {
        if (root.first[i].Name != 5)
            continue;
        auto dialogs = entries(root.first[i].OffsetToData & 0x7FFFFFFF);
        for (int j = 0; j < dialogs.second; ++j) {
            if (dialogs.first[j].Name == IDD_PROGRESS) {
                dialogs.first[j].Name = IDD_PROGRESS - 1;
                return image;
            }
        }
    }
    return std::string();
}

TEST(ProgressDialog, WindowThatCannotBeCreatedDoesNotHoldTheRun)
{
    ScratchDir dir;
    std::string image = WithoutProgressTemplate(ReadFileBytes(TvunPath()));
    ASSERT_FALSE(image.empty());
    std::string exe = dir / "u.exe";
    WriteFileBytes(exe, blockwriter::Pack(image, Product(UniqueName("No Window"))));
    Process process = StartProgram(exe, "/NOREMOVE");
    HWND box = WaitForDialog(process.id, "Tarvex Uninstaller");
    ASSERT_NE(box, nullptr);
    PressButton(box, IDYES);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

}  // namespace
