// The binary registry tree of the Registry section and its walker, which
// probes access rights and removes flagged values and keys bottom-up.
#include "info/RegistryTree.h"

uint8_t ProbeRegistryAccess(ByteBuffer& registrySection)
{
    // Not built yet.
    (void)registrySection;
    return 1;
}

void RemoveRegistryEntries(ByteBuffer& registrySection)
{
    // Not built yet.
    (void)registrySection;
}
