// The registry calls on the run's key and value names, each the ...A or
// ...W call that SystemNames chose.
#include "core/RegistryNames.h"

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
    // A key's name holds at most 255 characters; in UTF-8 through its wide
    // form, which the 95 family gives through the code page.
    WCHAR wide[256];
    DWORD room = 256;
    LONG found = ERROR_SUCCESS;
    if (CallsAreWide()) {
        found = RegEnumKeyExW(key, index, wide, &room, reserved, NULL, NULL, lastWrite);
    } else {
        char ansi[2 * 256];
        room = sizeof(ansi);
        found = RegEnumKeyExA(key, index, ansi, &room, reserved, NULL, NULL, lastWrite);
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 256);
    }
    if (found != ERROR_SUCCESS)
        return found;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, static_cast<int>(*nameSize), NULL, NULL);
    if (bytes == 0)
        return ERROR_MORE_DATA;
    *nameSize = static_cast<DWORD>(bytes - 1);
    return ERROR_SUCCESS;
}
