// The library for installers: its C interface over the Packer. Texts come
// in as UTF-8 and go to the Packer in the code page; no exception leaves.
#include "tvblock/tvblock.h"

#include <new>
#include <string>
#include <vector>

#include "info/BlockFormat.h"
#include "info/InstallationPath.h"
#include "tvblock/CodePage.h"
#include "tvblock/ExecutionLevel.h"
#include "tvblock/FileIo.h"
#include "tvblock/ManifestChecks.h"
#include "tvblock/Packer.h"

// Gives C callers a handle that owns one Packer and the texts of its errors and warnings. After
// TvBlockOpen, a call that changes or writes the block runs through Guard, which resets the last
// error and counts entries; the call then converts its texts, hands them to the packer, and lets
// Report turn the findings into a result code. Entries can be added only once the open has
// succeeded, and TvBlockWrite checks them as a whole before it writes. TvBlockClose frees the
// handle, also after a failed open that returned one.
static_assert(TVBLOCK_UTF8 == codepage::kUtf8Page, "the library's UTF-8 value is the packer's");

// The packer gets an empty line word, so that its messages name entries by path and the call
// numbers stay internal.
struct TvBlock {
    explicit TvBlock(unsigned codePage) : packer(codePage, "") {}

    tvpack::Packer packer;
    // Set only once the header has been accepted; until then Guard turns calls away.
    bool opened = false;
    // Each add call is an entry, numbered as a manifest's lines are, so
    // that the warnings of a refused one are left out.
    int entries = 0;
    std::string error;
    // Set when memory ran out while the text was being made.
    const char* fixedError = nullptr;
    // Grows over the block's whole life, while writeWarnings is emptied by a write that gets as
    // far as its checks. Callers see both as one list, these first.
    std::vector<std::string> entryWarnings;
    std::vector<std::string> writeWarnings;
};

namespace {

// A constant, so that reporting a lack of memory needs no memory.
const char kNoMemory[] = "out of memory";

// A failure with its text; the text of an error that the caller made.
int Fail(TvBlock* block, int result, const std::string& text)
{
    // Copying the text can itself run out of memory, so Fail must be called inside Contained.
    block->error = text;
    return result;
}

// Findings of one call: warnings kept, errors the call's text, one a
// line. Each names its entry by its path.
int Report(TvBlock* block, const std::vector<tvpack::Finding>& findings, std::vector<std::string>& warnings)
{
    // Warnings are kept even when the same call also has errors. Two errors a and b become one
    // text, a newline b, and the result is TVBLOCK_REFUSED.
    std::string errors;
    for (const tvpack::Finding& finding : findings) {
        if (!finding.error) {
            warnings.push_back(finding.message);
            continue;
        }
        if (!errors.empty())
            errors += "\n";
        errors += finding.message;
    }
    if (!errors.empty())
        return Fail(block, TVBLOCK_REFUSED, errors);
    return TVBLOCK_OK;
}

// UTF-8 to bytes of the block's code page.
int Convert(TvBlock* block, const char* utf8, const char* what, std::string& bytes)
{
    // Only NULL is refused here; an empty text goes on to the conversion, and whether it is
    // acceptable is left to the caller or the packer.
    if (utf8 == nullptr)
        return Fail(block, TVBLOCK_INVALID_ARGUMENT, std::string(what) + " is NULL");
    std::string character;
    codepage::Outcome outcome = codepage::FromUtf8(utf8, block->packer.CodePage(), bytes, character);
    if (outcome == codepage::NotUtf8)
        return Fail(block, TVBLOCK_BAD_TEXT, std::string(what) + " is not valid UTF-8");
    if (outcome == codepage::Unmappable)
        return Fail(block, TVBLOCK_BAD_TEXT,
                    std::string(what) + ": " + codepage::NotInPage(character, block->packer.CodePage()));
    return TVBLOCK_OK;
}

// A key path: its root, and each name below it in the code page. The
// path is cut at backslashes before it is converted, since a double-byte
// character may hold the byte of a backslash.
int SplitKeyPath(TvBlock* block, const char* keyPath, treewriter::Root& root, std::vector<std::string>& names)
{
    // HKLM\Software\Acme gives the root LocalMachine and the names Software and Acme. A root alone
    // gives no names, which is right for a value of the root but is refused by TvBlockAddKey.
    if (keyPath == nullptr)
        return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the key path is NULL");
    std::string path = keyPath;
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t slash = path.find('\\', from);
        // A path that ends in a backslash yields a last, empty part, which is refused further
        // down.
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    int found = -1;
    for (int i = 0; i < 4; ++i) {
        // The index found is cast to treewriter::Root below, so kRootKeys must stand in the order
        // of that enum.
        if (treewriter::SameName(parts[0], kRootKeys[i].name) || treewriter::SameName(parts[0], kRootKeys[i].shortName))
            found = i;
    }
    if (found < 0)
        return Fail(block, TVBLOCK_UNKNOWN_ROOT,
                    "\"" + path +
                        "\" does not start with a root key: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                        "HKEY_LOCAL_MACHINE or HKEY_USERS (or HKCR, HKCU, HKLM, HKU)");
    root = static_cast<treewriter::Root>(found);
    // The root does not count as a level. Depth is tested before the names are converted, so a
    // path that is too deep is refused for that first.
    std::string tooDeep = tvpack::NestingProblem(parts.size() - 1);
    if (!tooDeep.empty())
        return Fail(block, TVBLOCK_REFUSED, tooDeep);
    names.clear();
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty())
            return Fail(block, TVBLOCK_REFUSED,
                        "\"" + path + "\" holds an empty key name (two backslashes in a row, or one at the end)");
        std::string bytes;
        int converted = Convert(block, parts[i].c_str(), "a key name", bytes);
        if (converted != TVBLOCK_OK)
            return converted;
        names.push_back(bytes);
    }
    return TVBLOCK_OK;
}

