// The manifest: a plain-text, line-based description of one uninstallation
// that tvpack turns into a block and writes back from one. Portable C++.
#ifndef TVUN_TVPACK_MANIFEST_H
#define TVUN_TVPACK_MANIFEST_H

#include <map>
#include <string>
#include <vector>

#include "tvblock/ManifestChecks.h"
#include "tvblock/TreeWriter.h"

namespace tvpack {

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

// A registry tree as the [Registry] section, its names shown in UTF-8
// from the code page (0: they are UTF-8 already).
std::string FormatRegistrySection(const treewriter::Tree& tree, unsigned codePage);

// A variable's name: letters, digits and _, not starting with a digit.
bool IsVariableName(const std::string& name);

}  // namespace tvpack

#endif
