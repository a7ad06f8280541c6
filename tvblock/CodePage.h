// Texts between UTF-8 and a Windows ANSI code page, converted by the
// platform's converter (iconv natively, the Win32 functions on Windows)
// without best-fit or default characters.
#ifndef TVUN_TVBLOCK_CODEPAGE_H
#define TVUN_TVBLOCK_CODEPAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "info/InstallationPath.h"

namespace codepage {

const unsigned kDefaultPage = 1252;
// The page of a UTF-8 block (CP_UTF8): its texts are UTF-8 as they are,
// with no lead bytes and nothing the page lacks.
const unsigned kUtf8Page = 65001;

// The ANSI code pages of Windows: 874, 932, 936, 949, 950, 1250 to 1258.
bool IsAnsiPage(unsigned page);

bool IsUtf8(const std::string& text);

enum Outcome { Converted, NotUtf8, Unmappable };

// UTF-8 to bytes of the page. On Unmappable, character holds the first
// character (as UTF-8) that the page cannot hold.
Outcome FromUtf8(const std::string& utf8, unsigned page, std::string& bytes, std::string& character);

// Bytes of the page to UTF-8; false when the page does not define them or
// they would not convert back to the same bytes.
bool ToUtf8(const std::string& bytes, unsigned page, std::string& utf8);

// UTF-16 little-endian units (no byte order mark) to UTF-8; false for an
// odd length or an unpaired surrogate.
bool Utf16LeToUtf8(const std::string& bytes, std::string& utf8);

// The bytes that begin a double-byte character of the page, for the path
// rule and every walk over a path in the page's bytes: as the platform's
// converter tells them, asked once per page.
const LeadBytes& LeadBytesOf(unsigned page);

// A character for messages: 'ł' (U+0142).
std::string DescribeCharacter(const std::string& utf8Character);

// "the character 'ł' (U+0142) is not in code page 1252"; for a letter
// that the page holds only as another letter and a combining mark (1255,
// 1258), which Windows reads back as two characters, the message names
// them.
std::string NotInPage(const std::string& utf8Character, unsigned page);

// True when NotInPage names such a letter and mark.
bool HeldOnlyDecomposed(const std::string& utf8Character, unsigned page);

// The platform's converter, strict: false instead of any substitution.
// Decode reads each character of the page on its own, as Windows does, so
// that a letter and a combining mark stay two characters.
namespace platform {
bool Utf8ToCodePoints(const std::string& utf8, std::vector<uint32_t>& points);
bool Encode(const std::string& utf8, unsigned page, std::string& bytes);
// The text decomposed into letters and combining marks as far as the page
// needs, for the messages.
bool EncodeDecomposed(const std::string& utf8, unsigned page, std::string& bytes);
bool Decode(const std::string& bytes, unsigned page, std::string& utf8);
bool Utf16LeToUtf8(const std::string& bytes, std::string& utf8);
bool IsLeadByte(unsigned page, uint8_t byte);
}  // namespace platform

}  // namespace codepage

#endif
