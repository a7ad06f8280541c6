// The progress window's icons, drawn at run time at the size of their
// frames: a computer under a prohibition sign, and the check mark beside
// each step in the right half of its square.
#include "ui/StepIcons.h"

#include <stdint.h>

namespace {

enum ShapeKind { Box, Round, Stroke };

enum Colour { Black, DarkRed, Red, Grey, Silver, White, Navy, Blue };

const COLORREF kColours[] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(255, 0, 0), RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 128), RGB(0, 0, 255),
};

// In quarters of a unit of a 32-unit square: a box, or the ellipse in it,
// from x0,y0 to x1,y1, filled when pen is 0, else its line pen quarters
// wide; a stroke from x0,y0 to x1,y1, pen quarters wide.
struct Shape {
    uint8_t kind;
    uint8_t colour;
    uint8_t pen;
    uint8_t at[4];
};

const Shape kProgramIcon[] = {
    {Round, White, 0, {3, 3, 125, 125}},
    // The monitor, lit from the upper left, a glare on its screen.
    {Box, Black, 0, {28, 28, 100, 84}},
    {Box, Grey, 0, {32, 32, 96, 80}},
    {Box, White, 0, {32, 32, 92, 76}},
    {Box, Silver, 0, {36, 36, 92, 76}},
    {Box, Grey, 0, {40, 40, 92, 76}},
    {Box, Navy, 0, {40, 40, 88, 72}},
    {Stroke, Blue, 10, {46, 56, 56, 46}},
    // Its neck and foot.
    {Box, Grey, 0, {56, 84, 72, 92}},
    {Box, Black, 0, {40, 92, 88, 104}},
    {Box, White, 0, {43, 92, 85, 96}},
    {Box, Silver, 0, {43, 96, 85, 101}},
    // The red ring with its dark rim, and the slash.
    {Round, Red, 14, {10, 10, 118, 118}},
    {Round, DarkRed, 4, {5, 5, 123, 123}},
    {Stroke, Red, 17, {29, 29, 99, 99}},
};

const Shape kCheckMark[] = {
    {Stroke, Black, 14, {72, 68, 88, 88}},
    {Stroke, Black, 14, {88, 88, 116, 40}},
};

// With the calls that the side picture makes already: a rectangle and an
// ellipse are round rectangles, a stroke a polygon of two corners.
void DrawShapes(HDC dc, const RECT& frame, const Shape* shape, int count)
{
    const Shape* end = shape + count;
    SetBkColor(dc, RGB(255, 255, 255));
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &frame, NULL, 0, NULL);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int size = width < height ? width : height;
    const LONG* origin = &frame.left;
    for (; shape < end; ++shape) {
        COLORREF colour = kColours[shape->colour];
        POINT p[2];
        LONG* at = &p[0].x;
        for (int i = 0; i < 4; ++i)
            at[i] = origin[i & 1] + ((shape->at[i] * size + 64) >> 7);
        int penWidth = shape->pen * size >> 7;
        HGDIOBJ pen = CreatePen(PS_SOLID, penWidth > 0 ? penWidth : 1, colour);
        HGDIOBJ brush = shape->pen > 0 ? GetStockObject(NULL_BRUSH) : CreateSolidBrush(colour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        if (shape->kind == Stroke) {
            Polygon(dc, p, 2);
        } else {
            int corner = shape->kind == Round ? 1 : 0;
            RoundRect(dc, p[0].x, p[0].y, p[1].x, p[1].y, corner * (p[1].x - p[0].x), corner * (p[1].y - p[0].y));
        }
        // A stock brush is left alone by DeleteObject.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

}  // namespace

void DrawProgramIcon(HDC dc, const RECT& frame)
{
    DrawShapes(dc, frame, kProgramIcon, sizeof(kProgramIcon) / sizeof(kProgramIcon[0]));
}

void DrawCheckMark(HDC dc, const RECT& frame)
{
    DrawShapes(dc, frame, kCheckMark, sizeof(kCheckMark) / sizeof(kCheckMark[0]));
}
