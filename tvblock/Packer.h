// One uninstallation's entries, checked one by one as they come and then
// as a whole, packed into a copy of the uninstaller: what tvpack's pack and
// the library for installers share. Texts are bytes of the code page.
#ifndef TVUN_TVBLOCK_PACKER_H
#define TVUN_TVBLOCK_PACKER_H

#include <set>
#include <string>
#include <vector>

#include "tvblock/ManifestChecks.h"
#include "tvblock/TreeWriter.h"

namespace tvpack {

enum PackOutcome {
    Packed,
    // The uninstaller could not be read, or the copy not written.
    CannotRead,
    CannotWrite,
    // Not an executable, signed, already packed, too large, or without
    // room for the execution level asked for.
    NotAnUninstaller,
    // The uninstaller would not read the block back as written.
    NotReadBack,
};

struct PackSummary {
    size_t plainBytes = 0;
    // False: the uninstaller has no application manifest to take a level.
    bool hasLevel = false;
    std::string level;
};

class Packer {
public:
    // lineWord names what the entries' line numbers count in messages ("line");
    // empty: the messages name the entries by their paths alone.
    Packer(unsigned codePage, const char* lineWord);

    unsigned CodePage() const { return codePage_; }
    // The entries as the block will hold them, the uninstall entry with them.
    Manifest Entries() const;

    // Each checks its texts with CheckField: a text refused there refuses
    // the entry, which is then not added (false, the error in findings,
    // without the entry's warnings). The header is kept in any case.
    bool SetHeader(const std::string& productName, int productLine, const std::string& preUninstallCode,
                   int codeLine, const std::string& preUninstallProgram, int programLine, const std::string& caption,
                   int captionLine, std::vector<Finding>& findings);
    bool SetUninstaller(const std::string& path, int line, std::vector<Finding>& findings);
    // The caption of the uninstaller's windows; empty: none.
    bool SetCaption(const std::string& caption, int line, std::vector<Finding>& findings);
    bool AddShared(const std::string& path, int line, std::vector<Finding>& findings);
    bool AddBackup(const Backup& backup, std::vector<Finding>& findings);
    bool AddFile(const std::string& path, int line, std::vector<Finding>& findings);
    bool AddDirectory(const std::string& path, int line, std::vector<Finding>& findings);

    // A key or value by the names of the keys below the root (none: a
    // value of the root itself). Keys on the way that are not there yet are
    // added marked keep; an entry added again is marked delete when either
    // mark deletes.
    bool AddKey(treewriter::Root root, const std::vector<std::string>& names, uint32_t flag, int line,
                std::vector<Finding>& findings);
    bool AddValue(treewriter::Root root, const std::vector<std::string>& keyNames, const std::string& name,
                  uint32_t flag, int line, std::vector<Finding>& findings);
    // A root's entries as a manifest lists them, appended in their order;
    // false when a name is refused.
    bool AddRegistryEntries(treewriter::Root root, const treewriter::Key& entries, std::vector<Finding>& findings);
    // The Add/Remove Programs entry, a manifest's "Uninstall entry:" line:
    // Software\Microsoft\Windows\CurrentVersion\Uninstall\NAME below root
    // (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) marked delete with the values
    // that Windows documents for such a key, the keys above it kept; merged
    // with the other entries after them all. Once only.
    bool SetUninstallEntry(treewriter::Root root, const std::string& name, int line, std::vector<Finding>& findings);

    // CheckWhole: what only the whole shows, in the order of the entries'
    // lines. Warnings on an entry that is refused are left out.
    void Check(std::vector<Finding>& findings) const;

    // Reads the uninstaller that Write packs a copy of; the error names path.
    PackOutcome LoadUninstaller(const std::string& path, std::string& error);
    // The copy with the block appended, laid out for signing, written
    // through a temporary file beside outPath. elevation empty: the level
    // that the entries call for. Writes nothing on an error.
    PackOutcome Write(const std::string& outPath, const std::string& elevation, PackSummary& summary,
                      std::string& error) const;

private:
    bool Accept(std::vector<Finding>& found, int line, std::vector<Finding>& findings);
    bool CheckNames(const std::vector<std::string>& keyNames, const std::string* valueName, int line,
                    std::vector<Finding>& findings);
    treewriter::Key& KeyAt(treewriter::Root root, const std::vector<std::string>& names);

    unsigned codePage_;
    Manifest manifest_;
    bool hasUninstallEntry_ = false;
    // PlaceOf each: by file (empty: the manifest or the calls) and line.
    std::set<std::string> refusedLines_;
    std::string exePath_;
    std::string image_;
};

}  // namespace tvpack

#endif
