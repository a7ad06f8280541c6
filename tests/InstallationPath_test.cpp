// Which lines count as paths of an installation: the one decision that
// keeps every step from acting on a relative or device path.
#include "run/InstallationPath.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    const char* path;
    uint32_t rootLength;  // 0: not a path of an installation
};

const Row kRows[] = {
    {"C:\\Program Files\\Acme\\a.txt", 3},
    {"z:\\a", 3},
    {"C:\\", 3},
    {"\\\\server\\share\\a.txt", 15},
    {"\\\\server\\share\\", 15},
    {"\\\\server\\share", 0},
    {"\\\\server\\\\a.txt", 0},
    {"\\\\\\share\\a.txt", 0},
    {"\\\\server", 0},
    {"\\\\?\\C:\\Acme\\a.txt", 0},
    {"\\\\.\\C:\\Acme\\a.txt", 0},
    {"\\\\?\\UNC\\server\\share\\a.txt", 0},
    {"\\\\.\\PhysicalDrive0", 0},
    {"\\??\\C:\\Acme\\a.txt", 0},
    {"a.txt", 0},
    {"jscript.dll", 0},
    {"..\\a.txt", 0},
    {".\\a.txt", 0},
    {"\\Acme\\a.txt", 0},
    {"C:a.txt", 0},
    {"C:/Acme/a.txt", 0},
    {"//server/share/a.txt", 0},
    {"1:\\a.txt", 0},
    {"", 0},
};

TEST(InstallationPath, FullyQualifiedOnly)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(InstallationRootLength(row.path), row.rootLength);
        EXPECT_EQ(IsInstallationPath(row.path), row.rootLength != 0 ? 1 : 0);
    }
}

}  // namespace
