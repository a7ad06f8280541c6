// The side picture as the progress window paints it, in this process on
// tvun.exe's own template 102 with the window's own procedure: every pixel
// of its frame painted, a night-blue sky over a block of light tiles and
// lighter waves at the bottom, at the template's size and in larger frames.
#include "ui/ProgressDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/GuiDriving.h"

namespace {

using namespace testsupport;

// A colour the picture never uses: what is left of it was not painted.
const COLORREF kUnpainted = RGB(255, 0, 255);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<RGBQUAD> pixels;  // top-down

    const RGBQUAD& At(int x, int y) const { return pixels[y * width + x]; }
};

int Brightness(const RGBQUAD& pixel)
{
    return (pixel.rgbRed + pixel.rgbGreen + pixel.rgbBlue) / 3;
}

HWND SidePictureControl(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW)
            return child;
    }
    return NULL;
}

// What the control paints of itself, as on screen, into a bitmap of its
// client size filled with kUnpainted beforehand.
Picture Print(HWND control)
{
    Picture picture;
    RECT client;
    GetClientRect(control, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    BITMAPINFO info;
    ZeroMemory(&info, sizeof(info));
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = NULL;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (bitmap != NULL) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        HBRUSH unpainted = CreateSolidBrush(kUnpainted);
        FillRect(memory, &client, unpainted);
        DeleteObject(unpainted);
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        GdiFlush();
        const RGBQUAD* first = static_cast<const RGBQUAD*>(bits);
        picture.pixels.assign(first, first + picture.width * picture.height);
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return picture;
}

// The checks on one picture, whatever its size.
void ExpectSidePicture(const Picture& picture)
{
    ASSERT_GT(picture.width, 0);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(picture.width * picture.height));
    // Black is what a fresh off-screen bitmap holds; the picture has none.
    int unpainted = 0;
    for (const RGBQUAD& pixel : picture.pixels) {
        COLORREF colour = RGB(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue);
        if (colour == kUnpainted || colour == RGB(0, 0, 0))
            ++unpainted;
    }
    EXPECT_EQ(unpainted, 0) << "of " << picture.pixels.size() << " pixels";

    // The top row night blue (blue above the rest, and dark), the bottom
    // row the light foot of the waves, blue-green.
    int notNightBlue = 0;
    int notSea = 0;
    int topBrightness = 0;
    int bottomBrightness = 0;
    for (int x = 0; x < picture.width; ++x) {
        const RGBQUAD& top = picture.At(x, 0);
        if (top.rgbBlue <= top.rgbRed + 20 || top.rgbBlue < top.rgbGreen)
            ++notNightBlue;
        topBrightness += Brightness(top);
        const RGBQUAD& bottom = picture.At(x, picture.height - 1);
        if (bottom.rgbBlue <= bottom.rgbRed)
            ++notSea;
        bottomBrightness += Brightness(bottom);
    }
    EXPECT_EQ(notNightBlue, 0) << "pixels of the top row";
    EXPECT_EQ(notSea, 0) << "pixels of the bottom row";
    topBrightness /= picture.width;
    bottomBrightness /= picture.width;
    EXPECT_LT(topBrightness, 80);
    EXPECT_GT(bottomBrightness, 2 * topBrightness);

    // The three whole rows of tiles: light, most of their box, in the same
    // place whatever the size (they span 40 to 124 across the picture's
    // 165, and 163 to 205 down its 301).
    int light = 0;
    int box = 0;
    for (int y = picture.height * 163 / 301; y < picture.height * 205 / 301; ++y) {
        for (int x = picture.width * 40 / 165; x < picture.width * 124 / 165; ++x) {
            ++box;
            if (Brightness(picture.At(x, y)) > 170)
                ++light;
        }
    }
    EXPECT_GT(light * 2, box) << light << " light pixels of " << box;

    // No visible steps in the sky down its right edge, beside the specks
    // and the tiles and above the waves.
    int x = picture.width * 160 / 165;
    int largest = 0;
    for (int y = 1; y < picture.height * 210 / 301; ++y) {
        const RGBQUAD& above = picture.At(x, y - 1);
        const RGBQUAD& pixel = picture.At(x, y);
        largest = std::max({largest, std::abs(pixel.rgbRed - above.rgbRed), std::abs(pixel.rgbGreen - above.rgbGreen),
                            std::abs(pixel.rgbBlue - above.rgbBlue)});
    }
    EXPECT_LE(largest, 4) << "step between neighbouring pixels of the sky";
}

TEST(SidePicture, FillsItsFrameAtEverySize)
{
    HWND dialog = CreateTvunDialog(IDD_PROGRESS, ProgressDialogProc);
    ASSERT_NE(dialog, nullptr);
    HWND control = SidePictureControl(dialog);
    ASSERT_NE(control, nullptr);
    RECT frame;
    GetClientRect(control, &frame);
    // The template's frame, 110 x 185 dialog units, in this dialog's pixels.
    RECT units = {0, 0, 110, 185};
    MapDialogRect(dialog, &units);
    EXPECT_EQ(frame.right, units.right);
    EXPECT_EQ(frame.bottom, units.bottom);

    struct Size {
        const char* name;
        int widthPercent;
        int heightPercent;
    } sizes[] = {
        {"the template's size", 100, 100},
        {"125%", 125, 125},
        {"150%", 150, 150},
        {"200%", 200, 200},
        {"wider than tall", 300, 120},
        {"narrow and tall", 60, 250},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        int width = frame.right * size.widthPercent / 100;
        int height = frame.bottom * size.heightPercent / 100;
        MoveWindow(control, 0, 0, width, height, FALSE);
        Picture picture = Print(control);
        EXPECT_EQ(picture.width, width);
        EXPECT_EQ(picture.height, height);
        ExpectSidePicture(picture);
    }
    DestroyWindow(dialog);
}

// The same picture at every paint.
TEST(SidePicture, SamePictureAtEveryPaint)
{
    HWND dialog = CreateTvunDialog(IDD_PROGRESS, ProgressDialogProc);
    ASSERT_NE(dialog, nullptr);
    HWND control = SidePictureControl(dialog);
    ASSERT_NE(control, nullptr);
    Picture first = Print(control);
    Picture second = Print(control);
    ASSERT_FALSE(first.pixels.empty());
    ASSERT_EQ(first.pixels.size(), second.pixels.size());
    int different = 0;
    for (size_t i = 0; i < first.pixels.size(); ++i) {
        if (memcmp(&first.pixels[i], &second.pixels[i], sizeof(RGBQUAD)) != 0)
            ++different;
    }
    EXPECT_EQ(different, 0);
    DestroyWindow(dialog);
}

}  // namespace
