// The path rule, one verdict per row, through every place that asks it:
// the rule itself in the row's code page, tvpack's checks on every path
// field of a manifest, the library's calls, and under Wine the run's own
// check (the files and directories loop, the backup decision), which never
// hands a refused line to the system. Built natively and for Windows; the
// Windows cases run under code page 932, whose trail bytes can be 0x5C.
// ctest: locale ja_JP
#include "info/InstallationPath.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"
#include "tvblock/CodePage.h"
#include "tvblock/tvblock.h"

#ifdef _WIN32
#include "core/State.h"
#include "run/AnsiPath.h"
#include "run/Backups.h"
#include "run/FileRemoval.h"
#include "tests/support/TestSupport.h"
#endif

namespace {

using testsupport::TempDir;
using testsupport::Tvpack;
using testsupport::TvpackResult;

struct Row {
    const char* name;
    // UTF-8, as a manifest and the library take it.
    const char* path;
    unsigned codePage;
    PathVerdict verdict;
};

// 表 is 0x95 0x5C in code page 932, ソ 0x83 0x5C, 功 0xA5 0x5C in 950: one
// name each, whose second byte is that of a backslash. • is 0x95 in 1252.
const Row kRows[] = {
    {"Drive", "C:\\Program Files\\Acme\\a.txt", 1252, PathAccepted},
    {"LowerDrive", "z:\\a", 1252, PathAccepted},
    {"DriveRoot", "C:\\", 1252, PathAccepted},
    {"TrailingBackslash", "C:\\Acme\\", 1252, PathAccepted},
    {"RepeatedBackslash", "C:\\Acme\\\\a.txt", 1252, PathAccepted},
    {"DotsInsideNames", "C:\\Acme\\.config\\a..b", 1252, PathAccepted},
    {"Unc", "\\\\server\\share\\a.txt", 1252, PathAccepted},
    {"UncShareRoot", "\\\\server\\share\\", 1252, PathAccepted},
    {"Relative", "a.txt", 1252, PathNotFullyQualified},
    {"SearchPath", "jscript.dll", 1252, PathNotFullyQualified},
    {"ParentRelative", "..\\a.txt", 1252, PathNotFullyQualified},
    {"RootRelative", "\\Acme\\a.txt", 1252, PathNotFullyQualified},
    {"DriveRelative", "C:a.txt", 1252, PathNotFullyQualified},
    {"DigitDrive", "1:\\a.txt", 1252, PathNotFullyQualified},
    {"ServerAlone", "\\\\server", 1252, PathNotFullyQualified},
    {"ShareNotClosed", "\\\\server\\share", 1252, PathNotFullyQualified},
    {"EmptyShare", "\\\\server\\\\a.txt", 1252, PathNotFullyQualified},
    {"EmptyServer", "\\\\\\share\\a.txt", 1252, PathNotFullyQualified},
    {"LongPathForm", "\\\\?\\C:\\Acme\\a.txt", 1252, PathDeviceForm},
    {"DeviceForm", "\\\\.\\C:\\Acme\\a.txt", 1252, PathDeviceForm},
    {"DeviceFormSlash", "\\\\./C:\\Acme\\a.txt", 1252, PathDeviceForm},
    {"LongPathFormSlash", "\\\\?/C:\\Acme\\a.txt", 1252, PathDeviceForm},
    {"DeviceFormAllSlashes", "//./C:/Acme/a.txt", 1252, PathDeviceForm},
    {"LongPathUnc", "\\\\?\\UNC\\server\\share\\a.txt", 1252, PathDeviceForm},
    {"PhysicalDrive", "\\\\.\\PhysicalDrive0", 1252, PathDeviceForm},
    {"DeviceRootAlone", "\\\\.", 1252, PathDeviceForm},
    {"ObjectManager", "\\??\\C:\\Acme\\a.txt", 1252, PathDeviceForm},
    {"ObjectManagerSlash", "\\?" "?/C:\\Acme\\a.txt", 1252, PathDeviceForm},
    {"DotDot", "C:\\Acme\\..\\Windows\\a.txt", 1252, PathDotName},
    {"Dot", "C:\\Acme\\.\\a.txt", 1252, PathDotName},
    {"DotDotAtTheEnd", "C:\\Acme\\..", 1252, PathDotName},
    {"DotDotAsServer", "\\\\..\\share\\a.txt", 1252, PathDotName},
    {"DotDotBelowShare", "\\\\server\\share\\..\\a.txt", 1252, PathDotName},
    {"TrailingDot", "C:\\Acme\\v.txt.", 1252, PathTrailingDotOrBlank},
    {"TrailingBlank", "C:\\Acme\\v.txt ", 1252, PathTrailingDotOrBlank},
    {"FolderTrailingDot", "C:\\Acme\\victim.", 1252, PathTrailingDotOrBlank},
    {"FolderTrailingBlank", "C:\\Acme \\a.txt", 1252, PathTrailingDotOrBlank},
    {"ThreeDots", "C:\\Acme\\...", 1252, PathTrailingDotOrBlank},
    {"ShareTrailingDot", "\\\\server\\share.\\a.txt", 1252, PathTrailingDotOrBlank},
    {"ForwardSlashes", "C:/Acme/b.txt", 1252, PathForwardSlash},
    {"OneForwardSlash", "C:\\Acme/b.txt", 1252, PathForwardSlash},
    {"UncForwardSlashes", "//server/share/a.txt", 1252, PathForwardSlash},
    {"RelativeForwardSlash", "Acme/b.txt", 1252, PathForwardSlash},
    {"RootedForwardSlash", "/Acme/pre.exe", 1252, PathForwardSlash},
    {"DoubleByteName", "C:\\Acme\\\xE8\xA1\xA8", 932, PathAccepted},
    {"DoubleByteFolder", "C:\\Acme\\\xE8\xA1\xA8\\", 932, PathAccepted},
    {"DoubleByteInside", "C:\\\xE3\x82\xBD\\a.txt", 932, PathAccepted},
    {"DoubleByteShareNotClosed", "\\\\srv\\\xE8\xA1\xA8", 932, PathNotFullyQualified},
    {"SameBytesClosedIn1252", "\\\\srv\\\xE2\x80\xA2\\", 1252, PathAccepted},
    {"DoubleByteThenDot", "C:\\Acme\\\xE8\xA1\xA8.", 932, PathTrailingDotOrBlank},
    {"DoubleByteThenBlank", "C:\\Acme\\\xE8\xA1\xA8 ", 932, PathTrailingDotOrBlank},
    {"DoubleByteThenDotDot", "C:\\Acme\\\xE8\xA1\xA8\\..", 932, PathDotName},
    {"Big5Name", "C:\\\xE5\x8A\x9F\\a.txt", 950, PathAccepted},
    {"Big5ShareNotClosed", "\\\\srv\\\xE5\x8A\x9F", 950, PathNotFullyQualified},
};

std::string InPage(const Row& row)
{
    std::string bytes;
    std::string character;
    EXPECT_EQ(codepage::FromUtf8(row.path, row.codePage, bytes, character), codepage::Converted);
    return bytes;
}

// The line numbers of tvpack's errors ("tvpack: FILE:LINE: message";
// warnings say "warning: " after the line), each error checked for text.
std::vector<int> ErrorLines(const std::string& err, const std::string& file, const std::string& text)
{
    std::vector<int> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? err.size() : end + 1;
        std::string head = "tvpack: " + file + ":";
        if (line.compare(0, head.size(), head) != 0 || line.size() <= head.size() || !isdigit(line[head.size()]) ||
            line.find(": warning: ", head.size()) != std::string::npos)
            continue;
        lines.push_back(std::stoi(line.substr(head.size())));
        EXPECT_NE(line.find(text), std::string::npos) << line;
    }
    return lines;
}

