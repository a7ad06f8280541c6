// Whether anything that the block removes is still on the machine: a run
// after a completed one finds nothing and changes nothing.
#include "run/Presence.h"

#include <windows.h>

#include "core/RegistryNames.h"
#include "info/BlockFormat.h"
#include "run/AnsiPath.h"
#include "run/FileRemoval.h"
#include "run/SharedFiles.h"
#include "run/SelfRemoval.h"

namespace {

// What a look found: bit 1, something listed; bit 2, something of it there.
const uint8_t kListed = 1;
const uint8_t kThere = 3;

// Gone only when the system says so.
uint8_t Tally(LONG error)
{
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND ? kThere : kListed;
}

// Up to the first line that is there: a run of an installed product looks
// no further. A line that names the uninstaller, or a folder that holds it
// (the uninstaller's path goes on after it with a backslash), is passed
// over.
uint8_t TallyPaths(ByteBuffer& text, const char* ownPath, uint8_t tally)
{
    uint32_t ownLength = static_cast<uint32_t>(lstrlenA(ownPath));
    ByteBuffer line;
    int32_t cursor = 0;
    while (tally != kThere && text.HasIndex(cursor)) {
        text.ReadLine(&cursor, line, 0);
        if (line.Length <= 2 || JudgeAnsiPath(line.CStr()) != PathAccepted)
            continue;
        uint32_t named = TrimBackslashes(line.CStr(), static_cast<uint32_t>(line.Length), BlockLeadBytes());
        if (named <= ownLength && (ownPath[named] == '\\' || ownPath[named] == '\0') &&
            NamesFolder(line, ownPath, static_cast<int32_t>(named)))
            continue;
        DWORD attributes = ListedAttributes(line.CStr());
        tally |= Tally(attributes != INVALID_FILE_ATTRIBUTES ? ERROR_SUCCESS : static_cast<LONG>(GetLastError()));
    }
    return tally;
}

// The node at the cursor, for the key when it is there (else NULL): its
// values, then its subkeys. Read only; the tree is whole and of bounded
// depth, as the block's load checks.
uint8_t TallyNode(TreeBytes tree, uint32_t* cursor, HKEY key)
{
    uint8_t tally = 0;
    for (int kind = ValueEntries; kind <= SubkeyEntries; ++kind) {
        bool values = kind == ValueEntries;
        uint32_t count = 0;
        if (!ReadTreeCount(tree, cursor, static_cast<TreeEntryKind>(kind), &count))
            return tally;
        for (uint32_t i = 0; i < count; ++i) {
            // A value's name comes before its flag, a subkey's after it.
            const char* name = values ? ReadTreeName(tree, cursor) : "";
            uint32_t flag = 0;
            if (!ReadTreeNumber(tree, cursor, &flag) || (!values && (name = ReadTreeName(tree, cursor)) == NULL) ||
                name == NULL)
                return tally;
            LONG there = ERROR_FILE_NOT_FOUND;
            if (values) {
                if (flag != kDeleteValueFlag)
                    continue;
                // The shared files' reader tells a missing value from any
                // other, whatever its type.
                if (key != NULL)
                    there = ReadSharedCount(key, name).state == CountMissing ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
                tally |= Tally(there);
                continue;
            }
            // An empty name names no key.
            HKEY subkey = NULL;
            if (name[0] == '\0')
                flag = 0;
            else if (key != NULL)
                there = OpenNamedKey(key, name, 0, KEY_READ, &subkey);
            if (flag != 0)
                tally |= Tally(there);
            tally |= TallyNode(tree, cursor, there == ERROR_SUCCESS ? subkey : NULL);
            if (there == ERROR_SUCCESS)
                RegCloseKey(subkey);
        }
    }
    return tally;
}

}  // namespace

uint8_t IsProductGone(SectionTexts& sections, const ByteBuffer& registrySection, const char* ownPath)
{
    uint8_t tally = TallyPaths(sections.Directories, ownPath, TallyPaths(sections.Files, ownPath, 0));
    TreeBytes tree = {registrySection.Data, static_cast<uint32_t>(registrySection.Length)};
    uint32_t cursor = 0;
    // The four roots in their order, HKEY_CLASSES_ROOT to HKEY_USERS.
    for (ULONG_PTR root = 0; root < 4 && registrySection.Length > 0 && tally != kThere; ++root)
        tally |= TallyNode(tree, &cursor, reinterpret_cast<HKEY>(root + 0x80000000u));
    return tally == kListed ? 1 : 0;
}
