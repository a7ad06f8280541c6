// Second removal step: copies backed-up system files back over targets
// that nothing has changed since the installation.
#include "run/Backups.h"

void RestoreBackups(ByteBuffer& backupsText, uint8_t silent, HWND progress)
{
    // Not built yet.
    (void)backupsText;
    (void)silent;
    (void)progress;
}
