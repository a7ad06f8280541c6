// The execution level that an executable's application manifest asks
// Windows for: found through the resource directory, read, and written in
// place, and the level a product's manifest calls for. Portable C++.
#ifndef TVUN_TVBLOCK_EXECUTIONLEVEL_H
#define TVUN_TVBLOCK_EXECUTIONLEVEL_H

#include <string>

#include "tvblock/Entries.h"

namespace tvpack {

bool IsExecutionLevel(const std::string& name);

// Where the level stands in the manifest resource (RT_MANIFEST 1): the
// file offset of its first byte, and the room up to the next attribute,
// which holds the level, its closing quote and blanks.
struct LevelSlot {
    size_t offset = 0;
    size_t room = 0;
    char quote = '"';
    // The room must keep a blank in front of the attribute that follows.
    bool blankNeeded = false;
    std::string level;
};

// False when the image has no manifest resource 1 or no level in it.
bool FindExecutionLevel(const std::string& image, LevelSlot& slot);

// Writes level, the quote and blanks over the slot; false when they do
// not fit. The image keeps its size and layout.
bool WriteExecutionLevel(std::string& image, const LevelSlot& slot, const std::string& level);

// requireAdministrator when the manifest names anything per-machine: a
// shared file (the counts live under HKEY_LOCAL_MACHINE), a backup, or an
// entry under HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT or HKEY_USERS;
// otherwise asInvoker.
std::string DefaultExecutionLevel(const Manifest& manifest);

}  // namespace tvpack

#endif
