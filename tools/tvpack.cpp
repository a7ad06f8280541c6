// tvpack's commands: pack a manifest into a copy of the uninstaller, dump a
// packed copy's block as a manifest, scan a staged installation folder.
#include "tools/tvpack.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "info/BlockFormat.h"
#include "tools/BlockWriter.h"
#include "tools/ExecutionLevel.h"
#include "tools/Manifest.h"
#include "tools/tvpackBlock.h"
#include "tools/tvpackScan.h"

namespace tvpack {

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: tvpack pack [--elevation LEVEL] EXE MANIFEST OUT\n"
    "                                       write a copy of EXE with MANIFEST's block appended,\n"
    "                                       laid out for signing afterwards; LEVEL (asInvoker,\n"
    "                                       highestAvailable or requireAdministrator) goes into\n"
    "                                       the copy's application manifest, by default\n"
    "                                       requireAdministrator when MANIFEST names anything\n"
    "                                       per-machine, else asInvoker\n"
    "       tvpack dump PACKED-EXE          print the block of PACKED-EXE as a manifest\n"
    "       tvpack scan DIR --as WINDOWS-PATH\n"
    "                                       print the [Files] and [Directories] sections for\n"
    "                                       the staged folder DIR, installed as WINDOWS-PATH\n";

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    std::ifstream file(fs::path(path), std::ios::binary);
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = path + ": cannot read";
        return false;
    }
    bytes = text.str();
    return true;
}

// Writes through a temporary file beside path and renames it into place,
// so that a failure leaves no half-written file and path untouched.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error)
{
    fs::path target(path);
    fs::path temporary(path + ".tvpack-partial");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file)
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            error = path + ": cannot write";
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, target, code);
    if (code) {
        // Some platforms do not rename over an existing file.
        std::error_code ignored;
        fs::remove(target, ignored);
        code.clear();
        fs::rename(temporary, target, code);
    }
    if (code) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = path + ": cannot write (" + code.message() + ")";
        return false;
    }
    return true;
}

bool SameContents(const blockwriter::Contents& a, const blockwriter::Contents& b)
{
    return a.productName == b.productName && a.preUninstallCode == b.preUninstallCode &&
           a.preUninstallProgram == b.preUninstallProgram && a.shared == b.shared && a.backups == b.backups &&
           a.files == b.files && a.directories == b.directories && a.registry == b.registry;
}

