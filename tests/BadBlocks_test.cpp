// Bad blocks through the real tvun.exe: single-byte changes, truncations and
// impossible trailers each end with exit code 0 and leave a real
// installation exactly as it was. The reader sees every change in-process.
// ctest: timeout 40
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "info/UninstallInfo.h"
#include "tests/support/GuiDriving.h"
#include "tests/support/Installation.h"
#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"

namespace {

using namespace testsupport;
using treewriter::CurrentUser;
using treewriter::kDelete;
using treewriter::kKeep;
using treewriter::LocalMachine;

// Runs started at once; more only queue up behind Wine's server.
const size_t kBatch = 8;

// A small product with one of everything the steps remove.
void LayOut(Installation& install)
{
    install.File("app\\app.exe", "MZ app");
    install.File("app\\readme.txt", "read me", true);
    install.File("app\\data\\table.dat", std::string("\0\1\2", 3));
    install.SharedFile("common\\shared.dll", 1);
    install.SharedFile("common\\counted.dll", 3);
    install.Backup("system\\restored.dll", "backup\\restored.dll", Installation::TargetMissing);
    install.Directory("app\\data");
    install.Directory("app");
    install.Key(CurrentUser, "Settings", kDelete, {{"Window", kDelete}, {"", kDelete}});
    install.Key(LocalMachine, "Install", kDelete, {{"Path", kDelete}, {"Kept", kKeep}});
}

struct BadFile {
    std::string name;
    std::string bytes;
};

std::string WithTrailer(const std::string& packed, uint32_t start)
{
    std::string bytes = packed.substr(0, packed.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((start >> (8 * i)) & 0xFF);
    return bytes;
}

// Runs each file as the uninstaller, silently and in batches, and checks
// that each ends with 0 and that the installation has not changed.
void RunAll(const Installation& install, const std::vector<BadFile>& files)
{
    Snapshot before = install.Take();
    // Files, directories, both keys with their values and both counts.
    ASSERT_EQ(before.entries.size(), 21u) << Difference(Snapshot(), before);
    for (size_t from = 0; from < files.size(); from += kBatch) {
        std::vector<Process> running;
        std::vector<std::string> names;
        for (size_t i = from; i < files.size() && i < from + kBatch; ++i) {
            std::string exe = install.Dir() / ("bad" + std::to_string(i) + ".exe");
            WriteFileBytes(exe, files[i].bytes);
            running.push_back(StartProgram(exe, "/SILENT"));
            names.push_back(files[i].name);
        }
        for (size_t i = 0; i < running.size(); ++i)
            EXPECT_EQ(WaitForExit(running[i], kRunWait), 0) << names[i];
        for (size_t i = from; i < files.size() && i < from + kBatch; ++i)
            DeleteFileA((install.Dir() / ("bad" + std::to_string(i) + ".exe")).c_str());
        ASSERT_EQ(Difference(before, install.Take()), "") << "after " << names.front() << " to " << names.back();
    }
}

class BadBlocks : public testing::Test {
protected:
    BadBlocks() : install(UniqueName("BadBlocks"))
    {
        LayOut(install);
        image = ReadFileBytes(TvunPath());
        plain = blockwriter::PlainBlock(install.Contents());
        stored = blockwriter::StoredBlock(plain, {0x3B, 0x91}, {0xC4, 0x07});
        packed = blockwriter::AppendBlock(image, stored);
    }

    Installation install;
    std::string image;
    std::string plain;
    std::string stored;
    std::string packed;
};

// The reader's decision, for every position and every other value of the
// byte: both layers unwrapped and the sections checked as the load does
// after reading the file. (Reading each change from a file, one value per
// position, is in UninstallInfo_test.)
TEST_F(BadBlocks, EverySingleByteChangeIsCorruptInProcess)
{
    auto loads = [](const std::string& bytes) {
        ByteBuffer info;
        SetBytes(info, bytes);
        return CheckStoredBlock(info) == Loaded;
    };
    ASSERT_TRUE(loads(stored));
    for (size_t at = 0; at < stored.size(); ++at) {
        for (int delta = 1; delta < 256; ++delta) {
            std::string changed = stored;
            changed[at] = static_cast<char>(static_cast<uint8_t>(changed[at]) + delta);
            ASSERT_FALSE(loads(changed)) << "byte " << at << " + " << delta;
        }
    }
}

// A stratified sample through the exe: every byte of both layers' step,
// offset and checksum, and one random byte of each 64th of the rest.
TEST_F(BadBlocks, SingleByteChangesThroughTheExe)
{
    std::mt19937 random(20261220);
    std::vector<size_t> positions;
    size_t tail = stored.size() - 20;  // the inner layer's ten bytes, then the outer's
    for (size_t at = tail; at < stored.size(); ++at)
        positions.push_back(at);
    for (size_t stratum = 0; stratum < 64; ++stratum) {
        size_t from = tail * stratum / 64;
        size_t to = tail * (stratum + 1) / 64;
        positions.push_back(from + random() % (to - from));
    }
    std::vector<BadFile> files;
    for (size_t at : positions) {
        std::string changed = stored;
        changed[at] = static_cast<char>(static_cast<uint8_t>(changed[at]) + 1 + random() % 255);
        files.push_back({"byte " + std::to_string(at), blockwriter::AppendBlock(image, changed)});
    }
    RunAll(install, files);
}

TEST_F(BadBlocks, TruncationsThroughTheExe)
{
    std::mt19937 random(1220);
    std::vector<size_t> lengths = {0, 1, 9, 10, 11, 19, 20, 21, stored.size() - 10, stored.size() - 9,
                                   stored.size() - 1};
    for (int stratum = 0; stratum < 32; ++stratum)
        lengths.push_back(21 + (stored.size() - 31) * stratum / 32 + random() % ((stored.size() - 31) / 32));
    std::vector<BadFile> files;
    for (size_t length : lengths)
        files.push_back({"length " + std::to_string(length), blockwriter::AppendBlock(image, stored.substr(0, length))});
    // Cut off the end of the file instead: the last bytes of the block
    // become the trailer.
    for (size_t cut : {1, 3, 4, 5, 12}) {
        files.push_back({"file cut by " + std::to_string(cut), packed.substr(0, packed.size() - cut)});
    }
    RunAll(install, files);
}

TEST_F(BadBlocks, ImpossibleTrailersThroughTheExe)
{
    uint32_t imageSize = static_cast<uint32_t>(image.size());
    uint32_t end = static_cast<uint32_t>(packed.size());
    struct Case {
        const char* name;
        uint32_t start;
    } cases[] = {
        {"file start", 0},
        {"inside the image", imageSize / 2},
        {"one before the block", imageSize - 1},
        {"one into the block", imageSize + 1},
        {"19 bytes before the trailer", end - 4 - 19},
        {"at the trailer itself", end - 4},
        {"inside the trailer", end - 2},
        {"at the end", end},
        {"past the end", end + 1000},
        {"largest signed seek", 0x7FFFFFFFu},
        {"beyond a signed seek", 0x80000000u},
        {"0xFFFFFFFF", 0xFFFFFFFFu},
    };
    std::vector<BadFile> files;
    for (const Case& c : cases)
        files.push_back({c.name, WithTrailer(packed, c.start)});
    files.push_back({"bare image", image});
    RunAll(install, files);
}

// An interactive run of a bad block shows only the corrupt message and
// waits for OK; the installation stays as it was.
TEST_F(BadBlocks, InteractiveRunOfABadBlockOnlyShowsTheMessage)
{
    Snapshot before = install.Take();
    std::string changed = stored;
    changed[stored.size() / 2] = static_cast<char>(changed[stored.size() / 2] ^ 0x40);
    std::string exe = install.Dir() / "interactive.exe";
    WriteFileBytes(exe, blockwriter::AppendBlock(image, changed));
    Process process = StartProgram(exe, "");
    HWND box = WaitForDialog(process.id, "Tarvex Uninstaller");
    ASSERT_NE(box, HWND(NULL));
    EXPECT_EQ(MessageBoxText(box), "Uninstallation information corrupt. Aborting.");
    PressButton(box, IDOK);
    EXPECT_EQ(WaitForExit(process, kRunWait), 0);
    DeleteFileA(exe.c_str());
    EXPECT_EQ(Difference(before, install.Take()), "");
}

// The control: the same installation with the sound block is removed, so
// an accepted bad block could not pass for a refused one.
TEST_F(BadBlocks, TheSoundBlockRemovesTheInstallation)
{
    Snapshot before = install.Take();
    std::string exe = install.Dir() / "sound.exe";
    WriteFileBytes(exe, packed);
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE", kRunWait), 1);
    DeleteFileA(exe.c_str());
    std::string changes = Difference(before, install.Take());
    EXPECT_NE(changes.find("- file " + install.Dir() / "app\\app.exe"), std::string::npos) << changes;
    EXPECT_NE(changes.find("- key HKCU\\" + install.SubkeyPath("Settings")), std::string::npos) << changes;
}

// A block can pass both checksums and still name a subkey with an empty
// name. Opening that name gives the enclosing key itself, so deleting it
// would delete a key the tree says to keep: it names no subkey and is
// passed over.
TEST(OddTrees, SubkeyWithAnEmptyNameDeletesNothing)
{
    Installation odd(UniqueName("OddTree"));
    odd.Key(CurrentUser, "", kKeep);
    odd.Key(CurrentUser, "Kept", kKeep, {{"Value", kKeep}});
    odd.Key(CurrentUser, "Kept\\Gone", kDelete);
    treewriter::AddPath(odd.tree[CurrentUser], odd.SubkeyPath("Kept"), kKeep)
        .subkeys.push_back(treewriter::MakeKey(kDelete, ""));
    treewriter::AddPath(odd.tree[CurrentUser], odd.SubkeyPath(""), kKeep)
        .subkeys.push_back(treewriter::MakeKey(kDelete, "", {{"", kKeep}}));
    std::string exe = odd.Dir() / "odd.exe";
    PackTvun(exe, odd.Contents());
    EXPECT_EQ(RunProgram(exe, "/SILENT /NOREMOVE", kRunWait), 1);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, odd.SubkeyPath("Kept")));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, odd.SubkeyPath("Kept"), "Value"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, odd.SubkeyPath("")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, odd.SubkeyPath("Kept\\Gone")));
}

}  // namespace
