// tvpack check on Windows: reads the block with the uninstaller's own
// reader, finds the programs that hold listed files as the run does, and
// runs the run's own steps in their order, with hands that only look and
// record (run/dry/): counts read but neither written nor deleted, backups
// decided but not copied, files and directories opened but not removed,
// the registry walker against a registry that records its deletions. The
// steps record what is left, and what goes at the restart, in the run's
// own lists. Nothing changes.
#include "tvpack/tvpackCheck.h"

#include <windows.h>

#include <vector>

#include "core/ByteBuffer.h"
#include "core/RegistryNames.h"
#include "core/State.h"
#include "core/SystemNames.h"
#include "info/InstallationPath.h"
#include "info/RegistryTree.h"
#include "info/UninstallInfo.h"
#include "run/AnsiPath.h"
#include "run/Backups.h"
#include "run/FileRemoval.h"
#include "run/FolderNames.h"
#include "run/Holders.h"
#include "run/SelfRemoval.h"
#include "run/SharedFiles.h"
#include "run/dry/CheckWords.h"
#include "run/dry/DryBackups.h"
#include "run/dry/DryRegistry.h"
#include "run/dry/DryRemoval.h"
#include "run/dry/DrySharedFiles.h"
#include "tvblock/Digits.h"
#include "tvblock/FileIo.h"
#include "tvblock/PackedBlock.h"

namespace tvpack {

namespace {

std::string Quoted(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "\"" : ", \"") + Shown(name) + "\"";
    return text;
}

std::vector<std::string> Lines(ByteBuffer& text)
{
    std::vector<std::string> lines;
    ByteBuffer line;
    int32_t cursor = 0;
    while (text.HasIndex(cursor)) {
        text.ReadLine(&cursor, line, 0);
        lines.push_back(Bytes(line));
    }
    return lines;
}

// The run's own path, were it the packed copy at packedPath (UTF-8), in
// both forms as FindOwnPath finds them: the folder that
// ${UninstallerFolder} stands for is that file's.
OwnPath OwnPathFor(const std::string& packedPath)
{
    OwnPath own;
    ZeroMemory(&own, sizeof(own));
    DWORD length = GetFullPathNameW(Wide(packedPath).data(), MAX_PATH + 1, own.Wide, NULL);
    if (length == 0 || length > MAX_PATH)
        own.Wide[0] = L'\0';
    else if (WideCharToMultiByte(CP_ACP, 0, own.Wide, -1, own.Ansi, sizeof(own.Ansi), NULL, NULL) == 0)
        own.Ansi[0] = '\0';
    return own;
}

// The [Folders] section of the run's log, each name as the run meets it.
struct FolderSection {
    Sink& out;
    bool headed;
};

void ShowFolder(int32_t name, ByteBuffer& folder, const char* reason, void* context)
{
    FolderSection& section = *static_cast<FolderSection*>(context);
    if (!section.headed)
        section.out << "\n[Folders]\n";
    section.headed = true;
    std::string detail = reason == NULL ? Shown(Bytes(folder)) : std::string(reason) + "; its lines are left";
    section.out << (reason == NULL ? "resolved\t" : "not resolved\t") << FolderNameText(name) << "\t" << detail << "\n";
}

// The steps of one run, element by element, each line as the run's log
// words it: OUTCOME <TAB> SUBJECT [<TAB> DETAIL].
class Checker {
public:
    Checker(const std::string& uninstaller, const OwnPath& own, ByteBuffer& directoriesText, Sink& out)
        : uninstaller_(uninstaller), own_(own), removal_(uninstaller, Lines(directoriesText)), out_(out)
    {
    }

    void FilesInUse(ByteBuffer& sharedText, ByteBuffer& filesText);
    void Shared(ByteBuffer& text);
    void Backups(ByteBuffer& text);
    void Files(ByteBuffer& text);
    void Directories(ByteBuffer& text);
    void Registry(ByteBuffer& section);
    void SelfRemoval();

private:
    void Heading(const char* name) { out_ << "\n[" << name << "]\n"; }
    void Element(const char* outcome, const std::string& subject, const std::string& detail = std::string())
    {
        out_ << ElementLine(outcome, subject, detail);
    }
    void Report(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines)
            out_ << line;
    }
    // The removers' outcomes from the first not yet shown.
    void ShowRemovals(size_t from);

