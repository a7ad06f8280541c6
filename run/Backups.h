// Second removal step: copies backed-up system files back over targets
// that nothing has changed since the installation.
#ifndef TVUN_RUN_BACKUPS_H
#define TVUN_RUN_BACKUPS_H

#include "core/ByteBuffer.h"

void RestoreBackups(ByteBuffer& backupsText, uint8_t silent, HWND progress);

#endif
