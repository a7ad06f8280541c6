// The Windows calls that take a name of the run and do not take it first:
// the ...A or the ...W call that SystemNames chose.
#include "core/NameCalls.h"

// Hands texts of the run to the Windows call that matches the form set by ChooseNameCalls. A
// SystemName on the stack owns each converted text, so its pointers last until the function
// returns, and its destructor preserves the call's last error for the caller. A path that does not
// convert stops the call, while shown texts and the mutex name go ahead regardless.
BOOL CopyNamedFile(const char* from, const char* to)
{
    SystemName source;
    SystemName target;
    if (!source.Take(from, PathName) || !target.Take(to, PathName))
        return FALSE;
    // The form is one choice for the whole process, so after two successful Takes both names are
    // wide or neither is.
    if (source.Wide != NULL)
        return CopyFileW(source.Wide, target.Wide, FALSE);
    return CopyFileA(source.Ansi, target.Ansi, FALSE);
}

BOOL CreateNamedProcess(const char* path, DWORD flags, void* environment, PROCESS_INFORMATION* process)
{
    // Cleared before the path is converted, so that a failed conversion still leaves null handles
    // in process.
    ZeroMemory(process, sizeof(*process));
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    SystemName program;
    if (!program.Take(path, PathName))
        return FALSE;
    // The two start-up structures differ only in the types of the texts,
    // which are all left empty here.
    if (program.Wide != NULL)
        return CreateProcessW(program.Wide, NULL, NULL, NULL, FALSE, flags, environment, NULL,
                              reinterpret_cast<STARTUPINFOW*>(&startup), process);
    return CreateProcessA(program.Ansi, NULL, NULL, NULL, FALSE, flags, environment, NULL, &startup, process);
}

HANDLE CreateNamedMutex(const char* name)
{
    SystemName form;
    // A failed Take leaves Wide null and Ansi at the caller's own bytes, so the mutex is still
    // requested, under the unconverted name.
    form.Take(name, LenientText);
    if (form.Wide != NULL)
        return CreateMutexW(NULL, TRUE, form.Wide);
    return CreateMutexA(NULL, TRUE, form.Ansi);
}

int ShowMessage(HWND owner, const char* text, const char* caption, UINT style)
{
    SystemName shown;
    SystemName title;
    shown.Take(text, LenientText);
    title.Take(caption, LenientText);
    // Ansi keeps the caller's text after a wide conversion, so when one of the two fails, both go
    // through the ANSI call.
    if (shown.Wide != NULL && title.Wide != NULL)
        return MessageBoxW(owner, shown.Wide, title.Wide, style);
    return MessageBoxA(owner, shown.Ansi, title.Ansi, style);
}

HWND ModelessDialog(HINSTANCE instance, int id, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    if (CallsAreWide())
        return CreateDialogParamW(instance, MAKEINTRESOURCEW(id), owner, procedure, parameter);
    return CreateDialogParamA(instance, MAKEINTRESOURCEA(id), owner, procedure, parameter);
}

INT_PTR ModalDialog(HINSTANCE instance, int id, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    if (CallsAreWide())
        return DialogBoxParamW(instance, MAKEINTRESOURCEW(id), owner, procedure, parameter);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(id), owner, procedure, parameter);
}

void SetItemText(HWND window, int id, const char* text)
{
    SystemName shown;
    shown.Take(text, LenientText);
    if (shown.Wide != NULL)
        SetDlgItemTextW(window, id, shown.Wide);
    else
        SetDlgItemTextA(window, id, shown.Ansi);
}