    std::string uninstaller_;
    // The packed copy, which a library's unregistration would run a copy of.
    OwnPath own_;
    DryRemoval removal_;
    Sink& out_;
};

// The programs that hold what a run would delete, found as the run finds
// them before its first step: the Files lines, and the Shared lines whose
// count leaves the file to no other program.
void Checker::FilesInUse(ByteBuffer& sharedText, ByteBuffer& filesText)
{
    ByteBuffer watched;
    ByteBuffer line;
    HKEY key = NULL;
    LONG opened = OpenNamedKey(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ, &key);
    for (ByteBuffer* text : {&filesText, &sharedText}) {
        int32_t cursor = 0;
        while (text->HasIndex(cursor)) {
            text->ReadLine(&cursor, line, 0);
            if (JudgeAnsiPath(line.CStr()) != PathAccepted)
                continue;
            if (text == &sharedText &&
                (opened != ERROR_SUCCESS || DecideSharedCount(ReadSharedCount(key, line.CStr())) != Unused))
                continue;
            watched.Append(line).Append("\r\n");
        }
    }
    if (opened == ERROR_SUCCESS)
        RegCloseKey(key);
    HolderList holders;
    if (watched.Length > 0)
        FindHolders(watched, holders, 0);
    if (holders.files.Length == 0)
        return;
    Heading("Files in use");
    int32_t cursor = 0;
    while (holders.files.HasIndex(cursor)) {
        holders.files.ReadLine(&cursor, line, 0);
        // A NUL in place of the TAB ends the copy's program name.
        char* program = line.CStr();
        int32_t tab = line.FindByte('\t', 0);
        program[tab] = '\0';
        out_ << "in use\t" << Shown(program + tab + 1) << "\t" << Shown(program) << "\n";
    }
}

// The step's own loop on the SharedDLLs key, opened as the step opens it,
// silent: a run that agrees to every question.
void Checker::Shared(ByteBuffer& text)
{
    Heading("Shared files");
    if (text.Length == 0)
        return;
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0, KEY_READ | KEY_WRITE, &key);
    if (opened != ERROR_SUCCESS) {
        out_ << "note\tnone touched: the SharedDLLs key cannot be opened; error " << Decimal(static_cast<DWORD>(opened), 0)
             << "\n";
        return;
    }
    DrySharedFiles dry(removal_, FailedFiles);
    ReleaseSharedFilesIn(key, text, 1, NULL, NULL, own_, DrySharedFiles::kHands);
    RegCloseKey(key);
    Report(dry.Finish());
}

// The step's own loop, as after the user agreed to restore.
void Checker::Backups(ByteBuffer& text)
{
    Heading("Backups");
    if (text.Length <= 2)
        return;
    out_ << "note\tan interactive run asks first; a silent run restores no backups\n";
    DryBackups dry;
    RestoreBackupLines(text, DryBackups::kHands);
    Report(dry.Finish());
}

void Checker::ShowRemovals(size_t from)
{
    const std::vector<DryRemoval::Outcome>& outcomes = removal_.Outcomes();
    for (size_t i = from; i < outcomes.size(); ++i) {
        const DryRemoval::Outcome& outcome = outcomes[i];
        Element(OutcomeOf(outcome.error), outcome.path, IsLeft(outcome.error) ? outcome.why : std::string());
    }
}

void Checker::Files(ByteBuffer& text)
{
    Heading("Files");
    size_t from = removal_.Outcomes().size();
    removal_.Watch(FailedFiles);
    RemoveListedLines(text, DryRemoval::WouldDeleteFile, FailedFiles, RemovedAtRestart);
    removal_.Unwatch();
    ShowRemovals(from);
}

