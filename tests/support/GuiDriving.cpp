// Helpers for the window tests: running tvun.exe up to its progress window,
// reading that window's controls, and the resources inside tvun.exe.
#include "tests/support/GuiDriving.h"

#include "res/resource.h"

namespace testsupport {

std::string UniqueProduct(const char* base)
{
    static int counter = 0;
    return std::string(base) + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

HWND ProgressWindowOf(DWORD processId, DWORD timeoutMs)
{
    HWND found = NULL;
    WaitUntil(
        [&] {
            for (HWND window : TopLevelWindows(processId, "#32770")) {
                if (GetDlgItem(window, IDC_PROGRESS_CLOSE) != NULL) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

HWND StartToProgressWindow(const std::string& exe, Process& process)
{
    process = StartProgram(exe, "/NOREMOVE");
    HWND box = WaitForWindow(process.id, "#32770", "Tarvex Uninstaller", kGuiWait);
    if (box == NULL || GetDlgItem(box, IDYES) == NULL)
        return NULL;
    PressButton(box, IDYES);
    return ProgressWindowOf(process.id, kGuiWait);
}

HWND WaitForDialog(DWORD processId, const char* caption, DWORD timeoutMs)
{
    return WaitForWindow(processId, "#32770", caption, timeoutMs);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
}

bool WaitForCompletion(HWND progress, DWORD timeoutMs)
{
    return WaitUntil([&] { return ItemEnabled(progress, IDC_PROGRESS_CLOSE); }, timeoutMs);
}

bool ItemVisible(HWND dialog, int id)
{
    return (ItemStyle(dialog, id) & WS_VISIBLE) != 0;
}

bool ItemEnabled(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item != NULL && IsWindowEnabled(item);
}

LONG ItemStyle(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    if (item == NULL)
        return 0;
    return GetWindowLongA(item, GWL_STYLE);
}

HWND FocusOf(HWND window)
{
    DWORD thread = GetWindowThreadProcessId(window, NULL);
    GUITHREADINFO info;
    ZeroMemory(&info, sizeof(info));
    info.cbSize = sizeof(info);
    BOOL got = GetGUIThreadInfo(thread, &info);
    return got ? info.hwndFocus : NULL;
}

void PostKey(HWND window, UINT virtualKey)
{
    UINT scan = MapVirtualKeyA(virtualKey, 0);
    PostMessageA(window, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageA(window, WM_KEYUP, virtualKey, 1 | (scan << 16) | 0xC0000000u);
}

void PostCloseBox(HWND window)
{
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool ProcessRunning(const Process& process)
{
    DWORD waited = WaitForSingleObject(process.handle, 0);
    return waited == WAIT_TIMEOUT;
}

HMODULE TvunResources()
{
    static HMODULE module = LoadLibraryExA(TvunPath().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    return module;
}

std::string TvunResource(LPCSTR type, int id, WORD language)
{
    HRSRC found = FindResourceExA(TvunResources(), type, MAKEINTRESOURCEA(id), language);
    if (found == NULL)
        return std::string();
    HGLOBAL loaded = LoadResource(TvunResources(), found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    DWORD size = SizeofResource(TvunResources(), found);
    return std::string(bytes, size);
}

HWND CreateTvunDialog(int id, DLGPROC procedure, bool shown)
{
    std::string bytes = TvunResource(RT_DIALOG, id, kTvunLanguage);
    if (bytes.size() < 16)
        return NULL;
    // The style: after version, signature, help id and extended style in an
    // extended template, first in a plain one.
    bool extended = bytes[2] == '\xFF' && bytes[3] == '\xFF';
    DWORD* style = reinterpret_cast<DWORD*>(&bytes[extended ? 12 : 0]);
    if (!shown)
        *style &= ~static_cast<DWORD>(WS_VISIBLE);
    return CreateDialogIndirectParamA(TvunResources(), reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), NULL,
                                      procedure, 0);
}

}  // namespace testsupport
