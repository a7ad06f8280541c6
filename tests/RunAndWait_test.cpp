// RunAndWait in this process, on the probe program held at its start: a
// burst of messages queued at once is served while the program runs, and a
// quit message ends the wait without waiting for the program.
// ctest: timeout 40
// (A probe whose release failed ends after its own 20 s hold.)
#include "run/RunAndWait.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/GuiDriving.h"

namespace {

using namespace testsupport;

const UINT kBurstMessage = WM_APP + 1;
const int kBurst = 40;

int Handled;
// The handled message that lets the held program go on; 0 for none.
int ReleaseAt;
HANDLE Release;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kBurstMessage)
        return DefWindowProcA(window, message, wParam, lParam);
    ++Handled;
    if (Handled == ReleaseAt)
        SetEvent(Release);
    return 0;
}

HWND CreateCountingWindow()
{
    WNDCLASSA windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.lpfnWndProc = CountingProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "RunAndWaitCounter";
    RegisterClassA(&windowClass);
    return CreateWindowA("RunAndWaitCounter", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
}

TEST(RunAndWait, ServesAWholeBurstWhileTheProgramRuns)
{
    struct Case {
        const char* name;
        bool quitAfterBurst;
        int32_t result;
    } cases[] = {
        // The burst's last message lets the program go on; it exits with 1.
        {"burst", false, 1},
        // The program stays held until the wait has ended.
        {"burst then a quit message", true, 0},
    };
    HWND counter = CreateCountingWindow();
    ASSERT_NE(counter, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string probe = dir / "pre.exe";
        ASSERT_TRUE(CopyFileA((ModuleDirectory() + "\\preuninstall_probe.exe").c_str(), probe.c_str(), FALSE));
        WriteFileBytes(probe + ".code", "1");
        std::string releaseName = UniqueName("ProbeRelease");
        Release = CreateEventA(NULL, TRUE, FALSE, releaseName.c_str());
        ASSERT_NE(Release, nullptr);
        WriteFileBytes(probe + ".hold", releaseName);
        Handled = 0;
        ReleaseAt = c.quitAfterBurst ? 0 : kBurst;

        for (int i = 0; i < kBurst; ++i)
            PostMessageA(counter, kBurstMessage, 0, 0);
        if (c.quitAfterBurst)
            PostQuitMessage(0);
        EXPECT_EQ(RunAndWait(probe.c_str()), c.result);
        EXPECT_EQ(Handled, kBurst);
        if (c.quitAfterBurst) {
            EXPECT_FALSE(FileExists(probe + ".out"));
            SetEvent(Release);
        }
        // The program ends in any case: the event is set or its hold times out.
        EXPECT_TRUE(WaitUntil([&] { return DeleteFileA(probe.c_str()) != 0; }, kGuiWait + 20000));
        EXPECT_NE(ReadFileBytes(probe + ".out").find("hold=released\n"), std::string::npos);
        CloseHandle(Release);
    }
    DestroyWindow(counter);
}

}  // namespace
