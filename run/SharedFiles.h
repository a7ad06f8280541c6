// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#ifndef TVUN_RUN_SHAREDFILES_H
#define TVUN_RUN_SHAREDFILES_H

#include "core/ByteBuffer.h"

void ReleaseSharedFiles(ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress);

// Calls the library's DllUnregisterServer export, when it has one, inside
// OLE initialisation.
void UnregisterDll(const char* path);

#endif
