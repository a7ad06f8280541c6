// A library's unregistration in a copy of tvun.exe, started from this
// process: every end of it as the run sees it, the time limit shortened
// through its seam, and the process's error mode after the shared step.
// ctest: timeout 40
#include "run/Unregistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "run/SharedFiles.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;

// Where the row's file comes from: a fixture library, or a few bytes.
struct Row {
    const char* name;
    const char* fixture;
    UnregisterEnd end;
    DWORD code;
    // Its DllUnregisterServer left a trace beside it.
    bool traced;
};

bool ProcessEnded(DWORD id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == NULL)
        return true;
    DWORD waited = WaitForSingleObject(process, 5000);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0;
}

class Unregistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        uninstaller = dir / "uninst.exe";
        ASSERT_TRUE(CopyFileA(TvunPath().c_str(), uninstaller.c_str(), FALSE));
        own = OwnPathOf(uninstaller);
    }
    void TearDown() override { UnregisterTimeLimit = 60000; }

    std::string Install(const char* fixture, const std::string& name)
    {
        std::string path = dir / name;
        if (fixture == nullptr)
            dir.File(name, "not a library");
        else
            InstallFixture(fixture, path);
        return path;
    }

    ScratchDir dir;
    std::string uninstaller;
    OwnPath own;
};

TEST_F(Unregistration, EveryEnd)
{
    UnregisterTimeLimit = 8000;
    const Row rows[] = {
        {"unregistered", "fx_unregister.dll", Unregistered, S_OK, true},
        {"no export", "fx_plain.dll", Unregistered, S_OK, false},
        {"not a library", nullptr, Unregistered, S_OK, false},
        {"a dependency missing", "fx_needsmissing.dll", Unregistered, S_OK, false},
        {"crashes", "fx_crash.dll", UnregisterFailed, 0xC0000005u, true},
        {"never returns", "fx_hang.dll", UnregisterTimedOut, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string path = Install(row.fixture, std::string(row.name) + ".dll");
        UnregisterResult result = UnregisterLibrary(own, path.c_str());
        EXPECT_EQ(result.end, row.end);
        if (row.end != UnregisterTimedOut) {
            EXPECT_EQ(result.code, row.code);
        }
        std::string trace = ReadFileBytes(path + ".trace");
        EXPECT_EQ(!trace.empty(), row.traced);
        // The library is let go: its file can be deleted at once.
        EXPECT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
        // The crashing and the hanging one note their process: it is gone.
        if (row.end != Unregistered) {
            EXPECT_TRUE(ProcessEnded(static_cast<DWORD>(std::stoul(trace))));
        }
    }

    OwnPath nowhere = OwnPathOf(dir / "missing.exe");
    std::string library = Install("fx_unregister.dll", "not started.dll");
    UnregisterResult result = UnregisterLibrary(nowhere, library.c_str());
    EXPECT_EQ(result.end, UnregisterNotStarted);
    EXPECT_NE(result.code, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(FileExists(library + ".trace"));
}

// The shared step leaves this process's error mode as it found it, for a
// library that loads, one whose dependency is missing and a file that is no
// library; the one that loads was unregistered.
TEST_F(Unregistration, ErrorModeIsTheSameAfterTheSharedStep)
{
    const char* fixtures[] = {"fx_unregister.dll", "fx_needsmissing.dll", nullptr};
    std::vector<std::string> paths;
    for (const char* fixture : fixtures) {
        std::string path = Install(fixture, "shared" + std::to_string(paths.size()) + ".dll");
        SetSharedCount(path, 1);
        paths.push_back(path);
    }
    const UINT modes[] = {0, SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX};
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        UINT before = SetErrorMode(modes[i]);
        ByteBuffer section((paths[i] + "\r\n").c_str());
        ReleaseSharedFiles(section, 1, NULL, NULL, own);
        EXPECT_EQ(GetErrorMode(), modes[i]);
        SetErrorMode(before);
        EXPECT_FALSE(FileExists(paths[i]));
        DeleteSharedCount(paths[i]);
    }
    EXPECT_EQ(ReadFileBytes(paths[0] + ".trace"), "ole=1 count=0 readonly=0");
}

}  // namespace
