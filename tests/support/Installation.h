// A product installation laid out for whole runs: files, directories,
// registry keys and shared-file counts that a block names, the decoys that
// it does not, and snapshots that tell exactly what a run changed.
#ifndef TVUN_TESTS_SUPPORT_INSTALLATION_H
#define TVUN_TESTS_SUPPORT_INSTALLATION_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/SharedDlls.h"
#include "tests/support/TestSupport.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/TreeWriter.h"

namespace testsupport {

// Everything that can be observed: files with attributes and bytes,
// directories, keys, and values with type and data, by path.
struct Snapshot {
    std::map<std::string, std::string> entries;
};

// Each line: "+ entry" present only after, "- entry" only before, "~ entry"
// changed. Empty when the two are the same.
std::string Difference(const Snapshot& before, const Snapshot& after);

// Installation state under a fresh scratch folder and fresh registry keys
// HKCU\Software\tvtest\<unique> and HKLM\Software\tvtest\<unique>, all
// removed again at the end.
class Installation {
public:
    explicit Installation(const std::string& productName);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const ScratchDir& Dir() const { return dir_; }
    const std::string& KeyName() const { return keyName_; }

    // Listed in the Files section.
    std::string File(const std::string& name, const std::string& contents = "x", bool readOnly = false);
    // Listed in the Directories section; created when create is set.
    std::string Directory(const std::string& name, bool create = true);
    // A file that the block does not name.
    std::string Decoy(const std::string& name, const std::string& contents = "decoy");
    // A shared file listed in the Shared section with its count (none when
    // count is negative), a copy of a fixture library (fx_unregister.dll
    // leaves a trace when unregistered) or, with no fixture, a few bytes.
    std::string SharedFile(const std::string& name, int count, const std::string& fixture = "");
    // A backed-up system file, listed in the Backups section. The backup
    // copy is written; the target is missing (restorable), present as the
    // installation left it (with the recorded last-write time and, without
    // version information, version 0.0.0.0: restorable), or present with a
    // last-write time one unit off the recorded one (changed since, so
    // never restored). Returns the target's path.
    enum TargetState { TargetMissing, TargetUnchanged, TargetChanged };
    std::string Backup(const std::string& target, const std::string& backupCopy, TargetState state,
                       const std::string& contents = "backup copy");

    // Creates a key below HKCU or HKLM\Software\tvtest\<unique> (root 1 or
    // 2) and lists it in the tree with the flag; values are created and
    // listed with theirs.
    void Key(treewriter::Root root, const std::string& path, uint32_t flag,
             const std::vector<treewriter::Value>& values = {});
    // A key or value the tree does not list.
    void DecoyKey(treewriter::Root root, const std::string& path, const std::vector<std::string>& values = {});
    // A count of another product in the SharedDLLs key.
    void DecoySharedCount(const std::string& path, DWORD count);

    // The block's contents: sections in the order things were added.
    blockwriter::Contents Contents() const;
    // Full registry path of a key below this installation's key, for
    // FailedRegistryKeys: "HKEY_CURRENT_USER\Software\tvtest\<unique>\a".
    std::string RegistryPath(treewriter::Root root, const std::string& path) const;
    HKEY RootKey(treewriter::Root root) const;
    std::string SubkeyPath(const std::string& path) const;

    Snapshot Take() const;

    std::string files;
    std::string directories;
    std::string shared;
    std::string backups;
    treewriter::Tree tree;

private:
    ScratchDir dir_;
    std::string productName_;
    std::string keyName_;
    std::vector<std::string> sharedValues_;
};

}  // namespace testsupport

#endif
