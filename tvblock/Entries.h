// One uninstallation's entries as the block will hold them, from a
// manifest or from the library's calls. Portable C++.
#ifndef TVUN_TVBLOCK_ENTRIES_H
#define TVUN_TVBLOCK_ENTRIES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tvblock/TreeWriter.h"

namespace tvpack {

// Texts hold the bytes the block holds (the target's ANSI code page);
// line is where the manifest wrote them (0: not from a manifest).
struct ListedPath {
    std::string path;
    int line = 0;
};

// One Backups line: the copy, the file it restores, the target's recorded
// file version and last-write time.
struct Backup {
    std::string backup;
    std::string target;
    uint32_t versionMs = 0;
    uint32_t versionLs = 0;
    uint32_t timeHigh = 0;
    uint32_t timeLow = 0;
    int line = 0;
};

struct Manifest {
    std::string productName;
    std::string preUninstallCode;
    std::string preUninstallProgram;
    int productLine = 0;
    int preUninstallCodeLine = 0;
    int preUninstallProgramLine = 0;
    // The caption of the uninstaller's windows, the header line's fourth
    // field; empty: none, the windows keep their own.
    std::string caption;
    int captionLine = 0;
    // Where the packed uninstaller will sit on the target machine (empty:
    // not told); only checked, never written to the block.
    std::string uninstaller;
    int uninstallerLine = 0;
    std::vector<ListedPath> shared;
    std::vector<Backup> backups;
    std::vector<ListedPath> files;
    std::vector<ListedPath> directories;
    // False: an empty Registry section. True: the four roots of registry.
    bool hasRegistry = false;
    treewriter::Tree registry{};
    // The Add/Remove Programs entry's key name (Uninstall entry:) and its
    // root; not yet in registry, which the Packer adds it to. Empty: none.
    std::string uninstallEntry;
    treewriter::Root uninstallEntryRoot = treewriter::LocalMachine;
    int uninstallEntryLine = 0;
    // What the entries' line numbers count, for messages: "line" in a
    // manifest; empty for the library's calls, whose messages name the
    // entries by their paths alone.
    const char* lineWord = "line";
};

}  // namespace tvpack

#endif
