// Names that no other test program uses at the same time and that no
// earlier run left behind: products (their mutex), folders and keys.
// Portable: the native tvpack tests use it too.
#ifndef TVUN_TESTS_SUPPORT_UNIQUENAME_H
#define TVUN_TESTS_SUPPORT_UNIQUENAME_H

#include <string>

namespace testsupport {

// base, then this process's id, a count within the process and the time.
std::string UniqueName(const std::string& base);

}  // namespace testsupport

#endif
