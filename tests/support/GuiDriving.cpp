// Helpers for the window tests: finding the windows of a run, reading and
// driving their controls, and the resources inside tvun.exe.
#include "tests/support/GuiDriving.h"

#include "tests/support/WideFiles.h"

namespace testsupport {

namespace {

const char kCompleted[] = "Uninstallation complete.";

struct WindowSearch {
    DWORD processId;
    const char* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((search->processId != kAnyProcess && owner != search->processId) || !IsWindowVisible(window))
        return TRUE;
    char name[64] = {0};
    GetClassNameA(window, name, sizeof(name));
    if (search->className == nullptr || std::string(name) == search->className)
        search->found.push_back(window);
    return TRUE;
}

bool Completed(HWND progress)
{
    std::string status = ItemText(progress, IDC_PROGRESS_STATUS);
    return ItemEnabled(progress, IDC_PROGRESS_CLOSE) && status.compare(0, sizeof(kCompleted) - 1, kCompleted) == 0;
}

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD processId, const char* className)
{
    WindowSearch search{processId, className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitForHolderWindow(DWORD processId)
{
    return WaitUntil([&] { return !TopLevelWindows(processId, "TvunHolder").empty(); }, kGuiWait);
}

std::string WindowText(HWND window)
{
    char text[4096] = {0};
    DWORD_PTR got = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        &got);
    return std::string(text);
}

std::string ItemText(HWND dialog, int id)
{
    return WindowText(GetDlgItem(dialog, id));
}

std::string WindowTextUtf8(HWND window)
{
    wchar_t text[8192] = {0};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got);
    return Utf8(text);
}

std::string ItemTextUtf8(HWND dialog, int id)
{
    return WindowTextUtf8(GetDlgItem(dialog, id));
}

std::string MessageBoxText(HWND box)
{
    return ItemText(box, 0xFFFF);
}

HWND WaitForDialog(DWORD processId, const std::function<bool(HWND)>& matches, DWORD timeoutMs)
{
    HWND found = NULL;
    WaitUntil(
        [&] {
            for (HWND window : TopLevelWindows(processId, "#32770")) {
                if (matches(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

HWND WaitForDialog(DWORD processId, const char* caption, DWORD timeoutMs)
{
    return WaitForDialog(processId, [&](HWND window) { return WindowText(window) == caption; }, timeoutMs);
}

bool IsProgressWindow(HWND window)
{
    return GetDlgItem(window, IDC_PROGRESS_CLOSE) != NULL;
}

HWND WaitForProgressWindow(DWORD processId, DWORD timeoutMs)
{
    return WaitForDialog(processId, IsProgressWindow, timeoutMs);
}

HWND StartToProgressWindow(const std::string& exe, Process& process)
{
    process = StartProgram(exe, "/NOREMOVE");
    HWND box = WaitForDialog(process.id, "Tarvex Uninstaller");
    if (box == NULL || GetDlgItem(box, IDYES) == NULL)
        return NULL;
    PressButton(box, IDYES);
    return WaitForProgressWindow(process.id);
}

bool WaitForCompletion(HWND progress, DWORD timeoutMs)
{
    return WaitUntil([&] { return Completed(progress); }, timeoutMs);
}

HWND WaitForCompletedWindow(DWORD processId, DWORD timeoutMs)
{
    return WaitForDialog(processId, [](HWND window) { return IsProgressWindow(window) && Completed(window); },
                         timeoutMs);
}

std::vector<int> ShownMarkers(HWND progress)
{
    std::vector<int> shown;
    for (int marker : kStepMarkers) {
        if (ItemVisible(progress, marker))
            shown.push_back(marker);
    }
    return shown;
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

void PressButton(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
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

bool WaitForPostedMessages(HWND dialog, int buttonId, DWORD timeoutMs)
{
    HWND button = GetDlgItem(dialog, buttonId);
    if (button == NULL)
        return false;
    PostMessageA(button, BM_SETSTATE, TRUE, 0);
    bool handled = WaitUntil(
        [&] {
            if (!IsWindow(button))
                return true;
            DWORD_PTR state = 0;
            LRESULT answered = SendMessageTimeoutA(button, BM_GETSTATE, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
            return answered != 0 && (state & BST_PUSHED) != 0;
        },
        timeoutMs);
    PostMessageA(button, BM_SETSTATE, FALSE, 0);
    return handled;
}

namespace {

// tvun.exe mapped as data, let go again before the process ends: Wine's
// own process exit now and then crashes while such a mapping is still held.
struct DataFileModule {
    HMODULE module = LoadLibraryExA(TvunPath().c_str(), NULL, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~DataFileModule() { FreeLibrary(module); }
};

}  // namespace

HMODULE TvunResources()
{
    static DataFileModule mapped;
    return mapped.module;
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
