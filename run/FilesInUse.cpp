// Before the first step: the listed files that running programs hold now,
// the question to the user, and closing those programs on request.
#include "run/FilesInUse.h"

#include "core/RegistryNames.h"
#include "core/RunLog.h"
#include "res/resource.h"
#include "run/AnsiPath.h"
#include "run/Holders.h"
#include "run/SharedFiles.h"
#include "ui/FilesInUsePrompt.h"
#include "ui/ProgressDialog.h"

namespace {

// The Files lines, then the Shared lines whose count leaves the file to no
// other program: those the run may delete.
void ListWatched(SectionTexts& sections, ByteBuffer& watched)
{
    HKEY key = NULL;
    LONG opened = OpenNamedKey(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ, &key);
    ByteBuffer* const texts[2] = {&sections.Files, &sections.Shared};
    ByteBuffer line;
    for (int shared = 0; shared < 2; ++shared) {
        int32_t cursor = 0;
        while (texts[shared]->HasIndex(cursor)) {
            texts[shared]->ReadLine(&cursor, line, 0);
            // The rule refuses an empty line too, which would name the key's
            // default value.
            if (JudgeAnsiPath(line.CStr()) != PathAccepted)
                continue;
            if (shared && (opened != ERROR_SUCCESS || DecideSharedCount(ReadSharedCount(key, line.CStr())) != Unused))
                continue;
            watched.Append(line).Append("\r\n");
        }
    }
    if (opened == ERROR_SUCCESS)
        RegCloseKey(key);
}

const char* const kAnswers[] = {"Close programs", "Retry", "Continue"};

// The line of the log for the answer.
void LogAnswer(INT_PTR answer, const RunSwitches& switches)
{
    if (switches.silent) {
        LogFormat("note\tnot asked: %s\r\n", answer == IDC_IN_USE_CLOSE ? "/CLOSEAPPLICATIONS" : "silent run");
        return;
    }
    const char* answered = "Cancel";
    if (answer >= IDC_IN_USE_CLOSE && answer <= IDC_IN_USE_CONTINUE)
        answered = kAnswers[answer - IDC_IN_USE_CLOSE];
    else if (answer != IDC_IN_USE_CANCEL)
        answered = "nothing: no question";
    LogFormat("note\tanswered %s\r\n", answered);
}

// Looks again until nothing is held or wait milliseconds have passed, at
// least once, serving the thread's queue meanwhile; the last look, unless
// it found nothing, is logged. 0 when a quit message came.
uint8_t LookAgain(ByteBuffer& watched, HolderList& holders, DWORD wait)
{
    DWORD start = GetTickCount();
    for (;;) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 250, QS_ALLINPUT);
        if (!PumpMessages())
            return 0;
        uint8_t last = GetTickCount() - start >= wait;
        FindHolders(watched, holders, last);
        if (last || holders.files.Length == 0)
            return 1;
    }
}

}  // namespace

uint8_t SettleFilesInUse(SectionTexts& sections, const RunSwitches& switches, HINSTANCE instance, HWND progress)
{
    ByteBuffer watched;
    ListWatched(sections, watched);
    HolderList holders;
    if (watched.Length > 0)
        FindHolders(watched, holders, 0);
    if (holders.files.Length == 0)
        return 1;
    LogHeading("Files in use");
    INT_PTR answer = IDC_IN_USE_RETRY;
    for (;;) {
        if (!LookAgain(watched, holders, answer == IDC_IN_USE_CLOSE ? kCloseWait : 0))
            return 0;
        if (holders.files.Length == 0) {
            LogFormat("note\tnone in use any more\r\n");
            return 1;
        }
        // A silent run closes the programs once at most, on the first look.
        if (!switches.silent)
            answer = AskFilesInUse(instance, progress, holders.files.CStr());
        else if (switches.closeApplications && answer == IDC_IN_USE_RETRY)
            answer = IDC_IN_USE_CLOSE;
        else
            answer = IDC_IN_USE_CONTINUE;
        LogAnswer(answer, switches);
        if (answer == IDC_IN_USE_CANCEL)
            return 0;
        if (answer == IDC_IN_USE_CLOSE)
            AskHoldersToClose(holders);
        else if (answer != IDC_IN_USE_RETRY)
            return 1;
    }
}
