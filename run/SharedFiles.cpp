// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#include "run/SharedFiles.h"

void ReleaseSharedFiles(ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress)
{
    // Not built yet.
    (void)sharedText;
    (void)silent;
    (void)instance;
    (void)progress;
}
