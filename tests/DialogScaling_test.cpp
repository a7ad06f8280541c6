// The windows of a real run at 96, 144 and 192 dpi (Wine's LogPixels, read
// by every process as it starts): in the confirmation, the progress
// window, the files-in-use, shared-file and backup questions and Details
// every control
// lies inside its window and none overlaps another; in the uninstaller's
// own dialogs every text fits its control in the dialog font at that DPI.
// The side picture fills its frame, and the drawn icons stay sharp: only
// their own colours, drawn at the size of their frames. The rectangles
// are printed. (Wine gives every window the same awareness whatever its
// manifest says: ApplicationManifest_test reads the manifest's.)
// ctest: run serial
// ctest: timeout 90
// (The screen's DPI is the whole prefix's; a run is made at each.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/HeldFile.h"
#include "tests/support/Installation.h"
#include "tests/support/InteractiveRun.h"

namespace {

using namespace testsupport;

const char kDesktopKey[] = "Control Panel\\Desktop";

// The screen's DPI for the programs started while it lives; the earlier
// setting put back after.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key_, NULL);
        DWORD size = sizeof(previous_);
        had_ = RegQueryValueExA(key_, "LogPixels", NULL, NULL, reinterpret_cast<BYTE*>(&previous_), &size) ==
               ERROR_SUCCESS;
        RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
    }
    ~ScreenDpi()
    {
        if (had_)
            RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_),
                           sizeof(previous_));
        else
            RegDeleteValueA(key_, "LogPixels");
        RegCloseKey(key_);
    }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    HKEY key_ = NULL;
    DWORD previous_ = 0;
    bool had_ = false;
};

// This thread reads the other process's windows in their own pixels.
void ReadInPixels()
{
    typedef HANDLE(WINAPI * SetContextCall)(HANDLE);
    FARPROC found = GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext");
    ASSERT_NE(found, nullptr);
    reinterpret_cast<SetContextCall>(reinterpret_cast<void (*)(void)>(found))(reinterpret_cast<HANDLE>(-3));
}

struct Control {
    HWND window;
    int id;
    std::string className;
    std::string text;
    LONG style;
    RECT rect;  // screen pixels
};

BOOL CALLBACK CollectControl(HWND window, LPARAM parameter)
{
    std::vector<Control>* controls = reinterpret_cast<std::vector<Control>*>(parameter);
    if (!IsWindowVisible(window))
        return TRUE;
    Control control;
    control.window = window;
    control.id = static_cast<int>(static_cast<short>(GetDlgCtrlID(window)));
    char name[64] = {0};
    GetClassNameA(window, name, sizeof(name));
    control.className = name;
    control.text = WindowText(window);
    control.style = GetWindowLongA(window, GWL_STYLE);
    GetWindowRect(window, &control.rect);
    controls->push_back(control);
    return TRUE;
}

std::vector<Control> Controls(HWND dialog)
{
    std::vector<Control> controls;
    EnumChildWindows(dialog, CollectControl, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

std::string Describe(const RECT& rect)
{
    return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom) + ")";
}

bool IsStatic(const Control& control)
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, control.className.c_str(), -1, "Static", -1) == 2;
}

// Decorations that other controls stand on: the white panel and the etched
// line (statics without an id or text), and the side picture.
bool IsBackground(const Control& control)
{
    return IsStatic(control) && control.id == -1 && control.text.empty();
}

bool EmptyStatic(const Control& control)
{
    return IsStatic(control) && control.text.empty();
}

