// The log of a run that "/LOG=" asked for: plain text with CR LF in the
// run's encoding, written as the run goes through one buffer that is
// flushed when it is full, at each step's heading and at the end.
#include "core/RunLog.h"

#include <stdarg.h>

#include "core/NameCalls.h"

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

const char kHexDigits[] = "0123456789ABCDEF";

void PutByte(uint8_t byte)
{
    if (Buffered == kBufferSize)
        FlushRunLog();
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    Buffer[Buffered++] = static_cast<char>(byte);
}

void Put(const char* text)
{
    for (; *text != '\0'; ++text)
        PutByte(static_cast<uint8_t>(*text));
}

// A text filled into a line (a name, a path, a system text): a control
// byte, and the '<' that begins the escape, as <XX> in hex, so that no
// text can end its field or its line.
void PutField(const char* text)
{
    for (; *text != '\0'; ++text) {
        uint8_t byte = static_cast<uint8_t>(*text);
        if (byte >= 0x20 && byte != 0x7F && byte != '<') {
            PutByte(byte);
            continue;
        }
        PutByte('<');
        PutByte(kHexDigits[byte >> 4]);
        PutByte(kHexDigits[byte & 15]);
        PutByte('>');
    }
}

void PutNumber(DWORD number, int width, DWORD base)
{
    char digits[12];
    char* start = digits + sizeof(digits) - 1;
    *start = '\0';
    do {
        *--start = kHexDigits[number % base];
        number /= base;
        --width;
    } while (number != 0 || width > 0);
    Put(start);
}

void PutError(DWORD error)
{
    Put("error ");
    PutNumber(error, 0, 10);
    Put(": ");
    ByteBuffer text;
    TakeErrorText(error, text);
    PutField(text.Length > 0 ? text.CStr() : "(no system text)");
}

void PutKeyPath(const PtrList* keyPath)
{
    if (keyPath == 0)
        return;
    for (int32_t i = 0; i < keyPath->Count; ++i) {
        if (i > 0)
            Put("\\");
        PutField(static_cast<const char*>(keyPath->Item(i)));
    }
}

}  // namespace

uint8_t OpenRunLog(const char* path)
{
    Buffer = static_cast<char*>(GlobalAlloc(GMEM_FIXED, kBufferSize));
    if (Buffer == 0)
        return 0;
    LogFile = CallOnPath(CreateFileA, CreateFileW, INVALID_HANDLE_VALUE, path, GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            PutByte(static_cast<uint8_t>(*at));
            continue;
        }
        int width = 0;
        if (at[1] >= '1' && at[1] <= '9')
            width = *++at - '0';
        char field = *++at;
        // A format that ends inside a field ends there, nothing read for it.
        if (field == '\0')
            break;
        switch (field) {
        case 's':
            PutField(va_arg(fields, const char*));
            break;
        case 'u':
            PutNumber(va_arg(fields, DWORD), width, 10);
            break;
        case 'x':
            PutNumber(va_arg(fields, DWORD), width, 16);
            break;
        case 'e':
            PutError(va_arg(fields, DWORD));
            break;
        case 'k':
            PutKeyPath(va_arg(fields, const PtrList*));
            break;
        default:
            PutByte(static_cast<uint8_t>(field));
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