int Pack(const std::string& exePath, const std::string& manifestPath, const std::string& outPath,
         const std::string& elevation, std::ostream& out, std::ostream& err)
{
    std::string error;
    std::string image;
    if (!ReadFile(exePath, image, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    if (image.size() < 2 || image.compare(0, 2, "MZ") != 0) {
        err << "tvpack: " << exePath << ": not a Windows executable\n";
        return 1;
    }
    // Signing comes last: a block appended after it would leave the table
    // in the middle of the file, and a signer would cut the block off.
    if (FindSignature(image).present) {
        err << "tvpack: " << exePath
            << ": carries a certificate table (it is signed); signing comes after packing: pack an unsigned "
               "copy of the uninstaller, then sign the packed copy\n";
        return 1;
    }
    if (CarriesBlock(image)) {
        err << "tvpack: " << exePath
            << ": already carries an uninstallation block; pack an unpacked copy of the uninstaller\n";
        return 1;
    }
    std::string text;
    if (!ReadFile(manifestPath, text, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    Manifest manifest;
    if (!ParseManifest(text, manifestPath, manifest, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }

    // The level is written into the image in place; an uninstaller without
    // a manifest is packed as it is unless a level was asked for.
    LevelSlot slot;
    std::string level = elevation.empty() ? DefaultExecutionLevel(manifest) : elevation;
    bool hasSlot = FindExecutionLevel(image, slot);
    if (!hasSlot && !elevation.empty()) {
        err << "tvpack: " << exePath << ": no requestedExecutionLevel in an application manifest to write "
            << elevation << " into\n";
        return 1;
    }
    if (hasSlot && !WriteExecutionLevel(image, slot, level)) {
        err << "tvpack: " << exePath << ": its application manifest has no room for the execution level " << level
            << "\n";
        return 1;
    }

    blockwriter::Contents contents = BuildContents(manifest);
    std::string packed = blockwriter::PackForSigning(image, contents);
    // The block, at most 7 bytes of filler after the image, must start below
    // 2 GiB: the uninstaller seeks to it with a signed 32-bit distance.
    if (image.size() > kMaxBlockStart - 7 || packed.size() > 0xFFFFFFFFu) {
        err << "tvpack: " << exePath << ": too large for an uninstallation block to follow it\n";
        return 1;
    }
    // Read the result back as the uninstaller will before writing it.
    std::string plain;
    blockwriter::Contents back;
    std::vector<std::string> warnings;
    if (!UnpackBlock(packed, plain, error) || !SplitPlainBlock(plain, back, warnings, error) ||
        !SameContents(back, contents)) {
        err << "tvpack: " << manifestPath << ": the uninstaller would not read this block as written"
            << (error.empty() ? std::string() : ": " + error) << "\n";
        return 1;
    }
    if (!WriteFileWhole(outPath, packed, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    out << "tvpack: wrote " << outPath << " (" << plain.size() << " bytes of uninstallation information, "
        << (hasSlot ? "execution level " + level : "no application manifest for an execution level") << ")\n";
    return 0;
}

// Comment lines, so that the dump still reads back as a manifest.
std::string DescribeImage(const std::string& packed)
{
    std::string lines;
    Signature signature = FindSignature(packed);
    if (!signature.present)
        lines += "# Not signed\n";
    else if (signature.endsFile)
        lines += "# Signed: certificate table of " + std::to_string(signature.tableSize) + " bytes\n";
    else
        lines += "# Signed, but changed after signing: the certificate table of " +
                 std::to_string(signature.tableSize) + " bytes does not end the file\n";
    LevelSlot slot;
    if (FindExecutionLevel(packed, slot))
        lines += "# Execution level: " + slot.level + "\n";
    else
        lines += "# Execution level: none asked (no application manifest with a requestedExecutionLevel)\n";
    return lines;
}

int Dump(const std::string& packedPath, std::ostream& out, std::ostream& err)
{
    std::string error;
    std::string packed;
    if (!ReadFile(packedPath, packed, error)) {
        err << "tvpack: " << error << ": Couldn't read uninstallation information.\n";
        return 1;
    }
    std::string plain;
    blockwriter::Contents contents;
    std::vector<std::string> warnings;
    Manifest manifest;
    if (!UnpackBlock(packed, plain, error) || !SplitPlainBlock(plain, contents, warnings, error) ||
        !ContentsToManifest(contents, manifest, warnings, error)) {
        err << "tvpack: " << packedPath << ": " << error << "\n";
        return 1;
    }
    for (const std::string& warning : warnings)
        err << "tvpack: " << packedPath << ": warning: " << warning << "\n";
    out << "# Uninstallation information of " << packedPath << "\n"
        << DescribeImage(packed) << FormatManifest(manifest);
    return 0;
}

int Scan(const std::string& folder, const std::string& windowsPath, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::string error;
    if (!ScanInstallation(folder, windowsPath, files, directories, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    out << FormatScan(files, directories);
    return 0;
}

}  // namespace

int RunTvpack(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string command = arguments.empty() ? std::string() : arguments[0];
    if (command == "pack") {
        std::vector<std::string> files;
        std::string elevation;
        bool understood = true;
        for (size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] != "--elevation")
                files.push_back(arguments[i]);
            else if (i + 1 < arguments.size() && elevation.empty() && IsExecutionLevel(arguments[i + 1]))
                elevation = arguments[++i];
            else
                understood = false;
        }
        if (understood && files.size() == 3)
            return Pack(files[0], files[1], files[2], elevation, out, err);
    }
    if (command == "dump" && arguments.size() == 2)
        return Dump(arguments[1], out, err);
    if (command == "scan" && arguments.size() == 4 && arguments[2] == "--as")
        return Scan(arguments[1], arguments[3], out, err);
    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsage;
        return 0;
    }
    err << kUsage;
    return 2;
}

}  // namespace tvpack
