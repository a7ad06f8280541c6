// tvpack's commands: pack a manifest into a copy of the uninstaller, check
// a manifest, dump a packed copy's block as a manifest, scan a staged
// installation folder, turn registry exports into a [Registry] section.
#include "tools/tvpack.h"

#include <map>

#include "tools/BlockWriter.h"
#include "tools/CodePage.h"
#include "tools/FileIo.h"
#include "tools/Manifest.h"
#include "tools/PeImage.h"
#include "tools/RegFile.h"
#include "tools/tvpackBlock.h"
#include "tools/tvpackScan.h"

namespace tvpack {

namespace {

const char kVersion[] = "tvpack 1.1";

const char kUsage[] =
    "usage: tvpack pack EXE MANIFEST OUT [--codepage N] [--define NAME=VALUE]...\n"
    "                                       write a copy of EXE with MANIFEST's block appended\n"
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

// The options a command takes.
enum OptionBit { CodePageOption = 1, DefineOption = 2, AsOption = 4 };

struct CommandLine {
    std::vector<std::string> operands;
    unsigned codePage = codepage::kDefaultPage;
    std::map<std::string, std::string> defines;
    bool hasAs = false;
    std::string as;
};

struct Command {
    const char* name;
    // Operand names; with repeatsLast, one or more of the last.
    std::vector<const char*> operands;
    bool repeatsLast;
    unsigned options;
    const char* usage;
    int (*run)(const CommandLine& line, std::ostream& out, std::ostream& err);
};

struct Option {
    const char* name;
    OptionBit bit;
};
const Option kOptions[] = {{"--codepage", CodePageOption}, {"--define", DefineOption}, {"--as", AsOption}};

// The option of that name that the command takes; null with error else.
const Option* FindOption(const Command& command, const std::string& name, std::string& error)
{
    for (const Option& option : kOptions) {
        if (name != option.name)
            continue;
        if ((command.options & option.bit) == 0) {
            error = name + " is not an option of tvpack " + command.name;
            return nullptr;
        }
        return &option;
    }
    error = "unknown option " + name;
    return nullptr;
}

// One option's value; false with error for a wrong one.
bool TakeOption(const Option& option, const std::string& value, CommandLine& line, std::string& error)
{
    if (option.bit == CodePageOption) {
        unsigned page = 0;
        bool digits = !value.empty() && value.size() <= 5;
        for (char c : value) {
            digits = digits && c >= '0' && c <= '9';
            page = page * 10 + static_cast<unsigned>(c - '0');
        }
        if (!digits) {
            error = "--codepage needs the number of a code page, such as 1250";
            return false;
        }
        if (!codepage::IsAnsiPage(page)) {
            error =
                "--codepage " + value +
                ": the uninstaller runs under an ANSI code page of Windows: 874, 932, 936, 949, 950 or 1250 to 1258";
            return false;
        }
        line.codePage = page;
        return true;
    }
    if (option.bit == DefineOption) {
        size_t equals = value.find('=');
        std::string variable = value.substr(0, equals);
        if (equals == std::string::npos || !IsVariableName(variable)) {
            error = "--define needs NAME=VALUE, the NAME of letters, digits and _";
            return false;
        }
        if (!line.defines.emplace(variable, value.substr(equals + 1)).second) {
            error = "--define " + variable + " is given twice";
            return false;
        }
        return true;
    }
    line.hasAs = true;
    line.as = value;
    return true;
}

// Splits a command's arguments into operands and options: "--name VALUE"
// or "--name=VALUE", anywhere; "--" ends the options.
bool ParseCommandLine(const Command& command, const std::vector<std::string>& arguments, CommandLine& line,
                      std::string& error)
{
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.compare(0, 2, "--") != 0) {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        size_t equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        const Option* option = FindOption(command, name, error);
        if (option == nullptr)
            return false;
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        if (!TakeOption(*option, value, line, error))
            return false;
    }
    size_t needed = command.operands.size();
    if (line.operands.size() < needed) {
        error = std::string(command.operands[line.operands.size()]) + " is missing";
        return false;
    }
    if (line.operands.size() > needed && !command.repeatsLast) {
        error = "unexpected argument \"" + line.operands[needed] + "\"";
        return false;
    }
    if ((command.options & AsOption) != 0 && !line.hasAs) {
        error = "--as WINDOWS-PATH is missing (the Windows path that the folder is installed as)";
        return false;
    }
    return true;
}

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
    if (CarriesBlock(image)) {
        err << "tvpack: " << exePath
            << ": already carries an uninstallation block; pack an unpacked copy of the uninstaller\n";
        return 1;
    }
    Manifest manifest;
    size_t warnings = 0;
    if (!LoadManifest(manifestPath, line, manifest, warnings, err))
        return 1;
    blockwriter::Contents contents = BuildContents(manifest);
    std::string packed = blockwriter::Pack(image, contents);
    // The block must stay below 2 GiB: the uninstaller seeks to it with a
    // signed 32-bit distance.
    if (image.size() >= 0x80000000u || packed.size() > 0xFFFFFFFFu) {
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
    out << "tvpack: wrote " << outPath << " (" << plain.size() << " bytes of uninstallation information)\n";
    return 0;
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
    out << "# Uninstallation information of " << packedPath << "\n" << FormatManifest(manifest, line.codePage);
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
    {"pack",
     {"EXE", "MANIFEST", "OUT"},
     false,
     CodePageOption | DefineOption,
     "tvpack pack EXE MANIFEST OUT [--codepage N] [--define NAME=VALUE]...",
     Pack},
    {"check-manifest",
     {"MANIFEST"},
     false,
     CodePageOption | DefineOption,
     "tvpack check-manifest MANIFEST [--codepage N] [--define NAME=VALUE]...",
     CheckManifestOnly},
    {"dump", {"PACKED-EXE"}, false, CodePageOption, "tvpack dump PACKED-EXE [--codepage N]", Dump},
    {"scan", {"DIR"}, false, AsOption, "tvpack scan DIR --as WINDOWS-PATH", Scan},
    {"reg", {"FILE.reg"}, true, CodePageOption, "tvpack reg FILE.reg... [--codepage N]", Reg},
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
        if (name == known.name)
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
    if (!ParseCommandLine(*command, arguments, line, error)) {
        err << "tvpack " << command->name << ": " << error << "\nusage: " << command->usage << "\n";
        return 2;
    }
    return command->run(line, out, err);
}

}  // namespace tvpack
