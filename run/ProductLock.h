// The lock that keeps two uninstallers of one product from running at
// once: a mutex named after the product, held until the process ends.
#ifndef TVUN_RUN_PRODUCTLOCK_H
#define TVUN_RUN_PRODUCTLOCK_H

#include <stdint.h>

#include "core/ByteBuffer.h"

// Takes the lock "tvun_" + name + "_mutex", the name of every earlier
// build, so that they and this one exclude each other. A product name that
// cannot name a mutex there (a backslash, too long) takes the made name
// instead. 0 when another uninstaller of the product holds the lock: unless
// quiet, the holder's window (or its open question) then comes to the
// front. 1 when this run holds it, or when no lock could be made at all;
// the holder's process id then stands beside it (the made name +
// "_window"), for a second start to find its windows by.
uint8_t TakeProductLock(const ByteBuffer& productName, uint8_t quiet);

// The made name: "tvun_", the first 200 bytes of the product name with each
// backslash as '/', '_', 8 hex digits of a hash of the whole name, "_mutex".
void MakeLockName(const ByteBuffer& productName, ByteBuffer& name);

#endif
