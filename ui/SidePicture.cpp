// The side picture of the progress window, drawn at the size of its frame:
// a night sky, tiles that dissolve upward into specks, waves at the bottom.
#include "ui/SidePicture.h"

#include <stdint.h>

namespace {

// The picture is laid out on 165 x 301 units, given in tenths, and scaled
// to the frame in each direction.
const int kWidth = 1650;
const int kHeight = 3010;

struct Canvas {
    HDC dc;
    RECT frame;
    int width;
    int height;
};

int ScaleX(const Canvas& canvas, int x)
{
    return x * canvas.width / kWidth;
}

int ScaleY(const Canvas& canvas, int y)
{
    return y * canvas.height / kHeight;
}

// a taken towards b by weight / 256.
COLORREF Mix(COLORREF a, COLORREF b, int weight)
{
    if (weight < 0)
        weight = 0;
    if (weight > 256)
        weight = 256;
    COLORREF mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int from = (a >> shift) & 0xFF;
        int to = (b >> shift) & 0xFF;
        mixed |= static_cast<COLORREF>(from + (to - from) * weight / 256) << shift;
    }
    return mixed;
}

// 256 at the centre, falling smoothly to 0 at the rim of the ellipse with
// the radii rx and ry: a soft light without a bell curve's arithmetic.
int Falloff(int dx, int dy, int rx, int ry)
{
    int left = 256 - dx * dx * 256 / (rx * rx) - dy * dy * 256 / (ry * ry);
    if (left <= 0)
        return 0;
    return left * left / 256;
}

// The sky at a point, in whole units: night blue at the top, deep teal
// towards the sea, a soft light high on the left, a faint halo behind the
// tiles.
COLORREF SkyAt(int x, int y)
{
    COLORREF colour = Mix(RGB(8, 22, 52), RGB(20, 84, 118), y * (3 * 301 + y) * 64 / (301 * 301));
    colour = Mix(colour, RGB(70, 150, 185), Falloff(x - 30, y - 40, 170, 170) * 77 / 256);
    return Mix(colour, RGB(60, 140, 175), Falloff(x - 80, y - 175, 117, 146) * 72 / 256);
}

// The same pseudo-random sequence at every paint, so that the picture never
// changes.
int Random(uint32_t* seed)
{
    *seed = *seed * 1103515245u + 12345u;
    return static_cast<int>((*seed >> 16) & 0x7FFF);
}

// A parabola for each half turn, close to the sine: the angle in 1/1024
// turns, the value from -256 to 256.
int Sine(int angle)
{
    int half = angle & 511;
    int value = half * (512 - half) / 256;
    return (angle & 512) != 0 ? -value : value;
}

// Selects a new brush or pen and deletes the one it replaces: one of the
// picture's own, or a stock object, which deleting leaves alone.
void Use(HDC dc, HGDIOBJ object)
{
    if (object == NULL)
        return;
    HGDIOBJ previous = SelectObject(dc, object);
    DeleteObject(previous);
}

// A box of units in one colour, at least a pixel each way, its corners
// rounded by corner units.
void FillBox(const Canvas& canvas, int x, int y, int cx, int cy, int corner, COLORREF colour)
{
    int left = canvas.frame.left + ScaleX(canvas, x);
    int top = canvas.frame.top + ScaleY(canvas, y);
    int right = canvas.frame.left + ScaleX(canvas, x + cx);
    int bottom = canvas.frame.top + ScaleY(canvas, y + cy);
    if (right == left)
        ++right;
    if (bottom == top)
        ++bottom;
    Use(canvas.dc, CreateSolidBrush(colour));
    // Without a pen the right and bottom edges stay out: one more each way.
    RoundRect(canvas.dc, left, top, right + 1, bottom + 1, ScaleX(canvas, corner), ScaleY(canvas, corner));
}

// The sky in cells small enough that their steps cannot be seen.
void DrawSky(const Canvas& canvas)
{
    const int kColumns = 33;
    const int kRows = 75;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            RECT cell;
            cell.left = canvas.frame.left + ScaleX(canvas, column * kWidth / kColumns);
            cell.top = canvas.frame.top + ScaleY(canvas, row * kHeight / kRows);
            cell.right = canvas.frame.left + ScaleX(canvas, (column + 1) * kWidth / kColumns);
            cell.bottom = canvas.frame.top + ScaleY(canvas, (row + 1) * kHeight / kRows);
            SetBkColor(canvas.dc, SkyAt((2 * column + 1) * 165 / (2 * kColumns), (2 * row + 1) * 301 / (2 * kRows)));
            ExtTextOutA(canvas.dc, 0, 0, ETO_OPAQUE, &cell, NULL, 0, NULL);
        }
    }
}

