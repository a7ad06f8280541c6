// How tvpack words what a block holds, in the forms that a manifest reads
// back: texts in UTF-8 (quoted, with escapes, where they would not read
// back as they are), last-write times and versions.
#include "tvpack/Wording.h"

#include "info/InstallationPath.h"
#include "tvblock/CodePage.h"
#include "tvblock/Digits.h"

namespace tvpack {

namespace {

// 100-nanosecond units in a day, and days from 1601-01-01 to 1970-01-01.
const uint64_t kTicksPerSecond = 10000000;
const uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
const int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // January and February count as months 10 and 11 of the year before, so that a leap day comes
    // last in its year and shifts no later month.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: year -1 gives (-1 - 399) / 400 = -1, where a plain
    // division would give 0 and a negative yearOfEra.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // Months run from March as 0, and (153 * m + 2) / 5 is the number of days before month m: 0
    // for March, 31 for April, 61 for May.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 Gregorian years have 146097 days; 719468 is the count from 0000-03-01 to 1970-01-01,
    // which makes the latter day 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, with the same years from March: day -134774 gives back 1601-01-01.
void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
{
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be year 400.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Turns the month formula round: dayOfYear 31 gives (155 + 2) / 153 = 1, April, and day 31 -
    // 31 + 1 = 1.
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// month must be 1 to 12, since it indexes kDays; ParseFileTime tests that before its condition
// gets here.
int DaysInMonth(int64_t year, int64_t month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads a fixed number of digits at text[at].
bool ReadDigits(const std::string& text, size_t& at, size_t count, int64_t& value)
{
    // On failure at stays where the reading stopped and value holds the digits so far;
    // ParseFileTime then gives up, so neither is used.
    value = 0;
    for (size_t i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || !IsDecimalDigit(text[at]))
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool Expect(const std::string& text, size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// The text as a manifest field: as it is when that reads back unchanged,
// else quoted with escapes; $ doubled. escapeHigh: every byte from 0x80 as
// \xHH, for bytes that the code page does not define.
std::string QuoteText(const std::string& value, bool startOfLine, bool escapeHigh)
{
    // The empty test has to come first: front() and back() need at least one character.
    bool quote = value.empty() || IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"' ||
                 (startOfLine && (value.front() == '#' || value.front() == '['));
    for (char c : value) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '|' || (escapeHigh && byte >= 0x80))
            quote = true;
    }
    // A backslash, or a quote after the first character, does not by itself bring quotes: C:\Dir
    // stays as it is, and its backslash is doubled only in the quoted form below.
    if (!quote) {
        std::string text;
        for (char c : value)
            text += c == '$' ? std::string("$$") : std::string(1, c);
        return text;
    }
    std::string text = "\"";
    for (char c : value) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '$') {
            text += "$$";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte == 0x7F || (escapeHigh && byte >= 0x80)) {
            text += "\\x" + Hex(byte, 2);
        } else {
            text += c;
        }
    }
    return text + "\"";
}

}  // namespace

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string FormatText(const std::string& bytes, unsigned codePage, bool startOfLine)
{
    if (codePage == 0)
        return QuoteText(bytes, startOfLine, false);
    std::string utf8;
    // On failure utf8 is not used: the last line goes back to the original bytes.
    bool readable = codepage::ToUtf8(bytes, codePage, utf8);
    // C1 controls (U+0080 to U+009F) would not show.
    for (size_t i = 0; readable && i + 1 < utf8.size(); ++i) {
        // In UTF-8 these characters are C2 80 to C2 9F. A byte after C2 is at least 0x80, so the
        // upper bound is test enough.
        if (utf8[i] == '\xC2' && static_cast<unsigned char>(utf8[i + 1]) < 0xA0)
            readable = false;
    }
    // The fallback escapes all bytes from 0x80, also those that the page does define, so that the
    // field does not mix converted text with raw bytes.
    return readable ? QuoteText(utf8, startOfLine, false) : QuoteText(bytes, startOfLine, true);
}

std::string FormatPath(const std::string& bytes, unsigned codePage, bool startOfLine)
{
    std::string text = FormatText(bytes, codePage, startOfLine);
    uint32_t nameLength = 0;
    // FormatText has doubled the leading $, giving $${Programs}; taking one out leaves
    // ${Programs}. In a quoted text the $ stands after the quote. text[0] exists even for empty
    // bytes, which are worded as two quotes.
    if (FindFolderName(bytes.data(), static_cast<uint32_t>(bytes.size()), &nameLength) >= 0)
        text.erase(text[0] == '"' ? 1 : 0, 1);
    return text;
}

std::string FormatFileTime(uint32_t high, uint32_t low)
{
    uint64_t ticks = (static_cast<uint64_t>(high) << 32) | low;
    int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    CivilFromDays(days - kDays1601To1970, year, month, day);
    // The date form has room for four digits of year, and ParseFileTime reads exactly four, so
    // later times are written as their two halves.
    if (year > 9999)
        return std::to_string(high) + ":" + std::to_string(low);
    uint64_t rest = ticks % kTicksPerDay;
    uint64_t seconds = rest / kTicksPerSecond;
    uint64_t fraction = rest % kTicksPerSecond;
    std::string text = Decimal(static_cast<uint64_t>(year), 4) + "-" + Decimal(static_cast<uint64_t>(month), 2) + "-" +
                       Decimal(static_cast<uint64_t>(day), 2) + " " + Decimal(seconds / 3600, 2) + ":" +
                       Decimal(seconds / 60 % 60, 2) + ":" + Decimal(seconds % 60, 2);
    // The fraction counts 100-nanosecond units, hence seven digits: half a second is 5000000,
    // written .5000000.
    if (fraction != 0)
        text += "." + Decimal(fraction, 7);
    return text;
}

bool ParseFileTime(const std::string& text, uint32_t& high, uint32_t& low)
{
    // Both forms may hold a colon, but the date form also has hyphens, so a colon without any
    // hyphen means HIGH:LOW.
    size_t colon = text.find(':');
    if (colon != std::string::npos && text.find('-') == std::string::npos)
        return ParseDecimal(text.substr(0, colon), high) && ParseDecimal(text.substr(colon + 1), low);

    size_t at = 0;
    int64_t year, month, day, hour, minute, second;
    bool ok = ReadDigits(text, at, 4, year) && Expect(text, at, '-') && ReadDigits(text, at, 2, month) &&
              Expect(text, at, '-') && ReadDigits(text, at, 2, day);
    if (!ok || at >= text.size() || (text[at] != ' ' && text[at] != 'T'))
        return false;
    ++at;
    ok = ReadDigits(text, at, 2, hour) && Expect(text, at, ':') && ReadDigits(text, at, 2, minute) &&
         Expect(text, at, ':') && ReadDigits(text, at, 2, second);
    if (!ok)
        return false;
    uint64_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t digits = 0;
        // Stops after seven digits; an eighth is left over and fails the end-of-text test below.
        while (at < text.size() && IsDecimalDigit(text[at]) && digits < 7) {
            fraction = fraction * 10 + static_cast<uint64_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0)
            return false;
        // Scales a shorter fraction to 100-nanosecond units: .5 is read as 5 and becomes 5000000.
        for (; digits < 7; ++digits)
            fraction *= 10;
    }
    if (at < text.size() && text[at] == 'Z')
        ++at;
    if (at != text.size())
        return false;
    // The month is tested before DaysInMonth uses it as an index, and a year from 1601 keeps the
    // day count below from being negative when it is cast to unsigned.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    uint64_t days = static_cast<uint64_t>(DaysFromCivil(year, month, day) + kDays1601To1970);
    uint64_t ticks = days * kTicksPerDay + static_cast<uint64_t>(hour * 3600 + minute * 60 + second) * kTicksPerSecond +
                     fraction;
    high = static_cast<uint32_t>(ticks >> 32);
    low = static_cast<uint32_t>(ticks & 0xFFFFFFFFu);
    return true;
}

std::string FormatVersion(uint32_t ms, uint32_t ls)
{
    // Two 16-bit parts in each number, the higher first: ms 0x00010002 and ls 0x00030004 give
    // 1.2.3.4.
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

bool ParseVersion(const std::string& text, uint32_t& ms, uint32_t& ls)
{
    uint32_t parts[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', from);
        // A dot must follow the first three parts and none the fourth: 1.2.3 fails at its third
        // part, 1.2.3.4.5 at its fourth.
        if ((i < 3) != (dot != std::string::npos))
            return false;
        std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (!ParseDecimal(part, parts[i]) || parts[i] > 0xFFFF)
            return false;
        // After the fourth part dot is npos and this wraps to 0, which does no harm as the loop
        // ends there.
        from = dot + 1;
    }
    // Set after all four parts have passed, so a refused text leaves ms and ls as they were.
    ms = (parts[0] << 16) | parts[1];
    ls = (parts[2] << 16) | parts[3];
    return true;
}

}  // namespace tvpack
