// The checks on what a manifest describes, apart from its text: one entry
// at a time, then the whole.
#include "tvblock/ManifestChecks.h"

#include <algorithm>
#include <map>

#include "info/BlockFormat.h"
#include "info/InstallationPath.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/CodePage.h"
#include "tvblock/Digits.h"
#include "tvblock/PackedBlock.h"

namespace tvpack {

namespace {

// Checks a manifest's entries in two stages and adds what it finds to one list of errors and
// warnings. CheckField judges a single text by the rules of its kind, in the code page of the
// block, and stops at the first problem. CheckWhole then compares the entries with one another
// through PathKey, which assumes paths that CheckField has accepted, and ends by building the
// block and running the reader's checks on it. That last step looks at the errors already in the
// list, so the same list should go through both stages. FormatFinding and SortFindings prepare the
// result for display.
struct FieldRules {
    const char* what;
    bool isPath;
    // The text ends a line of the block, right before its CR LF.
    bool endsLine;
    // A TAB separates the fields of its line.
    bool tabSeparated;
    // When false, CheckField refuses an empty text.
    bool mayBeEmpty;
};

// The four flags stand in the order of the struct: path, ends a line, separated by TAB, may be
// empty. A new kind needs its own case, or it gets the rules of a registry name.
FieldRules RulesOf(FieldKind kind)
{
    switch (kind) {
    case ProductField:
        return {"Product", false, false, false, false};
    case PreUninstallCodeField:
        return {"PreUninstallCode", false, false, false, true};
    case PreUninstallProgramField:
        return {"PreUninstallProgram", true, true, false, true};
    case UninstallerField:
        return {"Uninstaller", true, false, false, false};
    case SharedField:
        return {"a Shared path", true, true, false, false};
    case BackupField:
        return {"the backup path", true, false, true, false};
    case BackupTargetField:
        return {"the target path", true, false, true, false};
    case FileField:
        return {"a Files path", true, true, false, false};
    case DirectoryField:
        return {"a Directories path", true, true, false, false};
    case KeyNameField:
        return {"a key name", false, false, false, false};
    default:
        // An empty registry name is allowed because a key's default value has no name. Key names
        // have their own case, where empty is refused.
        return {"a registry name", false, false, false, true};
    }
}

size_t CountCharacters(const std::string& utf8)
{
    size_t characters = 0;
    for (char c : utf8)
        characters += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return characters;
}

// As Windows counts a path's characters: a character outside the Basic
// Multilingual Plane (4 bytes in UTF-8) takes two.
size_t CountUtf16Units(const std::string& utf8)
{
    size_t units = CountCharacters(utf8);
    for (char c : utf8)
        units += (static_cast<unsigned char>(c) & 0xF8) == 0xF0 ? 1 : 0;
    return units;
}

// Why a path of a UTF-8 block is longer than the run passes: its own
// path in MAX_PATH - 1 characters, any other in the long form, which holds
// 32,767 with \\?\ (\\?\UNC for a share) in front. Empty when it fits.
std::string Utf8LengthProblem(const std::string& path, bool own)
{
    size_t units = CountUtf16Units(path);
    size_t most = own ? kMaxPathBytes : kMaxLongPathUnits - (path.compare(0, 2, "\\\\") == 0 ? 6 : 4);
    if (units <= most)
        return std::string();
    return "the path is " + std::to_string(units) + " characters long; the uninstaller passes at most " +
           std::to_string(most);
}

// A registry name that the registry cannot hold; the checks of the reader
// come first.
std::string RegistryNameProblem(FieldKind kind, const std::string& readable)
{
    // Just key names are refused for a backslash; a value name may hold one.
    if (kind == KeyNameField && readable.find('\\') != std::string::npos)
        return "the key name \"" + readable +
               "\" holds \\, which separates the keys of a path: write each key on a line of its own, one level "
               "deeper";
    size_t most = kind == KeyNameField ? kMaxKeyNameCharacters : kMaxValueNameCharacters;
    if (CountCharacters(readable) > most)
        return std::string(kind == KeyNameField ? "a key name" : "a value name") + " longer than " +
               std::to_string(most) + " characters, the most the registry holds";
    return std::string();
}

// The size comes first, since the subtraction would wrap around for a text shorter than the tail.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Changes ASCII letters alone. Bytes of 0x80 and above stay, so UTF-8 sequences remain whole, but
// accented letters that differ in case compare as different.
std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The text in UTF-8 for messages and name checks; the bytes themselves
// where the code page does not define them.
std::string Readable(const std::string& bytes, unsigned codePage)
{
    std::string utf8;
    return codepage::ToUtf8(bytes, codePage, utf8) ? utf8 : bytes;
}

std::vector<std::string> SplitNames(const std::string& path)
{
    std::vector<std::string> names;
    size_t from = 0;
    // The bound includes size() so that the text after a trailing backslash is looked at too; it
    // is empty and is dropped. \\server\share gives server and share, and an empty path gives no
    // names.
    while (from <= path.size()) {
        size_t slash = path.find('\\', from);
        std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        // Windows reads repeated separators as one.
        if (!name.empty())
            names.push_back(name);
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return names;
}

// The rule's refusal of a path or a name: its reason, and what to write
// instead.
std::string Refusal(const std::string& readable, PathVerdict verdict)
{
    std::string hint;
    switch (verdict) {
    case PathNotFullyQualified:
        hint = "; write C:\\... or \\\\server\\share\\...";
        break;
    case PathDeviceForm:
        hint = " (\\\\.\\, \\\\?\\ or \\??\\, with either slash); write C:\\... or \\\\server\\share\\...";
        break;
    case PathDotName:
        hint = "; write the path without it";
        break;
    case PathTrailingDotOrBlank:
        hint = ", which Windows drops, so that it would name another file or folder";
        break;
    default:
        hint = "; write Windows paths with backslashes";
        break;
    }
    return "\"" + readable + "\": " + PathReason(verdict) + hint;
}

// Why the run's path rule refuses a path's bytes (lead bytes of their code
// page; code page 0: UTF-8), or a name in it that Windows cannot hold;
// empty when neither.
std::string PathRuleProblem(const std::string& bytes, const LeadBytes& lead, unsigned codePage)
{
    // Messages and name checks need UTF-8. Under code page 0 the text is UTF-8 already and is
    // passed on as it is.
    auto readable = [codePage](const std::string& text) { return codePage == 0 ? text : Readable(text, codePage); };
    uint32_t root = 0;
    PathVerdict verdict = JudgePath(bytes.c_str(), lead, &root);
    if (verdict != PathAccepted)
        return Refusal(readable(bytes), verdict);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // JudgePath has set root to the offset where the names begin, so the drive or share in front
    // is not checked as a name.
    for (uint32_t start = root; start < length;) {
        // The search needs the lead bytes because in a double-byte code page the second byte of a
        // character can have the value of a backslash, as in Shift-JIS, and a plain search would
        // cut the character in two.
        uint32_t end = FindBackslash(bytes.data(), length, start, lead);
        // Two backslashes in a row give an empty piece, which is skipped rather than refused.
        std::string problem = end > start ? WindowsNameProblem(readable(bytes.substr(start, end - start))) : std::string();
        if (!problem.empty())
            return problem;
        start = end + 1;
    }
    return std::string();
}

// The comparison form of a path that the rule accepts: A to Z in
// capitals, no trailing backslash but after a drive.
std::string PathKey(const std::string& bytes, unsigned codePage)
{
    std::string key = Upper(Readable(bytes, codePage));
    while (key.size() > 3 && key.back() == '\\')
        key.pop_back();
    return key;
}

// A path's text up to its last name, for messages.
std::string FolderOf(const std::string& readable)
{
    size_t slash = readable.find_last_of("\\/");
    return slash == std::string::npos ? readable : readable.substr(0, slash);
}

// The folder holding a path's last name; empty at a drive or share root.
std::string Parent(const std::string& key)
{
    size_t slash = key.rfind('\\');
    if (slash == std::string::npos || slash < 3)
        return std::string();
    std::string parent = key.substr(0, slash);
    if (parent.size() == 2 && parent[1] == ':')
        return std::string();
    // \\server\share itself
    if (parent.compare(0, 2, "\\\\") == 0 && SplitNames(parent.substr(2)).size() < 3)
        return std::string();
    return parent;
}

void Warn(std::vector<Finding>& findings, int line, const std::string& message)
{
    findings.push_back(Finding{false, std::string(), line, message});
}

void Refuse(std::vector<Finding>& findings, int line, const std::string& message)
{
    findings.push_back(Finding{true, std::string(), line, message});
}

// words and "line 7" in a manifest; nothing for the library's calls,
// whose messages name the entries by their paths alone.
std::string OnLine(const Manifest& manifest, const std::string& before, int line, const std::string& after = "")
{
    if (manifest.lineWord[0] == '\0' || line <= 0)
        return std::string();
    return before + manifest.lineWord + " " + std::to_string(line) + after;
}

void CheckDuplicates(const Manifest& manifest, const std::vector<ListedPath>& paths, const char* section,
                     unsigned codePage, std::vector<Finding>& findings)
{
    std::map<std::string, int> seen;
    for (const ListedPath& path : paths) {
        // emplace keeps the first entry, so a third listing also points to the first line. A
        // repeat is a warning and does not stop the block.
        auto inserted = seen.emplace(PathKey(path.path, codePage), path.line);
        if (!inserted.second)
            Warn(findings, path.line,
                 "\"" + Readable(path.path, codePage) + "\" is listed twice under [" + section + "]" +
                     OnLine(manifest, " (first on ", inserted.first->second, ")"));
    }
}

void CheckRegistryDuplicates(const Manifest& manifest, const treewriter::Key& key, unsigned codePage,
                             std::vector<Finding>& findings)
{
    std::map<std::string, int> values;
    for (const treewriter::Value& value : key.values) {
        // Names are compared without regard to ASCII case, as registry names ignore case.
        auto inserted = values.emplace(Upper(value.name), value.line);
        // Entries without a line number are passed over, on either side of the pair.
        if (!inserted.second && value.line > 0 && inserted.first->second > 0)
            findings.push_back(Finding{false, value.file, value.line,
                                       "the value \"" + Readable(value.name, codePage) + "\" is listed twice under the same key" +
                                           OnLine(manifest, " (first on ", inserted.first->second, ")")});
    }
    std::map<std::string, int> subkeys;
    for (const treewriter::Key& subkey : key.subkeys) {
        auto inserted = subkeys.emplace(Upper(subkey.name), subkey.line);
        if (!inserted.second && subkey.line > 0 && inserted.first->second > 0)
            findings.push_back(Finding{false, subkey.file, subkey.line,
                                       "the key \"" + Readable(subkey.name, codePage) + "\" is listed twice under the same key" +
                                           OnLine(manifest, " (first on ", inserted.first->second, ")")});
        // Goes down into a repeated key as well, since its own values and subkeys may hold
        // repeats.
        CheckRegistryDuplicates(manifest, subkey, codePage, findings);
    }
}

// The first key below a root deeper than the reader's limit, for the
// message only: whether the tree is refused is CheckTree's answer.
const treewriter::Key* TooDeep(const treewriter::Tree& tree)
{
    size_t depth = 0;
    for (const treewriter::Key& root : tree.roots) {
        const treewriter::Key* deep = FindTooDeep(root, depth);
        if (deep != nullptr)
            return deep;
    }
    return nullptr;
}

void CheckBlock(const Manifest& manifest, std::vector<Finding>& findings)
{
    // contents must outlive tree, which points into its registry bytes without owning them.
    blockwriter::Contents contents = BuildContents(manifest);
    TreeBytes tree = {reinterpret_cast<const uint8_t*>(contents.registry.data()),
                      static_cast<uint32_t>(contents.registry.size())};
    // The answer -2 is the one reported as nesting too deep. It is handled before the general
    // check so that the message can name a key and its line.
    if (CheckTree(tree) == -2) {
        const treewriter::Key* deep = TooDeep(manifest.registry);
        findings.push_back(Finding{true, deep != nullptr ? deep->file : std::string(), deep != nullptr ? deep->line : 0,
                                   "the registry tree nests deeper than " + std::to_string(kMaxTreeDepth) +
                                       " keys below its root here; the uninstaller refuses such a block as corrupt"});
        return;
    }
    // Entries already refused would most likely spoil the block too, and a second, vaguer message
    // would add nothing.
    if (HasError(findings))
        return;
    std::string plain = blockwriter::PlainBlock(contents);
    if (!IsSoundPlainBlock(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<uint32_t>(plain.size())))
        Refuse(findings, 0, "the uninstaller would refuse this block as corrupt");
}

}  // namespace

// Expects one name in UTF-8, without its path, and returns the first problem or an empty string.
// It serves PathRuleProblem for each name below the root.
std::string WindowsNameProblem(const std::string& name)
{
    PathVerdict verdict = JudgeName(name.data(), static_cast<uint32_t>(name.size()), kNoLeadBytes);
    if (verdict != PathAccepted)
        return Refusal(name, verdict);
    for (char c : name) {
        // char may be signed; without the cast, the bytes of accented letters would be negative
        // and pass for control characters.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            return std::string("\"") + name + "\" holds the control character U+" + Hex(byte, 4) +
                   ", which no Windows name holds";
        }
        // A NUL cannot reach this search, as the test above returns for it.
        if (std::string("<>:\"/\\|?*").find(c) != std::string::npos)
            return "\"" + name + "\" holds " + c + ", which no Windows name holds";
    }
    if (CountCharacters(name) > kMaxNameCharacters)
        return "\"" + name.substr(0, 20) + "...\" is longer than " + std::to_string(kMaxNameCharacters) +
               " characters, the most a Windows name holds";
    // Windows looks at the part before the first dot and ignores blanks at its end, so "con .txt"
    // is cut to "CON " and then to "CON", which is a device.
    std::string base = Upper(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    bool device = false;
    for (const char* reserved : kDevices)
        device = device || base == reserved;
    // COM and LPT are reserved with one digit or with a superscript 1, 2 or 3, which are two bytes
    // each in UTF-8. COM1 is refused; COM10 has five characters and passes. substr(3) cannot
    // throw, because the comparison before it has found three characters.
    if ((base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
        ((base.size() == 4 && base[3] >= '0' && base[3] <= '9') || base.substr(3) == "\xC2\xB9" ||
         base.substr(3) == "\xC2\xB2" || base.substr(3) == "\xC2\xB3"))
        device = true;
    if (device)
        return "\"" + name + "\" names the device " + base +
               " on Windows, with or without an extension: no file or folder can have that name";
    return std::string();
}

// Returns a key one level past the limit, or null and depth untouched. The root is at depth 0.
// With several such keys, the one returned need not be the first listed, since the last subkey
// pushed is looked at first.
const treewriter::Key* FindTooDeep(const treewriter::Key& root, size_t& depth)
{
    struct Level {
        const treewriter::Key* key;
        size_t depth;
    };
    // A stack of its own instead of recursion, so that a very deep tree cannot exhaust the call
    // stack.
    std::vector<Level> pending(1, Level{&root, 0});
    while (!pending.empty()) {
        Level level = pending.back();
        pending.pop_back();
        if (level.depth > kMaxTreeDepth) {
            depth = level.depth;
            // Subkeys are pushed just for levels within the limit, so the key found here is at
            // exactly kMaxTreeDepth + 1.
            return level.key;
        }
        for (const treewriter::Key& subkey : level.key->subkeys)
            pending.push_back(Level{&subkey, level.depth + 1});
    }
    return nullptr;
}

std::string NestingProblem(size_t depth)
{
    // The limit itself is still allowed, in step with FindTooDeep.
    if (depth <= kMaxTreeDepth)
        return std::string();
    return "the key is nested " + std::to_string(depth) + " keys below its root; the registry holds at most " +
           std::to_string(kMaxTreeDepth) + ", and the uninstaller refuses a deeper tree as corrupt";
}

std::string FullPathProblem(const std::string& path)
{
    // Code page 0 marks the text as UTF-8, where no byte of a longer character can look like a
    // backslash, so no lead bytes are needed.
    return PathRuleProblem(path, kNoLeadBytes, 0);
}

std::string FormatFinding(const Finding& finding, const std::string& manifestFile)
{
    std::string text = finding.file.empty() ? manifestFile : finding.file;
    if (finding.line > 0)
        text += ":" + std::to_string(finding.line);
    text += finding.error ? ": " : ": warning: ";
    return text + finding.message;
}

void SortFindings(std::vector<Finding>& findings)
{
    // Findings on the same line keep the order in which they were made. Those with an empty file,
    // the manifest's own, come first.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
}

std::string PlaceOf(const std::string& file, int line)
{
    return file + '\n' + std::to_string(line);
}

bool HasError(const std::vector<Finding>& findings)
{
    for (const Finding& finding : findings) {
        if (finding.error)
            return true;
    }
    return false;
}

void CheckField(FieldKind kind, const std::string& bytes, unsigned codePage, int line, std::vector<Finding>& findings)
{
    FieldRules rules = RulesOf(kind);
    std::string what = rules.what;
    // Handled first, since the checks below concern content. Both PreUninstall texts and registry
    // value names may be empty and pass without a finding.
    if (bytes.empty()) {
        if (kind == KeyNameField)
            Refuse(findings, line, "a key name is empty: no key has an empty name, so the run could not remove it");
        else if (!rules.mayBeEmpty)
            Refuse(findings, line, kind == ProductField ? "the product name is empty" : what + " is empty");
        return;
    }
    // Comes before the path rule, which takes the bytes as a C string and would judge just the
    // part in front of the NUL.
    if (bytes.find('\0') != std::string::npos) {
        Refuse(findings, line, what + " holds a NUL byte");
        return;
    }
    // The tree's names end at NUL alone; the other texts are lines.
    bool isName = kind == RegistryNameField || kind == KeyNameField;
    // CR LF ends a line in the block, so a text holding it would be split in two. A CR or LF alone
    // is not refused here.
    if (!isName && bytes.find("\r\n") != std::string::npos) {
        Refuse(findings, line, what + " holds CR LF");
        return;
    }
    if (rules.endsLine) {
        for (const SectionHeader& section : kSectionHeaders) {
            // Such a text is followed by CR LF in the block, so its tail together with that line
            // end would look just like a header line.
            std::string header = std::string(section.name) + ":";
            if (EndsWith(bytes, header)) {
                Refuse(findings, line,
                       what + " ends with \"" + header + "\", which the uninstaller would read as a section header");
                return;
            }
        }
    }
    if (rules.tabSeparated && bytes.find('\t') != std::string::npos) {
        Refuse(findings, line, what + " holds a TAB, which separates the fields in the block");
        return;
    }
    bool utf8Block = codePage == codepage::kUtf8Page;
    // Comes before the checks that count characters by their lead bytes, which mean something in
    // valid UTF-8 alone.
    if (utf8Block && !codepage::IsUtf8(bytes)) {
        Refuse(findings, line, what + " is not valid UTF-8, which every text of a UTF-8 block is");
        return;
    }
    // Names in the registry tree are done after this; the path rules below do not apply to them.
    if (isName) {
        std::string problem = RegistryNameProblem(kind, Readable(bytes, codePage));
        if (!problem.empty())
            Refuse(findings, line, problem);
        return;
    }
    if (!rules.isPath)
        return;
    // The rule of the run, on the bytes it will read, in the code page it
    // will read them in.
    std::string problem = PathRuleProblem(bytes, codepage::LeadBytesOf(codePage), codePage);
    if (!problem.empty()) {
        Refuse(findings, line, problem);
        return;
    }
    if (utf8Block) {
        // The uninstaller's own path gets the short limit, other paths the long one.
        problem = Utf8LengthProblem(bytes, kind == UninstallerField);
        if (!problem.empty())
            Refuse(findings, line, problem);
        return;
    }
    // In other code pages the limit counts bytes, not characters: a path of 200 two-byte
    // characters and 3 single bytes is 403 bytes long and is measured as that.
    if (bytes.size() > kMaxPathBytes) {
        Refuse(findings, line,
               "the path is " + std::to_string(bytes.size()) + " bytes long in code page " + std::to_string(codePage) +
                   "; the uninstaller passes at most " + std::to_string(kMaxPathBytes) +
                   " (MAX_PATH - 1), a UTF-8 block up to 32,763 characters");
        return;
    }
}

void CheckWhole(const Manifest& manifest, unsigned codePage, std::vector<Finding>& findings)
{
    CheckDuplicates(manifest, manifest.shared, "Shared", codePage, findings);
    CheckDuplicates(manifest, manifest.files, "Files", codePage, findings);
    CheckDuplicates(manifest, manifest.directories, "Directories", codePage, findings);
    std::map<std::string, int> targets;
    for (const Backup& backup : manifest.backups) {
        // The key is the target, not the backup: two different backups restored to one place draw
        // the warning.
        auto inserted = targets.emplace(PathKey(backup.target, codePage), backup.line);
        if (!inserted.second)
            Warn(findings, backup.line,
                 "restores \"" + Readable(backup.target, codePage) + "\", as an earlier backup does" +
                     OnLine(manifest, " (", inserted.first->second, ")"));
    }

    std::map<std::string, int> shared;
    for (const ListedPath& path : manifest.shared)
        shared.emplace(PathKey(path.path, codePage), path.line);
    for (const ListedPath& file : manifest.files) {
        // A file listed as shared and as a plain file is a warning, not an error, so the manifest
        // can still be packed.
        auto found = shared.find(PathKey(file.path, codePage));
        if (found != shared.end())
            Warn(findings, file.line,
                 "\"" + Readable(file.path, codePage) + "\" is also listed under [Shared]" +
                     OnLine(manifest, " (", found->second, ")") +
                     ": the Files step deletes it even while other programs still use it");
    }

    // Each directory's first line, to find those listed before one inside.
    std::map<std::string, int> directories;
    // Holds the first position of each directory. The order of removal is the order of the list,
    // so positions and not line numbers decide.
    std::map<std::string, size_t> firstIndex;
    for (size_t i = 0; i < manifest.directories.size(); ++i) {
        std::string key = PathKey(manifest.directories[i].path, codePage);
        directories.emplace(key, manifest.directories[i].line);
        firstIndex.emplace(key, i);
    }
    std::map<std::string, bool> reported;
    for (size_t i = 0; i < manifest.directories.size(); ++i) {
        std::string key = PathKey(manifest.directories[i].path, codePage);
        // Climbs past folders that are not listed, so that C:\A is found above C:\A\B\C even when
        // C:\A\B is missing from the list.
        for (std::string above = Parent(key); !above.empty(); above = Parent(above)) {
            // With C:\A at 0 and C:\A\B at 1, the inner one finds its parent at 0, which would be
            // removed while still holding it: refused. In the opposite order the parent is at 1,
            // past the inner one's 0, and passes.
            auto found = firstIndex.find(above);
            if (found == firstIndex.end() || found->second > i || reported[above])
                continue;
            // One finding for an outer directory is enough, however many inner ones follow it.
            reported[above] = true;
            const ListedPath& outer = manifest.directories[found->second];
            Refuse(findings, outer.line,
                   "\"" + Readable(outer.path, codePage) + "\" holds \"" +
                       Readable(manifest.directories[i].path, codePage) + "\", listed after it" +
                       OnLine(manifest, " on ", manifest.directories[i].line) + ": list \"" +
                       Readable(manifest.directories[i].path, codePage) +
                       "\" first, since the uninstaller removes only empty directories, in the order listed");
        }
    }

    // The uninstaller's own folder and those above it stay in any case.
    std::map<std::string, bool> uninstallerFolders;
    if (!manifest.uninstaller.empty()) {
        std::string uninstaller = PathKey(manifest.uninstaller, codePage);
        for (std::string above = Parent(uninstaller); !above.empty(); above = Parent(above)) {
            // Kept for folders that are not listed as well; the check of the files below uses them
            // to stay quiet about folders that remain anyway.
            uninstallerFolders[above] = true;
            auto found = directories.find(above);
            if (found != directories.end())
                Warn(findings, found->second,
                     "the uninstaller itself sits in \"" +
                         Readable(manifest.directories[firstIndex[above]].path, codePage) + "\"" +
                         OnLine(manifest, " (Uninstaller: ", manifest.uninstallerLine, ")") +
                         ", so the run cannot remove it: it stays and is listed as not removed (see the README)");
        }
    }
    std::map<std::string, bool> warnedFolders;
    for (const ListedPath& file : manifest.files) {
        std::string folder = Parent(PathKey(file.path, codePage));
        // Left out are files directly in a drive or share root, folders with a line of their own,
        // and the folders of the uninstaller. The last test gives one warning for a folder with
        // many files.
        if (folder.empty() || directories.count(folder) != 0 || uninstallerFolders.count(folder) != 0 ||
            warnedFolders[folder])
            continue;
        warnedFolders[folder] = true;
        std::string readable = Readable(file.path, codePage);
        Warn(findings, file.line,
             "no [Directories] line removes \"" + FolderOf(readable) + "\", the folder of \"" + readable +
                 "\", so that folder stays");
    }

    for (const treewriter::Key& root : manifest.registry.roots)
        CheckRegistryDuplicates(manifest, root, codePage, findings);
    // Comes last, so that it sees the errors added above and skips the general check when there
    // are any.
    CheckBlock(manifest, findings);
}

}  // namespace tvpack
