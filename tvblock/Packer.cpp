// One uninstallation's entries, checked one by one as they come and then
// as a whole, packed into a copy of the uninstaller.
#include "tvblock/Packer.h"

#include <algorithm>

#include "info/BlockFormat.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/CodePage.h"
#include "tvblock/ExecutionLevel.h"
#include "tvblock/FileIo.h"
#include "tvblock/ManifestChecks.h"
#include "tvblock/PackedBlock.h"
#include "tvblock/UninstallerImage.h"

namespace tvpack {

namespace {

// The Add/Remove Programs entry: its key below HKLM or HKCU, and the
// values that Windows documents for it.
const char* const kUninstallKeyPath[] = {"Software", "Microsoft", "Windows", "CurrentVersion", "Uninstall"};
// Entries() lists each of these for deletion below the uninstall entry's key, in this order. A
// name added here goes into every block that has an uninstall entry.
const char* const kUninstallValues[] = {
    "DisplayName",
    "DisplayVersion",
    "Publisher",
    "Version",
    "VersionMajor",
    "VersionMinor",
    "UninstallString",
    "QuietUninstallString",
    "ModifyPath",
    "InstallLocation",
    "InstallSource",
    "InstallDate",
    "DisplayIcon",
    "EstimatedSize",
    "Language",
    "HelpLink",
    "HelpTelephone",
    "URLInfoAbout",
    "URLUpdateInfo",
    "Readme",
    "Comments",
    "Contact",
    "AuthorizedCDFPrefix",
    "SettingsIdentifier",
    "NoModify",
    "NoRepair",
    "NoRemove",
    "SystemComponent",
};

// A name in UTF-8, or its bytes where the code page does not define them.
std::string ShownName(const std::string& bytes, unsigned codePage)
{
    // SetUninstallEntry looks for a backslash in this text and not in the raw bytes: in code page
    // 932 the second byte of a character can be 0x5C, as in 95 5C, without being a backslash.
    std::string utf8;
    return codepage::ToUtf8(bytes, codePage, utf8) ? utf8 : bytes;
}

bool SameContents(const blockwriter::Contents& a, const blockwriter::Contents& b)
{
    return a.utf8 == b.utf8 && a.productName == b.productName && a.preUninstallCode == b.preUninstallCode &&
           a.preUninstallProgram == b.preUninstallProgram && a.shared == b.shared && a.backups == b.backups &&
           a.files == b.files && a.directories == b.directories && a.registry == b.registry;
}

// Returns the first match, or null, on which KeyAt adds the key. The pointer leads into
// key.subkeys and is good until that vector grows.
treewriter::Key* FindSubkey(treewriter::Key& key, const std::string& name)
{
    for (treewriter::Key& subkey : key.subkeys) {
        if (treewriter::SameName(subkey.name, name))
            return &subkey;
    }
    return nullptr;
}

// A name's findings carry the file that listed it.
void CheckName(FieldKind kind, const std::string& name, const std::string& file, int line, unsigned codePage,
               std::vector<Finding>& findings)
{
    // findings may already hold entries from other names; those keep their own file, and only what
    // CheckField adds here is marked.
    size_t before = findings.size();
    CheckField(kind, name, codePage, line, findings);
    for (size_t i = before; i < findings.size(); ++i)
        findings[i].file = file;
}

// Recursion over a tree whose depth has been checked.
void CheckNamesIn(const treewriter::Key& key, unsigned codePage, std::vector<Finding>& findings)
{
    // The name of key itself is not checked. AddRegistryEntries passes a node that stands for the
    // root, and takes over just its values and subkeys.
    for (const treewriter::Value& value : key.values)
        CheckName(RegistryNameField, value.name, value.file, value.line, codePage, findings);
    for (const treewriter::Key& subkey : key.subkeys) {
        CheckName(KeyNameField, subkey.name, subkey.file, subkey.line, codePage, findings);
        CheckNamesIn(subkey, codePage, findings);
    }
}

}  // namespace

// codePage is the one that the entry checks read the bytes in, and it decides whether Write marks
// the block as UTF-8, so it has to match the texts passed in later.
Packer::Packer(unsigned codePage, const char* lineWord) : codePage_(codePage)
{
    manifest_.lineWord = lineWord;
}

// An entry's findings: with an error among them, only the errors count.
bool Packer::Accept(std::vector<Finding>& found, int line, std::vector<Finding>& findings)
{
    // found holds the findings of one entry, apart from those gathered earlier in findings, so an
    // error in another entry does not refuse this one.
    bool refused = HasError(found);
    for (const Finding& finding : found) {
        if (finding.error || !refused)
            findings.push_back(finding);
    }
    // The empty file name stands for the manifest itself. Check() later drops warnings about a
    // line remembered here, as the error already tells the reader to look at it.
    if (refused)
        refusedLines_.insert(PlaceOf(std::string(), line));
    return !refused;
}

// Unlike the Add methods, this stores the texts even when one is refused; the return value is what
// tells the caller.
bool Packer::SetHeader(const std::string& productName, int productLine, const std::string& preUninstallCode,
                       int codeLine, const std::string& preUninstallProgram, int programLine,
                       std::vector<Finding>& findings)
{
    // The three checks share one list, so errors in different header texts are reported together.
    std::vector<Finding> found;
    CheckField(ProductField, productName, codePage_, productLine, found);
    CheckField(PreUninstallCodeField, preUninstallCode, codePage_, codeLine, found);
    CheckField(PreUninstallProgramField, preUninstallProgram, codePage_, programLine, found);
    manifest_.productName = productName;
    manifest_.productLine = productLine;
    manifest_.preUninstallCode = preUninstallCode;
    manifest_.preUninstallCodeLine = codeLine;
    manifest_.preUninstallProgram = preUninstallProgram;
    manifest_.preUninstallProgramLine = programLine;
    return Accept(found, 0, findings);
}

// Checks and records the path as an entry of the manifest. The executable itself is read by
// LoadUninstaller, which takes its own path.
bool Packer::SetUninstaller(const std::string& path, int line, std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    CheckField(UninstallerField, path, codePage_, line, found);
    if (!Accept(found, line, findings))
        return false;
    manifest_.uninstaller = path;
    manifest_.uninstallerLine = line;
    return true;
}

// A refused path is not stored, but the caller can go on adding entries and so collect the errors
// of a whole manifest. Accepted paths go into the block in the order they were added.
bool Packer::AddShared(const std::string& path, int line, std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    CheckField(SharedField, path, codePage_, line, found);
    if (!Accept(found, line, findings))
        return false;
    manifest_.shared.push_back(ListedPath{path, line});
    return true;
}

// Checks both paths before deciding, so a line with two bad paths gives both errors, and a backup
// is stored with both or not at all. The version and time numbers are taken as they come.
bool Packer::AddBackup(const Backup& backup, std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    CheckField(BackupField, backup.backup, codePage_, backup.line, found);
    CheckField(BackupTargetField, backup.target, codePage_, backup.line, found);
    if (!Accept(found, backup.line, findings))
        return false;
    manifest_.backups.push_back(backup);
    return true;
}

// Looks at this path alone. Whether a Directories line removes its folder cannot be known until
// the entries are in, so that waits for Check().
bool Packer::AddFile(const std::string& path, int line, std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    CheckField(FileField, path, codePage_, line, found);
    if (!Accept(found, line, findings))
        return false;
    manifest_.files.push_back(ListedPath{path, line});
    return true;
}

// The order of the calls matters here: C:\App\Data has to be added before C:\App. Check() reports
// the reverse order as an error; this method does not see it.
bool Packer::AddDirectory(const std::string& path, int line, std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    CheckField(DirectoryField, path, codePage_, line, found);
    if (!Accept(found, line, findings))
        return false;
    manifest_.directories.push_back(ListedPath{path, line});
    return true;
}

// Has to pass before KeyAt is called, which adds keys without checking them. valueName is null
// when the entry is a key.
bool Packer::CheckNames(const std::vector<std::string>& keyNames, const std::string* valueName, int line,
                        std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    std::string tooDeep = NestingProblem(keyNames.size());
    // Too deep a path is reported alone, without checking its names, so the entry gives one error
    // and not one more for each bad name.
    if (!tooDeep.empty()) {
        found.push_back(Finding{true, std::string(), line, tooDeep});
        return Accept(found, line, findings);
    }
    for (const std::string& name : keyNames)
        CheckField(KeyNameField, name, codePage_, line, found);
    if (valueName != nullptr)
        CheckField(RegistryNameField, *valueName, codePage_, line, found);
    return Accept(found, line, findings);
}

// Walks down from the root and adds what is missing: Software and App on an empty root adds two
// keys, and the same call again adds none. The reference leads into nested vectors, so use it
// before further keys are added.
treewriter::Key& Packer::KeyAt(treewriter::Root root, const std::vector<std::string>& names)
{
    manifest_.hasRegistry = true;
    treewriter::Key* key = &manifest_.registry[root];
    for (const std::string& name : names) {
        treewriter::Key* next = FindSubkey(*key, name);
        if (next == nullptr) {
            // push_back may move the subkeys in memory, so next is taken from the vector
            // afterwards.
            key->subkeys.push_back(treewriter::MakeKey(treewriter::kKeep, name));
            next = &key->subkeys.back();
        }
        key = next;
    }
    return *key;
}

// The same key may be listed more than once: the entries are joined in one node and no finding is
// made.
bool Packer::AddKey(treewriter::Root root, const std::vector<std::string>& names, uint32_t flag, int line,
                    std::vector<Finding>& findings)
{
    if (!CheckNames(names, nullptr, line, findings))
        return false;
    treewriter::Key& key = KeyAt(root, names);
    // A key added on the way to another one is kept, line 0.
    if (key.flag == treewriter::kKeep)
        key.flag = flag;
    // The first line that lists the key stays, so findings point there and not at a repeat.
    if (key.line == 0)
        key.line = line;
    return true;
}

// The keys on the way are added as kept ones; listing a value does not mark its key for deletion.
bool Packer::AddValue(treewriter::Root root, const std::vector<std::string>& keyNames, const std::string& name,
                      uint32_t flag, int line, std::vector<Finding>& findings)
{
    if (!CheckNames(keyNames, &name, line, findings))
        return false;
    treewriter::Key& key = KeyAt(root, keyNames);
    // A repeated name does not become a second value. Deletion wins whichever comes first: kept
    // then deleted ends as deleted, and deleted then kept stays deleted. The line stays that of
    // the first.
    for (treewriter::Value& value : key.values) {
        if (treewriter::SameName(value.name, name)) {
            if (flag == treewriter::kDelete)
                value.flag = flag;
            return true;
        }
    }
    key.values.push_back(treewriter::Value{name, flag, line});
    return true;
}

// Takes a whole subtree, such as the keys of a .reg file. Findings go by the file and line stored
// in each key or value, so Accept, which knows one line of the manifest, is not used.
bool Packer::AddRegistryEntries(treewriter::Root root, const treewriter::Key& entries,
                                std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    size_t depth = 0;
    // Comes before CheckNamesIn, which recurses as deep as the tree goes. When a key is too deep,
    // none of the entries are added.
    const treewriter::Key* tooDeep = FindTooDeep(entries, depth);
    if (tooDeep != nullptr) {
        refusedLines_.insert(PlaceOf(tooDeep->file, tooDeep->line));
        findings.push_back(Finding{true, tooDeep->file, tooDeep->line, NestingProblem(depth)});
        return false;
    }
    CheckNamesIn(entries, codePage_, found);
    // One call can refuse lines in several places, so each error's own place is remembered.
    for (const Finding& finding : found) {
        if (finding.error)
            refusedLines_.insert(PlaceOf(finding.file, finding.line));
    }
    findings.insert(findings.end(), found.begin(), found.end());
    manifest_.hasRegistry = true;
    treewriter::Key& node = manifest_.registry[root];
    // Appended as they are, not looked up by name as in KeyAt: a key that the root already has
    // becomes a second node beside the first. The entries are added even if a name was refused;
    // the return value reports that.
    node.values.insert(node.values.end(), entries.values.begin(), entries.values.end());
    node.subkeys.insert(node.subkeys.end(), entries.subkeys.begin(), entries.subkeys.end());
    return !HasError(found);
}

// The entry is only recorded here. Its key and values enter the registry tree in Entries(), so the
// tree in manifest_ does not show them.
bool Packer::SetUninstallEntry(treewriter::Root root, const std::string& name, int line,
                               std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    // The tests form one chain, so one call reports the first problem and not several about the
    // same line. CheckField comes last, for a name that passed the others.
    if (hasUninstallEntry_)
        found.push_back(Finding{true, std::string(), line, "the uninstall entry is given already"});
    else if (root != treewriter::LocalMachine && root != treewriter::CurrentUser)
        found.push_back(Finding{true, std::string(), line,
                                "the uninstall entry stands under HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER for a "
                                "product installed for one user"});
    else if (name.empty())
        found.push_back(Finding{true, std::string(), line,
                                "the uninstall entry needs a name: \"Uninstall entry: NAME\", or \"Uninstall entry: "
                                "HKCU NAME\" for a product installed for one user"});
    else if (ShownName(name, codePage_).find('\\') != std::string::npos)
        found.push_back(
            Finding{true, std::string(), line, "the uninstall entry's name is one key name, without a backslash"});
    else
        CheckField(KeyNameField, name, codePage_, line, found);
    if (!Accept(found, line, findings))
        return false;
    // Set only after the entry is accepted, so a refused entry does not block a later, correct
    // one.
    hasUninstallEntry_ = true;
    manifest_.uninstallEntry = name;
    manifest_.uninstallEntryRoot = root;
    manifest_.uninstallEntryLine = line;
    return true;
}

// Gives the manifest with the uninstall entry written out as registry keys. Check and Write both
// start from this, so what is checked is also what is packed.
Manifest Packer::Entries() const
{
    // Works on a copy. manifest_ stays as it was given, so repeated calls do not add the entry
    // twice.
    Manifest whole = manifest_;
    if (!hasUninstallEntry_)
        return whole;
    int line = manifest_.uninstallEntryLine;
    // A nameless key stands for the root. For the name App the chain is
    // Software\Microsoft\Windows\CurrentVersion\Uninstall\App, where the first five keys are kept
    // and App is deleted.
    treewriter::Key chain = treewriter::MakeKey(treewriter::kKeep, "");
    treewriter::Key* at = &chain;
    for (const char* name : kUninstallKeyPath) {
        at->subkeys.push_back(treewriter::MakeKey(treewriter::kKeep, name));
        // Moving on to the new key is safe for the pointer, because no level of the chain gets a
        // second key while at points below it.
        at = &at->subkeys.back();
        at->line = line;
    }
    treewriter::Key entry = treewriter::MakeKey(treewriter::kDelete, manifest_.uninstallEntry);
    entry.line = line;
    for (const char* value : kUninstallValues)
        entry.values.push_back(treewriter::Value{value, treewriter::kDelete, line});
    at->subkeys.push_back(entry);
    treewriter::MergeKey(whole.registry.roots[manifest_.uninstallEntryRoot], chain);
    whole.hasRegistry = true;
    return whole;
}

// Call it once the entries are in. Findings about single entries were handed out as they were
// added; this adds those about the whole.
void Packer::Check(std::vector<Finding>& findings) const
{
    std::vector<Finding> found;
    // Gathered apart from findings, so that sorting leaves the caller's earlier entries in their
    // order.
    CheckWhole(Entries(), codePage_, found);
    SortFindings(found);
    // A copy, because this method is const and the lines refused here matter for this run alone.
    std::set<std::string> refused = refusedLines_;
    for (const Finding& finding : found) {
        if (finding.error)
            refused.insert(PlaceOf(finding.file, finding.line));
    }
    for (const Finding& finding : found) {
        if (finding.error || finding.line == 0 || refused.count(PlaceOf(finding.file, finding.line)) == 0)
            findings.push_back(finding);
    }
}

// Reads the executable and tests it, from the plainest reason for refusal to the most special.
// Call it before Write, which packs into the image kept here.
PackOutcome Packer::LoadUninstaller(const std::string& path, std::string& error)
{
    std::string image;
    if (!ReadFile(path, image, error))
        return CannotRead;
    std::string problem = UninstallerImageProblem(image);
    if (!problem.empty()) {
        error = path + ": " + problem;
        return NotAnUninstaller;
    }
    // Signing comes last: a block appended after it would leave the table
    // in the middle of the file, and a signer would cut the block off.
    if (FindSignature(image).present) {
        error = path +
                ": carries a certificate table (it is signed); signing comes after packing: pack an unsigned "
                "copy of the uninstaller, then sign the packed copy";
        return NotAnUninstaller;
    }
    // A second block would follow the first, and the old one would stay in the file as dead
    // weight.
    if (CarriesBlock(image)) {
        error = path + ": already carries an uninstallation block; pack an unpacked copy of the uninstaller";
        return NotAnUninstaller;
    }
    // Reached only when the tests have passed, so a refused file leaves the image and path loaded
    // before it in place. swap hands over the bytes without copying them.
    exePath_ = path;
    image_.swap(image);
    return Packed;
}

// Changes nothing in the Packer, so one loaded image can be written several times with different
// levels. After a failure summary may be partly filled.
PackOutcome Packer::Write(const std::string& outPath, const std::string& elevation, PackSummary& summary,
                          std::string& error) const
{
    // The level is written into the image in place; an uninstaller without
    // a manifest is packed as it is unless a level was asked for.
    std::string image = image_;
    Manifest whole = Entries();
    LevelSlot slot;
    // An empty elevation means that the level is worked out from the entries, including those of
    // the uninstall entry.
    summary.level = elevation.empty() ? DefaultExecutionLevel(whole) : elevation;
    // summary.level is filled in even when the image has no place for it; hasLevel tells whether
    // it was written.
    summary.hasLevel = FindExecutionLevel(image, slot);
    if (!summary.hasLevel && !elevation.empty()) {
        error = exePath_ + ": no requestedExecutionLevel in an application manifest to write " + elevation + " into";
        return NotAnUninstaller;
    }
    if (summary.hasLevel && !WriteExecutionLevel(image, slot, summary.level)) {
        error = exePath_ + ": its application manifest has no room for the execution level " + summary.level;
        return NotAnUninstaller;
    }

    blockwriter::Contents contents = BuildContents(whole);
    // BuildContents leaves this open. It must be set before packing, and the comparison further
    // down covers it.
    contents.utf8 = codePage_ == codepage::kUtf8Page;
    std::string packed = blockwriter::PackForSigning(image, contents);
    // The block, at most 7 bytes of filler after the image, must start below
    // 2 GiB: the uninstaller seeks to it with a signed 32-bit distance.
    if (image.size() > kMaxBlockStart - 7 || packed.size() > 0xFFFFFFFFu) {
        // The limit on packed keeps its size within 32 bits, which UnpackBlock needs to search for
        // the trailer.
        error = exePath_ + ": too large for an uninstallation block to follow it";
        return NotAnUninstaller;
    }
    // Read the result back as the uninstaller will before writing it.
    std::string plain;
    blockwriter::Contents back;
    std::vector<std::string> readWarnings;
    std::string readError;
    // Each step needs the result of the one before, and || stops at the first failure.
    // readWarnings is not passed on.
    if (!UnpackBlock(packed, plain, readError) || !SplitPlainBlock(plain, back, readWarnings, readError) ||
        !SameContents(back, contents)) {
        // An empty readError means that the block could be read but its contents came back
        // different.
        error = "the uninstaller would not read this block as written" +
                (readError.empty() ? std::string() : ": " + readError);
        return NotReadBack;
    }
    // Comes last, so a block that fails the read-back leaves outPath untouched.
    if (!WriteFileWhole(outPath, packed, error))
        return CannotWrite;
    // Counted before SplitPlainBlock cuts anything off, so a UTF-8 block's marker is included.
    summary.plainBytes = plain.size();
    return Packed;
}

}  // namespace tvpack
