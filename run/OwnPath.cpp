// The uninstaller's own executable: its path, and the calls that open it,
// schedule its deletion and start a copy of it.
#include "run/OwnPath.h"

namespace {

void AnsiFromWide(OwnPath& own)
{
    int converted = WideCharToMultiByte(CP_ACP, 0, own.Wide, -1, own.Ansi, sizeof(own.Ansi), NULL, NULL);
    if (converted == 0)
        own.Ansi[0] = '\0';
}

}  // namespace

void FindOwnPath(OwnPath& own)
{
    ZeroMemory(&own, sizeof(own));
    // A path that fills the buffer was cut short (the call leaves it
    // unterminated on some systems): it names no file of ours, and the run
    // ends as for an unreadable block. The 95 family answers the wide call
    // with 0.
    DWORD length = GetModuleFileNameW(NULL, own.Wide, MAX_PATH + 1);
    if (length != 0) {
        if (length > MAX_PATH)
            own.Wide[0] = L'\0';
        AnsiFromWide(own);
        return;
    }
    length = GetModuleFileNameA(NULL, own.Ansi, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        own.Ansi[0] = '\0';
}

HANDLE OpenOwnFile(const OwnPath& own)
{
    if (own.Wide[0] != L'\0')
        return CreateFileW(own.Wide, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    return CreateFileA(own.Ansi, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

BOOL ScheduleOwnDeletion(const OwnPath& own)
{
    if (own.Wide[0] != L'\0')
        return MoveFileExW(own.Wide, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
    return MoveFileExA(own.Ansi, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
}

BOOL StartOwnCopy(const OwnPath& own, const char* commandLine, HANDLE input, PROCESS_INFORMATION& process)
{
    ZeroMemory(&process, sizeof(process));
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    // The ANSI call leaves the command line as it is; the wide one may
    // write to it, so it gets a copy.
    if (own.Wide[0] == L'\0')
        return CreateProcessA(own.Ansi, const_cast<char*>(commandLine), NULL, NULL, TRUE, 0, NULL, NULL, &startup,
                              &process);
    WCHAR wideLine[kMaxCommandLine];
    int i = 0;
    for (; i < kMaxCommandLine - 1 && commandLine[i] != '\0'; ++i)
        wideLine[i] = static_cast<uint8_t>(commandLine[i]);
    wideLine[i] = L'\0';
    // The two start-up structures differ only in the types of the texts,
    // which are all left empty here.
    return CreateProcessW(own.Wide, wideLine, NULL, NULL, TRUE, 0, NULL, NULL,
                          reinterpret_cast<STARTUPINFOW*>(&startup), &process);
}
