// The log of a run that "/LOG=" asked for: plain ANSI text with CR LF,
// written as the run goes through one buffer that is flushed when it is
// full, at each step's heading and at the end.
#include "core/RunLog.h"

#include <stdarg.h>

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

void PutNumber(DWORD number, int width)
{
    char digits[12];
    char* start = digits + sizeof(digits) - 1;
    *start = '\0';
    do {
        *--start = static_cast<char>('0' + number % 10);
        number /= 10;
        --width;
    } while (number != 0 || width > 0);
    Put(start);
}

void PutError(DWORD error)
{
    Put("error ");
    PutNumber(error, 0);
    Put(": ");
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                                  sizeof(text), NULL);
    // The system text ends with a line break of its own.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    text[length] = '\0';
    Put(length > 0 ? text : "(no system text)");
}

void PutKeyPath(const PtrList* keyPath)
{
    if (keyPath == 0)
        return;
    for (int32_t i = 0; i < keyPath->Count; ++i) {
        if (i > 0)
            Put("\\");
        Put(static_cast<const char*>(keyPath->Item(i)));
    }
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
    return LogFile != INVALID_HANDLE_VALUE ? 1 : 0;
}

void CloseRunLog()
{
    FlushRunLog();
    if (LogFile != INVALID_HANDLE_VALUE)
        Drop();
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

void LogFormat(const char* format, ...)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    va_list fields;
    va_start(fields, format);
    char plain[2] = {0, 0};
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            plain[0] = *at;
            Put(plain);
            continue;
        }
        int width = 0;
        if (at[1] >= '1' && at[1] <= '9')
            width = *++at - '0';
        switch (*++at) {
        case 's':
            Put(va_arg(fields, const char*));
            break;
        case 'u':
            PutNumber(va_arg(fields, DWORD), width);
            break;
        case 'e':
            PutError(va_arg(fields, DWORD));
            break;
        default:
            PutKeyPath(va_arg(fields, const PtrList*));
            break;
        }
    }
    va_end(fields);
}

void LogHeading(const char* name)
{
    FlushRunLog();
    LogFormat("\r\n[%s]\r\n", name);
}