// Tested while the mark is still signed: -1 is refused here instead of becoming a huge flag in the
// cast that follows.
bool IsMark(int mark)
{
    return mark == TVBLOCK_KEEP || mark == TVBLOCK_DELETE;
}

// Shared by both backup calls and run inside their Guard, which has already counted the entry. The
// stamp holds the high and low version words, then the high and low halves of the time.
int AddBackup(TvBlock* block, const char* backup, const char* target, const uint32_t stamp[4])
{
    tvpack::Backup entry;
    int result = Convert(block, backup, "the backup path", entry.backup);
    if (result == TVBLOCK_OK)
        result = Convert(block, target, "the target path", entry.target);
    if (result != TVBLOCK_OK)
        return result;
    entry.versionMs = stamp[0];
    entry.versionLs = stamp[1];
    entry.timeHigh = stamp[2];
    entry.timeLow = stamp[3];
    entry.line = block->entries;
    std::vector<tvpack::Finding> findings;
    // The returned bool can be ignored, because a refusal also puts an error in findings and
    // Report turns that into the result.
    block->packer.AddBackup(entry, findings);
    return Report(block, findings, block->entryWarnings);
}

// Runs call so that no exception leaves: a lack of memory and any other
// failure become the block's error.
template <typename Call>
int Contained(TvBlock* block, Call call)
{
    // Both handlers only point fixedError at constant text, so they allocate nothing and cannot
    // throw in turn.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        block->fixedError = kNoMemory;
        return TVBLOCK_OUT_OF_MEMORY;
    } catch (...) {
        block->fixedError = "an internal error of the library";
        return TVBLOCK_INTERNAL_ERROR;
    }
}

// Runs one call of the interface: a block that did not open takes no
// call, and no exception leaves.
template <typename Call>
int Guard(TvBlock* block, bool isEntry, Call call)
{
    // Without a block there is nowhere to keep a text, so the code is all the caller gets.
    if (block == nullptr)
        return TVBLOCK_INVALID_ARGUMENT;
    return Contained(block, [&]() -> int {
        // Both texts are reset, since TvBlockError prefers fixedError and an old one would hide
        // the new error. This also ends the life of a text that the caller got from an earlier
        // call.
        block->fixedError = nullptr;
        block->error.clear();
        if (!block->opened)
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the block did not open; close it");
        // Counted before the call runs, so a refused entry uses up its number and no later entry
        // shares it. The first entry gets 1, which keeps it apart from the header's 0.
        if (isEntry)
            ++block->entries;
        return call();
    });
}

// Lets one body serve the packer's path calls, which have the same signature.
typedef bool (tvpack::Packer::*PathAdder)(const std::string& path, int line, std::vector<tvpack::Finding>& findings);

// One path entry: converted, checked and added by the packer's call.
int AddConverted(TvBlock* block, const char* path, PathAdder add)
{
    // Reads block->entries as the entry's number, so it must run inside a Guard that counts.
    std::string bytes;
    int result = Convert(block, path, "the path", bytes);
    if (result != TVBLOCK_OK)
        return result;
    std::vector<tvpack::Finding> findings;
    (block->packer.*add)(bytes, block->entries, findings);
    return Report(block, findings, block->entryWarnings);
}

