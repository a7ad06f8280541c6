// The progress window's icons, drawn at run time at the size of their
// frames, so that they stay sharp at every DPI: the program icon and the
// check mark beside each step.
#ifndef TVUN_UI_STEPICONS_H
#define TVUN_UI_STEPICONS_H

#include <windows.h>

// Each paints every pixel of frame on dc: the icon in the largest square
// at its top left, on white.
void DrawProgramIcon(HDC dc, const RECT& frame);
void DrawCheckMark(HDC dc, const RECT& frame);

#endif
