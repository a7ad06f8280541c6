// Process-wide state that every part of a run shares: the caption and the
// three failure lists.
#ifndef TVUN_CORE_STATE_H
#define TVUN_CORE_STATE_H

#include "core/ByteBuffer.h"

// The caption of every message box: "Tarvex Uninstaller", or the block's
// own caption (ProductCaption, of any length), which every dialog of the run
// then shows as well.
extern const char* Caption;
extern ByteBuffer ProductCaption;

// Each entry is followed by CR LF. Constructed before WinMain in this
// order and released at exit in the reverse order.
extern ByteBuffer FailedRegistryKeys;
extern ByteBuffer FailedFiles;
extern ByteBuffer FailedDirectories;

#endif