// In double quotes, as a manifest holds any text.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

class PathRule : public testing::TestWithParam<Row> {};

TEST_P(PathRule, OneVerdictEverywhere)
{
    const Row& row = GetParam();
    std::string bytes = InPage(row);
    ASSERT_GE(bytes.size(), 3u) << "the run skips lines of 2 bytes or fewer";
    bool accepted = row.verdict == PathAccepted;
    std::string reason = PathReason(row.verdict);

    // The rule, in the row's code page as the platform knows it.
    EXPECT_EQ(JudgePath(bytes.c_str(), codepage::LeadBytesOf(row.codePage), nullptr), row.verdict);

    // tvpack: every field that holds a path, each refused on its line with
    // the rule's reason.
    std::string path = Quoted(row.path);
    std::string manifest = "Product: P\nPreUninstallCode: 7\nPreUninstallProgram: " + path + "\nUninstaller: " + path +
                           "\n[Shared]\n" + path + "\n[Backups]\n" + path +
                           " | C:\\Windows\\t.dll | 1.0.0.0 | 1:2\nC:\\Windows\\b.dll | " + path +
                           " | 1.0.0.0 | 1:2\n[Files]\n" + path + "\n[Directories]\n" + path + "\n";
    TempDir dir;
    std::string manifestPath = dir.Write("m.txt", manifest);
    TvpackResult checked = Tvpack({"check-manifest", manifestPath, "--codepage", std::to_string(row.codePage)});
    EXPECT_EQ(checked.code, accepted ? 0 : 1) << checked.err;
    EXPECT_EQ(ErrorLines(checked.err, manifestPath, reason),
              accepted ? std::vector<int>() : std::vector<int>({3, 4, 6, 8, 9, 11, 13}))
        << checked.err;

    // The library: the header's program and each kind of entry.
    TvBlock* block = nullptr;
    int expected = accepted ? TVBLOCK_OK : TVBLOCK_REFUSED;
    EXPECT_EQ(TvBlockOpen("P", "7", row.path, row.codePage, &block), expected);
    if (!accepted) {
        EXPECT_NE(std::string(TvBlockError(block)).find(reason), std::string::npos) << TvBlockError(block);
    }
    TvBlockClose(block);
    ASSERT_EQ(TvBlockOpen("P", "", "", row.codePage, &block), TVBLOCK_OK);
    std::vector<int> results = {
        TvBlockAddShared(block, row.path),
        TvBlockAddBackup(block, row.path, "C:\\Windows\\t.dll", 1, 0, 1, 2),
        TvBlockAddBackup(block, "C:\\Windows\\b.dll", row.path, 1, 0, 1, 2),
        TvBlockAddFile(block, row.path),
        TvBlockAddDirectory(block, row.path),
        TvBlockSetUninstaller(block, row.path),
    };
    for (int result : results)
        EXPECT_EQ(result, expected) << TvBlockError(block);
    if (!accepted) {
        EXPECT_NE(std::string(TvBlockError(block)).find(reason), std::string::npos) << TvBlockError(block);
    }
    TvBlockClose(block);

#ifdef _WIN32
    // The run, in the code page it runs under: a row of another page has
    // other bytes here.
    ASSERT_EQ(GetACP(), 932u) << "the ctest entry runs this program in the ja_JP locale";
    std::string ansi;
    std::string character;
    if (codepage::FromUtf8(row.path, GetACP(), ansi, character) != codepage::Converted || ansi != bytes)
        return;
    EXPECT_EQ(JudgeAnsiPath(bytes.c_str()), row.verdict);

    static std::vector<std::string> removerSaw;
    removerSaw.clear();
    ListedRemover remover = [](const char* given) -> DWORD {
        removerSaw.push_back(given);
        return ERROR_FILE_NOT_FOUND;
    };
    ByteBuffer lines;
    testsupport::SetBytes(lines, bytes + "\r\n");
    ByteBuffer failures;
    ByteBuffer atRestart;
    RemoveListedLines(lines, remover, failures, atRestart);
    EXPECT_EQ(removerSaw, accepted ? std::vector<std::string>({bytes}) : std::vector<std::string>());
    EXPECT_EQ(testsupport::Bytes(failures), accepted ? std::string() : bytes + "\r\n");

    // As the backup copy and as the target, beside a path that does not
    // exist: a missing target is restored, unless the rule refuses a path.
    testsupport::ScratchDir scratch;
    std::string missing = scratch / "missing.dll";
    struct Backup {
        std::string line;
        BackupVerdict refused;
    } backups[] = {
        {bytes + "\t" + missing + "\t1\t0\t1\t2", KeepBackupRefused},
        {missing + "\t" + bytes + "\t1\t0\t1\t2", KeepTargetRefused},
    };
    for (const Backup& backup : backups) {
        ByteBuffer line;
        testsupport::SetBytes(line, backup.line);
        BackupLine entry;
        SplitBackupLine(line, entry);
        if (accepted && testsupport::FileExists(testsupport::Bytes(entry.target)))
            continue;
        EXPECT_EQ(DecideBackup(entry), accepted ? RestoreTarget : backup.refused) << backup.line;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Rows, PathRule, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Natively from iconv, on Windows from the system: the lead bytes of the
// double-byte pages hold the first byte of their characters, and a
// single-byte page has none.
TEST(PathRule, LeadBytesFromThePlatform)
{
    struct Page {
        unsigned page;
        const char* character;
    } pages[] = {{932, "\xE8\xA1\xA8"}, {936, "\xE8\xA1\xA8"}, {949, "\xED\x95\x9C"}, {950, "\xE5\x8A\x9F"}};
    for (const Page& page : pages) {
        SCOPED_TRACE(page.page);
        std::string bytes;
        std::string character;
        ASSERT_EQ(codepage::FromUtf8(page.character, page.page, bytes, character), codepage::Converted);
        ASSERT_EQ(bytes.size(), 2u);
        EXPECT_TRUE(IsLeadByte(codepage::LeadBytesOf(page.page), static_cast<uint8_t>(bytes[0])));
        EXPECT_FALSE(IsLeadByte(codepage::LeadBytesOf(page.page), 'A'));
        EXPECT_FALSE(IsLeadByte(codepage::LeadBytesOf(page.page), '\\'));
    }
    for (unsigned byte = 0; byte <= 0xFF; ++byte)
        EXPECT_FALSE(IsLeadByte(codepage::LeadBytesOf(1252), static_cast<uint8_t>(byte))) << byte;
}

// The walks that other code does over a path: a backslash that is the
// second byte of a character neither ends a name nor trims.
TEST(PathRule, WalksStepOverDoubleByteCharacters)
{
    const LeadBytes& lead = codepage::LeadBytesOf(932);
    const std::string path = "C:\\Acme\\\x95\\\\x";
    uint32_t length = static_cast<uint32_t>(path.size());
    EXPECT_EQ(FindBackslash(path.data(), length, 3, lead), 7u);
    EXPECT_EQ(FindBackslash(path.data(), length, 8, lead), 10u);
    EXPECT_EQ(FindBackslash(path.data(), length, 11, kNoLeadBytes), length);
    EXPECT_EQ(FindBackslash(path.data(), length, 8, kNoLeadBytes), 9u);
    const std::string folder = "C:\\Acme\\\x95\\";
    EXPECT_EQ(TrimBackslashes(folder.data(), static_cast<uint32_t>(folder.size()), lead), folder.size());
    EXPECT_EQ(TrimBackslashes(folder.data(), static_cast<uint32_t>(folder.size()), kNoLeadBytes), folder.size() - 1);
    const std::string folderWithBackslash = folder + "\\";
    EXPECT_EQ(TrimBackslashes(folderWithBackslash.data(), static_cast<uint32_t>(folderWithBackslash.size()), lead),
              folder.size());
    // A lead byte at the very end is a character of one byte.
    const std::string cut = "C:\\\x95";
    EXPECT_EQ(NextCharacter(cut.data(), static_cast<uint32_t>(cut.size()), 3, lead), 4u);
}

}  // namespace
