// The uninstall driver: reads the switches and the block, admits the run,
// drives the five removal steps and ends in the completion state.
#include "run/Driver.h"

#include <string.h>

#include "core/ByteBuffer.h"
#include "core/State.h"
#include "info/RegistryTree.h"
#include "info/UninstallInfo.h"
#include "res/resource.h"
#include "run/Backups.h"
#include "run/FileRemoval.h"
#include "run/RunAndWait.h"
#include "run/SelfRemoval.h"
#include "run/SharedFiles.h"
#include "ui/ProgressDialog.h"

namespace {

const char kRefusal[] =
    "You don't have required privileges to uninstall this software. Please have your system "
    "administrator (or other user with higher privileges) uninstall this software.";

const char* LoadFailureMessage(LoadOutcome outcome)
{
    switch (outcome) {
    case Unreadable:
        return "Couldn't read uninstallation information. Aborting.";
    case NoMemory:
        return "Out of memory. Aborting.";
    default:
        return "Uninstallation information corrupt. Aborting.";
    }
}

bool IsNtFamily()
{
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    BOOL got = GetVersionExA(&version);
    return got && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Codes empty, "100" and "101" ask for no program.
bool WantsPreUninstallProgram(const ByteBuffer& code)
{
    return code.Length > 0 && !code.Equals("101", 1) && !code.Equals("100", 1);
}

}  // namespace

int32_t Uninstall(HINSTANCE instance, const char* commandLineText, const char* ownPathText)
{
    strcpy(Caption, "Tarvex Uninstaller");

    ByteBuffer commandLine(commandLineText);
    commandLine.ToUpper();
    uint8_t silent = commandLine.Find("/SILENT", 0, 1) != -1 ? 1 : 0;
    uint8_t noRemove = commandLine.Find("/NOREMOVE", 0, 1) != -1 ? 1 : 0;

    ByteBuffer ownPath(ownPathText);

    ByteBuffer uninstallInfo;
    LoadOutcome outcome = LoadUninstallInfo(ownPath.CStr(), uninstallInfo);
    if (outcome != Loaded) {
        if (!silent)
            MessageBoxA(NULL, LoadFailureMessage(outcome), Caption, MB_ICONERROR);
        return 0;
    }

    ByteBuffer headerLine;
    int32_t cursor = 0;
    uninstallInfo.ReadLine(&cursor, headerLine, 1);
    ByteBuffer productName;
    HeaderField(headerLine, ProductNameField, productName);

    ByteBuffer mutexName("tvun_");
    mutexName.Append(productName).Append("_mutex");
    CreateMutexA(NULL, TRUE, mutexName.CStr());
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;

    if (!silent) {
        ByteBuffer question("This will remove ");
        question.Append(productName).Append(" from your system, do you want to continue?");
        int answer = MessageBoxA(NULL, question.CStr(), Caption, MB_YESNO | MB_ICONQUESTION);
        if (answer == IDNO)
            return 0;
    }

    ByteBuffer preUninstallCode;
    HeaderField(headerLine, PreUninstallCodeField, preUninstallCode);
    if (WantsPreUninstallProgram(preUninstallCode)) {
        ByteBuffer program;
        HeaderField(headerLine, PreUninstallProgramField, program);
        if (program.Length > 0 && RunAndWait(program.CStr()) == 0)
            return 0;
    }

    HWND progress = NULL;
    if (!silent) {
        progress = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PROGRESS), NULL,
                                      ProgressDialogProc, 0);
        ByteBuffer title("Removing ");
        title.Append(productName).Append(" from your system...");
        SetDlgItemTextA(progress, IDC_PROGRESS_TITLE, title.CStr());
        PumpMessages();
    }

    SectionTexts sections;
    SplitSections(uninstallInfo, sections);

    if (IsNtFamily() && uninstallInfo.Length > 0 && !ProbeRegistryAccess(uninstallInfo)) {
        if (!silent)
            MessageBoxA(progress, kRefusal, Caption, MB_OK);
        return 0;
    }

    // From here on nothing ends the run early: what cannot be removed is
    // recorded or passed over.
    ReleaseSharedFiles(sections.Shared, silent, instance, progress);
    RestoreBackups(sections.Backups, silent, progress);
    RemoveFiles(sections.Files, silent, progress);
    RemoveDirectories(sections.Directories, silent, progress);
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_REGISTRY);
    if (uninstallInfo.Length > 0)
        RemoveRegistryEntries(uninstallInfo, FailedRegistryKeys);

    if (!noRemove)
        ScheduleSelfRemoval(ownPath.CStr(), FailedDirectories);

    if (silent)
        return 1;
    ShowCompletion(progress);
    return RunUntilQuit(progress);
}
