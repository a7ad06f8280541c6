// The checks on what a manifest describes, apart from its text: one entry
// at a time (CheckField), then the whole (CheckWhole), and what they find.
// The Packer, on which both tvpack and the library for installers write
// blocks, calls them.
#ifndef TVUN_TVBLOCK_MANIFESTCHECKS_H
#define TVUN_TVBLOCK_MANIFESTCHECKS_H

#include <string>
#include <vector>

#include "tvblock/Entries.h"

namespace tvpack {

// An error refuses the manifest; a warning is reported and the pack goes
// on. file names a file the manifest takes in (a .reg file); empty: the
// manifest itself. line 0: no line.
struct Finding {
    bool error = true;
    std::string file;
    int line = 0;
    std::string message;
};

// "FILE:LINE: message" or "FILE:LINE: warning: message".
std::string FormatFinding(const Finding& finding, const std::string& manifestFile);
bool HasError(const std::vector<Finding>& findings);
// In the order of their files (the manifest's own first) and lines.
void SortFindings(std::vector<Finding>& findings);
// A finding's file and line as one key, to tell refused lines.
std::string PlaceOf(const std::string& file, int line);

enum FieldKind {
    ProductField,
    PreUninstallCodeField,
    PreUninstallProgramField,
    CaptionField,
    UninstallerField,
    SharedField,
    BackupField,
    BackupTargetField,
    FileField,
    DirectoryField,
    // A value's name; a key's name, one name without a backslash.
    RegistryNameField,
    KeyNameField,
};

// The longest path the uninstaller can pass: MAX_PATH - 1 bytes; in a
// UTF-8 block, what the long form \\?\ (\\?\UNC\ for a share) holds
// in 32,767 UTF-16 units.
const size_t kMaxPathBytes = 259;
const size_t kMaxLongPathUnits = 32767;
// The longest file or folder name Windows holds, in characters.
const size_t kMaxNameCharacters = 255;
// The longest registry key and value names, in characters.
const size_t kMaxKeyNameCharacters = 255;
const size_t kMaxValueNameCharacters = 16383;

// One text as the block holds it (bytes of codePage, UTF-8 for
// codepage::kUtf8Page): refused (at most one error) for what the
// uninstaller's reader would misread, for a text of a UTF-8 block that is
// not UTF-8, for a path that the run's path rule refuses (read in
// codePage), is too long, or names what Windows cannot hold, and for a
// registry name that the registry cannot hold (a key name that is empty or
// holds a backslash, a name too long). Findings carry line.
void CheckField(FieldKind kind, const std::string& bytes, unsigned codePage, int line, std::vector<Finding>& findings);

// What only the whole shows: a directory listed before one inside it and
// a block that the uninstaller's reader refuses (the tree's nesting limit
// among it) are errors; duplicates, a file in a folder that no Directories
// line removes, and a listed folder that the uninstaller sits in, warnings.
void CheckWhole(const Manifest& manifest, unsigned codePage, std::vector<Finding>& findings);

// Why a key nested depth keys below its root cannot be listed, or empty:
// checked as each key is added, before any code walks the tree.
std::string NestingProblem(size_t depth);
// The first key below root nested deeper than the limit, with its depth,
// found without recursion; null when there is none.
const treewriter::Key* FindTooDeep(const treewriter::Key& root, size_t& depth);

// Why path (UTF-8) is not a full Windows path whose names Windows can
// hold, as pack refuses it; empty when it is one.
std::string FullPathProblem(const std::string& path);

// Why Windows cannot hold name as a file or folder name (a name the path
// rule refuses, a character Windows refuses, a device name, more than 255
// characters); name is UTF-8. Empty when it can.
std::string WindowsNameProblem(const std::string& name);

}  // namespace tvpack

#endif
