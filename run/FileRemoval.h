// Third and fourth removal steps: deletes the listed files, then removes
// the listed directories, recording what could not be removed.
#ifndef TVUN_RUN_FILEREMOVAL_H
#define TVUN_RUN_FILEREMOVAL_H

#include "core/ByteBuffer.h"

void ClearReadOnly(const char* path);
void RemoveFiles(ByteBuffer& filesText, uint8_t silent, HWND progress);
void RemoveDirectories(ByteBuffer& directoriesText, uint8_t silent, HWND progress);

#endif