int AddPath(TvBlock* block, const char* path, PathAdder add)
{
    return Guard(block, true, [&]() -> int { return AddConverted(block, path, add); });
}

// The same inside a root: its folder's name, then the path.
int AddPathIn(TvBlock* block, int root, const char* path, PathAdder add)
{
    return Guard(block, true, [&]() -> int {
        // The range is tested before the root is used to look up its folder name.
        if (root < 0 || root >= kFolderNameCount)
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the root is not one of TvBlockRoot");
        if (path == nullptr)
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the path is NULL");
        // The pieces are joined as UTF-8 and converted together. An empty path adds no backslash
        // and so names the root folder itself; app\a.txt becomes the folder's name, a backslash
        // and app\a.txt.
        std::string rooted = FolderNameText(root);
        if (path[0] != '\0')
            rooted += std::string("\\") + path;
        return AddConverted(block, rooted.c_str(), add);
    });
}

}  // namespace

extern "C" {

int TvBlockOpen(const char* productName, const char* preUninstallCode, const char* preUninstallProgram,
                unsigned codePage, TvBlock** block)
{
    // The handle is NULL after a lack of memory in making the block. After other failures it is
    // set, so that the caller can read the reason with TvBlockError, and it still has to be
    // closed.
    if (block == nullptr)
        return TVBLOCK_INVALID_ARGUMENT;
    *block = nullptr;
    try {
        *block = new TvBlock(codePage);
    } catch (...) {
        return TVBLOCK_OUT_OF_MEMORY;
    }
    TvBlock* opening = *block;
    // Contained and not Guard, because Guard would refuse a block whose opened is still false.
    return Contained(opening, [&]() -> int {
        // The constructor has already passed the page to the packer; it is judged only here, where
        // a block exists to hold the message, and before a text is converted with it.
        if (!codepage::IsAnsiPage(codePage) && codePage != TVBLOCK_UTF8)
            return Fail(opening, TVBLOCK_INVALID_ARGUMENT,
                        "code page " + std::to_string(codePage) +
                            ": the uninstaller runs under an ANSI code page of Windows: 874, 932, 936, 949, 950 or "
                            "1250 to 1258; or TVBLOCK_UTF8 (65001) for a UTF-8 block");
        std::string fields[3];
        const char* texts[3] = {productName, preUninstallCode, preUninstallProgram};
        const char* names[3] = {"the product name", "the pre-uninstall code", "the pre-uninstall program"};
        for (int i = 0; i < 3; ++i) {
            int converted = Convert(opening, texts[i], names[i], fields[i]);
            if (converted != TVBLOCK_OK)
                return converted;
        }
        std::vector<tvpack::Finding> findings;
        // No caption is given at this point; TvBlockSetCaption can add one later. The lines are 0,
        // as the header is not a counted entry.
        opening->packer.SetHeader(fields[0], 0, fields[1], 0, fields[2], 0, std::string(), 0, findings);
        int result = Report(opening, findings, opening->entryWarnings);
        // Warnings do not keep the block from opening; an error does, and the block then stays
        // closed to entries for good.
        opening->opened = result == TVBLOCK_OK;
        return result;
    });
}

int TvBlockAddShared(TvBlock* block, const char* path)
{
    return AddPath(block, path, &tvpack::Packer::AddShared);
}

int TvBlockSetCaption(TvBlock* block, const char* caption)
{
    // The caption is numbered like an added entry, so its findings can be told from those of other
    // calls.
    return Guard(block, true, [&]() -> int {
        std::string bytes;
        int result = Convert(block, caption, "the caption", bytes);
        if (result != TVBLOCK_OK)
            return result;
        std::vector<tvpack::Finding> findings;
        block->packer.SetCaption(bytes, block->entries, findings);
        return Report(block, findings, block->entryWarnings);
    });
}

int TvBlockAddSharedIn(TvBlock* block, int root, const char* path)
{
    return AddPathIn(block, root, path, &tvpack::Packer::AddShared);
}

int TvBlockAddFileIn(TvBlock* block, int root, const char* path)
{
    return AddPathIn(block, root, path, &tvpack::Packer::AddFile);
}

int TvBlockAddDirectoryIn(TvBlock* block, int root, const char* path)
{
    return AddPathIn(block, root, path, &tvpack::Packer::AddDirectory);
}

int TvBlockAddBackup(TvBlock* block, const char* backup, const char* target, uint32_t versionMs,
                     uint32_t versionLs, uint32_t timeHigh, uint32_t timeLow)
{
    return Guard(block, true, [&]() -> int {
        // The order is the one in which AddBackup reads the four numbers.
        const uint32_t stamp[4] = {versionMs, versionLs, timeHigh, timeLow};
        return AddBackup(block, backup, target, stamp);
    });
}

int TvBlockAddBackupOfTarget(TvBlock* block, const char* backup, const char* target)
{
    return Guard(block, true, [&]() -> int {
        // Tested here because the target goes to ReadFileStamp before Convert would see it.
        if (target == nullptr)
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the target path is NULL");
        uint32_t stamp[4] = {0, 0, 0, 0};
        std::string error;
        // The stamp is taken from the target as it is during this call; a change to the file
        // afterwards does not reach the entry.
        tvpack::StampOutcome read = tvpack::ReadFileStamp(target, stamp[0], stamp[1], stamp[2], stamp[3], error);
        if (read == tvpack::StampNeedsWindows)
            return Fail(block, TVBLOCK_NEEDS_WINDOWS, error);
        if (read != tvpack::StampRead)
            return Fail(block, TVBLOCK_FILE_ERROR, error);
        // The file is read by the path as the caller gave it; only the path stored in the entry is
        // converted to the block's code page.
        return AddBackup(block, backup, target, stamp);
    });
}

int TvBlockAddFile(TvBlock* block, const char* path)
{
    return AddPath(block, path, &tvpack::Packer::AddFile);
}

int TvBlockAddDirectory(TvBlock* block, const char* path)
{
    return AddPath(block, path, &tvpack::Packer::AddDirectory);
}

int TvBlockAddKey(TvBlock* block, const char* keyPath, int mark)
{
    return Guard(block, true, [&]() -> int {
        if (!IsMark(mark))
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the mark is TVBLOCK_KEEP or TVBLOCK_DELETE");
        // Only a starting value: SplitKeyPath sets the root or the call fails.
        treewriter::Root root = treewriter::CurrentUser;
        std::vector<std::string> names;
        int result = SplitKeyPath(block, keyPath, root, names);
        if (result != TVBLOCK_OK)
            return result;
        // Reached for a path such as HKLM with nothing after it; HKLM with a backslash at its end
        // is already refused for its empty name.
        if (names.empty())
            return Fail(block, TVBLOCK_REFUSED,
                        std::string("\"") + keyPath + "\" is a root key, which stays; add the keys below it");
        std::vector<tvpack::Finding> findings;
        block->packer.AddKey(root, names, static_cast<uint32_t>(mark), block->entries, findings);
        return Report(block, findings, block->entryWarnings);
    });
}

int TvBlockAddValue(TvBlock* block, const char* keyPath, const char* valueName, int mark)
{
    return Guard(block, true, [&]() -> int {
        if (!IsMark(mark))
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "the mark is TVBLOCK_KEEP or TVBLOCK_DELETE");
        treewriter::Root root = treewriter::CurrentUser;
        std::vector<std::string> names;
        // No test for empty names follows, unlike in TvBlockAddKey, since a root may hold values
        // of its own.
        int result = SplitKeyPath(block, keyPath, root, names);
        std::string name;
        if (result == TVBLOCK_OK)
            result = Convert(block, valueName, "the value name", name);
        if (result != TVBLOCK_OK)
            return result;
        std::vector<tvpack::Finding> findings;
        block->packer.AddValue(root, names, name, static_cast<uint32_t>(mark), block->entries, findings);
        return Report(block, findings, block->entryWarnings);
    });
}

