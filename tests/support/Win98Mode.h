// The prefix made to report Windows 98 (the 95 family) to the programs
// started while a Win98Mode lives, and the earlier setting put back after.
#ifndef TVUN_TESTS_SUPPORT_WIN98MODE_H
#define TVUN_TESTS_SUPPORT_WIN98MODE_H

#include <string>

namespace testsupport {

// The setting is the whole prefix's: a test program that uses it runs
// serially.
class Win98Mode {
public:
    Win98Mode();
    ~Win98Mode();
    Win98Mode(const Win98Mode&) = delete;
    Win98Mode& operator=(const Win98Mode&) = delete;

private:
    bool hadPrevious_;
    std::string previous_;
};

// The version that a program started now reports, as cmd's "ver" prints
// it, written through a file in dir.
std::string ReportedVersion(const std::string& dir);

}  // namespace testsupport

#endif
