// Signed packed uninstallers: packed by tvpack or by the test block writer,
// signed with the host's osslsigncode, verified, dumped and run silently
// under Wine; a changed block byte breaks the signature and the uninstaller
// refuses the block; tvpack refuses to pack what is already signed. One
// copy packed and signed once with folder names serves two install
// folders.
// ctest: timeout 60
// (Signing goes through the host's shell: 4 to 11 s for sixteen copies.)
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/HostSigning.h"
#include "tests/support/Installation.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TvpackRun.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/CodePage.h"
#include "tvblock/PackedBlock.h"
#include "tvpack/Manifest.h"
#include "tvpack/tvpack.h"

namespace {

using namespace testsupport;
using treewriter::CurrentUser;
using treewriter::kDelete;

// Making a key takes a moment: one signer for the whole program.
TestSigner& Signer()
{
    static TestSigner signer;
    return signer;
}

std::string Image()
{
    static std::string image = ReadFileBytes(TvunPath());
    return image;
}

uint32_t TrailerBefore(const std::string& file, size_t end)
{
    uint32_t start = 0;
    for (int i = 0; i < 4; ++i)
        start |= static_cast<uint32_t>(static_cast<uint8_t>(file[end - 4 + i])) << (8 * i);
    return start;
}

// Two files (one read-only), a folder inside another, a key with a subkey
// and values under HKCU, and a decoy beside them that must stay.
struct SmallProduct {
    Installation install;
    std::string decoy;

    explicit SmallProduct(const std::string& name) : install(name)
    {
        install.File("App\\app.exe", "program");
        install.File("App\\Data\\notes.txt", "notes", true);
        install.Directory("App\\Data");
        install.Directory("App");
        install.Key(CurrentUser, "", kDelete, {{"Version", kDelete}});
        install.Key(CurrentUser, "Settings", kDelete, {{"Size", kDelete}, {"", kDelete}});
        decoy = install.Decoy("App notes.txt");
    }