int TvBlockSetUninstallEntry(TvBlock* block, const char* rootKey, const char* entryName)
{
    return Guard(block, true, [&]() -> int {
        // Stays in force when rootKey is NULL or empty.
        treewriter::Root root = treewriter::LocalMachine;
        if (rootKey != nullptr && rootKey[0] != '\0') {
            int found = -1;
            // Only these two roots are tried, so HKCR and HKU end in the unknown root error
            // although they are valid in key paths.
            for (int i : {treewriter::CurrentUser, treewriter::LocalMachine}) {
                if (treewriter::SameName(rootKey, kRootKeys[i].name) ||
                    treewriter::SameName(rootKey, kRootKeys[i].shortName))
                    found = i;
            }
            if (found < 0)
                return Fail(block, TVBLOCK_UNKNOWN_ROOT,
                            std::string("\"") + rootKey +
                                "\": the uninstall entry stands under HKEY_LOCAL_MACHINE (HKLM), or HKEY_CURRENT_USER "
                                "(HKCU) for a product installed for one user");
            root = static_cast<treewriter::Root>(found);
        }
        std::string name;
        int result = Convert(block, entryName, "the uninstall entry's name", name);
        if (result != TVBLOCK_OK)
            return result;
        std::vector<tvpack::Finding> findings;
        block->packer.SetUninstallEntry(root, name, block->entries, findings);
        return Report(block, findings, block->entryWarnings);
    });
}

