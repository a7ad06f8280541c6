// The rule for every path of a block, and the walks over an 8-bit path
// that step over double-byte characters.
#include "info/InstallationPath.h"

namespace {

// By PathVerdict.
const char* const kReasons[] = {
    "", "not a fully qualified path", "a device path", "a . or .. name", "a name ending in a dot or a blank",
    "a forward slash", "a folder name that was not resolved",
};

// Only the device prefix test in JudgePath takes either separator; the later steps split at the
// backslash alone.
bool IsSeparator(uint8_t c)
{
    return c == '\\' || c == '/';
}

bool IsDriveLetter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

namespace {

// One text, each name ended by its NUL, and where each starts.
const char kFolderNameTexts[] = "${UninstallerFolder}\0${Programs}\0${CommonPrograms}\0${Desktop}\0${CommonDesktop}\0"
                                "${AppData}\0${CommonAppData}\0${System}\0${ProgramFiles}";
// In the order of FolderName. Each start is the one before plus that name's length and its NUL: 21
// is 20 + 1, 33 is 21 + 11 + 1. Changing a name moves the starts after it, and a start must fit in
// a byte.
const uint8_t kFolderNameStarts[kFolderNameCount] = {0, 21, 33, 51, 62, 79, 90, 107, 117};

}  // namespace

// There is no range check: name must be 0 to kFolderNameCount - 1, so a -1 from FindFolderName
// must not be passed on.
const char* FolderNameText(int32_t name)
{
    return kFolderNameTexts + kFolderNameStarts[name];
}

int32_t FindFolderName(const char* text, uint32_t length, uint32_t* nameLength)
{
    for (int32_t name = 0; name < kFolderNameCount; ++name) {
        const char* candidate = FolderNameText(name);
        uint32_t at = 0;
        while (at < length && candidate[at] != '\0' && text[at] == candidate[at])
            ++at;
        // The candidate must have matched up to its NUL: ${Programs}\Tool gives the length 11,
        // while ${Programs}Tool names no folder. Letter case counts.
        if (candidate[at] == '\0' && (at == length || text[at] == '\\')) {
            *nameLength = at;
            return name;
        }
    }
    return -1;
}

uint32_t NextCharacter(const char* text, uint32_t length, uint32_t at, const LeadBytes& lead)
{
    // Reads text[at] first, so at must be below length. The result is at least at + 1, which is
    // what ends the loops built on it.
    return IsLeadByte(lead, static_cast<uint8_t>(text[at])) && at + 1 < length ? at + 2 : at + 1;
}

uint32_t FindBackslash(const char* text, uint32_t length, uint32_t from, const LeadBytes& lead)
{
    uint32_t at = from;
    while (at < length && text[at] != '\\')
        at = NextCharacter(text, length, at, lead);
    return at < length ? at : length;
}

uint32_t TrimBackslashes(const char* text, uint32_t length, const LeadBytes& lead)
{
    uint32_t end = 0;
    for (uint32_t at = 0; at < length;) {
        uint32_t next = NextCharacter(text, length, at, lead);
        if (text[at] != '\\')
            end = next;
        at = next;
    }
    return end;
}

PathVerdict JudgeName(const char* name, uint32_t length, const LeadBytes& lead)
{
    // JudgePath hands over an empty name where two backslashes follow each other, so doubled ones
    // are accepted.
    if (length == 0)
        return PathAccepted;
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
        return PathDotName;
    uint32_t last = 0;
    for (uint32_t at = 0; at < length; at = NextCharacter(name, length, at, lead))
        last = at;
    // last is the start of the final character, and last + 1 equals length only when that
    // character is one byte long. A second byte with the value of a dot is thus not taken for one.
    if (last + 1 == length && (name[last] == '.' || name[last] == ' '))
        return PathTrailingDotOrBlank;
    return PathAccepted;
}

PathVerdict JudgePath(const char* path, const LeadBytes& lead, uint32_t* rootLength)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(path);
    // Windows reads either separator in these prefixes; each byte is read
    // only after the one before it proved not to end the text.
    bool device = IsSeparator(p[0]) &&
                  ((IsSeparator(p[1]) && (p[2] == '.' || p[2] == '?')) || (p[1] == '?' && p[2] == '?')) &&
                  (p[3] == '\0' || IsSeparator(p[3]));
    // Must come before the server test below, which would read \\?\C:\x as a server named ? with
    // the share C: and accept it.
    if (device)
        return PathDeviceForm;
    uint32_t length = 0;
    while (p[length] != '\0')
        ++length;
    uint32_t nameLength = 0;
    if (FindFolderName(path, length, &nameLength) >= 0)
        return PathUnresolvedFolder;
    for (uint32_t at = 0; at < length; at = NextCharacter(path, length, at, lead)) {
        if (p[at] == '/')
            return PathForwardSlash;
    }

    uint32_t root = 0;
    uint32_t names = 2;
    if (IsDriveLetter(p[0]) && p[1] == ':' && p[2] == '\\') {
        root = 3;
        names = 3;
    } else if (p[0] == '\\' && p[1] == '\\') {
        // The server's name and the share's, neither empty, each closed by
        // a backslash.
        root = 2;
        // For \\srv\data\app root goes from 2 to 6 to 11. For \\srv\data the second search ends at
        // length, so root becomes 0 and the path is refused.
        for (int name = 0; name < 2 && root != 0; ++name) {
            uint32_t end = FindBackslash(path, length, root, lead);
            root = end == root || end == length ? 0 : end + 1;
        }
    }
    if (root == 0)
        return PathNotFullyQualified;
    // Every name from the server's, or the one after the drive, on.
    for (uint32_t start = names; start < length;) {
        uint32_t end = FindBackslash(path, length, start, lead);
        PathVerdict verdict = JudgeName(path + start, end - start, lead);
        if (verdict != PathAccepted)
            return verdict;
        // After the last name end is length, so start passes it and the loop ends.
        start = end + 1;
    }
    if (rootLength != 0)
        *rootLength = root;
    return PathAccepted;
}

const char* PathReason(PathVerdict verdict)
{
    // The verdict is the index: a new one needs its text at the same place in kReasons.
    return kReasons[verdict];
}