// The dialog font of the templates at dpi: MS Sans Serif, 8 points.
HFONT DialogFont(int dpi, int weight)
{
    return CreateFontA(-MulDiv(8, dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
}

// The text's extent in the control's width, as the control draws it.
SIZE Extent(const Control& control, int dpi)
{
    int width = control.rect.right - control.rect.left;
    bool button = !IsStatic(control);
    // The status text is bold.
    HFONT font = DialogFont(dpi, control.id == IDC_PROGRESS_STATUS ? FW_BOLD : FW_NORMAL);
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT rect = {0, 0, width, 0};
    std::string text = control.text;
    UINT format = DT_CALCRECT | DT_EXPANDTABS | (button ? DT_SINGLELINE : DT_WORDBREAK);
    if (!button && (control.style & SS_EDITCONTROL) != 0)
        format |= DT_EDITCONTROL;
    DrawTextA(dc, text.c_str(), -1, &rect, format);
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(font);
    SIZE size = {rect.right, rect.bottom};
    return size;
}

// Inside the window, apart from one another, each text in full. A
// message box is laid out by the system, its text in the system's font;
// its icon control stays in place, empty, when it shows no icon.
void ExpectLaidOut(HWND dialog, int dpi, bool ownDialog, const char* what)
{
    SCOPED_TRACE(what);
    RECT client;
    GetClientRect(dialog, &client);
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);
    OffsetRect(&client, origin.x, origin.y);
    std::vector<Control> controls = Controls(dialog);
    ASSERT_FALSE(controls.empty());
    printf("%s at %d dpi: window %s\n", what, dpi, Describe(client).c_str());
    for (const Control& control : controls) {
        printf("  %-6s %5d %-28.28s %s\n", control.className.c_str(), control.id, control.text.c_str(),
               Describe(control.rect).c_str());
        // The etched line runs from edge to edge; its ends are clipped there.
        if (IsStatic(control) && (control.style & SS_TYPEMASK) == SS_ETCHEDHORZ)
            continue;
        RECT inside;
        IntersectRect(&inside, &control.rect, &client);
        EXPECT_TRUE(EqualRect(&inside, &control.rect))
            << control.text << " " << Describe(control.rect) << " outside " << Describe(client);
        // Details' box scrolls its lines, as long as the paths they name.
        if (!ownDialog || control.text.empty() || control.className == "Edit")
            continue;
        SIZE extent = Extent(control, dpi);
        // A button draws its text within its edges.
        int edge = IsStatic(control) ? 0 : 2 * GetSystemMetrics(SM_CXEDGE);
        EXPECT_LE(extent.cx, control.rect.right - control.rect.left - edge) << "cut off: " << control.text;
        EXPECT_LE(extent.cy, control.rect.bottom - control.rect.top - edge) << "cut off: " << control.text;
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (IsBackground(controls[i]) || IsBackground(controls[j]) ||
                (!ownDialog && (EmptyStatic(controls[i]) || EmptyStatic(controls[j]))))
                continue;
            RECT both;
            EXPECT_FALSE(IntersectRect(&both, &controls[i].rect, &controls[j].rect))
                << "\"" << controls[i].text << "\" " << Describe(controls[i].rect) << " overlaps \""
                << controls[j].text << "\" " << Describe(controls[j].rect);
        }
    }
}

// The screen's pixels of a rectangle.
std::vector<COLORREF> Pixels(const RECT& rect)
{
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    BITMAPINFO info;
    ZeroMemory(&info, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    std::vector<COLORREF> pixels;
    const RGBQUAD* quads = static_cast<const RGBQUAD*>(bits);
    for (int i = 0; i < width * height; ++i)
        pixels.push_back(RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return pixels;
}

RECT ItemRect(HWND dialog, int id)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    return rect;
}

// The side picture and the icons as they stand on the screen: the picture
// on every pixel of its frame, the icons in their colours alone (nothing
// blended by stretching). The count of the check mark's black pixels.
size_t ExpectPictures(HWND progress)
{
    RECT picture = {0, 0, 0, 0};
    for (const Control& control : Controls(progress)) {
        if ((control.style & SS_TYPEMASK) == SS_OWNERDRAW && control.id == -1)
            picture = control.rect;
    }
    RECT client;
    GetClientRect(progress, &client);
    POINT origin = {0, 0};
    ClientToScreen(progress, &origin);
    // The template's frame: 110 of the window's 334 units across, 185 of
    // its 218 down, up to the panel and the line beside it.
    EXPECT_EQ(picture.left, origin.x);
    EXPECT_EQ(picture.top, origin.y);
    EXPECT_NEAR((picture.right - picture.left) * 334.0 / client.right, 110.0, 1.0);
    EXPECT_NEAR((picture.bottom - picture.top) * 218.0 / client.bottom, 185.0, 1.0);
    size_t unpainted = 0;
    for (COLORREF pixel : Pixels(picture)) {
        if (pixel == GetSysColor(COLOR_3DFACE) || pixel == RGB(255, 255, 255) || pixel == RGB(0, 0, 0))
            ++unpainted;
    }
    EXPECT_EQ(unpainted, 0u) << "of the side picture's pixels";

    const COLORREF palette[] = {RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(255, 0, 0), RGB(128, 128, 128),
                                RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 128), RGB(0, 0, 255)};
    size_t foreign = 0;
    for (COLORREF pixel : Pixels(ItemRect(progress, IDC_PROGRESS_ICON))) {
        bool own = false;
        for (COLORREF colour : palette)
            own = own || pixel == colour;
        foreign += own ? 0 : 1;
    }
    EXPECT_EQ(foreign, 0u) << "pixels of the program icon in no colour of its own";
    size_t black = 0;
    size_t grey = 0;
    for (int marker : kStepMarkers) {
        for (COLORREF pixel : Pixels(ItemRect(progress, marker))) {
            if (pixel == RGB(0, 0, 0))
                ++black;
            else if (pixel != RGB(255, 255, 255))
                ++grey;
        }
    }
    EXPECT_EQ(grey, 0u) << "pixels of the check marks neither black nor white";
    return black / 5;
}

