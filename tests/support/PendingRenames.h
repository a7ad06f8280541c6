// Reads and tidies PendingFileRenameOperations, where the delayed delete
// leaves the files that the prefix removes at its next start.
#ifndef TVUN_TESTS_SUPPORT_PENDINGRENAMES_H
#define TVUN_TESTS_SUPPORT_PENDINGRENAMES_H

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Source and target of each operation, as stored ("\??\C:\..."); a
// deletion has an empty target. In the ANSI code page, or as stored.
std::vector<std::pair<std::string, std::string>> PendingRenames();
std::vector<std::pair<std::wstring, std::wstring>> PendingRenamesWide();

// A deletion of the path (given as a Windows path) is scheduled.
bool DeletionPending(const std::string& path);
bool DeletionPendingWide(const std::wstring& path);

// The paths whose deletion is scheduled below the folder (a Windows
// path), in the order scheduled.
std::vector<std::string> PendingUnder(const std::string& folder);

// Takes out every operation on the path, and the value with the last one,
// so that the next start of the prefix leaves the path alone. The others
// are written back as stored, whatever the code page can hold.
void ForgetPendingRenames(const std::string& path);
void ForgetPendingRenamesWide(const std::wstring& path);
// The same for every path below the folder.
void ForgetPendingUnder(const std::string& folder);

}  // namespace testsupport

#endif
