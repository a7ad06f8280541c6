// A run that finds nothing of its product: after a completed run the
// uninstaller (kept with /NOREMOVE, or not yet deleted by the restart) is
// started again and changes nothing, another program's shared counts
// included. What counts as still there, in this process.
// ctest: run serial
#include "run/Presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "info/UninstallInfo.h"
#include "tests/support/Installation.h"
#include "tests/support/PendingRenames.h"
#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace testsupport;
using treewriter::CurrentUser;
using treewriter::kDelete;
using treewriter::kKeep;

// A product whose uninstaller sits in its own folder, which the block
// lists, with a shared library that another program counts on too.
struct Product {
    Product() : install(UniqueName("Twice"))
    {
        file = install.File("Acme\\notes.exe");
        exe = install.Dir() / "Acme\\uninstall.exe";
        install.Directory("Acme");
        counted = install.SharedFile("common\\acmecore.dll", 2);
        unused = install.SharedFile("common\\acmeui.dll", 1);
        install.Key(CurrentUser, "", kKeep, {{"AcmeNotes", kDelete}});
        install.Key(CurrentUser, "Acme", kDelete, {{"Version", kDelete}});
        PackTvun(exe, install.Contents());
    }
    ~Product() { ForgetPendingUnder(install.Dir().Path()); }

    Installation install;
    std::string file;
    std::string exe;
    std::string counted;
    std::string unused;
};

TEST(NotInstalled, SecondRunChangesNothing)
{
    Product p;
    ASSERT_EQ(RunProgram(p.exe, "/SILENT /MSICODES", kRunWait), 0);
    ASSERT_FALSE(FileExists(p.file));
    ASSERT_EQ(ReadSharedCount(p.counted).Number(), 1u);
    Snapshot after = p.install.Take();

    struct Row {
        const char* name;
        const char* arguments;
        int exitCode;
        const char* exitLine;
    };
    const Row rows[] = {
        {"silent, /MSICODES", "/SILENT /MSICODES", 1605, "Exit code: 1605 (not installed; nothing was removed)"},
        {"silent", "/SILENT /NOREMOVE", 0, "Exit code: 0 (the run ended early; nothing was removed)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir logs;
        std::string log = logs / "again.log";
        EXPECT_EQ(RunProgram(p.exe, std::string(row.arguments) + " /LOG=" + log, kRunWait), row.exitCode);
        // The counts byte for byte: the one another program holds stays 1.
        EXPECT_EQ(Difference(after, p.install.Take()), "");
        std::vector<std::string> lines = TextLines(ReadFileBytes(log));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], "Ended early: The product is not installed.");
        EXPECT_EQ(lines.back(), row.exitLine);
    }
}

// A block that lists nothing the rule counts runs as it always has.
TEST(NotInstalled, BlockThatListsNothingRunsAsBefore)
{
    Installation install(UniqueName("Nothing listed"));
    install.SharedFile("common\\gone.dll", 3);
    DeleteFileA((install.Dir() / "common\\gone.dll").c_str());
    install.Backup("system\\gone.dll", "backup\\gone.dll", Installation::TargetMissing);
    blockwriter::Contents contents = install.Contents();
    contents.files = "gone.txt\r\n";
    std::string exe = PackTvun(install.Dir() / "uninstall.exe", contents);
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE /MSICODES", kRunWait), 0);
    EXPECT_EQ(ReadSharedCount(install.Dir() / "common\\gone.dll").Number(), 2u);
}

// IsProductGone on the sections of a block, by what of it is still there.
// The installation's own key is kept in the registry rows: only what a row
// lists below it is looked for.
struct GoneRow {
    const char* name;
    void (*lay)(Installation& install, std::string& own);
    uint8_t gone;
};

void Nothing(Installation&, std::string&) {}

void FileThere(Installation& in, std::string&)
{
    in.File("a.txt");
}

void FileGone(Installation& in, std::string&)
{
    DeleteFileA(in.File("a.txt").c_str());
    in.Directory("gone", false);
}

