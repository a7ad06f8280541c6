// Registry exports (.reg files, as regedit writes them) read as the keys
// and values they create, for a manifest's [Registry] section.
#ifndef TVUN_TVPACK_REGFILE_H
#define TVUN_TVPACK_REGFILE_H

#include <string>
#include <vector>

#include "tvblock/ManifestChecks.h"
#include "tvblock/TreeWriter.h"

namespace tvpack {

struct RegValue {
    std::string name;
    int line = 0;
};

// One [KEY] line of an export with the values listed under it. Names are
// UTF-8; root indexes kRootKeys; path is empty for the root itself.
struct RegKey {
    int root = 0;
    std::vector<std::string> path;
    std::vector<RegValue> values;
    int line = 0;
};

// Reads an export: "REGEDIT4" (bytes of codePage, or UTF-8 when valid) or
// "Windows Registry Editor Version 5.00" (UTF-16LE after a byte order
// mark, or UTF-8). A deletion ("[-KEY]", "name"=-) is refused. Findings
// name fileName; false when the file could not be read as a whole.
bool ReadRegFile(const std::string& bytes, const std::string& fileName, unsigned codePage, std::vector<RegKey>& keys,
                 std::vector<Finding>& findings);

// Adds the exported keys to a tree: each key and value marked delete, the
// keys above an exported one marked keep, merged with what is there, each
// entry with fileName and its line.
void AddRegKeys(const std::vector<RegKey>& keys, const std::string& fileName, treewriter::Tree& tree);

// Reads an export as ReadRegFile does and adds its keys to tree with their
// names in the code page (a character that the page lacks is refused with
// the file and line): what [Registry] from FILE.reg and tvpack reg take.
bool TakeRegExport(const std::string& bytes, const std::string& fileName, unsigned codePage, treewriter::Tree& tree,
                   std::vector<Finding>& findings);

}  // namespace tvpack

#endif
