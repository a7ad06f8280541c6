// Names that no other test program uses at the same time and that no
// earlier run left behind.
#include "tests/support/UniqueName.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace testsupport {

namespace {

unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

std::string UniqueName(const std::string& base)
{
    static std::atomic<int> count(0);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    unsigned long millis = static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    char suffix[64];
    snprintf(suffix, sizeof(suffix), "-%lu-%d-%lx", ProcessId(), ++count, millis);
    return base + suffix;
}

}  // namespace testsupport
