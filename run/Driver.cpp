// The uninstall driver: reads the switches and the block, admits the run,
// drives the five removal steps and ends in the completion state.
#include "run/Driver.h"

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"
#include "core/RunLog.h"
#include "core/State.h"
#include "info/RegistryTree.h"
#include "info/UninstallInfo.h"
#include "res/resource.h"
#include "run/AnsiPath.h"
#include "run/Backups.h"
#include "run/FileRemoval.h"
#include "run/FilesInUse.h"
#include "run/FolderNames.h"
#include "run/Presence.h"
#include "run/ProductLock.h"
#include "run/RunAndWait.h"
#include "run/SelfRemoval.h"
#include "run/SharedFiles.h"
#include "run/Switches.h"
#include "ui/ProgressDialog.h"

namespace {

const char kRefusal[] =
    "You don't have required privileges to uninstall this software. Please have your system "
    "administrator (or other user with higher privileges) uninstall this software.";

// How a run ended: at its end, or early for one of these reasons. Nothing
// is removed in an early end.
enum RunEnd {
    EndReached,
    EndUnreadable,
    EndNoMemory,
    EndCorrupt,
    EndAnotherRunning,
    EndAnsweredNo,
    EndPreUninstallStop,
    EndNoRights,
    EndNotInstalled,
    EndFilesInUseCancel
};

// The reason in the run's own words, by RunEnd: the message an interactive
// run shows, or what a silent one would have shown had it a message.
const char* const kEarlyEndReasons[] = {
    "",
    "Couldn't read uninstallation information. Aborting.",
    "Out of memory. Aborting.",
    "Uninstallation information corrupt. Aborting.",
    "Another uninstaller of the product is running.",
    "The user answered No.",
    "The pre-uninstall program asked to stop (exit code 0).",
    kRefusal,
    "The product is not installed.",
    "The user cancelled: files in use.",
};

RunEnd LoadEnd(LoadOutcome outcome)
{
    switch (outcome) {
    case Unreadable:
        return EndUnreadable;
    case NoMemory:
        return EndNoMemory;
    default:
        return EndCorrupt;
    }
}

// The exit codes under /MSICODES of the early ends, by RunEnd: a table,
// not a switch, whose jump table would tie the whole run to the helpers
// that tvpack check links.
const uint16_t kMsiCodes[] = {
    0,
    ERROR_INSTALL_FAILURE,
    ERROR_INSTALL_FAILURE,
    ERROR_INSTALL_FAILURE,
    ERROR_INSTALL_ALREADY_RUNNING,
    ERROR_INSTALL_USEREXIT,
    ERROR_INSTALL_USEREXIT,
    ERROR_INSTALL_FAILURE,
    ERROR_UNKNOWN_PRODUCT,
    ERROR_INSTALL_USEREXIT,
};

// Without /MSICODES: 0 for an early end, and for a run that reached its end
// 1, or in an interactive run the quit code (always 1). With it, the codes
// that deployment tools read: a run that reached its end gives 3010 while
// product files or folders wait for the restart (the uninstaller and its
// folders always do).
int32_t ExitCode(RunEnd end, uint8_t msiCodes, int32_t quitCode)
{
    if (!msiCodes)
        return end == EndReached ? quitCode : 0;
    if (end == EndReached)
        return RemovedAtRestart.Length > 0 ? ERROR_SUCCESS_REBOOT_REQUIRED : 0;
    return kMsiCodes[end];
}

// Codes empty, "100" and "101" ask for no program.
bool WantsPreUninstallProgram(const ByteBuffer& code)
{
    return code.Length > 0 && !code.Equals("101", 1) && !code.Equals("100", 1);
}

void LogStart(const char* commandLine, const char* ownPath)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    LogFormat("Tarvex Uninstaller log\r\nDate: %4u-%2u-%2uT%2u:%2u:%2u\r\nUninstaller: %s\r\nCommand line: %s\r\n",
              now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, ownPath, commandLine);
    OSVERSIONINFOA version;
    if (!ReadWindowsVersion(version))
        return;
    // The 95 family keeps the major and minor version in the build
    // number's high word.
    bool nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    LogFormat("Windows: %s family %u.%u build %u\r\n", nt ? "NT" : "95", version.dwMajorVersion,
              version.dwMinorVersion, nt ? version.dwBuildNumber : LOWORD(version.dwBuildNumber));
}


