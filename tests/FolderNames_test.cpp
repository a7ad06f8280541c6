// The folder names that a block's lines begin with, resolved in this
// process as a run resolves them: every name in every section that holds
// paths, each replaced by the folder that the shell reports (the
// uninstaller's own from its path), and logged once under [Folders];
// texts that only look like a name stay. Through the lookup seam, the
// older shells' calls in their order, and a name that none of them knows,
// whose lines stay for the path rule to refuse; and, in a helper started
// under either family, the common folders of the 95 family, which are the
// user's.
// ctest: run serial
// (The 95 family's case makes the whole prefix report Windows 98.)
#include "run/FolderNames.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/RunLog.h"
#include "run/AnsiPath.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win98Mode.h"

namespace {

using namespace testsupport;

// The folder as the shell tells this test, without a trailing backslash.
std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = {0};
    EXPECT_EQ(SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    std::string folder = path;
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

struct Resolved {
    SectionTexts sections;
    ByteBuffer program;
    std::string log;
};

// Resolves the texts as the run does, with the run's log open.
void Resolve(Resolved& texts, const std::string& ownPath, const ScratchDir& dir)
{
    std::string log = dir / "run.log";
    ASSERT_EQ(OpenRunLog(log.c_str()), 1);
    OwnPath own = OwnPathOf(ownPath);
    uint8_t headed = 0;
    ResolveFolderNames(texts.sections, texts.program, own, LogFolder, &headed);
    CloseRunLog();
    texts.log = ReadFileBytes(log);
}

TEST(FolderNames, EveryNameInEverySectionThatHoldsPaths)
{
    ScratchDir dir;
    std::string own = dir / "Acme Notes";
    std::string system = ShellFolder(CSIDL_SYSTEM);
    std::string programs = ShellFolder(CSIDL_PROGRAMS);
    Resolved texts;
    SetBytes(texts.sections.Shared, "${System}\\acmespell.dll\r\n");
    SetBytes(texts.sections.Backups,
             "${UninstallerFolder}\\Backup\\ctl3d.dll\t${System}\\ctl3d.dll\t1\t2\t3\t4\r\n"
             "C:\\b\\x.dll\t${Programs}\\x.dll\t1\t2\t3\t4\r\n");
    // Only where a line begins, exactly as written, and before a backslash
    // or the line's end: these stay as they are.
    const std::string kept = "C:\\Acme\\${Programs}\\literal.txt\r\n"
                             "${Programs}Acme.lnk\r\n"
                             "${programs}\\Acme.lnk\r\n"
                             "${InstallDir}\\Acme.lnk\r\n"
                             "\r\n";
    std::string files = "${UninstallerFolder}\\notes.exe\r\n"
                        "${Programs}\\Acme\\Notes.lnk\r\n"
                        "${CommonPrograms}\\Acme\\Notes.lnk\r\n"
                        "${Desktop}\\Notes.lnk\r\n"
                        "${CommonDesktop}\\Notes.lnk\r\n"
                        "${AppData}\\Acme\\settings.ini\r\n"
                        "${CommonAppData}\\Acme\\shared.dat\r\n"
                        "${ProgramFiles}\\Common Files\\Acme\\x.dat\r\n" +
                        kept + "${Desktop}";
    SetBytes(texts.sections.Files, files);
    SetBytes(texts.sections.Directories, "${Programs}\\Acme\r\n${UninstallerFolder}\r\n");
    SetBytes(texts.program, "${UninstallerFolder}\\stop.exe");
    Resolve(texts, own + "\\uninstall.exe", dir);

    std::string desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    EXPECT_EQ(Bytes(texts.sections.Shared), system + "\\acmespell.dll\r\n");
    EXPECT_EQ(Bytes(texts.sections.Backups), own + "\\Backup\\ctl3d.dll\t" + system + "\\ctl3d.dll\t1\t2\t3\t4\r\n" +
                                                 "C:\\b\\x.dll\t" + programs + "\\x.dll\t1\t2\t3\t4\r\n");
    EXPECT_EQ(Bytes(texts.sections.Files),
              own + "\\notes.exe\r\n" + programs + "\\Acme\\Notes.lnk\r\n" + ShellFolder(CSIDL_COMMON_PROGRAMS) +
                  "\\Acme\\Notes.lnk\r\n" + desktop + "\\Notes.lnk\r\n" + ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) +
                  "\\Notes.lnk\r\n" + ShellFolder(CSIDL_APPDATA) + "\\Acme\\settings.ini\r\n" +
                  ShellFolder(CSIDL_COMMON_APPDATA) + "\\Acme\\shared.dat\r\n" + ShellFolder(CSIDL_PROGRAM_FILES) +
                  "\\Common Files\\Acme\\x.dat\r\n" + kept + desktop);
    EXPECT_EQ(Bytes(texts.sections.Directories), programs + "\\Acme\r\n" + own + "\r\n");
    EXPECT_EQ(Bytes(texts.program), own + "\\stop.exe");
    for (const std::string& folder : {system, programs, own})
        EXPECT_EQ(JudgeAnsiPath((folder + "\\a").c_str()), PathAccepted) << folder;

    // Once each, in the order the steps meet them.
    std::string folders = texts.log.substr(texts.log.find("\r\n[Folders]\r\n") + 2);
    EXPECT_EQ(folders, "[Folders]\r\n"
                       "resolved\t${System}\t" + system + "\r\n"
                       "resolved\t${UninstallerFolder}\t" + own + "\r\n"
                       "resolved\t${Programs}\t" + programs + "\r\n"
                       "resolved\t${CommonPrograms}\t" + ShellFolder(CSIDL_COMMON_PROGRAMS) + "\r\n"
                       "resolved\t${Desktop}\t" + desktop + "\r\n"
                       "resolved\t${CommonDesktop}\t" + ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\r\n"
                       "resolved\t${AppData}\t" + ShellFolder(CSIDL_APPDATA) + "\r\n"
                       "resolved\t${CommonAppData}\t" + ShellFolder(CSIDL_COMMON_APPDATA) + "\r\n"
                       "resolved\t${ProgramFiles}\t" + ShellFolder(CSIDL_PROGRAM_FILES) + "\r\n");
}

// A block without a folder name is left byte for byte, and logs nothing.
TEST(FolderNames, TextsWithoutANameStayAsTheyAre)
{
    ScratchDir dir;
    Resolved texts;
    const std::string files = std::string("C:\\a.txt\r\nab\r\nC:\\b\0hidden\r\nC:\\last", 31);
    SetBytes(texts.sections.Files, files);
    SetBytes(texts.program, "C:\\stop.exe");
    Resolve(texts, dir / "u.exe", dir);
    EXPECT_EQ(Bytes(texts.sections.Files), files);
    EXPECT_EQ(Bytes(texts.program), "C:\\stop.exe");
    EXPECT_EQ(texts.log.find("[Folders]"), std::string::npos) << texts.log;
}

// The seam: which of the shell's calls the lookup finds.
std::vector<std::string> Hidden;

FARPROC LookUpUnlessHidden(const char* library, const char* name)
{
    for (const std::string& hidden : Hidden) {
        if (hidden == std::string(library) + "!" + name)
            return NULL;
    }
    HMODULE module = LoadLibraryA(library);
    return module != NULL ? GetProcAddress(module, name) : NULL;
}

struct LookUpCase {
    const char* name;
    std::vector<std::string> hidden;
    bool resolved;
};

// SHGetFolderPathA of shell32, else of shfolder.dll, else shell32's
// SHGetSpecialFolderPathA; a shell with none of them knows no folder: its
// lines stay, for the path rule to refuse with the reason, and the log
// says why. The uninstaller's own folder needs no shell.
TEST(FolderNames, OlderShellsInTheirOrder)
{
    const LookUpCase rows[] = {
        {"shell32", {}, true},
        {"shfolder", {"shell32.dll!SHGetFolderPathA"}, true},
        {"special", {"shell32.dll!SHGetFolderPathA", "shfolder.dll!SHGetFolderPathA"}, true},
        {"none",
         {"shell32.dll!SHGetFolderPathA", "shfolder.dll!SHGetFolderPathA", "shell32.dll!SHGetSpecialFolderPathA"},
         false},
    };
    std::string programs = ShellFolder(CSIDL_PROGRAMS);
    for (const LookUpCase& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        Hidden = row.hidden;
        FolderCallLookup original = LookUpFolderCall;
        LookUpFolderCall = LookUpUnlessHidden;
        Resolved texts;
        SetBytes(texts.sections.Files, "${Programs}\\Acme.lnk\r\n${UninstallerFolder}\\a.txt\r\n");
        Resolve(texts, dir / "u.exe", dir);
        LookUpFolderCall = original;
        std::string first = row.resolved ? programs + "\\Acme.lnk" : "${Programs}\\Acme.lnk";
        EXPECT_EQ(Bytes(texts.sections.Files), first + "\r\n" + dir.Path() + "\\a.txt\r\n");
        EXPECT_EQ(JudgeAnsiPath(first.c_str()), row.resolved ? PathAccepted : PathUnresolvedFolder);
        std::string line = row.resolved ? "resolved\t${Programs}\t" + programs
                                        : "not resolved\t${Programs}\tWindows reports no such folder here; its "
                                          "lines are left";
        EXPECT_NE(texts.log.find("\r\n" + line + "\r\n"), std::string::npos) << texts.log;
    }
    EXPECT_STREQ(PathReason(PathUnresolvedFolder), "a folder name that was not resolved");
}

// On the 95 family the common folders are the user's: a shell32 4.71,
// which knows only the user's, gives them for both. On the NT family the
// common ones stay unresolved with that shell. The system and
// program-files folders, which it does not know, come from the system and
// the registry on both.
TEST(FolderNames, CommonFoldersOfThe95FamilyAreTheUsers)
{
    ScratchDir dir;
    std::string probe = ModuleDirectory() + "\\folder_probe.exe";
    std::string out = dir / "folders.txt";
    ASSERT_EQ(RunProgram(probe, "\"" + out + "\""), 0);
    std::string nt = ReadFileBytes(out);
    std::string family95;
    {
        Win98Mode win98;
        ASSERT_EQ(RunProgram(probe, "\"" + out + "\""), 0);
        family95 = ReadFileBytes(out);
    }
    const char kNone[] = "Windows reports no such folder here";
    // Without the shell's answer: the system's own folder, and the
    // program-files folder as the registry records it.
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    char programFiles[MAX_PATH] = "";
    DWORD size = sizeof(programFiles);
    HKEY key = NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                            &key),
              ERROR_SUCCESS);
    RegQueryValueExA(key, "ProgramFilesDir", NULL, NULL, reinterpret_cast<BYTE*>(programFiles), &size);
    RegCloseKey(key);
    ASSERT_NE(programFiles[0], '\0');
    std::string withoutShell = std::string("${System} ") + system + "\n${ProgramFiles} " + programFiles + "\n";
    EXPECT_EQ(nt, std::string("${UninstallerFolder} C:\\Acme\n"
                              "${Programs} C:\\Shell471\\Start Menu\\Programs\n"
                              "${CommonPrograms} ") + kNone + "\n"
                  "${Desktop} C:\\Shell471\\Desktop\n"
                  "${CommonDesktop} " + kNone + "\n"
                  "${AppData} C:\\Shell471\\Application Data\n"
                  "${CommonAppData} " + kNone + "\n" + withoutShell);
    EXPECT_EQ(family95, std::string("${UninstallerFolder} C:\\Acme\n"
                                    "${Programs} C:\\Shell471\\Start Menu\\Programs\n"
                                    "${CommonPrograms} C:\\Shell471\\Start Menu\\Programs\n"
                                    "${Desktop} C:\\Shell471\\Desktop\n"
                                    "${CommonDesktop} C:\\Shell471\\Desktop\n"
                                    "${AppData} C:\\Shell471\\Application Data\n"
                                    "${CommonAppData} C:\\Shell471\\Application Data\n") +
                            withoutShell);
}

}  // namespace
