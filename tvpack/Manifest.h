// The manifest: a plain-text, line-based description of one uninstallation
// that tvpack turns into a block and writes back from one. Portable C++.
#ifndef TVUN_TVPACK_MANIFEST_H
#define TVUN_TVPACK_MANIFEST_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tvblock/CodePage.h"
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

struct ReadOptions {
    // ${NAME} -> VALUE, values in UTF-8.
    std::map<std::string, std::string> defines;
};

class Packer;

// Reads a manifest (UTF-8, or else bytes of the code page) with the files
// it takes in, relative to fileName's folder, and gives its entries to the
// packer, whose code page every text is converted to. True when it could
// be read as a whole; findings then hold what the packer's checks found as
// well.
bool ReadManifest(const std::string& text, const std::string& fileName, const ReadOptions& options, Packer& packer,
                  std::vector<Finding>& findings);

// The manifest text that ReadManifest reads back to the same manifest,
// its texts shown in UTF-8 from the code page (bytes the page does not
// define as \xHH escapes).
std::string FormatManifest(const Manifest& manifest, unsigned codePage);

// A text of the block (bytes of codePage) as the manifest shows it: UTF-8,
// quoted with escapes where it would not read back otherwise.
std::string FormatText(const std::string& bytes, unsigned codePage);

// A registry tree as the [Registry] section, its names shown in UTF-8
// from the code page (0: they are UTF-8 already).
std::string FormatRegistrySection(const treewriter::Tree& tree, unsigned codePage);

// A variable's name: letters, digits and _, not starting with a digit.
bool IsVariableName(const std::string& name);

// A field as the manifest writes it: as it is when that reads back
// unchanged, else quoted with escapes; $ doubled.
std::string QuoteField(const std::string& value, bool startOfLine);

// Last-write times: "YYYY-MM-DD HH:MM:SS[.fffffff]" (UTC) or "HIGH:LOW".
std::string FormatFileTime(uint32_t high, uint32_t low);
bool ParseFileTime(const std::string& text, uint32_t& high, uint32_t& low);

// Dotted versions "a.b.c.d", each part 0 to 65535.
std::string FormatVersion(uint32_t ms, uint32_t ls);
bool ParseVersion(const std::string& text, uint32_t& ms, uint32_t& ls);

}  // namespace tvpack

#endif
