// The log of a run that "/LOG=" asked for: plain ANSI text with CR LF,
// written as the run goes through one buffer that is flushed when it is
// full, at each step's heading and at the end.
#include "core/RunLog.h"

namespace {

const DWORD kBufferSize = 4096;

HANDLE LogFile = INVALID_HANDLE_VALUE;
// Taken when the log is opened: a run without one carries no buffer.
char* Buffer = 0;
DWORD Buffered = 0;

// A log that cannot be written is given up; the run never hears of it.
void Drop()
{
    CloseHandle(LogFile);
    LogFile = INVALID_HANDLE_VALUE;
    GlobalFree(Buffer);
    Buffer = 0;
    Buffered = 0;
}

void Put(const char* text)
{
    for (; *text != '\0'; ++text) {
        if (Buffered == kBufferSize)
            FlushRunLog();
        if (LogFile == INVALID_HANDLE_VALUE)
            return;
        Buffer[Buffered++] = *text;
    }
}

void PutError(DWORD error)
{
    char number[32];
    wsprintfA(number, "error %lu: ", error);
    Put(number);
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                                  sizeof(text), NULL);
    // The system text ends with a line break of its own.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    text[length] = '\0';
    Put(length > 0 ? text : "(no system text)");
}

}  // namespace

uint8_t OpenRunLog(const char* path)
{
    Buffer = static_cast<char*>(GlobalAlloc(GMEM_FIXED, kBufferSize));
    if (Buffer == 0)
        return 0;
    LogFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (LogFile == INVALID_HANDLE_VALUE)
        Drop();
    return IsLogging();
}

void CloseRunLog()
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    FlushRunLog();
    if (LogFile != INVALID_HANDLE_VALUE)
        Drop();
}

uint8_t IsLogging()
{
    return LogFile != INVALID_HANDLE_VALUE ? 1 : 0;
}

void FlushRunLog()
{
    if (LogFile == INVALID_HANDLE_VALUE || Buffered == 0)
        return;
    DWORD count = Buffered;
    Buffered = 0;
    DWORD written = 0;
    BOOL ok = WriteFile(LogFile, Buffer, count, &written, NULL);
    if (!ok || written != count)
        Drop();
}

void LogLine(const char* first, const char* second, const char* third)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    Put(first);
    if (second != 0)
        Put(second);
    if (third != 0)
        Put(third);
    Put("\r\n");
}

void LogHeading(const char* name)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    FlushRunLog();
    LogLine("\r\n[", name, "]");
}

void LogElement(const char* outcome, const char* subject, const char* detail)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    Put(outcome);
    Put("\t");
    Put(subject);
    if (detail != 0) {
        Put("\t");
        Put(detail);
    }
    Put("\r\n");
}

void LogElementError(const char* outcome, const char* subject, const char* detail, DWORD error)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    Put(outcome);
    Put("\t");
    Put(subject);
    Put("\t");
    if (detail != 0) {
        Put(detail);
        Put("; ");
    }
    PutError(error);
    Put("\r\n");
}
