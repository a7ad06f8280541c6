// The lock that keeps two uninstallers of one product from running at
// once: a mutex named after the product, held until the process ends.
#include "run/ProductLock.h"

#include <windows.h>

#include "core/NameCalls.h"

namespace {

const int32_t kKeptBytes = 200;

// The handle is never closed: the lock goes with the process. A mutex that
// exists but may not be opened is another user's run, as much as one that
// opens.
DWORD CreateLock(ByteBuffer& name)
{
    HANDLE mutex = CreateNamedMutex(name.CStr());
    DWORD error = GetLastError();
    if (mutex != NULL && error != ERROR_ALREADY_EXISTS)
        return ERROR_SUCCESS;
    return error;
}

bool Held(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

}  // namespace

void MakeLockName(const ByteBuffer& productName, ByteBuffer& name)
{
    // FNV-1a over every byte: two products that agree in the bytes kept
    // still get two locks.
    uint32_t hash = 2166136261u;
    name.Assign("tvun_");
    for (int32_t i = 0; i < productName.Length; ++i) {
        uint8_t byte = productName.Data[i];
        hash = (hash ^ byte) * 16777619u;
        if (i < kKeptBytes)
            name.AppendByte(byte == '\\' ? '/' : byte);
    }
    name.AppendByte('_');
    for (int shift = 28; shift >= 0; shift -= 4) {
        uint8_t digit = static_cast<uint8_t>((hash >> shift) & 15);
        name.AppendByte(static_cast<uint8_t>(digit < 10 ? '0' + digit : 'a' + digit - 10));
    }
    name.Append("_mutex");
}

uint8_t TakeProductLock(const ByteBuffer& productName)
{
    ByteBuffer name("tvun_");
    name.Append(productName).Append("_mutex");
    // A name this system refuses: no earlier build could take that lock
    // either, so the made one excludes nothing of theirs.
    DWORD error = CreateLock(name);
    if (error != ERROR_SUCCESS && !Held(error)) {
        MakeLockName(productName, name);
        error = CreateLock(name);
    }
    return Held(error) ? 0 : 1;
}
