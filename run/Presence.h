// Whether anything that the block removes is still on the machine: a run
// after a completed one finds nothing and changes nothing.
#ifndef TVUN_RUN_PRESENCE_H
#define TVUN_RUN_PRESENCE_H

#include <stdint.h>

#include "core/ByteBuffer.h"
#include "info/UninstallInfo.h"

// 1 when the block lists at least one file or directory that the path rule
// accepts (the uninstaller, at ownPath, and the folders holding it aside)
// or one key or value marked for deletion, and none of them is there any
// more. Something that cannot be looked at (access denied) counts as
// there. Shared files and backups are not looked at: a block with only
// those, or with nothing, gives 0.
uint8_t IsProductGone(SectionTexts& sections, const ByteBuffer& registrySection, const char* ownPath);

#endif
