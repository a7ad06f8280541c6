// The Windows calls that take a name of the run (a path, a registry name,
// a text shown): each makes the ...A or the ...W call that SystemNames
// chose, with the name in that call's form. A new call on a name is one
// line: CallOnPath(DeleteFileA, DeleteFileW, FALSE, path).
#ifndef TVUN_CORE_NAMECALLS_H
#define TVUN_CORE_NAMECALLS_H

#include <windows.h>

#include "core/SystemNames.h"

// A call whose first parameter is a path, then rest. failed is its result
// when the path has no form for the calls (the last error says why).
template <typename AnsiCall, typename WideCall, typename Result, typename... Rest>
Result CallOnPath(AnsiCall ansi, WideCall wide, Result failed, const char* path, Rest... rest)
{
    SystemName name;
    if (!name.Take(path, PathName))
        return failed;
    if (name.Wide != NULL)
        return wide(name.Wide, rest...);
    return ansi(name.Ansi, rest...);
}

// A registry call on the value or subkey of that name in the open key,
// then rest; its error is the result, so is the conversion's.
template <typename AnsiCall, typename WideCall, typename... Rest>
LONG CallInKey(AnsiCall ansi, WideCall wide, HKEY key, const char* name, Rest... rest)
{
    SystemName form;
    if (!form.Take(name, PlainName))
        return static_cast<LONG>(GetLastError());
    if (form.Wide != NULL)
        return wide(key, form.Wide, rest...);
    return ansi(key, form.Ansi, rest...);
}

// The calls whose name does not come first.
BOOL CopyNamedFile(const char* from, const char* to);
// Starts the program by its path alone, with that environment block (ANSI)
// and the start-up information all empty.
BOOL CreateNamedProcess(const char* path, DWORD flags, void* environment, PROCESS_INFORMATION* process);
// Created owned; its name is a lenient text.
HANDLE CreateNamedMutex(const char* name);
int ShowMessage(HWND owner, const char* text, const char* caption, UINT style);
void SetItemText(HWND window, int id, const char* text);

// The run's dialogs from its templates, Unicode ones for the wide calls:
// an edit control of an ANSI dialog keeps its text in the code page.
HWND ModelessDialog(HINSTANCE instance, int id, HWND owner, DLGPROC procedure, LPARAM parameter);
INT_PTR ModalDialog(HINSTANCE instance, int id, HWND owner, DLGPROC procedure, LPARAM parameter);

#endif