// Six columns of tiles, three rows whole; each row above loses more of its
// tiles, and the rest shrink, fade and drift up and to the right, at last
// to specks.
void DrawTiles(const Canvas& canvas, uint32_t* seed)
{
    for (int row = 0; row < 16; ++row) {
        int loose = row < 3 ? 0 : row - 2;
        for (int column = 0; column < 6; ++column) {
            int x = 400 + column * 140;
            int y = 2050 - (row + 1) * 140 + 30;
            int size = 110;
            int opacity = 256;
            if (loose > 0) {
                int kept = (14 - loose) * (14 - loose);
                if (Random(seed) % 196 >= kept)
                    continue;
                size = 110 - 11 * loose;
                if (size < 20)
                    size = 20;
                x += (Random(seed) % 22 - 7) * loose + (110 - size) / 2;
                y += (110 - size) / 2 - Random(seed) % 15 * loose;
                opacity = 256 - 22 * loose;
                if (opacity < 31)
                    opacity = 31;
            }
            int centreX = (x + size / 2) / 10;
            int centreY = (y + size / 2) / 10;
            // Lighter towards the top, like small glass blocks in the light.
            COLORREF tile = Mix(RGB(236, 247, 251), RGB(150, 206, 226), (centreY - 90) * 256 / 130);
            COLORREF colour = Mix(SkyAt(centreX, centreY), tile, opacity * 230 / 256);
            FillBox(canvas, x, y, size, size, size > 50 ? 24 : 0, colour);
        }
    }
}

// Faint specks above the tiles, like dust in the light, brighter lower down.
void DrawSpecks(const Canvas& canvas, uint32_t* seed)
{
    for (int i = 0; i < 70; ++i) {
        int x = 350 + Random(seed) % 1140;
        int y = 200 + Random(seed) % 1150;
        int size = 12 + Random(seed) % 18;
        COLORREF colour = Mix(SkyAt(x / 10, y / 10), RGB(210, 236, 246), 96 + 154 * y / 1350);
        FillBox(canvas, x, y, size, size, size, colour);
    }
}

struct Wave {
    // Base line and height in tenths of a unit, the frequency in 1/1024
    // turns per ten units, the phase in 1/1024 turns.
    short base;
    short amplitude;
    short frequency;
    short phase;
    COLORREF crest;
    COLORREF deep;
};

const Wave kWaves[] = {
    {2260, 70, 81, 49, RGB(30, 104, 142), RGB(16, 66, 104)},
    {2460, 65, 104, 310, RGB(40, 126, 162), RGB(20, 80, 118)},
    {2660, 55, 130, 554, RGB(64, 154, 186), RGB(26, 94, 132)},
    {2850, 40, 156, 750, RGB(112, 192, 212), RGB(38, 116, 150)},
};

// The crest line at x, both in tenths: the wave with a smaller one on it.
int WaveEdge(const Wave& wave, int x)
{
    int first = Sine(wave.frequency * x / 100 + wave.phase);
    int second = Sine(wave.frequency * 23 * x / 1000 + wave.phase * 17 / 10);
    return wave.base + wave.amplitude * first / 256 + wave.amplitude * 35 * second / 25600;
}

// Layered waves, each lighter at its crest with a light rim, deeper below.
void DrawWaves(const Canvas& canvas)
{
    const int kSamples = 48;
    const int kSteps = 12;
    const RECT& frame = canvas.frame;
    int rimWidth = (canvas.height + 150) / 301;
    // The outline runs outside the frame at the sides and bottom, so that
    // only the crest shows its rim.
    int margin = rimWidth + 2;
    POINT outline[kSamples + 2];
    outline[kSamples].x = frame.right + margin;
    outline[kSamples].y = frame.bottom + margin;
    outline[kSamples + 1].x = frame.left - margin;
    outline[kSamples + 1].y = frame.bottom + margin;
    for (const Wave& wave : kWaves) {
        for (int step = 0; step < kSteps; ++step) {
            // Each step a little further below the crest, down to 38 units.
            int depth = step * 380 / kSteps;
            for (int i = 0; i < kSamples; ++i) {
                outline[i].x = frame.left - margin + i * (canvas.width + 2 * margin) / (kSamples - 1);
                outline[i].y = frame.top + ScaleY(canvas, WaveEdge(wave, i * kWidth / (kSamples - 1)) + depth);
            }
            COLORREF colour = Mix(wave.crest, wave.deep, (2 * step + 1) * 128 / kSteps);
            Use(canvas.dc, CreateSolidBrush(colour));
            if (step == 0)
                Use(canvas.dc, CreatePen(PS_SOLID, rimWidth, Mix(colour, RGB(205, 238, 244), 128)));
            else
                Use(canvas.dc, GetStockObject(NULL_PEN));
            Polygon(canvas.dc, outline, kSamples + 2);
        }
    }
}

void Paint(HDC dc, const RECT& frame)
{
    Canvas canvas;
    canvas.dc = dc;
    canvas.frame = frame;
    canvas.width = frame.right - frame.left;
    canvas.height = frame.bottom - frame.top;
    int saved = SaveDC(dc);
    // Stock objects first, so that Use never deletes the DC's own.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    DrawSky(canvas);
    uint32_t seed = 113;
    DrawTiles(canvas, &seed);
    DrawSpecks(canvas, &seed);
    DrawWaves(canvas);
    Use(dc, GetStockObject(NULL_PEN));
    Use(dc, GetStockObject(NULL_BRUSH));
    RestoreDC(dc, saved);
}

}  // namespace

void DrawSidePicture(HDC dc, const RECT& frame)
{
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0)
        return;
    // Drawn off screen and copied in one go, so that the layers never show
    // one by one; straight onto the frame when there is no memory for that.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = NULL;
    if (memory != NULL)
        bitmap = CreateCompatibleBitmap(dc, width, height);
    if (bitmap == NULL) {
        if (memory != NULL)
            DeleteDC(memory);
        Paint(dc, frame);
        return;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    RECT whole = {0, 0, width, height};
    Paint(memory, whole);
    BitBlt(dc, frame.left, frame.top, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