void DirectoryThere(Installation& in, std::string&)
{
    DeleteFileA(in.File("a.txt").c_str());
    in.Directory("dir");
}

// The uninstaller, listed with its folder, is not what makes the product
// installed.
void OnlyTheUninstaller(Installation& in, std::string& own)
{
    own = in.File("Acme\\bin\\uninstall.exe");
    in.Directory("Acme\\bin");
    in.Directory("Acme");
    DeleteFileA(in.File("Acme\\notes.exe").c_str());
}

void OnlyTheUninstallerAndNothingElse(Installation& in, std::string& own)
{
    own = in.File("Acme\\uninstall.exe");
    in.Directory("Acme");
}

// Paths the rule refuses are not looked at.
void OnlyRelativeLines(Installation& in, std::string&)
{
    in.files += "notes.exe\r\n";
    in.directories += "Acme\r\n";
}

void ValueThereInAKeptKey(Installation& in, std::string&)
{
    in.Key(CurrentUser, "", kKeep);
    in.Key(CurrentUser, "Kept", kKeep, {{"Token", kDelete}});
}

void ValueGoneFromAKeptKey(Installation& in, std::string&)
{
    in.Key(CurrentUser, "", kKeep);
    in.Key(CurrentUser, "Kept", kKeep, {{"Token", kDelete}});
    HKEY key = NULL;
    RegOpenKeyExA(HKEY_CURRENT_USER, in.SubkeyPath("Kept").c_str(), 0, KEY_ALL_ACCESS, &key);
    RegDeleteValueA(key, "Token");
    RegCloseKey(key);
}

void KeyThere(Installation& in, std::string&)
{
    in.Key(CurrentUser, "", kKeep);
    in.Key(CurrentUser, "Acme", kDelete);
}

void KeyGone(Installation& in, std::string&)
{
    in.Key(CurrentUser, "", kKeep);
    in.Key(CurrentUser, "Acme", kDelete);
    HKEY key = NULL;
    RegOpenKeyExA(HKEY_CURRENT_USER, in.SubkeyPath("").c_str(), 0, KEY_ALL_ACCESS, &key);
    RegDeleteKeyA(key, "Acme");
    RegCloseKey(key);
}

void OnlyKeptKeys(Installation& in, std::string&)
{
    in.Key(CurrentUser, "", kKeep);
    in.Key(CurrentUser, "Kept", kKeep, {{"Setting", kKeep}});
}

const GoneRow kGoneRows[] = {
    {"EmptyBlock", Nothing, 0},
    {"FileThere", FileThere, 0},
    {"FileAndDirectoryGone", FileGone, 1},
    {"DirectoryThere", DirectoryThere, 0},
    {"OnlyTheUninstaller", OnlyTheUninstaller, 1},
    {"OnlyTheUninstallerAndNothingElse", OnlyTheUninstallerAndNothingElse, 0},
    {"OnlyRelativeLines", OnlyRelativeLines, 0},
    {"ValueThereInAKeptKey", ValueThereInAKeptKey, 0},
    {"ValueGoneFromAKeptKey", ValueGoneFromAKeptKey, 1},
    {"KeyThere", KeyThere, 0},
    {"KeyGone", KeyGone, 1},
    {"OnlyKeptKeys", OnlyKeptKeys, 0},
};

TEST(NotInstalled, WhatCountsAsThere)
{
    for (const GoneRow& row : kGoneRows) {
        SCOPED_TRACE(row.name);
        Installation install(UniqueName("Gone?"));
        std::string own = install.Dir() / "elsewhere\\uninstall.exe";
        row.lay(install, own);
        ByteBuffer block;
        SetBytes(block, blockwriter::PlainBlock(install.Contents()));
        SectionTexts sections;
        SplitSections(block, sections);
        EXPECT_EQ(IsProductGone(sections, block, own.c_str()), row.gone);
    }
}

}  // namespace