    // The state a complete run leaves: the decoy alone.
    Snapshot Removed(const Snapshot& before) const
    {
        Snapshot left;
        left.entries["file " + decoy] = before.entries.at("file " + decoy);
        return left;
    }
};

// The product's manifest text, as tvpack dump writes it.
std::string ManifestText(const blockwriter::Contents& contents)
{
    tvpack::Manifest manifest;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(tvpack::ContentsToManifest(contents, manifest, warnings, error)) << error;
    EXPECT_TRUE(warnings.empty());
    return tvpack::FormatManifest(manifest, codepage::kDefaultPage);
}

enum Writer { ByTvpack, ByBlockWriter };

// Packs contents as the writer does into dir; the unsigned copy's path.
std::string PackWith(Writer writer, const ScratchDir& dir, const blockwriter::Contents& contents)
{
    std::string packed = dir / "unsigned.exe";
    if (writer == ByBlockWriter) {
        WriteFileBytes(packed, blockwriter::Pack(Image(), contents));
        return packed;
    }
    std::string manifest = dir / "product.manifest";
    WriteFileBytes(manifest, ManifestText(contents));
    TvpackResult result = Tvpack({"pack", TvunPath(), manifest, packed});
    EXPECT_EQ(result.code, 0) << result.err;
    return packed;
}

// Every remainder of the stored block's length modulo 8, from both
// writers: tvpack's filler leaves the signer nothing to pad, the block
// writer's copies make it pad 0 to 7 bytes. Each signed copy verifies,
// dumps as its unsigned copy does, and removes its installation.
TEST(SignedUninstaller, RunsForEveryBlockLengthFromBothWriters)
{
    ASSERT_TRUE(Signer().Ready()) << Signer().Log();
    std::set<size_t> paddings;
    for (Writer writer : {ByTvpack, ByBlockWriter}) {
        for (size_t remainder = 0; remainder < 8; ++remainder) {
            SCOPED_TRACE((writer == ByTvpack ? "tvpack, stored length mod 8 = " : "block writer, stored length mod 8 = ") +
                         std::to_string(remainder));
            SmallProduct product("Signed Run");
            blockwriter::Contents contents = product.install.Contents();
            size_t stored = blockwriter::PlainBlock(contents).size() + 20;
            contents.productName += std::string((remainder + 8 - stored % 8) % 8, '+');
            ASSERT_EQ((blockwriter::PlainBlock(contents).size() + 20) % 8, remainder);

            ScratchDir at;
            std::string unsignedPath = PackWith(writer, at, contents);
            std::string signedPath = at / "signed.exe";
            ASSERT_TRUE(Signer().Sign(unsignedPath, signedPath)) << Signer().Log();
            EXPECT_TRUE(Signer().Verify(signedPath)) << Signer().Log();

            std::string unsignedFile = ReadFileBytes(unsignedPath);
            std::string signedFile = ReadFileBytes(signedPath);
            tvpack::Signature signature = tvpack::FindSignature(signedFile);
            ASSERT_TRUE(signature.endsFile);
            size_t tableStart = signedFile.size() - signature.tableSize;
            ASSERT_GE(tableStart, unsignedFile.size());
            size_t padding = tableStart - unsignedFile.size();
            if (writer == ByTvpack)
                EXPECT_EQ(unsignedFile.size() % 8, 0u);
            else
                paddings.insert(padding);
            EXPECT_EQ(padding, (8 - unsignedFile.size() % 8) % 8);
            EXPECT_EQ(signedFile.substr(unsignedFile.size(), padding), std::string(padding, '\0'));
            // The signer changes the headers only: block and trailer stand
            // unchanged in front of the padding.
            uint32_t start = TrailerBefore(unsignedFile, unsignedFile.size());
            EXPECT_EQ(signedFile.substr(start, unsignedFile.size() - start), unsignedFile.substr(start));

            TvpackResult plain = Tvpack({"dump", unsignedPath});
            TvpackResult dumped = Tvpack({"dump", signedPath});
            ASSERT_EQ(dumped.code, 0) << dumped.err;
            EXPECT_NE(plain.out.find("\n# Not signed\n"), std::string::npos) << plain.out;
            EXPECT_NE(dumped.out.find("\n# Signed: certificate table of " + std::to_string(signature.tableSize) +
                                      " bytes\n"),
                      std::string::npos)
                << dumped.out;
            EXPECT_EQ(WithoutComments(dumped.out), WithoutComments(plain.out));
            EXPECT_EQ(WithoutComments(dumped.out), ManifestText(contents));

            Snapshot before = product.install.Take();
            EXPECT_EQ(RunProgram(signedPath, "/SILENT /NOREMOVE"), 1);
            EXPECT_EQ(Difference(product.Removed(before), product.install.Take()), "");
        }
    }
    EXPECT_EQ(paddings.size(), 8u) << "the block writer's copies did not make the signer pad every length";
}

// The signature covers the block: a flipped block byte fails
// verification, and the uninstaller refuses the block and changes nothing.
TEST(SignedUninstaller, RefusesABlockChangedAfterSigning)
{
    ASSERT_TRUE(Signer().Ready()) << Signer().Log();
    SmallProduct product("Signed Flip");
    ScratchDir at;
    std::string unsignedPath = PackWith(ByTvpack, at, product.install.Contents());
    std::string signedPath = at / "signed.exe";
    ASSERT_TRUE(Signer().Sign(unsignedPath, signedPath)) << Signer().Log();
    ASSERT_TRUE(Signer().Verify(signedPath)) << Signer().Log();

    std::string file = ReadFileBytes(signedPath);
    size_t blockEnd = file.size() - tvpack::FindSignature(file).tableSize - 4;
    uint32_t start = TrailerBefore(file, blockEnd + 4);
    ASSERT_LT(start, blockEnd);
    file[start + (blockEnd - start) / 2] ^= 0x20;
    std::string flipped = at / "flipped.exe";
    WriteFileBytes(flipped, file);
    EXPECT_FALSE(Signer().Verify(flipped)) << Signer().Log();

    Snapshot before = product.install.Take();
    EXPECT_EQ(RunProgram(flipped, "/SILENT /NOREMOVE"), 0);
    EXPECT_EQ(Difference(before, product.install.Take()), "");

    TvpackResult dumped = Tvpack({"dump", flipped});
    EXPECT_EQ(dumped.code, 1);
    EXPECT_NE(dumped.err.find("Uninstallation information corrupt. (in front of the certificate table: outer layer"),
              std::string::npos)
        << dumped.err;
}

// Signing comes after packing: neither a signed uninstaller nor a signed
// packed copy is packed again.
TEST(SignedUninstaller, IsNotPackedAgain)
{
    ASSERT_TRUE(Signer().Ready()) << Signer().Log();
    ScratchDir at;
    std::string signedTvun = at / "tvun-signed.exe";
    ASSERT_TRUE(Signer().Sign(TvunPath(), signedTvun)) << Signer().Log();
    SmallProduct product("Signed Twice");
    std::string unsignedPath = PackWith(ByTvpack, at, product.install.Contents());
    std::string signedPacked = at / "packed-signed.exe";
    ASSERT_TRUE(Signer().Sign(unsignedPath, signedPacked)) << Signer().Log();

    std::string manifest = at / "again.manifest";
    WriteFileBytes(manifest, "Product: Again\n");
    for (const std::string& exe : {signedTvun, signedPacked}) {
        SCOPED_TRACE(exe);
        std::string out = at / "out.exe";
        TvpackResult again = Tvpack({"pack", exe, manifest, out});
        EXPECT_EQ(again.code, 1);
        EXPECT_NE(again.err.find("carries a certificate table (it is signed); signing comes after packing"),
                  std::string::npos)
            << again.err;
        EXPECT_FALSE(FileExists(out));
    }
}

// The folder that the shell reports to this test.
std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = {0};
    EXPECT_EQ(SHGetFolderPathA(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    return path;
}

// The product's shortcut in the all-users programs menu and its settings
// in the user's application data: the same on this machine for both
// installations, removed again at the end.
struct ShellEntries {
    std::string name = UniqueName("Acme");
    std::string menu = ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + name;
    std::string settings = ShellFolder(CSIDL_APPDATA) + "\\" + name;

    ShellEntries() { Create(); }
    ~ShellEntries()
    {
        RemoveTree(menu);
        RemoveTree(settings);
    }
    void Create() const
    {
        MakeDirectories(menu);
        MakeDirectories(settings);
        WriteFileBytes(menu + "\\Notes.lnk", "shortcut");
        WriteFileBytes(settings + "\\settings.ini", "[Notes]");
    }
    bool Gone() const { return !DirectoryExists(menu) && !DirectoryExists(settings); }
};

// Where the uninstaller is installed: what it removes, and a file of the
// user's that it leaves.
struct InstallFolder {
    std::string folder;
    std::string exe;

    InstallFolder(const ScratchDir& dir, const std::string& name, const std::string& signedCopy)
        : folder(dir / name), exe(folder + "\\Uninstall.exe")
    {
        MakeDirectories(folder + "\\lang");
        WriteFileBytes(folder + "\\notes.exe", "program");
        WriteFileBytes(folder + "\\lang\\deutsch.lng", "Sprache");
        WriteFileBytes(folder + "\\my notes.txt", "the user's own");
        CopyFileA(signedCopy.c_str(), exe.c_str(), FALSE);
    }
    bool Installed() const { return FileExists(folder + "\\notes.exe") && FileExists(folder + "\\lang\\deutsch.lng"); }
    // What a run leaves: the uninstaller, the user's file, the folder.
    bool Removed() const
    {
        return !FileExists(folder + "\\notes.exe") && !DirectoryExists(folder + "\\lang") && FileExists(exe) &&
               FileExists(folder + "\\my notes.txt");
    }
};

// Packed once with the folders' names and signed once, the uninstaller is
// copied into two install folders. Each copy verifies as signed, and
// removes its own installation and the product's shell entries, as the
// shell reports them for this user, and leaves the other's installation.
TEST(SignedUninstaller, SignedOnceServesEveryInstallFolder)
{
    ASSERT_TRUE(Signer().Ready()) << Signer().Log();
    ShellEntries shell;
    ScratchDir at;
    std::string manifest = at / "notes.manifest";
    WriteFileBytes(manifest, "Product: " + shell.name +
                                 "\n"
                                 "Caption: Acme Notes Uninstall\n"
                                 "[Files]\n"
                                 "${UninstallerFolder}\\notes.exe\n"
                                 "${UninstallerFolder}\\lang\\deutsch.lng\n"
                                 "${CommonPrograms}\\" + shell.name + "\\Notes.lnk\n"
                                 "${AppData}\\" + shell.name + "\\settings.ini\n"
                                 "[Directories]\n"
                                 "${UninstallerFolder}\\lang\n"
                                 "${CommonPrograms}\\" + shell.name + "\n"
                                 "${AppData}\\" + shell.name + "\n");
    std::string unsignedPath = at / "unsigned.exe";
    TvpackResult packed = Tvpack({"pack", TvunPath(), manifest, unsignedPath});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(ReadFileBytes(unsignedPath).find(at.Path()), std::string::npos) << "a path of this machine was packed";
    std::string signedPath = at / "signed.exe";
    ASSERT_TRUE(Signer().Sign(unsignedPath, signedPath)) << Signer().Log();

    InstallFolder first(at, "Acme Notes", signedPath);
    InstallFolder second(at, "Other Place\\Notes", signedPath);
    for (const InstallFolder* copy : {&first, &second})
        EXPECT_TRUE(Signer().Verify(copy->exe)) << copy->exe << "\n" << Signer().Log();

    std::string log = at / "first.log";
    EXPECT_EQ(RunProgram(first.exe, "/SILENT /NOREMOVE /LOG=" + log), 1);
    EXPECT_TRUE(first.Removed());
    EXPECT_TRUE(shell.Gone());
    EXPECT_TRUE(second.Installed());
    std::vector<std::string> lines = TextLines(ReadFileBytes(log));
    auto folders = std::find(lines.begin(), lines.end(), "[Folders]");
    ASSERT_LE(folders + 4, lines.end());
    EXPECT_EQ(std::vector<std::string>(folders + 1, folders + 4),
              std::vector<std::string>({"resolved\t${UninstallerFolder}\t" + first.folder,
                                        "resolved\t${CommonPrograms}\t" + ShellFolder(CSIDL_COMMON_PROGRAMS),
                                        "resolved\t${AppData}\t" + ShellFolder(CSIDL_APPDATA)}));

    // The second installation brought the same entries to the shell.
    shell.Create();
    EXPECT_EQ(RunProgram(second.exe, "/SILENT /NOREMOVE"), 1);
    EXPECT_TRUE(second.Removed());
    EXPECT_TRUE(shell.Gone());
    for (const InstallFolder* copy : {&first, &second})
        EXPECT_TRUE(Signer().Verify(copy->exe)) << copy->exe << "\n" << Signer().Log();
}

}  // namespace
