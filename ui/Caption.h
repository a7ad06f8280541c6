// The block's own caption on the dialogs of a run.
#ifndef TVUN_UI_CAPTION_H
#define TVUN_UI_CAPTION_H

#include <windows.h>

// Gives the window the block's caption; without one it keeps its own.
void ShowProductCaption(HWND window);

#endif
