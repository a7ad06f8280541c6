// The manifest: a plain-text, line-based description of one uninstallation
// that tvpack turns into a block and writes back from one. Portable C++.
#ifndef TVUN_TOOLS_MANIFEST_H
#define TVUN_TOOLS_MANIFEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/TreeWriter.h"

namespace tvpack {

// One Backups line: the copy, the file it restores, the target's recorded
// file version and last-write time.
struct Backup {
    std::string backup;
    std::string target;
    uint32_t versionMs = 0;
    uint32_t versionLs = 0;
    uint32_t timeHigh = 0;
    uint32_t timeLow = 0;
};

struct Manifest {
    std::string productName;
    std::string preUninstallCode;
    std::string preUninstallProgram;
    std::vector<std::string> shared;
    std::vector<Backup> backups;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    // False: an empty Registry section. True: the four roots of registry.
    bool hasRegistry = false;
    treewriter::Tree registry{};
};

// Reads a manifest. On failure returns false with error as
// "FILE:LINE: message"; manifest is then unspecified.
bool ParseManifest(const std::string& text, const std::string& fileName, Manifest& manifest, std::string& error);

// The manifest text that ParseManifest reads back to the same manifest.
std::string FormatManifest(const Manifest& manifest);

// A field as the manifest writes it: as it is when that reads back
// unchanged, else quoted with escapes.
std::string QuoteField(const std::string& value, bool startOfLine);

// Last-write times: "YYYY-MM-DD HH:MM:SS[.fffffff]" (UTC) or "HIGH:LOW".
std::string FormatFileTime(uint32_t high, uint32_t low);
bool ParseFileTime(const std::string& text, uint32_t& high, uint32_t& low);

// Dotted versions "a.b.c.d", each part 0 to 65535.
std::string FormatVersion(uint32_t ms, uint32_t ls);
bool ParseVersion(const std::string& text, uint32_t& ms, uint32_t& ls);

}  // namespace tvpack

#endif
