// The rule for every path of a block: which texts name a place of an
// installation (the only ones a run passes to the system, and the only ones
// tvpack and the library pack), and why the others are refused. Portable:
// tvun.exe, tvpack and the library build it alike.
#ifndef TVUN_INFO_INSTALLATIONPATH_H
#define TVUN_INFO_INSTALLATIONPATH_H

#include <stdint.h>

// The bytes that begin a double-byte character in the text's code page:
// bit (byte & 7) of bits[byte >> 3]. The platform fills it (the run from
// the ANSI code page in force, tvpack from the block's target code page).
// All clear for a single-byte page, and for UTF-8, where no byte of a
// longer character is a backslash, a slash, a dot or a blank.
struct LeadBytes {
    uint8_t bits[32];
};

const LeadBytes kNoLeadBytes = {{0}};

inline uint8_t IsLeadByte(const LeadBytes& lead, uint8_t byte)
{
    return static_cast<uint8_t>((lead.bits[byte >> 3] >> (byte & 7)) & 1);
}

inline void SetLeadByte(LeadBytes& lead, uint8_t byte)
{
    lead.bits[byte >> 3] = static_cast<uint8_t>(lead.bits[byte >> 3] | (1 << (byte & 7)));
}

// Where the character after the one at text[at] starts: a lead byte takes
// the byte after it along, unless the text ends there.
uint32_t NextCharacter(const char* text, uint32_t length, uint32_t at, const LeadBytes& lead);

// The first backslash at or after from (the start of a character) that is
// a character of its own, not the second byte of one; length when none.
uint32_t FindBackslash(const char* text, uint32_t length, uint32_t from, const LeadBytes& lead);

// The length of the text without the backslashes it ends with.
uint32_t TrimBackslashes(const char* text, uint32_t length, const LeadBytes& lead);

enum PathVerdict {
    PathAccepted,
    // Taken from the current folder, the current folder of a drive, the
    // current drive or the search path: a.txt, C:a.txt, \a.txt, \\server.
    PathNotFullyQualified,
    // \\.\, \\?\ or \??\, with a backslash or a slash after it: these reach
    // past the file system's own rules.
    PathDeviceForm,
    // A name . or .., which Windows resolves against the names around it.
    PathDotName,
    // A name ending in a dot or a blank, which Windows drops: another name.
    PathTrailingDotOrBlank,
    // Paths are written with backslashes; a slash is never read as one.
    PathForwardSlash,
    // Still begins with a folder name: the run found no such folder here.
    PathUnresolvedFolder,
};

// The folders that a line may begin with, written ${Name} and followed by
// a backslash or the end of the path: the run replaces the name with the
// folder when it starts, before the rule reads the line (docs/format.md).
// Until then the text is no fully qualified path, so that a reader that
// does not know the names never acts on it.
enum FolderName {
    UninstallerFolder,
    ProgramsFolder,
    CommonProgramsFolder,
    DesktopFolder,
    CommonDesktopFolder,
    AppDataFolder,
    CommonAppDataFolder,
    SystemFolder,
    ProgramFilesFolder,
    kFolderNameCount
};

// By FolderName: "${UninstallerFolder}", "${Programs}", ...
const char* FolderNameText(int32_t name);

// The folder name that the first length bytes of text begin with, followed
// by a backslash or by their end, and *nameLength its length; -1 when none.
int32_t FindFolderName(const char* text, uint32_t length, uint32_t* nameLength);

// The verdict on a path (NUL-terminated). Accepted: X:\... and
// \\server\share\..., with backslashes, no name . or .., no name ending in
// a dot or a blank, not beginning with a folder name. Then *rootLength (unless NULL) is the length of the
// root: 3 for X:\, up to the backslash after the share for a UNC path.
PathVerdict JudgePath(const char* path, const LeadBytes& lead, uint32_t* rootLength);

// The verdict on one name of a path: PathDotName, PathTrailingDotOrBlank
// or PathAccepted (an empty name too).
PathVerdict JudgeName(const char* name, uint32_t length, const LeadBytes& lead);

inline uint8_t IsInstallationPath(const char* path, const LeadBytes& lead)
{
    return JudgePath(path, lead, 0) == PathAccepted ? 1 : 0;
}

// Why a path is refused, in the words of the run's log and of tvpack's and
// the library's refusals; "" for an accepted one.
const char* PathReason(PathVerdict verdict);

#endif
