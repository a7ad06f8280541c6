// A UTF-8 block on the 95 family (the prefix made to report Windows 98
// for the uninstaller, as the registry tests do): names that code page
// 1252 holds are converted and removed; a name it cannot hold is never
// guessed at, not even by a best fit (Māori is not Maori), and is listed
// as left with the reason, its count untouched; the log is UTF-8.
// ctest: run serial
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"
#include "tests/support/Win98Mode.h"
#include "tvblock/TreeWriter.h"

namespace {

using namespace testsupport;
using treewriter::MakeKey;

// Counts here are values named by the full path of the shared file, so a path the code page cannot
// hold also stops the count from being reached.
const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

TEST(Utf8Run95, NamesOutsideTheCodePageAreLeftWithTheReason)
{
    // Which names convert below depends on code page 1252, so another page stops the test before
    // anything is created.
    ASSERT_EQ(GetACP(), 1252u);
    ScratchDir dir;
    std::string folder = dir / "Café";
    std::string held = folder + "\\Größe.txt";
    std::string bestFit = folder + "\\Māori.txt";
    std::string japanese = folder + "\\日本語.txt";
    // A best-fit conversion turns ā into a, so a deletion aimed at Māori.txt would hit this file
    // instead. The value Maori under Kept plays the same part in the registry.
    std::string decoy = folder + "\\Maori.txt";
    for (const std::string& file : {held, bestFit, japanese, decoy})
        CreateFileUtf8(file);
    std::string shared = folder + "\\Ελληνικά.dll";
    CreateFileUtf8(shared);
    // A count of 1 would fall to zero if the path could be spelled, so an untouched value shows
    // that the step stopped before counting.
    SetNumberUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, shared, 1);

    TestKey key(HKEY_CURRENT_USER);
    SetValueUtf8(HKEY_CURRENT_USER, key / "Größe", "Café", "x");
    SetValueUtf8(HKEY_CURRENT_USER, key / "Ελληνικά", "", "x");
    SetValueUtf8(HKEY_CURRENT_USER, key / "Kept", "Māori", "x");
    SetValueUtf8(HKEY_CURRENT_USER, key / "Kept", "Maori", "decoy");
    treewriter::Tree tree;
    // The number 1 marks a key to be removed itself. Kept has 0, so its listed value is the sole
    // target and the key gets no line of its own in the log.
    key.In(tree).subkeys = {
        MakeKey(1, "Größe", {{"Café", 1}}),
        MakeKey(1, "Ελληνικά"),
        MakeKey(0, "Kept", {{"Māori", 1}}),
    };
    blockwriter::Contents contents;
    contents.productName = UniqueName("Ωmega 95");
    contents.shared = shared + "\r\n";
    contents.files = held + "\r\n" + bestFit + "\r\n" + japanese + "\r\n";
    contents.directories = folder + "\r\n";
    contents.registry = treewriter::EncodeTree(tree);
    std::string exe = PackTvunUtf8(dir / "uninstall.exe", contents);
    std::string log = dir / "run.log";

    int exitCode = 0;
    {
        // The braces bound the life of the mode object, so the checks below run after it has been
        // destroyed.
        Win98Mode mode;
        ASSERT_NE(ReportedVersion(dir.Path()).find(" 4.10"), std::string::npos)
            << "the prefix does not report Windows 98";
        exitCode = RunProgram(exe, "/SILENT /NOREMOVE /LOG=" + log);
    }
    // The answer is taken before the next line deletes the value, which lies under
    // HKEY_LOCAL_MACHINE, outside both the scratch folder and the test key.
    bool countKept = ValueExistsUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, shared);
    DeleteValueUtf8(HKEY_LOCAL_MACHINE, kSharedDlls, shared);

    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(ExistsUtf8(held));
    EXPECT_TRUE(ExistsUtf8(bestFit));
    EXPECT_TRUE(ExistsUtf8(japanese));
    EXPECT_TRUE(ExistsUtf8(decoy));
    EXPECT_TRUE(ExistsUtf8(shared));
    EXPECT_TRUE(countKept);
    EXPECT_FALSE(KeyExistsUtf8(HKEY_CURRENT_USER, key / "Größe"));
    EXPECT_TRUE(KeyExistsUtf8(HKEY_CURRENT_USER, key / "Ελληνικά"));
    EXPECT_TRUE(ValueExistsUtf8(HKEY_CURRENT_USER, key / "Kept", "Māori"));
    EXPECT_TRUE(ValueExistsUtf8(HKEY_CURRENT_USER, key / "Kept", "Maori"));

    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("\r\nWindows: 95 family 4.10"), std::string::npos) << text;
    const std::string reason = "\t" + ErrorText(ERROR_NO_UNICODE_TRANSLATION);
    // The order is shared files, files, directories, then registry. Café itself converts, but its
    // folder stays because four files are still in it: Māori.txt, 日本語.txt, Maori.txt and the
    // library.
    EXPECT_EQ(StepElements(text),
              std::vector<std::string>({
                  "left\t" + shared,
                  "removed\t" + held,
                  "left\t" + bestFit,
                  "left\t" + japanese,
                  "left\t" + folder,
                  "removed\t" + key.FullName("Größe") + "\tvalue \"Café\"",
                  "removed\t" + key.FullName("Größe"),
                  "left\t" + key.FullName("Ελληνικά") + reason,
                  "left\t" + key.FullName("Kept") + "\tvalue \"Māori\"" + reason,
              }));
    // StepElements gave these three without their reason, so the raw text is searched. The line
    // breaks at both ends pin the whole line.
    for (const std::string& name : {shared, bestFit, japanese})
        EXPECT_NE(text.find("\r\nleft\t" + name + reason + "\r\n"), std::string::npos) << name;
    // The six are the library, two files, the folder, the key Ελληνικά and the value Māori.
    EXPECT_NE(text.find("\r\nExit code: 1 (the run reached its end; 6 elements left)\r\n"), std::string::npos)
        << text;
}

}  // namespace