void LogEnd(RunEnd end, int32_t exitCode, uint8_t msiCodes)
{
    if (end == EndReached) {
        int32_t left = CountLeft();
        LogFormat("\r\nExit code: %u (the run reached its end; %u element%s left)\r\n", exitCode, left,
                  left == 1 ? "" : "s");
        return;
    }
    const char* meaning = "the run ended early";
    if (exitCode == ERROR_INSTALL_USEREXIT)
        meaning = "cancelled";
    else if (exitCode == ERROR_INSTALL_ALREADY_RUNNING)
        meaning = "another uninstaller of the product is running";
    else if (exitCode == ERROR_UNKNOWN_PRODUCT)
        meaning = "not installed";
    else if (msiCodes)
        meaning = "the run could not be carried out";
    LogFormat("\r\nEnded early: %s\r\n\r\nExit code: %u (%s; nothing was removed)\r\n", kEarlyEndReasons[end],
              exitCode, meaning);
}

// Runs the pre-uninstall program (its path resolved) when the header asks
// for one and the path rule accepts its path; 0 when it asked to stop the
// run.
int32_t RunPreUninstallProgram(const ByteBuffer& headerLine, ByteBuffer& program)
{
    ByteBuffer code;
    HeaderField(headerLine, PreUninstallCodeField, code);
    if (!WantsPreUninstallProgram(code))
        return 1;
    if (program.Length == 0)
        return 1;
    LogHeading("Pre-uninstall program");
    // Never looked for in the current folder or on the search path.
    PathVerdict verdict = JudgeAnsiPath(program.CStr());
    if (verdict != PathAccepted) {
        LogFormat("not started\t%s\t%s; the run goes on as if the block named no program\r\n", program.CStr(),
                  PathReason(verdict));
        return 1;
    }
    int32_t ran = RunAndWait(program.CStr());
    if (ran == -1)
        LogFormat("not started\t%s\tthe run goes on\r\n", program.CStr());
    else if (ran == 1)
        LogFormat("ran\t%s\texit code not 0: the run goes on\r\n", program.CStr());
    return ran;
}

