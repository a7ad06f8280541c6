// tvpack's commands: pack a manifest into a copy of the uninstaller, check
// a manifest, dump a packed copy's block as a manifest, check what a run of
// one would do here, scan a staged installation folder, turn registry
// exports into a [Registry] section.
#include "tvpack/tvpack.h"

#include "tvblock/ExecutionLevel.h"
#include "tvblock/FileIo.h"
#include "tvblock/PackedBlock.h"
#include "tvblock/Packer.h"
#include "tvpack/Manifest.h"
#include "tvpack/RegFile.h"
#include "tvpack/tvpackCheck.h"
#include "tvpack/tvpackCommandLine.h"
#include "tvpack/tvpackScan.h"

namespace tvpack {

namespace {

const char kVersion[] = "tvpack 1.1";

// The command lines here are repeated in the usage texts of kCommands, which are shown for a wrong
// command line; a changed option needs both, and the option mask there.
const char kUsage[] =
    "usage: tvpack pack EXE MANIFEST OUT [--codepage N | --unicode] [--define NAME=VALUE]...\n"
    "                                       [--elevation LEVEL]\n"
    "                                       write a copy of EXE with MANIFEST's block appended,\n"
    "                                       laid out for signing afterwards; LEVEL (asInvoker,\n"
    "                                       highestAvailable or requireAdministrator) goes into\n"
    "                                       the copy's application manifest, by default\n"
    "                                       requireAdministrator when MANIFEST names anything\n"
    "                                       per-machine, else asInvoker\n"
    "       tvpack check-manifest MANIFEST [--codepage N | --unicode] [--define NAME=VALUE]...\n"
    "                                       check MANIFEST as pack does, writing nothing\n"
    "       tvpack dump PACKED-EXE [--codepage N]\n"
    "                                       print the block of PACKED-EXE as a manifest\n"
    "       tvpack check PACKED-EXE         what a run of PACKED-EXE would do on this machine now,\n"
    "                                       changing nothing (tvpack.exe only); exit code 0 when it\n"
    "                                       would leave nothing, 1 when it would leave something, 2\n"
    "                                       without a block\n"
    "       tvpack scan DIR --as WINDOWS-PATH\n"
    "                                       print the [Files] and [Directories] sections for\n"
    "                                       the staged folder DIR, installed as WINDOWS-PATH\n"
    "       tvpack reg FILE.reg... [--codepage N | --unicode]\n"
    "                                       print the [Registry] section of regedit exports\n"
    "       tvpack --version\n"
    "--codepage N is the uninstaller's ANSI code page (default 1252); manifests are UTF-8.\n"
    "--unicode: a UTF-8 block instead, for names in any script and paths of any length.\n";

// Ties the syntax of a command to the function that carries it out. The functions index
// line.operands without checking its size, so the operand names in syntax must cover the indexes
// that run uses.
struct Command {
    CommandSyntax syntax;
    int (*run)(const CommandLine& line, Sink& out, Sink& err);
};

// Findings go to err, which keeps what a command prints to out usable as a manifest when it is
// redirected.
void Report(const std::vector<Finding>& findings, const std::string& file, Sink& err)
{
    for (const Finding& finding : findings)
        err << "tvpack: " << FormatFinding(finding, file) << "\n";
}

// Reads and checks a manifest into the packer as pack does; false after an
// error, which has been reported with every warning.
bool LoadManifest(const std::string& path, const CommandLine& line, Packer& packer, size_t& warnings,
                  Sink& err)
{
    std::string error;
    std::string text;
    // A file that cannot be read leaves warnings untouched, so the callers set it to 0 first.
    if (!ReadFile(path, text, error)) {
        err << "tvpack: " << error << "\n";
        return false;
    }
    ReadOptions options;
    options.defines = line.defines;
    std::vector<Finding> findings;
    bool read = ReadManifest(text, path, options, packer, findings);
    // Reported before the result is looked at, so that a failed reading still shows its findings.
    Report(findings, path, err);
    warnings = 0;
    // Counts the findings that are not errors, for the closing line of check-manifest.
    for (const Finding& finding : findings)
        warnings += finding.error ? 0 : 1;
    // Both are needed: the reading itself may fail, and a reading that went through may still have
    // recorded an error.
    return read && !HasError(findings);
}

// Loads the uninstaller, then the manifest, and calls Write last, so an unusable EXE or a manifest
// with errors ends the command before OUT is written.
int Pack(const CommandLine& line, Sink& out, Sink& err)
{
    const std::string& manifestPath = line.operands[1];
    const std::string& outPath = line.operands[2];
    Packer packer(line.codePage, "line");
    std::string error;
    if (packer.LoadUninstaller(line.operands[0], error) != Packed) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    size_t warnings = 0;
    if (!LoadManifest(manifestPath, line, packer, warnings, err))
        return 1;
    PackSummary summary;
    PackOutcome outcome = packer.Write(outPath, line.elevation, summary, error);
    if (outcome != Packed) {
        // For NotReadBack the message is put under the manifest's path; for other outcomes the
        // error is printed as it stands.
        err << "tvpack: " << (outcome == NotReadBack ? manifestPath + ": " : std::string()) << error << "\n";
        return 1;
    }
    out << "tvpack: wrote " << outPath << " (" << std::to_string(summary.plainBytes) << " bytes of uninstallation information, "
        << (summary.hasLevel ? "execution level " + summary.level : "no application manifest for an execution level")
        << ")\n";
    return 0;
}

// Comment lines, so that the dump still reads back as a manifest.
std::string DescribeImage(const std::string& packed)
{
    // Each line starts with # and ends with a newline, since Dump puts the manifest's own text
    // directly after them.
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

// Shares LoadManifest with Pack but loads no uninstaller and calls no Write, so a fault in either
// of those shows up in pack alone. Warnings are counted in the message and leave the exit code at
// 0.
int CheckManifestOnly(const CommandLine& line, Sink& out, Sink& err)
{
    Packer packer(line.codePage, "line");
    size_t warnings = 0;
    if (!LoadManifest(line.operands[0], line, packer, warnings, err))
        return 1;
    out << "tvpack: " << line.operands[0] << ": no errors";
    if (warnings > 0)
        out << ", " << std::to_string(warnings) << (warnings == 1 ? " warning" : " warnings");
    out << "\n";
    return 0;
}

// Works in stages: read the file, unpack the block, split it into contents, turn those into a
// manifest. Nothing goes to out until all have succeeded, so a failed dump leaves no half manifest
// behind.
int Dump(const CommandLine& line, Sink& out, Sink& err)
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
        // A file without a block gets a message that says so in place of the unpacking error,
        // which would suggest a damaged one.
        if (HoldsOnlyImage(packed))
            error = "carries no uninstallation block (tvpack pack appends one to a copy)";
        err << "tvpack: " << packedPath << ": " << error << "\n";
        return 1;
    }
    // Both steps add to the same warnings, which are printed once both have succeeded.
    if (!SplitPlainBlock(plain, contents, warnings, error) ||
        !ContentsToManifest(contents, manifest, warnings, error)) {
        err << "tvpack: " << packedPath << ": " << error << "\n";
        return 1;
    }
    for (const std::string& warning : warnings)
        err << "tvpack: " << packedPath << ": warning: " << warning << "\n";
    // The block itself tells whether it is UTF-8, and then --codepage is passed over; for other
    // blocks the page of the command line decides how the bytes are read. The comment line reminds
    // the user to pack the result with --unicode, since a manifest's text is UTF-8 either way.
    out << "# Uninstallation information of " << packedPath << "\n" << DescribeImage(packed)
        << (contents.utf8 ? "# A UTF-8 block: pack it with --unicode\n" : "")
        << FormatManifest(manifest, contents.utf8 ? codepage::kUtf8Page : line.codePage);
    return 0;
}

// Hands on CheckPacked's exit code, in which 1 can mean that a run would leave something and not
// that the command failed.
int Check(const CommandLine& line, Sink& out, Sink& err)
{
    return CheckPacked(line.operands[0], out, err);
}

int Scan(const CommandLine& line, Sink& out, Sink& err)
{
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::string error;
    // Fills both lists before anything is printed, so a scan that fails prints no sections.
    if (!ScanInstallation(line.operands[0], line.as, files, directories, error)) {
        err << "tvpack: " << error << "\n";
        return 1;
    }
    out << FormatScan(files, directories);
    return 0;
}

// The exports' keys through the checks of pack, then printed from the
// names as the block would hold them.
int Reg(const CommandLine& line, Sink& out, Sink& err)
{
    // One tree gathers the keys of all the exports, so they are checked together and printed as
    // one section. The braces start it out empty.
    treewriter::Tree tree{};
    std::vector<Finding> findings;
    for (const std::string& path : line.operands) {
        std::string bytes;
        std::string error;
        // One unreadable export ends the command with nothing printed to out, even when others
        // before it were read.
        if (!ReadFile(path, bytes, error)) {
            err << "tvpack: " << error << "\n";
            return 1;
        }
        TakeRegExport(bytes, path, line.codePage, tree, findings);
    }
    Packer packer(line.codePage, "line");
    // The index serves both as the Root value and as the place in tree.roots, so the order of that
    // enum and of the array must agree.
    for (int root = 0; root < 4; ++root)
        packer.AddRegistryEntries(static_cast<treewriter::Root>(root), tree.roots[root], findings);
    // Runs after the entries of all four roots are in, so that it sees the whole set. Sorting
    // comes after it because the findings have by then been added by the export reader, the
    // entries and this check in turn.
    packer.Check(findings);
    SortFindings(findings);
    // No single file name is given, since the findings may come from several exports;
    // TakeRegExport was handed the path of each.
    Report(findings, std::string(), err);
    if (HasError(findings))
        return 1;
    out << FormatRegistrySection(packer.Entries().registry, line.codePage);
    return 0;
}

// Each entry holds the name, the operands, whether the last operand may be repeated (true for reg
// alone, as in FILE.reg...), the options it accepts as a bit mask (0 for check, which takes none),
// its usage line and its function. RunTvpack looks commands up here, so a new one needs an entry
// as well as its text in kUsage.
const Command kCommands[] = {
    {{"pack",
      {"EXE", "MANIFEST", "OUT"},
      false,
      CodePageOption | UnicodeOption | DefineOption | ElevationOption,
      "tvpack pack EXE MANIFEST OUT [--codepage N | --unicode] [--define NAME=VALUE]... [--elevation LEVEL]"},
     Pack},
    {{"check-manifest",
      {"MANIFEST"},
      false,
      CodePageOption | UnicodeOption | DefineOption,
      "tvpack check-manifest MANIFEST [--codepage N | --unicode] [--define NAME=VALUE]..."},
     CheckManifestOnly},
    {{"dump", {"PACKED-EXE"}, false, CodePageOption, "tvpack dump PACKED-EXE [--codepage N]"}, Dump},
    {{"check", {"PACKED-EXE"}, false, 0, "tvpack check PACKED-EXE"}, Check},
    {{"scan", {"DIR"}, false, AsOption, "tvpack scan DIR --as WINDOWS-PATH"}, Scan},
    {{"reg", {"FILE.reg"}, true, CodePageOption | UnicodeOption, "tvpack reg FILE.reg... [--codepage N | --unicode]"},
     Reg},
};

}  // namespace

int RunTvpack(const std::vector<std::string>& arguments, Sink& out, Sink& err)
{
    // With no arguments the name is empty and matches no command: the usage goes to err with exit
    // code 2, without the line on an unknown command. Asked for by help, the same text goes to out
    // with exit code 0.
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
    // The loop runs on after a match, so if two entries had the same name the later one would win.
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
    // Gets the arguments whole, the command's name still in front. A command line that it refuses
    // ends with 2 before the command has run.
    if (!ParseCommandLine(command->syntax, arguments, line, error)) {
        err << "tvpack " << command->syntax.name << ": " << error << "\nusage: " << command->syntax.usage << "\n";
        return 2;
    }
    // The command's own result becomes the exit code of the process.
    return command->run(line, out, err);
}

}  // namespace tvpack
