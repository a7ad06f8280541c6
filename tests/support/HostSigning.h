// Signing in tests with the host's openssl and osslsigncode, which are Unix
// programs: Wine starts them through /bin/sh, and a throw-away self-signed
// certificate is made at run time.
#ifndef TVUN_TESTS_SUPPORT_HOSTSIGNING_H
#define TVUN_TESTS_SUPPORT_HOSTSIGNING_H

#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

// The Unix path of a path in the Wine prefix.
std::string UnixPath(const std::string& windowsPath);

// Runs script with the host's /bin/sh in dir, its output going to a log
// file there; the script's exit status, or kTimedOut. Wine starts a Unix
// program without giving back a process handle, so the status comes back
// in a file that the script writes last.
int RunHostScript(const ScratchDir& dir, const std::string& script, DWORD timeoutMs = kRunWait);

class TestSigner {
public:
    // Makes the key and the certificate in a folder of its own.
    TestSigner();
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;

    bool Ready() const { return ready_; }
    // osslsigncode sign; true when it succeeded.
    bool Sign(const std::string& in, const std::string& out);
    // osslsigncode verify against the certificate: true when the signature
    // matches the file.
    bool Verify(const std::string& path);
    // The last script's output, for failure messages.
    std::string Log() const;

private:
    ScratchDir dir_;
    bool ready_;
};

}  // namespace testsupport

#endif
