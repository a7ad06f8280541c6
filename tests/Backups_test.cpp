// Backup restoration through the real tvun.exe on real files: the one
// question, and which targets get their backup copy back; the version
// reading and comparison on the test libraries.
// ctest: timeout 30
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "run/Backups.h"
#include "tests/support/InteractiveRun.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

using namespace testsupport;

namespace {

const char kQuestion[] =
    "Tarvex Installer has taken backup copies of DLL, VxD, drv and other system files during installation. Do "
    "you want to restore these backups? (This is recommended if the program has caused malicious functionality.)";

const std::string kBackupBytes = "backup copy";
// A recorded last-write time (in 2021) with odd low bits.
const DWORD kHigh = 30900000;
const DWORD kLow = 123456789;
// Version 1.2.3.4 of fx_version.dll as its two words.
const char kMs[] = "65538";
const char kLs[] = "196612";

enum class Target {
    Missing,
    Versioned,  // fx_version.dll, 1.2.3.4
    Plain,      // fx_plain.dll, no version information
};

struct BackupCase {
    const char* name;
    Target target;
    FILETIME targetTime;
    // The line after the backup and target paths: "\t"-joined fields 3 to 6,
    // or less for a short line.
    std::string rest;
    bool restored;
};

std::string Fields(const std::string& ms, const std::string& ls, const std::string& high, const std::string& low)
{
    return "\t" + ms + "\t" + ls + "\t" + high + "\t" + low;
}

class Backups : public ::testing::Test {
protected:
    ScratchDir dir;

    // Installs every case's backup copy and target; the Backups text.
    std::string Install(const std::vector<BackupCase>& cases)
    {
        std::string text;
        for (const BackupCase& row : cases) {
            std::string backup = dir.File(std::string(row.name) + ".bak", kBackupBytes);
            std::string target = dir / row.name;
            if (row.target == Target::Versioned)
                InstallFixture("fx_version.dll", target);
            if (row.target == Target::Plain)
                InstallFixture("fx_plain.dll", target);
            if (row.target != Target::Missing)
                SetLastWriteTime(target, row.targetTime);
            text += backup + "\t" + target + row.rest + "\r\n";
        }
        return text;
    }

    void Check(const std::vector<BackupCase>& cases)
    {
        for (const BackupCase& row : cases) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(ReadFileBytes(dir / row.name) == kBackupBytes, row.restored);
            EXPECT_EQ(ReadFileBytes(dir / (std::string(row.name) + ".bak")), kBackupBytes);
        }
    }

    std::string Pack(const std::string& backups)
    {
        blockwriter::Contents contents;
        contents.productName = UniqueName("Backups");
        contents.backups = backups;
        return PackTvun(dir / "uninst.exe", contents);
    }

    // An interactive run that answers the backups question with answer.
    void RunAnswering(const std::string& exe, int answer)
    {
        Process process = StartConfirmed(exe);
        HWND question = WaitForMessageBox(process.id, "Tarvex Installer");
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(MessageBoxText(question), kQuestion);
        EXPECT_EQ(WindowText(question), "Tarvex Uninstaller");
        HWND progress = WaitForProgressWindow(process.id);
        EXPECT_EQ(GetWindow(question, GW_OWNER), progress);
        EXPECT_TRUE(ItemVisible(progress, IDC_PROGRESS_MARK_BACKUPS));
        EXPECT_NE(GetDlgItem(question, IDYES), nullptr);
        EXPECT_NE(GetDlgItem(question, IDNO), nullptr);
        EXPECT_EQ(GetDlgItem(question, IDCANCEL), nullptr);
        Answer(question, answer);
        RunEnd end = FinishRun(process);
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
    }
};

const FILETIME kRecorded = MakeFileTime(kHigh, kLow);
const std::string kRecordedFields = Fields(kMs, kLs, std::to_string(kHigh), std::to_string(kLow));

TEST_F(Backups, SilentRunRestoresNothing)
{
    const std::vector<BackupCase> cases = {
        {"missing.dll", Target::Missing, {}, kRecordedFields, false},
        {"unchanged.dll", Target::Versioned, kRecorded, kRecordedFields, false},
    };
    std::string exe = Pack(Install(cases));
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE"), 1);
    Check(cases);
}

TEST_F(Backups, AnswerNoRestoresNothing)
{
    const std::vector<BackupCase> cases = {
        {"missing.dll", Target::Missing, {}, kRecordedFields, false},
        {"unchanged.dll", Target::Versioned, kRecorded, kRecordedFields, false},
    };
    RunAnswering(Pack(Install(cases)), IDNO);
    Check(cases);
}

