// The binary registry tree of the Registry section and its walker, which
// probes access rights and removes flagged values and keys bottom-up.
#ifndef TVUN_INFO_REGISTRYTREE_H
#define TVUN_INFO_REGISTRYTREE_H

#include "core/ByteBuffer.h"

uint8_t ProbeRegistryAccess(ByteBuffer& registrySection);
void RemoveRegistryEntries(ByteBuffer& registrySection);

#endif
