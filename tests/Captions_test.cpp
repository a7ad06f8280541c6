// The block's own caption on every window of an interactive run through
// the real tvun.exe: the confirmation, the files-in-use, shared-file and
// backup questions, the progress window and Details. Without the header's fourth
// field each keeps the caption it always had; one far longer than the
// 64 bytes the caption once had shows whole.
#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"

namespace {

using namespace testsupport;

struct CaptionCase {
    const char* name;
    std::string caption;
};

std::vector<CaptionCase> CaptionCases()
{
    std::string longCaption = "Acme Notes 2.1 Uninstall";
    while (longCaption.size() < 300)
        longCaption += " - Acme Notes 2.1 Uninstall";
    return {{"WithoutTheField", ""}, {"OwnCaption", "Acme Notes Uninstall"}, {"LongCaption", longCaption}};
}

class Captions : public testing::TestWithParam<CaptionCase> {};

TEST_P(Captions, OnEveryWindowOfARun)
{
    const std::string& caption = GetParam().caption;
    auto expected = [&caption](const char* own) { return caption.empty() ? std::string(own) : caption; };
    Installation install(UniqueName("Caption"));
    install.SharedFile("lib\\shared.dll", 1);
    install.Backup("sys\\t.dll", "backup\\t.dll", Installation::TargetMissing);
    // Held open, so that Details has something to list; a program of the
    // product runs, which the run asks about.
    HeldFile held(install.File("app\\held.exe"), kShareNoDelete);
    std::string program = install.File("app\\notes.exe", ReadFileBytes(ModuleDirectory() + "\\fx_holder.exe"));
    Process running = StartProgram(program, "\"" + program + "\"");
    ASSERT_TRUE(WaitForHolderWindow(running.id));
    blockwriter::Contents contents = install.Contents();
    contents.caption = caption;
    std::string exe = PackTvun(install.Dir() / "uninstall.exe", contents);

    Process process = StartProgram(exe, "/NOREMOVE");
    HWND confirmation = WaitForMessageBox(process.id, "This will remove ");
    ASSERT_NE(confirmation, HWND(NULL));
    EXPECT_EQ(WindowText(confirmation), expected("Tarvex Uninstaller"));
    Answer(confirmation, IDYES);

    HWND progress = WaitForProgressWindow(process.id);
    ASSERT_NE(progress, HWND(NULL));
    EXPECT_EQ(WindowText(progress), expected("Tarvex Uninstaller"));
    HWND inUse = WaitForDialog(process.id, [](HWND window) { return GetDlgItem(window, IDC_IN_USE_LIST) != NULL; });
    ASSERT_NE(inUse, HWND(NULL));
    EXPECT_EQ(WindowText(inUse), expected("Files in use"));
    Answer(inUse, IDC_IN_USE_CLOSE);
    EXPECT_EQ(WaitForExit(running, kGuiWait), 0);
    HWND prompt = WaitForDialog(process.id, [](HWND window) { return GetDlgItem(window, IDC_SHARED_TEXT) != NULL; });
    ASSERT_NE(prompt, HWND(NULL));
    EXPECT_EQ(WindowText(prompt), expected("Remove shared file"));
    Answer(prompt, IDC_SHARED_NO);
    HWND backups = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
    ASSERT_NE(backups, HWND(NULL));
    EXPECT_EQ(WindowText(backups), expected("Tarvex Uninstaller"));
    Answer(backups, IDNO);

    ASSERT_TRUE(WaitForCompletion(progress));
    EXPECT_EQ(WindowText(progress), expected("Tarvex Uninstaller"));
    PressButton(progress, IDC_PROGRESS_DETAILS);
    HWND details = WaitForDialog(process.id, [](HWND window) { return GetDlgItem(window, IDC_DETAILS_TEXT) != NULL; });
    ASSERT_NE(details, HWND(NULL));
    EXPECT_EQ(WindowText(details), expected("Details"));
    Answer(details, IDC_DETAILS_CLOSE);
    PressButton(progress, IDC_PROGRESS_CLOSE);
    EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Captions, testing::ValuesIn(CaptionCases()),
                         [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

}  // namespace