TEST_F(Backups, AnswerYesRestoresOnlyTargetsLeftAsInstalled)
{
    const std::vector<BackupCase> cases = {
        {"missing.dll", Target::Missing, {}, kRecordedFields, true},
        {"unchanged.dll", Target::Versioned, kRecorded, kRecordedFields, true},
        {"time-one-later.dll", Target::Versioned, MakeFileTime(kHigh, kLow + 1), kRecordedFields, false},
        {"time-one-earlier.dll", Target::Versioned, MakeFileTime(kHigh, kLow - 1), kRecordedFields, false},
        {"high-half-differs.dll", Target::Versioned, MakeFileTime(kHigh + 1, kLow), kRecordedFields, false},
        {"version-ls-one-higher.dll", Target::Versioned, kRecorded,
         Fields(kMs, "196613", std::to_string(kHigh), std::to_string(kLow)), false},
        {"version-ms-differs.dll", Target::Versioned, kRecorded,
         Fields("65537", kLs, std::to_string(kHigh), std::to_string(kLow)), false},
        // The product version (9.8.7.6) is not the file version.
        {"product-version.dll", Target::Versioned, kRecorded,
         Fields("589832", "458758", std::to_string(kHigh), std::to_string(kLow)), false},
        // Number reading: white space, sign, trailing text, modulo 2^32.
        {"spaces-and-plus.dll", Target::Versioned, kRecorded,
         Fields(" \v+65538", "\n\f\r196612x", " 30900000", "123456789\tmore"), true},
        {"all-bits-set.dll", Target::Versioned, MakeFileTime(kHigh, 0xFFFFFFFF),
         Fields(kMs, kLs, std::to_string(kHigh), "4294967295"), true},
        {"minus-one-is-all-bits.dll", Target::Versioned, MakeFileTime(kHigh, 0xFFFFFFFF),
         Fields(kMs, kLs, std::to_string(kHigh), "-1"), true},
        {"wraps-modulo.dll", Target::Versioned, MakeFileTime(kHigh, 5),
         Fields(kMs, kLs, std::to_string(kHigh), "4294967301"), true},
        // Fewer fields: the last one left stands for every later field, so
        // field 6 reads as field 5.
        {"five-fields.dll", Target::Versioned, MakeFileTime(kHigh, kHigh),
         "\t65538\t196612\t" + std::to_string(kHigh), true},
        {"two-fields-missing-target.dll", Target::Missing, {}, "", true},
        // No version information counts as 0.0.0.0.
        {"unversioned-recorded-zero.dll", Target::Plain, kRecorded,
         Fields("0", "0", std::to_string(kHigh), std::to_string(kLow)), true},
        {"unversioned-recorded-version.dll", Target::Plain, kRecorded, kRecordedFields, false},
    };
    std::string text = Install(cases);
    // Lines of 2 bytes or fewer are skipped; the last line has no CR LF.
    text = "\r\nab\r\n" + text.substr(0, text.size() - 2);
    RunAnswering(Pack(text), IDYES);
    Check(cases);
}

TEST_F(Backups, ShortTextAsksNothing)
{
    for (const char* text : {"", "x", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        Process process = StartConfirmed(Pack(text));
        RunEnd end = FinishRun(process);
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_TRUE(end.unexpected.empty()) << end.unexpected[0];
        // Both first markers show whatever the sections hold.
        EXPECT_THAT(end.markers, testing::IsSupersetOf({IDC_PROGRESS_MARK_SHARED, IDC_PROGRESS_MARK_BACKUPS}));
    }
}

TEST(QueryFileVersion, ReadsTheFixedFileVersion)
{
    uint32_t ms = 7;
    uint32_t ls = 8;
    EXPECT_EQ(QueryFileVersion(FixturePath("fx_version.dll").c_str(), &ms, &ls), 1);
    EXPECT_EQ(ms, 0x00010002u);
    EXPECT_EQ(ls, 0x00030004u);
}

TEST(QueryFileVersion, WithoutVersionInformationLeavesThePlaces)
{
    for (const std::string& path : {FixturePath("fx_plain.dll"), FixturePath("no such file.dll")}) {
        SCOPED_TRACE(path);
        uint32_t ms = 7;
        uint32_t ls = 8;
        EXPECT_EQ(QueryFileVersion(path.c_str(), &ms, &ls), -1);
        EXPECT_EQ(ms, 7u);
        EXPECT_EQ(ls, 8u);
    }
}

TEST(CompareVersions, PartByPartMostSignificantFirst)
{
    struct Row {
        const char* name;
        uint32_t firstMs, firstLs, secondMs, secondLs;
        int32_t result;
    };
    const Row rows[] = {
        {"1.0.0.0 then 1.1.0.0", 0x00010000, 0, 0x00010001, 0, 1},
        {"1.1.0.0 then 1.0.0.0", 0x00010001, 0, 0x00010000, 0, -1},
        {"equal", 0x00010002, 0x00030004, 0x00010002, 0x00030004, 0},
        {"last part decides", 0x00010002, 0x00030004, 0x00010002, 0x00030005, 1},
        // Parts are unsigned 16-bit: 0.0.0.65535 is above 0.0.0.1.
        {"high part values", 0, 0x0000FFFF, 0, 0x00000001, -1},
        {"first part beats later ones", 0x0002FFFF, 0xFFFFFFFF, 0x00030000, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompareVersions(row.firstMs, row.firstLs, row.secondMs, row.secondLs), row.result);
    }
}

}  // namespace
