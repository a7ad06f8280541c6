// The execution level in an executable's application manifest: the level
// attribute found in the manifest's text and rewritten in place.
#include "tvblock/ExecutionLevel.h"

#include <cstdint>

#include "tvblock/PeResources.h"

namespace tvpack {

namespace {

const char* const kLevels[3] = {"asInvoker", "highestAvailable", "requireAdministrator"};

const uint32_t kManifestType = 24;
const uint32_t kManifestId = 1;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// The match is exact and case-sensitive.
bool IsExecutionLevel(const std::string& name)
{
    for (const char* level : kLevels) {
        if (name == level)
            return true;
    }
    return false;
}

// Searches the manifest as plain bytes, not as parsed XML, and fills slot only when a complete
// quoted level is found; on false, slot is unchanged.
bool FindExecutionLevel(const std::string& image, LevelSlot& slot)
{
    size_t offset = 0;
    uint32_t length = 0;
    if (!FindResource(image, kManifestType, kManifestId, offset, length))
        return false;
    std::string text = image.substr(offset, length);
    const std::string name = "requestedExecutionLevel";
    size_t element = text.find(name);
    if (element == std::string::npos)
        return false;
    // The search stays inside the element's tag; without a '>' it runs to the end of the resource.
    size_t close = text.find('>', element);
    if (close == std::string::npos)
        close = text.size();
    for (size_t at = text.find("level", element + name.size()); at < close; at = text.find("level", at + 5)) {
        // A blank must come before the name, so that an attribute whose name merely ends in
        // "level" is passed over.
        if (!IsBlank(text[at - 1]))
            continue;
        size_t equals = at + 5;
        while (equals < close && IsBlank(text[equals]))
            ++equals;
        if (equals >= close || text[equals] != '=')
            continue;
        size_t quote = equals + 1;
        while (quote < close && IsBlank(text[quote]))
            ++quote;
        if (quote >= close || (text[quote] != '"' && text[quote] != '\''))
            return false;
        size_t end = text.find(text[quote], quote + 1);
        if (end == std::string::npos || end >= close)
            return false;
        size_t next = end + 1;
        while (next < close && IsBlank(text[next]))
            ++next;
        // Offsets in text are relative to the resource, so its file offset is added. The room runs
        // from the level's first byte to the next non-blank: level="asInvoker" with one blank
        // before another attribute gives 9 + 1 + 1 = 11.
        slot.offset = offset + quote + 1;
        slot.room = next - quote - 1;
        slot.quote = text[quote];
        // A following '/' or the tag's end may touch the quote; another attribute may not.
        slot.blankNeeded = next < close && text[next] != '/';
        slot.level = text.substr(quote + 1, end - quote - 1);
        return true;
    }
    return false;
}

bool WriteExecutionLevel(std::string& image, const LevelSlot& slot, const std::string& level)
{
    // In a room of 11 with a blank needed, requireAdministrator asks for 20 + 1 + 1 = 22 and is
    // refused, leaving image as it was.
    size_t needed = level.size() + 1 + (slot.blankNeeded ? 1 : 0);
    if (needed > slot.room)
        return false;
    // Blanks fill the rest, so exactly room bytes replace room bytes and no later offset in the
    // image moves. The slot must come from this same image.
    std::string written = level + slot.quote + std::string(slot.room - level.size() - 1, ' ');
    image.replace(slot.offset, slot.room, written);
    return true;
}

std::string DefaultExecutionLevel(const Manifest& manifest)
{
    bool perMachine = !manifest.shared.empty() || !manifest.backups.empty();
    if (manifest.hasRegistry) {
        // HKEY_CURRENT_USER is left out, as its entries need no administrator. A root without
        // values and subkeys counts as nothing.
        for (treewriter::Root root : {treewriter::ClassesRoot, treewriter::LocalMachine, treewriter::Users}) {
            const treewriter::Key& node = manifest.registry.roots[root];
            if (!node.values.empty() || !node.subkeys.empty())
                perMachine = true;
        }
    }
    return perMachine ? "requireAdministrator" : "asInvoker";
}

}  // namespace tvpack