// ownText is the own path as the run's texts spell it; outcome and
// uninstallInfo are what the load of the block gave.
RunEnd Run(HINSTANCE instance, const RunSwitches& switches, const OwnPath& own, const char* ownText,
           LoadOutcome outcome, ByteBuffer& uninstallInfo, int32_t* quitCode)
{
    uint8_t silent = switches.silent;
    if (outcome != Loaded) {
        RunEnd end = LoadEnd(outcome);
        if (!silent)
            ShowMessage(NULL, kEarlyEndReasons[end], Caption, MB_ICONERROR);
        return end;
    }

    ByteBuffer headerLine;
    int32_t cursor = 0;
    uninstallInfo.ReadLine(&cursor, headerLine, 1);
    ByteBuffer productName;
    HeaderField(headerLine, ProductNameField, productName);
    LogFormat("Product: %s\r\n", productName.CStr());
    // Held for the run, whose windows all show it.
    ByteBuffer caption;
    HeaderField(headerLine, CaptionField, caption);
    if (caption.Length > 0)
        Caption = caption.CStr();

    if (!TakeProductLock(productName, silent))
        return EndAnotherRunning;

    // Every path with its folder before the first is used. Before anything
    // is asked: a run after a completed one must not ask to remove what is
    // not there, nor lower a shared count again.
    SectionTexts sections;
    SplitSections(uninstallInfo, sections);
    ByteBuffer program;
    HeaderField(headerLine, PreUninstallProgramField, program);
    uint8_t headed = 0;
    ResolveFolderNames(sections, program, own, LogFolder, &headed);
    if (IsProductGone(sections, uninstallInfo, ownText)) {
        if (!silent)
            ShowMessage(NULL, productName.Append(" is not installed.").CStr(), Caption, MB_ICONINFORMATION);
        return EndNotInstalled;
    }

    if (!silent) {
        ByteBuffer question("This will remove ");
        question.Append(productName).Append(" from your system, do you want to continue?");
        int answer = ShowMessage(NULL, question.CStr(), Caption, MB_YESNO | MB_ICONQUESTION);
        if (answer == IDNO)
            return EndAnsweredNo;
    }

    if (RunPreUninstallProgram(headerLine, program) == 0)
        return EndPreUninstallStop;

    HWND progress = NULL;
    if (!silent) {
        progress = ModelessDialog(instance, IDD_PROGRESS, NULL, ProgressDialogProc, 0);
        ByteBuffer title("Removing ");
        title.Append(productName).Append(" from your system...");
        SetItemText(progress, IDC_PROGRESS_TITLE, title.CStr());
        PumpMessages();
    }

    if (IsNtFamily() && uninstallInfo.Length > 0 && !ProbeRegistryAccess(uninstallInfo)) {
        if (!silent)
            ShowMessage(progress, kRefusal, Caption, MB_OK);
        return EndNoRights;
    }

    if (!SettleFilesInUse(sections, switches, instance, progress))
        return EndFilesInUseCancel;

    // From here on nothing ends the run early: what cannot be removed is
    // recorded or passed over, what is in use left to the restart.
    ReleaseSharedFiles(sections.Shared, silent, instance, progress, own);
    RestoreBackups(sections.Backups, silent, progress);
    RemoveFiles(sections.Files, silent, progress);
    RemoveDirectories(sections.Directories, silent, progress);
    if (!silent)
        ShowStepMarker(progress, IDC_PROGRESS_MARK_REGISTRY);
    LogHeading("Registry");
    if (uninstallInfo.Length > 0)
        RemoveRegistryEntries(uninstallInfo, FailedRegistryKeys);

    LogHeading("Self-removal");
    if (!switches.noRemove)
        ScheduleSelfRemoval(own, ownText, FailedFiles, FailedDirectories, RemovedAtRestart);
    else
        LogFormat("not scheduled\t%s\t/NOREMOVE\r\n", ownText);

    if (silent)
        return EndReached;
    ShowCompletion(progress);
    // The log holds the whole run while the window waits for the user.
    FlushRunLog();
    *quitCode = RunUntilQuit(progress);
    return EndReached;
}

}  // namespace

int32_t Uninstall(HINSTANCE instance, const char* commandLineText, const OwnPath& own, const WCHAR* wideCommandLine)
{

    // The block first: its encoding chooses how every name reaches Windows,
    // the log's too, and in which the run takes the system's texts.
    ByteBuffer uninstallInfo;
    uint8_t utf8 = 0;
    LoadOutcome outcome = LoadUninstallInfoFrom(OpenOwnFile(own), uninstallInfo, &utf8);
    ChooseNameCalls(outcome == Loaded && utf8);
    ByteBuffer commandLine;
    TakeSystemText(commandLineText, wideCommandLine, commandLine);
    ByteBuffer ownText;
    TakeSystemText(own.Ansi, own.Wide, ownText);

    RunSwitches switches;
    ByteBuffer logPath;
    ReadSwitches(commandLine.CStr(), switches, logPath);
    if (logPath.Length > 0 && OpenRunLog(logPath.CStr()))
        LogStart(commandLine.CStr(), ownText.CStr());

    int32_t quitCode = 1;
    RunEnd end = Run(instance, switches, own, ownText.CStr(), outcome, uninstallInfo, &quitCode);
    // The block's caption ended with the run.
    Caption = kDefaultCaption;
    int32_t exitCode = ExitCode(end, switches.msiCodes, quitCode);
    LogEnd(end, exitCode, switches.msiCodes);
    CloseRunLog();
    return exitCode;
}
