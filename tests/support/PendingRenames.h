// Reads and tidies PendingFileRenameOperations, where the delayed delete
// leaves the files that the prefix removes at its next start.
#ifndef TVUN_TESTS_SUPPORT_PENDINGRENAMES_H
#define TVUN_TESTS_SUPPORT_PENDINGRENAMES_H

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Source and target of each operation, as stored ("\??\C:\..."); a
// deletion has an empty target.
std::vector<std::pair<std::string, std::string>> PendingRenames();

// A deletion of the path (given as a Windows path) is scheduled.
bool DeletionPending(const std::string& path);

// Takes out every operation on the path, and the value with the last one,
// so that the next start of the prefix leaves the path alone.
void ForgetPendingRenames(const std::string& path);

}  // namespace testsupport

#endif
