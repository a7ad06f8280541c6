// tvpack's commands: pack a manifest into a copy of the uninstaller, check
// a manifest, dump a packed copy's block as a manifest, scan a staged
// installation folder, turn registry exports into a [Registry] section.
#include "tools/tvpack.h"

#include "info/BlockFormat.h"
#include "tools/BlockWriter.h"
#include "tools/ExecutionLevel.h"
#include "tools/FileIo.h"
#include "tools/Manifest.h"
#include "tools/RegFile.h"
#include "tools/tvpackBlock.h"
#include "tools/tvpackCommandLine.h"
#include "tools/tvpackScan.h"

namespace tvpack {

namespace {

const char kVersion[] = "tvpack 1.1";

const char kUsage[] =
    "usage: tvpack pack EXE MANIFEST OUT [--codepage N] [--define NAME=VALUE]... [--elevation LEVEL]\n"
    "                                       write a copy of EXE with MANIFEST's block appended,\n"
    "                                       laid out for signing afterwards; LEVEL (asInvoker,\n"
    "                                       highestAvailable or requireAdministrator) goes into\n"
    "                                       the copy's application manifest, by default\n"
    "                                       requireAdministrator when MANIFEST names anything\n"
    "                                       per-machine, else asInvoker\n"
    "       tvpack check-manifest MANIFEST [--codepage N] [--define NAME=VALUE]...\n"
    "                                       check MANIFEST as pack does, writing nothing\n"
    "       tvpack dump PACKED-EXE [--codepage N]\n"
    "                                       print the block of PACKED-EXE as a manifest\n"
    "       tvpack scan DIR --as WINDOWS-PATH\n"
    "                                       print the [Files] and [Directories] sections for\n"
    "                                       the staged folder DIR, installed as WINDOWS-PATH\n"
    "       tvpack reg FILE.reg... [--codepage N]\n"
    "                                       print the [Registry] section of regedit exports\n"
    "       tvpack --version\n"
    "--codepage N is the uninstaller's ANSI code page (default 1252); manifests are UTF-8.\n";

struct Command {
    CommandSyntax syntax;
    int (*run)(const CommandLine& line, std::ostream& out, std::ostream& err);
};

void Report(const std::vector<Finding>& findings, const std::string& file, std::ostream& err)
{
    for (const Finding& finding : findings)
        err << "tvpack: " << FormatFinding(finding, file) << "\n";
}

// Reads and checks a manifest as pack does; false after an error, which
// has been reported with every warning.
bool LoadManifest(const std::string& path, const CommandLine& line, Manifest& manifest, size_t& warnings,
                  std::ostream& err)
{
    std::string error;
    std::string text;
    if (!ReadFile(path, text, error)) {
        err << "tvpack: " << error << "\n";
        return false;
    }
    ReadOptions options;
    options.codePage = line.codePage;
    options.defines = line.defines;
    std::vector<Finding> findings;
    bool read = ReadManifest(text, path, options, manifest, findings);
    Report(findings, path, err);
    warnings = 0;
    for (const Finding& finding : findings)
        warnings += finding.error ? 0 : 1;
    return read && !HasError(findings);
}

bool SameContents(const blockwriter::Contents& a, const blockwriter::Contents& b)
{
    return a.productName == b.productName && a.preUninstallCode == b.preUninstallCode &&
           a.preUninstallProgram == b.preUninstallProgram && a.shared == b.shared && a.backups == b.backups &&
           a.files == b.files && a.directories == b.directories && a.registry == b.registry;
}

int Pack(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    const std::string& exePath = line.operands[0];
    const std::string& manifestPath = line.operands[1];
    const std::string& outPath = line.operands[2];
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
    Manifest manifest;
    size_t warnings = 0;
    if (!LoadManifest(manifestPath, line, manifest, warnings, err))
        return 1;

    // The level is written into the image in place; an uninstaller without
    // a manifest is packed as it is unless a level was asked for.
    const std::string& elevation = line.elevation;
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
    std::vector<std::string> readWarnings;
    if (!UnpackBlock(packed, plain, error) || !SplitPlainBlock(plain, back, readWarnings, error) ||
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

int CheckManifestOnly(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    Manifest manifest;
    size_t warnings = 0;
    if (!LoadManifest(line.operands[0], line, manifest, warnings, err))
        return 1;
    out << "tvpack: " << line.operands[0] << ": no errors";
    if (warnings > 0)
        out << ", " << warnings << (warnings == 1 ? " warning" : " warnings");
    out << "\n";
    return 0;
}

int Dump(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    const std::string& packedPath = line.operands[0];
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
    if (!UnpackBlock(packed, plain, error)) {
        if (HoldsOnlyImage(packed))
            error = "carries no uninstallation block (tvpack pack appends one to a copy)";
        err << "tvpack: " << packedPath << ": " << error << "\n";
        return 1;
    }
    if (!SplitPlainBlock(plain, contents, warnings, error) ||
        !ContentsToManifest(contents, manifest, warnings, error)) {
        err << "tvpack: " << packedPath << ": " << error << "\n";
        return 1;
    }
    for (const std::string& warning : warnings)
        err << "tvpack: " << packedPath << ": warning: " << warning << "\n";
    out << "# Uninstallation information of " << packedPath << "\n"
        << DescribeImage(packed) << FormatManifest(manifest, line.codePage);
    return 0;
}

int Scan(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::string error;
    if (!ScanInstallation(line.operands[0], line.as, files, directories, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    out << FormatScan(files, directories);
    return 0;
}

int Reg(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    treewriter::Tree tree{};
    std::vector<Finding> findings;
    for (const std::string& path : line.operands) {
        std::string bytes;
        std::string error;
        if (!ReadFile(path, bytes, error)) {
            err << "tvpack: " << error << "\n";
            return 1;
        }
        std::vector<RegKey> keys;
        if (ReadRegFile(bytes, path, line.codePage, keys, findings))
            AddRegKeys(keys, tree);
    }
    Report(findings, std::string(), err);
    if (HasError(findings))
        return 1;
    out << FormatRegistrySection(tree);
    return 0;
}

const Command kCommands[] = {
    {{"pack",
      {"EXE", "MANIFEST", "OUT"},
      false,
      CodePageOption | DefineOption | ElevationOption,
      "tvpack pack EXE MANIFEST OUT [--codepage N] [--define NAME=VALUE]... [--elevation LEVEL]"},
     Pack},
    {{"check-manifest",
      {"MANIFEST"},
      false,
      CodePageOption | DefineOption,
      "tvpack check-manifest MANIFEST [--codepage N] [--define NAME=VALUE]..."},
     CheckManifestOnly},
    {{"dump", {"PACKED-EXE"}, false, CodePageOption, "tvpack dump PACKED-EXE [--codepage N]"}, Dump},
    {{"scan", {"DIR"}, false, AsOption, "tvpack scan DIR --as WINDOWS-PATH"}, Scan},
    {{"reg", {"FILE.reg"}, true, CodePageOption, "tvpack reg FILE.reg... [--codepage N]"}, Reg},
};

}  // namespace

int RunTvpack(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    std::string name = arguments.empty() ? std::string() : arguments[0];
    if (name == "--version" || name == "version") {
        out << kVersion << "\n";
        return 0;
    }
    if (name == "help" || name == "--help" || name == "-h") {
        out << kUsage;
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& known : kCommands) {
        if (name == known.syntax.name)
            command = &known;
    }
    if (command == nullptr) {
        if (!name.empty())
            err << "tvpack: unknown command \"" << name << "\"\n";
        err << kUsage;
        return 2;
    }
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(command->syntax, arguments, line, error)) {
        err << "tvpack " << command->syntax.name << ": " << error << "\nusage: " << command->syntax.usage << "\n";
        return 2;
    }
    return command->run(line, out, err);
}

}  // namespace tvpack
