// The registry calls on the run's key and value names, each the ...A or
// ...W call that SystemNames chose; the registry walker's seam is bound to
// them, and the shared files' step deletes its counts through them.
#ifndef TVUN_CORE_REGISTRYNAMES_H
#define TVUN_CORE_REGISTRYNAMES_H

#include <windows.h>

// As RegOpenKeyExA, RegDeleteValueA and RegDeleteKeyA, on a name of the
// run; a name that has no form for the calls gives the conversion's error.
LONG WINAPI OpenNamedKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened);
LONG WINAPI DeleteNamedValue(HKEY key, LPCSTR name);
LONG WINAPI DeleteNamedKey(HKEY key, LPCSTR name);
// As RegEnumKeyExA, the subkey's name in the run's encoding; no class.
LONG WINAPI EnumNamedKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                         LPDWORD classSize, PFILETIME lastWrite);

#endif
