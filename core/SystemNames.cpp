// How the run's names reach Windows and the system's texts come back:
// the choice of the calls, made once, and the conversions both ways.
#include "core/SystemNames.h"

#include "core/GlobalBlock.h"

namespace {

enum CallForm { AnsiCalls, WideCalls, CodePageCalls };

CallForm Form;

// The plain form of a path holds fewer characters than this.
const int kPlainPathUnits = MAX_PATH;

// Room for the wide form of text, with room after it for the ANSI form of
// as many characters (two bytes each at most) when it is asked for.
WCHAR* AllocateWide(HGLOBAL* handle, int units, bool ansiToo)
{
    SIZE_T bytes = static_cast<SIZE_T>(units) * (ansiToo ? 4 : 2);
    return static_cast<WCHAR*>(AllocateBlock(handle, bytes));
}

void AppendUtf8(const WCHAR* wide, ByteBuffer& text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    HGLOBAL handle = NULL;
    char* utf8 = static_cast<char*>(AllocateBlock(&handle, static_cast<SIZE_T>(bytes)));
    if (utf8 != NULL && WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, bytes, NULL, NULL) > 1)
        text.Append(utf8, bytes - 1);
    FreeBlock(&handle);
}

}  // namespace

void ChooseNameCalls(uint8_t utf8Block)
{
    Form = AnsiCalls;
    if (!utf8Block)
        return;
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    BOOL known = GetVersionExA(&version);
    Form = known && version.dwPlatformId == VER_PLATFORM_WIN32_NT ? WideCalls : CodePageCalls;
}

uint8_t TextsAreUtf8()
{
    return Form != AnsiCalls ? 1 : 0;
}

uint8_t CallsAreWide()
{
    return Form == WideCalls ? 1 : 0;
}

SystemName::SystemName() : Ansi(NULL), Wide(NULL), handle_(NULL) {}

// The call made with the name is judged by its last error, read after the
// name has gone.
SystemName::~SystemName()
{
    if (handle_ == NULL)
        return;
    DWORD error = GetLastError();
    FreeBlock(&handle_);
    SetLastError(error);
}

uint8_t SystemName::Take(const char* text, NameKind kind)
{
    if (handle_ != NULL)
        FreeBlock(&handle_);
    Ansi = text;
    Wide = NULL;
    if (Form == AnsiCalls)
        return 1;
    DWORD strict = kind == LenientText ? 0 : MB_ERR_INVALID_CHARS;
    int units = MultiByteToWideChar(CP_UTF8, strict, text, -1, NULL, 0);
    if (units == 0)
        return 0;

    // The long form, for a path the plain form cannot hold; the block's
    // paths never use it (the path rule refuses it), so it is added here,
    // to a path that the rule has accepted as it stands in the block.
    const WCHAR* prefix = L"";
    int skipped = 0;
    if (kind == PathName && Form == WideCalls && units > kPlainPathUnits && text[0] != '\0') {
        if (text[1] == ':' && text[2] == '\\') {
            prefix = L"\\\\?\\";
        } else if (text[0] == '\\' && text[1] == '\\' && text[2] != '?' && text[2] != '.') {
            // \\server\share\...: UNC stands for its first backslash.
            prefix = L"\\\\?\\UNC";
            skipped = 1;
        }
    }
    int prefixUnits = lstrlenW(prefix);
    WCHAR* wide = AllocateWide(&handle_, prefixUnits + units, Form == CodePageCalls);
    if (wide == NULL) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    lstrcpyW(wide, prefix);
    MultiByteToWideChar(CP_UTF8, strict, text + skipped, -1, wide + prefixUnits, units - skipped);
    if (Form == WideCalls) {
        Wide = wide;
        return 1;
    }

    // The 95 family: the ANSI code page, and a character that it lacks is
    // never replaced by a look-alike or the default character.
    char* ansi = reinterpret_cast<char*>(wide + units);
    BOOL defaulted = FALSE;
    DWORD exact = kind == LenientText ? 0 : WC_NO_BEST_FIT_CHARS;
    int written = WideCharToMultiByte(CP_ACP, exact, wide, -1, ansi, 2 * units, NULL,
                                      kind == LenientText ? NULL : &defaulted);
    if (written == 0 || defaulted) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    Ansi = ansi;
    return 1;
}

DWORD NameError(const char* text, NameKind kind)
{
    SystemName name;
    return name.Take(text, kind) ? ERROR_SUCCESS : GetLastError();
}

void TakeSystemText(const char* ansi, const WCHAR* wide, ByteBuffer& text)
{
    text.Assign(ansi);
    if (Form == AnsiCalls)
        return;
    text.Assign(static_cast<const char*>(NULL));
    if (wide != NULL && wide[0] != L'\0') {
        AppendUtf8(wide, text);
        return;
    }
    int units = MultiByteToWideChar(CP_ACP, 0, ansi, -1, NULL, 0);
    HGLOBAL handle = NULL;
    WCHAR* converted = AllocateWide(&handle, units, false);
    if (converted != NULL && MultiByteToWideChar(CP_ACP, 0, ansi, -1, converted, units) != 0)
        AppendUtf8(converted, text);
    FreeBlock(&handle);
}

void TakeErrorText(DWORD error, ByteBuffer& text)
{
    char ansi[512];
    WCHAR wide[512];
    ansi[0] = '\0';
    wide[0] = L'\0';
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = 0;
    if (Form == WideCalls)
        length = FormatMessageW(flags, NULL, error, 0, wide, 512, NULL);
    else
        length = FormatMessageA(flags, NULL, error, 0, ansi, sizeof(ansi), NULL);
    if (length == 0) {
        ansi[0] = '\0';
        wide[0] = L'\0';
    }
    TakeSystemText(ansi, wide, text);
    // The system text ends with a line break of its own.
    while (text.Length > 0) {
        uint8_t last = text.Data[text.Length - 1];
        if (last != '\r' && last != '\n' && last != ' ')
            break;
        text.Erase(text.Length - 1, 1);
    }
}
