// Third and fourth removal steps: deletes the listed files, then removes
// the listed directories, recording what could not be removed.
#include "run/FileRemoval.h"

void ClearReadOnly(const char* path)
{
    (void)path;
}

void RemoveFiles(ByteBuffer& filesText, uint8_t silent, HWND progress)
{
    // Not built yet.
    (void)filesText;
    (void)silent;
    (void)progress;
}

void RemoveDirectories(ByteBuffer& directoriesText, uint8_t silent, HWND progress)
{
    // Not built yet.
    (void)directoriesText;
    (void)silent;
    (void)progress;
}