void Checker::Directories(ByteBuffer& text)
{
    Heading("Directories");
    LeaveListedDirectories();
    size_t from = removal_.Outcomes().size();
    removal_.Watch(FailedDirectories);
    RemoveListedLines(text, DryRemoval::WouldRemoveDirectory, FailedDirectories, RemovedAtRestart);
    removal_.Unwatch();
    ShowRemovals(from);
}

// The mark of the listed key at path, as the walker reaches it: by the
// block's names, the first entry of each name.
uint32_t FlagOf(const treewriter::Tree& tree, const std::string& path)
{
    // Cut at the backslashes that are characters of their own.
    const LeadBytes& lead = BlockLeadBytes();
    uint32_t length = static_cast<uint32_t>(path.size());
    uint32_t slash = FindBackslash(path.data(), length, 0, lead);
    const treewriter::Key* key = nullptr;
    for (int root = 0; root < 4; ++root) {
        if (path.compare(0, slash, kRootKeys[root].name) == 0)
            key = &tree.roots[root];
    }
    while (key != nullptr && slash < length) {
        uint32_t next = FindBackslash(path.data(), length, slash + 1, lead);
        std::string name = path.substr(slash + 1, next - slash - 1);
        const treewriter::Key* found = nullptr;
        for (const treewriter::Key& subkey : key->subkeys) {
            if (found == nullptr && subkey.name == name)
                found = &subkey;
        }
        key = found;
        slash = next;
    }
    return key == nullptr ? treewriter::kKeep : key->flag;
}

void Checker::Registry(ByteBuffer& section)
{
    Heading("Registry");
    if (section.Length == 0)
        return;
    // The marks, to name only the missing keys that the run would remove,
    // as its log does.
    treewriter::Tree tree;
    size_t end = 0;
    std::string error;
    DecodeTree(Bytes(section), tree, end, error);
    DryRegistry dry;
    RemoveRegistryEntries(section, FailedRegistryKeys);
    for (const DryRegistry::Event& event : dry.Events()) {
        switch (event.kind) {
        case DryRegistry::Event::KeyGone:
            if (FlagOf(tree, event.path) != treewriter::kKeep)
                Element("already gone", event.path);
            break;
        case DryRegistry::Event::ValueGone:
            Element("already gone", event.path, "value \"" + Shown(event.value) + "\"");
            break;
        case DryRegistry::Event::ValueRemoved:
            Element("removed", event.path, "value \"" + Shown(event.value) + "\"");
            break;
        case DryRegistry::Event::KeyRemoved:
            Element("removed", event.path,
                    event.names.empty() ? std::string() : "with the values it still holds: " + Quoted(event.names));
            break;
        // The run names the first subkey that it finds.
        case DryRegistry::Event::KeyHeld:
            Element("left", event.path, "holds other content: subkey \"" + Shown(event.names[0]) + "\"");
            break;
        default:
            Element("left", event.path, ErrorWords(static_cast<DWORD>(event.error)));
            break;
        }
    }
}

// The NT family's delayed delete takes the uninstaller and the listed
// folders it holds at the next start of Windows. The run then counts
// neither the uninstaller's own line nor a folder that holds nothing else
// by then among what it left.
void Checker::SelfRemoval()
{
    Heading("Self-removal");
    out_ << "note\t" << Shown(uninstaller_)
         << "\ta run without /NOREMOVE deletes it at the next start of Windows\n";
    TakeOutLines(FailedFiles, uninstaller_.c_str());
    ByteBuffer folders;
    ListFoldersHolding(uninstaller_.c_str(), FailedDirectories, folders);
    for (const std::string& folder : Lines(folders)) {
        if (folder.empty())
            continue;
        bool follows = removal_.FollowsTheUninstaller(folder);
        if (follows)
            TakeOutLines(FailedDirectories, folder.c_str());
        Element("note", folder,
                follows ? "holds the uninstaller, and nothing else by then: deleted after it"
                        : "holds the uninstaller: deleted after it, when nothing else is left in it");
    }
}

}  // namespace