// Squares of 2 x 2 pixels from the frame's corner that are neither all
// black nor all white: none in a 32-pixel mark stretched to twice its size.
size_t MixedSquares(HWND progress)
{
    RECT rect = ItemRect(progress, IDC_PROGRESS_MARK_SHARED);
    int width = rect.right - rect.left;
    std::vector<COLORREF> pixels = Pixels(rect);
    size_t mixed = 0;
    for (int y = 0; y + 1 < rect.bottom - rect.top; y += 2) {
        for (int x = 0; x + 1 < width; x += 2) {
            COLORREF corner = pixels[y * width + x];
            if (pixels[y * width + x + 1] != corner || pixels[(y + 1) * width + x] != corner ||
                pixels[(y + 1) * width + x + 1] != corner)
                ++mixed;
        }
    }
    return mixed;
}

TEST(DialogScaling, EveryWindowAtThreeDpis)
{
    ReadInPixels();
    size_t marks[3] = {0, 0, 0};
    const int dpis[3] = {96, 144, 192};
    for (int i = 0; i < 3; ++i) {
        int dpi = dpis[i];
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        ScreenDpi screen(static_cast<DWORD>(dpi));
        Installation install(UniqueName("Scaling"));
        // A long path, as shared files in Common Files have.
        install.SharedFile("Common Files\\Tarvex Shared Components\\Spelling and Grammar\\tvspell32.dll", 1);
        install.Backup("sys\\t.dll", "backup\\t.dll", Installation::TargetMissing);
        HeldFile held(install.File("app\\held.exe"), kShareNoDelete);
        std::string program = install.File("app\\notes.exe", ReadFileBytes(ModuleDirectory() + "\\fx_holder.exe"));
        Process running = StartProgram(program, "\"" + program + "\"");
        ASSERT_TRUE(WaitForHolderWindow(running.id));
        blockwriter::Contents contents = install.Contents();
        contents.productName = "Tarvex Studio 2.1";
        std::string exe = PackTvun(install.Dir() / "uninstall.exe", contents);

        Process process = StartProgram(exe, "/NOREMOVE");
        HWND confirmation = WaitForMessageBox(process.id, "This will remove ");
        ASSERT_NE(confirmation, HWND(NULL));
        ExpectLaidOut(confirmation, dpi, false, "confirmation");
        Answer(confirmation, IDYES);
        HWND inUse = WaitForDialog(process.id, "Files in use");
        ASSERT_NE(inUse, HWND(NULL));
        ExpectLaidOut(inUse, dpi, true, "files-in-use question");
        Answer(inUse, IDC_IN_USE_CLOSE);
        EXPECT_EQ(WaitForExit(running, kGuiWait), 0);
        HWND prompt = WaitForSharedPrompt(process.id);
        ASSERT_NE(prompt, HWND(NULL));
        ExpectLaidOut(prompt, dpi, true, "shared-file question");
        Answer(prompt, IDC_SHARED_NO);
        HWND backups = WaitForMessageBox(process.id, "Tarvex Installer has taken backup copies");
        ASSERT_NE(backups, HWND(NULL));
        ExpectLaidOut(backups, dpi, false, "backup question");
        Answer(backups, IDNO);

        HWND progress = WaitForCompletedWindow(process.id);
        ASSERT_NE(progress, HWND(NULL));
        // Painted once it has the screen to itself.
        RedrawWindow(progress, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ASSERT_TRUE(WaitForPostedMessages(progress, IDC_PROGRESS_CLOSE));
        ExpectLaidOut(progress, dpi, true, "progress window");
        marks[i] = ExpectPictures(progress);
        if (dpi == 192) {
            EXPECT_GT(MixedSquares(progress), 10u) << "the check mark is drawn at its frame's size, not stretched";
        }
        PressButton(progress, IDC_PROGRESS_DETAILS);
        HWND details = WaitForDialog(process.id, "Details");
        ASSERT_NE(details, HWND(NULL));
        ExpectLaidOut(details, dpi, true, "details");
        Answer(details, IDC_DETAILS_CLOSE);
        PressButton(progress, IDC_PROGRESS_CLOSE);
        EXPECT_EQ(WaitForExit(process, kGuiWait), 1);
    }
    // The mark fills its frame, which grows with the DPI.
    EXPECT_GT(marks[0], 20u);
    EXPECT_GT(marks[1], marks[0] * 3 / 2);
    EXPECT_GT(marks[2], marks[0] * 3);
}

}  // namespace
