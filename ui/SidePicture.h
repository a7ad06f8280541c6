// The side picture of the progress window, drawn at the size of its frame:
// a night sky, tiles that dissolve upward into specks, waves at the bottom.
#ifndef TVUN_UI_SIDEPICTURE_H
#define TVUN_UI_SIDEPICTURE_H

#include <windows.h>

// Paints every pixel of frame on dc.
void DrawSidePicture(HDC dc, const RECT& frame);

#endif
