// An uninstaller copied into a folder whose name the ANSI code page (1252)
// cannot hold: through the real tvun.exe it reads its own block, removes
// the installation and is scheduled for deletion by its real name, the
// listed folder that holds it after it; the log shows its path as well as
// the code page can. Its folder's name in an ANSI block cannot be
// resolved there: that line is left, and the file in the folder stays; a
// UTF-8 block's is, and the file goes.
// ctest: run serial
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Installation.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"

namespace {

using namespace testsupport;

TEST(OwnPathRun, FolderOutsideTheCodePage)
{
    ASSERT_EQ(GetACP(), 1252u);
    Installation install(UniqueName("OwnPath"));
    std::string app = install.File("Acme\\app.exe");
    std::string data = install.File("Acme\\data\\notes.db");
    std::string dataFolder = install.Directory("Acme\\data");
    std::string acme = install.Directory("Acme");
    blockwriter::Contents contents = install.Contents();
    contents.files += "${UninstallerFolder}\\notes.txt\r\n";
    std::string staged = PackTvun(install.Dir() / "staged.exe", contents);
    // "Programs" in Russian, eight letters that code page 1252 lacks.
    std::string folder = acme + "\\Програмы";
    std::string exe = folder + "\\un.exe";
    CreateDirectoryUtf8(folder);
    CreateFileUtf8(folder + "\\notes.txt");
    ASSERT_TRUE(CopyFileW(Wide(staged).c_str(), Wide(exe).c_str(), FALSE));
    std::string log = install.Dir() / "run.log";

    std::wstring commandLine = L"\"" + Wide(exe) + L"\" /SILENT /LOG=" + Wide(log);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    ASSERT_TRUE(CreateProcessW(Wide(exe).c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info));
    CloseHandle(info.hThread);
    Process process;
    process.handle = info.hProcess;
    process.id = info.dwProcessId;
    int code = WaitForExit(process, kRunWait);

    std::vector<std::pair<std::wstring, std::wstring>> pending;
    for (const auto& operation : PendingRenamesWide()) {
        if (operation.first.find(Wide(install.Dir().Path())) != std::wstring::npos)
            pending.push_back(operation);
    }
    ForgetPendingRenamesWide(Wide(exe));
    ForgetPendingRenames(acme);
    std::string shown = acme + "\\????????\\un.exe";
    std::vector<std::string> lines = TextLines(ReadFileBytes(log));
    EXPECT_TRUE(ExistsUtf8(folder + "\\notes.txt"));
    DeleteFileW(Wide(folder + "\\notes.txt").c_str());
    DeleteFileW(Wide(exe).c_str());
    RemoveDirectoryW(Wide(folder).c_str());

    EXPECT_EQ(code, 1);
    EXPECT_FALSE(FileExists(app));
    EXPECT_FALSE(FileExists(data));
    EXPECT_FALSE(DirectoryExists(dataFolder));
    using Operation = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ(pending, std::vector<Operation>({Operation(L"\\??\\" + Wide(exe), L""),
                                               Operation(L"\\??\\" + Wide(acme), L"")}));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Uninstaller: " + shown);
    auto named = std::find(lines.begin(), lines.end(), "[Folders]");
    ASSERT_NE(named, lines.end());
    EXPECT_EQ(named[1], "not resolved\t${UninstallerFolder}\tthe uninstaller's path does not fit the ANSI code page; "
                        "its lines are left");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left\t${UninstallerFolder}\\notes.txt\ta folder name that was not resolved"),
              lines.end());
    auto self = std::find(lines.begin(), lines.end(), "[Self-removal]");
    ASSERT_NE(self, lines.end());
    EXPECT_EQ(std::vector<std::string>(self + 1, lines.end()),
              std::vector<std::string>({"scheduled for the restart\t" + shown,
                                        "scheduled for the restart\t" + acme + "\tholds the uninstaller", "",
                                        "Exit code: 1 (the run reached its end; 2 elements left)"}));
}

// A UTF-8 block names the same folder exactly: its line is resolved and
// the file in the folder goes.
TEST(OwnPathRun, FolderOutsideTheCodePageNamedInAUtf8Block)
{
    ScratchDir dir;
    std::string folder = dir / "Програмы";
    CreateDirectoryUtf8(folder);
    CreateFileUtf8(folder + "\\notes.txt");
    blockwriter::Contents contents;
    contents.utf8 = true;
    contents.productName = UniqueName("OwnPathUtf8");
    contents.files = "${UninstallerFolder}\\notes.txt\r\n";
    contents.registry = std::string(32, '\0');
    std::string staged = PackTvun(dir / "staged.exe", contents);
    std::string exe = folder + "\\un.exe";
    ASSERT_TRUE(CopyFileW(Wide(staged).c_str(), Wide(exe).c_str(), FALSE));
    std::string log = dir / "run.log";
    CapturedRun run = RunCapturing("\"" + exe + "\" /SILENT /NOREMOVE /LOG=" + log);
    std::string text = ReadFileBytes(log);
    DeleteFileW(Wide(exe).c_str());
    DeleteFileW(Wide(folder + "\\notes.txt").c_str());
    RemoveDirectoryW(Wide(folder).c_str());

    EXPECT_EQ(run.code, 1);
    EXPECT_NE(text.find("\r\n[Folders]\r\nresolved\t${UninstallerFolder}\t" + folder + "\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nremoved\t" + folder + "\\notes.txt\r\n"), std::string::npos) << text;
}

}  // namespace
