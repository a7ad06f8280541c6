// The run log's formatter in this process: what the fields write, names
// with control bytes written escaped, and formats that end inside a field.
#include "core/RunLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/PtrList.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScratchDir;

// What the calls write to a fresh log.
std::string Logged(const std::function<void()>& calls)
{
    ScratchDir dir;
    std::string path = dir / "run.log";
    EXPECT_EQ(OpenRunLog(path.c_str()), 1);
    calls();
    CloseRunLog();
    return ReadFileBytes(path);
}

TEST(RunLogFormat, Fields)
{
    PtrList keyPath;
    keyPath.Add("HKEY_CURRENT_USER", -1);
    keyPath.Add("Software", -1);
    keyPath.Add("Ac\tme", -1);
    struct Row {
        const char* name;
        std::function<void()> calls;
        std::string written;
    };
    const Row rows[] = {
        {"numbers", [] { LogFormat("%u %4u-%2u %8x %x", 0u, 7u, 12345u, 0xC0000005u, 0x1Fu); },
         "0 0007-12345 C0000005 1F"},
        {"text as it is", [] { LogFormat("left\t%s\r\n", "C:\\Program Files\\Acme\\a b.txt"); },
         "left\tC:\\Program Files\\Acme\\a b.txt\r\n"},
        {"LF, CR, TAB in a name",
         [] { LogFormat("removed\t%s\r\n", "C:\\a\\x.txt\nremoved\tC:\\a\\keep.txt\r"); },
         "removed\tC:\\a\\x.txt<0A>removed<09>C:\\a\\keep.txt<0D>\r\n"},
        {"the escape's own '<', DEL, byte 1",
         [] { LogFormat("%s", "a<0A>b\x7f\x01"); }, "a<3C>0A>b<7F><01>"},
        {"bytes of a code page as they are", [] { LogFormat("%s", "\x83\x5c\xe4\xff"); }, "\x83\x5c\xe4\xff"},
        {"key names", [&keyPath] { LogFormat("left\t%k\r\n", &keyPath); },
         "left\tHKEY_CURRENT_USER\\Software\\Ac<09>me\r\n"},
        {"'%' before another character", [] { LogFormat("100%% %q"); }, "100% q"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Logged(row.calls), row.written);
    }
}

// A format that ends in '%', or in '%' and a width, ends there: nothing
// after its NUL is read, neither as text nor as a field.
TEST(RunLogFormat, FormatEndingInsideAField)
{
    const char endsInPercent[] = "a%\0%s and more";
    const char endsInWidth[] = "b%4\0%s and more";
    EXPECT_EQ(Logged([&] { LogFormat(endsInPercent); }), "a");
    EXPECT_EQ(Logged([&] { LogFormat(endsInWidth); }), "b");
    EXPECT_EQ(Logged([&] { LogFormat(endsInPercent, "not read"); }), "a");
}

}  // namespace