int CheckPacked(const std::string& packedPath, Sink& out, Sink& err)
{
    // Opened by its name whatever the code page; the block's encoding then
    // chooses the calls of the run's code that check goes through, and how
    // the uninstaller's own path is spelt.
    HANDLE file = CreateFileW(Wide(packedPath).data(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ByteBuffer info;
    uint8_t utf8 = 0;
    LoadOutcome loaded = LoadUninstallInfoFrom(file, info, &utf8);
    ChooseNameCalls(loaded == Loaded && utf8);
    if (loaded != Loaded) {
        std::string bytes;
        std::string error;
        const char* why = "Uninstallation information corrupt.";
        if (loaded == Unreadable)
            why = "Couldn't read uninstallation information.";
        else if (loaded == NoMemory)
            why = "Out of memory.";
        else if (ReadFile(packedPath, bytes, error) && HoldsOnlyImage(bytes))
            why = "carries no uninstallation block (tvpack pack appends one to a copy)";
        err << "tvpack: " << packedPath << ": " << why << "\n";
        return 2;
    }
    std::string path;
    if (!(utf8 ? FullPath(packedPath, path) : AnsiPath(packedPath, path))) {
        err << "tvpack: " << packedPath << ": the path cannot be given in this machine's code page\n";
        return 2;
    }

    ByteBuffer headerLine;
    int32_t cursor = 0;
    info.ReadLine(&cursor, headerLine, 1);
    ByteBuffer product;
    HeaderField(headerLine, ProductNameField, product);
    ByteBuffer program;
    HeaderField(headerLine, PreUninstallProgramField, program);
    OwnPath own = OwnPathFor(packedPath);
    SectionTexts sections;
    SplitSections(info, sections);

    out << "What a run of " << Shown(path) << " would do on this machine now (nothing was changed)\n"
        << "Product: " << Shown(Bytes(product)) << "\n";
    if (!IsNtFamily())
        out << "Rights: the 95 family; the run checks none\n";
    else if (info.Length == 0)
        out << "Rights: no keys listed; the run checks none\n";
    else if (ProbeRegistryAccess(info))
        out << "Rights: the run may change every key it lists\n";
    else {
        out << "Rights: missing for a listed key; the run would end at once with the message that they are "
               "missing, and remove nothing\n"
            << "\nA run would leave everything (exit code 1)\n";
        return 1;
    }

    // Every line with its folder, as the run resolves them.
    FolderSection folders = {out, false};
    ResolveFolderNames(sections, program, own, ShowFolder, &folders);
    // The run's own lists, empty as in a run that begins.
    FailedFiles.Assign(static_cast<const char*>(NULL));
    FailedDirectories.Assign(static_cast<const char*>(NULL));
    FailedRegistryKeys.Assign(static_cast<const char*>(NULL));
    RemovedAtRestart.Assign(static_cast<const char*>(NULL));
    Checker checker(path, own, sections.Directories, out);
    checker.FilesInUse(sections.Shared, sections.Files);
    checker.Shared(sections.Shared);
    checker.Backups(sections.Backups);
    checker.Files(sections.Files);
    checker.Directories(sections.Directories);
    checker.Registry(info);
    checker.SelfRemoval();
    int32_t left = CountLeft();
    int32_t later = CountEntries(RemovedAtRestart);
    if (left == 0 && later == 0) {
        out << "\nA run would leave nothing (exit code 0)\n";
        return 0;
    }
    out << "\nA run would leave ";
    if (left > 0)
        out << Decimal(static_cast<uint32_t>(left), 0) << (left == 1 ? " element" : " elements")
            << (later > 0 ? ", and " : "");
    if (later > 0)
        out << Decimal(static_cast<uint32_t>(later), 0) << (left > 0 ? "" : later == 1 ? " element" : " elements")
            << " to the next start of Windows";
    out << " (exit code 1)\n";
    return 1;
}

}  // namespace tvpack
