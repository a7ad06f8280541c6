// Texts between UTF-8 and a Windows ANSI code page: the checks and the
// search for an unmappable character, on top of the platform's converter.
#include "tvblock/CodePage.h"

#include <map>

#include "tvblock/Digits.h"

namespace codepage {

namespace {

// The length of a code point's UTF-8 form.
size_t Utf8Length(uint32_t point)
{
    return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
}

// Converts and converts back: a page that maps a character to something
// else fails here even where the converter reports no substitution.
bool EncodesExactly(const std::string& utf8, unsigned page, std::string& bytes)
{
    std::string back;
    return platform::Encode(utf8, page, bytes) && platform::Decode(bytes, page, back) && back == utf8;
}

}  // namespace

bool IsAnsiPage(unsigned page)
{
    return page == 874 || page == 932 || page == 936 || page == 949 || page == 950 || (page >= 1250 && page <= 1258);
}

bool IsUtf8(const std::string& text)
{
    std::vector<uint32_t> points;
    return platform::Utf8ToCodePoints(text, points);
}

Outcome FromUtf8(const std::string& utf8, unsigned page, std::string& bytes, std::string& character)
{
    std::vector<uint32_t> points;
    if (!platform::Utf8ToCodePoints(utf8, points))
        return NotUtf8;
    if (page == kUtf8Page) {
        bytes = utf8;
        return Converted;
    }
    if (EncodesExactly(utf8, page, bytes))
        return Converted;
    size_t at = 0;
    for (uint32_t point : points) {
        std::string one = utf8.substr(at, Utf8Length(point));
        std::string ignored;
        if (!EncodesExactly(one, page, ignored)) {
            character = one;
            return Unmappable;
        }
        at += one.size();
    }
    // Every character converts alone, so the text does as a whole.
    character.clear();
    return Unmappable;
}

bool ToUtf8(const std::string& bytes, unsigned page, std::string& utf8)
{
    if (page == kUtf8Page) {
        utf8 = bytes;
        return IsUtf8(bytes);
    }
    std::string back;
    return platform::Decode(bytes, page, utf8) && platform::Encode(utf8, page, back) && back == bytes;
}

bool Utf16LeToUtf8(const std::string& bytes, std::string& utf8)
{
    return bytes.size() % 2 == 0 && platform::Utf16LeToUtf8(bytes, utf8);
}

const LeadBytes& LeadBytesOf(unsigned page)
{
    static std::map<unsigned, LeadBytes> known;
    auto found = known.find(page);
    if (found != known.end())
        return found->second;
    LeadBytes lead = kNoLeadBytes;
    for (unsigned byte = 0; byte <= 0xFF && page != kUtf8Page; ++byte) {
        if (platform::IsLeadByte(page, static_cast<uint8_t>(byte)))
            SetLeadByte(lead, static_cast<uint8_t>(byte));
    }
    return known.emplace(page, lead).first->second;
}

std::string DescribeCharacter(const std::string& utf8Character)
{
    std::vector<uint32_t> points;
    if (!platform::Utf8ToCodePoints(utf8Character, points) || points.size() != 1)
        return "\"" + utf8Character + "\"";
    std::string code = "U+" + tvpack::Hex(points[0], 4);
    // Controls would garble the message; the code alone names them.
    if (points[0] < 0x20 || (points[0] >= 0x7F && points[0] < 0xA0))
        return code;
    return "'" + utf8Character + "' (" + code + ")";
}

namespace {

// The characters, as Windows reads them back, that the page holds
// utf8Character as when it holds it only decomposed; empty otherwise.
std::vector<std::string> DecomposedCharacters(const std::string& utf8Character, unsigned page)
{
    std::vector<std::string> characters;
    std::string bytes;
    std::string back;
    std::vector<uint32_t> points;
    if (!platform::EncodeDecomposed(utf8Character, page, bytes) || !platform::Decode(bytes, page, back) ||
        !platform::Utf8ToCodePoints(back, points) || points.size() < 2)
        return characters;
    size_t at = 0;
    for (uint32_t point : points) {
        characters.push_back(back.substr(at, Utf8Length(point)));
        at += characters.back().size();
    }
    return characters;
}

}  // namespace

std::string NotInPage(const std::string& utf8Character, unsigned page)
{
    std::string text = "the character " + DescribeCharacter(utf8Character) + " is not in code page " + std::to_string(page);
    std::vector<std::string> characters = DecomposedCharacters(utf8Character, page);
    if (characters.empty())
        return text;
    text += " as one character: the page holds it only as ";
    for (size_t i = 0; i < characters.size(); ++i)
        text += (i == 0 ? "" : " followed by ") + DescribeCharacter(characters[i]);
    return text +
           ", which Windows reads back as those characters and so as another name; write them so where the "
           "installation's names have them";
}

bool HeldOnlyDecomposed(const std::string& utf8Character, unsigned page)
{
    return !DecomposedCharacters(utf8Character, page).empty();
}

}  // namespace codepage
