// The registry calls on the run's key and value names, each the ...A or
// ...W call that SystemNames chose.
#include "core/RegistryNames.h"

#include "core/ByteBuffer.h"
#include "core/NameCalls.h"

LONG WINAPI OpenNamedKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
{
    return CallInKey(RegOpenKeyExA, RegOpenKeyExW, key, name, options, access, opened);
}

LONG WINAPI DeleteNamedValue(HKEY key, LPCSTR name)
{
    return CallInKey(RegDeleteValueA, RegDeleteValueW, key, name);
}

LONG WINAPI DeleteNamedKey(HKEY key, LPCSTR name)
{
    return CallInKey(RegDeleteKeyA, RegDeleteKeyW, key, name);
}

LONG WINAPI EnumNamedKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                         LPDWORD classSize, PFILETIME lastWrite)
{
    if (!TextsAreUtf8())
        return RegEnumKeyExA(key, index, name, nameSize, reserved, className, classSize, lastWrite);
    // A key's name holds at most 255 characters.
    char ansi[2 * 256];
    WCHAR wide[256];
    ansi[0] = '\0';
    wide[0] = L'\0';
    DWORD room = 256;
    LONG found = ERROR_SUCCESS;
    if (CallsAreWide()) {
        found = RegEnumKeyExW(key, index, wide, &room, reserved, NULL, NULL, lastWrite);
    } else {
        room = sizeof(ansi);
        found = RegEnumKeyExA(key, index, ansi, &room, reserved, NULL, NULL, lastWrite);
    }
    if (found != ERROR_SUCCESS)
        return found;
    ByteBuffer text;
    TakeSystemText(ansi, wide, text);
    if (static_cast<DWORD>(text.Length) >= *nameSize)
        return ERROR_MORE_DATA;
    CopyMemory(name, text.CStr(), static_cast<SIZE_T>(text.Length) + 1);
    *nameSize = static_cast<DWORD>(text.Length);
    return ERROR_SUCCESS;
}