int TvBlockSetUninstaller(TvBlock* block, const char* path)
{
    return AddPath(block, path, &tvpack::Packer::SetUninstaller);
}

// Loads the uninstaller, checks the entries as a whole, then writes, and stops at the first step
// that fails. It adds no entry and is therefore not counted.
int TvBlockWrite(TvBlock* block, const char* uninstallerIn, const char* packedOut, const char* executionLevel)
{
    return Guard(block, false, [&]() -> int {
        if (uninstallerIn == nullptr || packedOut == nullptr)
            return Fail(block, TVBLOCK_INVALID_ARGUMENT, "a path is NULL");
        // NULL and an empty text both leave the level to the packer, which derives it from the
        // entries.
        std::string level = executionLevel == nullptr ? std::string() : executionLevel;
        if (!level.empty() && !tvpack::IsExecutionLevel(level))
            return Fail(block, TVBLOCK_INVALID_ARGUMENT,
                        "the execution level is asInvoker, highestAvailable or requireAdministrator");
        std::string error;
        tvpack::PackOutcome outcome = block->packer.LoadUninstaller(uninstallerIn, error);
        if (outcome == tvpack::CannotRead)
            return Fail(block, TVBLOCK_FILE_ERROR, error);
        if (outcome != tvpack::Packed)
            return Fail(block, TVBLOCK_NOT_AN_UNINSTALLER, error);
        // Emptied only after the uninstaller has loaded, so repeated writes do not pile up the
        // same warnings, and a write that fails earlier leaves the previous ones readable.
        block->writeWarnings.clear();
        std::vector<tvpack::Finding> findings;
        block->packer.Check(findings);
        // Errors end the call before a file is written; warnings alone let it go on.
        int result = Report(block, findings, block->writeWarnings);
        if (result != TVBLOCK_OK)
            return result;
        tvpack::PackSummary summary;
        outcome = block->packer.Write(packedOut, level, summary, error);
        switch (outcome) {
        case tvpack::Packed:
            return TVBLOCK_OK;
        case tvpack::CannotWrite:
            return Fail(block, TVBLOCK_FILE_ERROR, error);
        case tvpack::NotAnUninstaller:
            return Fail(block, TVBLOCK_NOT_AN_UNINSTALLER, error);
        // Takes the outcomes not listed, among them NotReadBack, which points to the library and
        // not to the caller's input.
        default:
            return Fail(block, TVBLOCK_INTERNAL_ERROR, error);
        }
    });
}

const char* TvBlockError(const TvBlock* block)
{
    if (block == nullptr)
        return "no block";
    // The pointer belongs to the library. The caller has to copy the text to keep it past the next
    // call on the block.
    return block->fixedError != nullptr ? block->fixedError : block->error.c_str();
}

int TvBlockWarningCount(const TvBlock* block)
{
    if (block == nullptr)
        return 0;
    return static_cast<int>(block->entryWarnings.size() + block->writeWarnings.size());
}

const char* TvBlockWarning(const TvBlock* block, int index)
{
    if (block == nullptr || index < 0 || index >= TvBlockWarningCount(block))
        return "";
    // With two entry warnings and one write warning, index 2 is past the first list and gives
    // writeWarnings[0]. Later calls can move or drop these texts, so the pointer should not be
    // held across them.
    size_t at = static_cast<size_t>(index);
    if (at < block->entryWarnings.size())
        return block->entryWarnings[at].c_str();
    return block->writeWarnings[at - block->entryWarnings.size()].c_str();
}

void TvBlockClose(TvBlock* block)
{
    // NULL is allowed, as delete then does nothing. Texts handed out from the block end with it.
    delete block;
}

}  // extern "C"
