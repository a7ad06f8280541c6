// The manifest: a plain-text, line-based description of one uninstallation
// that tvpack turns into a block and writes back from one.
#include "tools/Manifest.h"

#include <cstdio>

#include "info/BlockFormat.h"

namespace tvpack {

namespace {

// Manifest sections are the block's, in the block's order.
enum Section { HeaderPart = -1, SharedPart, BackupsPart, FilesPart, DirectoriesPart, RegistryPart };

// 100-nanosecond units in a day, and days from 1601-01-01 to 1970-01-01.
const uint64_t kTicksPerSecond = 10000000;
const uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
const int64_t kDays1601To1970 = 134774;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Trim(const std::string& text)
{
    size_t from = 0;
    size_t to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// Decimal digits only, up to 2^32 - 1.
bool ParseNumber(const std::string& text, uint32_t& number)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
{
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

int DaysInMonth(int64_t year, int64_t month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads a fixed number of digits at text[at].
bool ReadDigits(const std::string& text, size_t& at, size_t count, int64_t& value)
{
    value = 0;
    for (size_t i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || !IsDigit(text[at]))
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

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one field from line at pos: a quoted text with escapes, or the
// bare text up to stop (0: the end of the line) without surrounding blanks.
// pos ends at stop or at the end of the line.
bool ReadField(const std::string& line, size_t& pos, char stop, std::string& value, std::string& error)
{
    value.clear();
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos < line.size() && line[pos] == '"') {
        ++pos;
        for (;;) {
            if (pos >= line.size()) {
                error = "missing closing quote";
                return false;
            }
            char c = line[pos++];
            if (c == '"')
                break;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (pos >= line.size()) {
                error = "missing closing quote";
                return false;
            }
            char escape = line[pos++];
            switch (escape) {
            case '\\':
            case '"':
                value += escape;
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'n':
                value += '\n';
                break;
            case 'x': {
                int high = pos < line.size() ? HexDigit(line[pos]) : -1;
                int low = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
                if (high < 0 || low < 0) {
                    error = "\\x needs two hex digits";
                    return false;
                }
                value += static_cast<char>(high * 16 + low);
                pos += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + escape + " in a quoted text";
                return false;
            }
        }
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos < line.size() && line[pos] != stop) {
            error = "text after the closing quote";
            return false;
        }
        return true;
    }
    size_t end = stop == 0 ? std::string::npos : line.find(stop, pos);
    if (end == std::string::npos)
        end = line.size();
    value = Trim(line.substr(pos, end - pos));
    pos = end;
    return true;
}

// Reads a field that must fill the rest of the line.
bool ReadLastField(const std::string& line, size_t pos, std::string& value, std::string& error)
{
    return ReadField(line, pos, 0, value, error);
}

// Texts the reader splits at CR LF or cuts at NUL cannot be expressed.
bool CheckText(const std::string& value, const char* what, std::string& error)
{
    if (value.find('\0') != std::string::npos) {
        error = std::string(what) + " holds a NUL byte";
        return false;
    }
    if (value.find("\r\n") != std::string::npos) {
        error = std::string(what) + " holds CR LF";
        return false;
    }
    return true;
}

// A text that ends just before a CR LF in the block must not end with a
// section header's name: the reader would take it for that header.
bool CheckLineEnd(const std::string& value, const char* what, std::string& error)
{
    for (const SectionHeader& section : kSectionHeaders) {
        std::string header = std::string(section.name) + ":";
        if (EndsWith(value, header)) {
            error = std::string(what) + " ends with \"" + header + "\", which the uninstaller would read as a section header";
            return false;
        }
    }
    return true;
}

struct RegistryLevel {
    size_t indent;
    treewriter::Key* key;
    // Indentation of this key's entries, once the first is read (0: none yet).
    size_t childIndent;
};

class Parser {
public:
    Parser(const std::string& fileName, Manifest& manifest) : fileName_(fileName), manifest_(manifest) {}

    bool Parse(const std::string& text, std::string& error);

private:
    bool Line(const std::string& line);
    bool HeaderField(const std::string& line);
    bool PathLine(const std::string& line, std::vector<std::string>& list, const char* what);
    bool BackupLine(const std::string& line);
    bool RegistryLine(const std::string& line);
    bool Fail(const std::string& message)
    {
        message_ = message;
        return false;
    }

    const std::string& fileName_;
    Manifest& manifest_;
    std::string message_;
    int section_ = HeaderPart;
    bool seenSection_[5] = {false, false, false, false, false};
    bool seenField_[3] = {false, false, false};
    int productLine_ = 0;
    int lineNumber_ = 0;
    bool seenRoot_[4] = {false, false, false, false};
    std::vector<RegistryLevel> levels_;
    // Indentation of the last line when it was a value, else 0.
    size_t valueIndent_ = 0;
};

bool Parser::Parse(const std::string& text, std::string& error)
{
    manifest_ = Manifest();
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++lineNumber_;
        from = end + 1;
        if (!Line(line)) {
            error = fileName_ + ":" + std::to_string(lineNumber_) + ": " + message_;
            return false;
        }
    }
    if (!seenField_[0]) {
        error = fileName_ + ":1: no \"Product:\" line (the product name)";
        return false;
    }
    if (manifest_.productName.empty()) {
        error = fileName_ + ":" + std::to_string(productLine_) + ": the product name is empty";
        return false;
    }
    return true;
}

bool Parser::Line(const std::string& line)
{
    if (line.find('\0') != std::string::npos)
        return Fail("NUL byte in the manifest (write \\x00 in a quoted text to mean one)");
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
        return true;
    if (trimmed[0] == '[') {
        for (int i = 0; i < kSectionCount; ++i) {
            if (trimmed == std::string("[") + kSectionHeaders[i].name + "]") {
                if (seenSection_[i])
                    return Fail(trimmed + " appears twice");
                seenSection_[i] = true;
                section_ = i;
                valueIndent_ = 0;
                return true;
            }
        }
        return Fail("unknown section " + trimmed +
                    " (sections: [Shared], [Backups], [Files], [Directories], [Registry])");
    }
    switch (section_) {
    case HeaderPart:
        return HeaderField(line);
    case SharedPart:
        return PathLine(line, manifest_.shared, "a Shared path");
    case BackupsPart:
        return BackupLine(line);
    case FilesPart:
        return PathLine(line, manifest_.files, "a Files path");
    case DirectoriesPart:
        return PathLine(line, manifest_.directories, "a Directories path");
    default:
        return RegistryLine(line);
    }
}

bool Parser::HeaderField(const std::string& line)
{
    static const char* const kNames[3] = {"Product", "PreUninstallCode", "PreUninstallProgram"};
    std::string* fields[3] = {&manifest_.productName, &manifest_.preUninstallCode, &manifest_.preUninstallProgram};
    size_t colon = line.find(':');
    std::string name = Trim(line.substr(0, colon == std::string::npos ? line.size() : colon));
    int index = -1;
    for (int i = 0; i < 3; ++i) {
        if (name == kNames[i])
            index = i;
    }
    if (colon == std::string::npos || index < 0)
        return Fail("expected \"Product:\", \"PreUninstallCode:\", \"PreUninstallProgram:\" or a section such as [Files]");
    if (seenField_[index])
        return Fail(std::string("\"") + kNames[index] + ":\" appears twice");
    seenField_[index] = true;
    if (index == 0)
        productLine_ = lineNumber_;
    std::string value;
    if (!ReadLastField(line, colon + 1, value, message_))
        return false;
    if (!CheckText(value, kNames[index], message_))
        return false;
    // The program field is the last of the header line, right before its CR LF.
    if (index == 2 && !CheckLineEnd(value, kNames[index], message_))
        return false;
    *fields[index] = value;
    return true;
}

bool Parser::PathLine(const std::string& line, std::vector<std::string>& list, const char* what)
{
    std::string path;
    if (!ReadLastField(line, 0, path, message_))
        return false;
    if (!CheckText(path, what, message_) || !CheckLineEnd(path, what, message_))
        return false;
    list.push_back(path);
    return true;
}

bool Parser::BackupLine(const std::string& line)
{
    std::string fields[4];
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= line.size())
                return Fail("a Backups line needs four fields: BACKUP | TARGET | VERSION | TIME");
            ++pos;
        }
        if (!ReadField(line, pos, '|', fields[i], message_))
            return false;
    }
    if (pos < line.size())
        return Fail("a Backups line has four fields: BACKUP | TARGET | VERSION | TIME");
    Backup backup;
    backup.backup = fields[0];
    backup.target = fields[1];
    const char* const kWhat[2] = {"the backup path", "the target path"};
    for (int i = 0; i < 2; ++i) {
        if (fields[i].empty())
            return Fail(std::string(kWhat[i]) + " is empty");
        if (!CheckText(fields[i], kWhat[i], message_))
            return false;
        // The reader splits a Backups line at every TAB.
        if (fields[i].find('\t') != std::string::npos)
            return Fail(std::string(kWhat[i]) + " holds a TAB, which separates the fields in the block");
    }
    if (!ParseVersion(fields[2], backup.versionMs, backup.versionLs))
        return Fail("bad version \"" + fields[2] + "\" (expected a.b.c.d, each part 0 to 65535)");
    if (!ParseFileTime(fields[3], backup.timeHigh, backup.timeLow))
        return Fail("bad last-write time \"" + fields[3] +
                    "\" (expected YYYY-MM-DD HH:MM:SS[.fffffff] in UTC, or HIGH:LOW)");
    manifest_.backups.push_back(backup);
    return true;
}

bool Parser::RegistryLine(const std::string& line)
{
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ')
        ++indent;
    if (line[indent] == '\t')
        return Fail("indent registry lines with spaces, not TABs");

    if (indent == 0) {
        std::string name = Trim(line);
        for (int i = 0; i < 4; ++i) {
            if (name == kRootKeys[i].name || name == kRootKeys[i].shortName) {
                if (seenRoot_[i])
                    return Fail(std::string(kRootKeys[i].name) + " appears twice");
                seenRoot_[i] = true;
                manifest_.hasRegistry = true;
                levels_.clear();
                levels_.push_back(RegistryLevel{0, &manifest_.registry.roots[i], 0});
                valueIndent_ = 0;
                return true;
            }
        }
        return Fail("\"" + name +
                    "\" is not a root key; a registry line at the left edge is HKEY_CLASSES_ROOT, "
                    "HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS, and keys and values are indented below it");
    }
    if (levels_.empty())
        return Fail("a registry entry needs a root key (such as HKEY_CURRENT_USER) above it");
    if (valueIndent_ > 0 && indent > valueIndent_)
        return Fail("a value cannot have entries under it");
    while (levels_.back().indent >= indent)
        levels_.pop_back();
    RegistryLevel& parent = levels_.back();
    if (parent.childIndent != 0 && parent.childIndent != indent)
        return Fail("indentation does not match the entries above it");
    parent.childIndent = indent;

    size_t pos = indent;
    size_t end = line.find(' ', pos);
    std::string mark = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    uint32_t flag = 0;
    if (mark == "delete")
        flag = treewriter::kDelete;
    else if (mark == "keep")
        flag = treewriter::kKeep;
    else if (!ParseNumber(mark, flag))
        return Fail("\"" + mark + "\": a registry entry starts with \"delete\" or \"keep\"");
    pos = end == std::string::npos ? line.size() : end;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    end = line.find(' ', pos);
    std::string kind = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (kind != "key" && kind != "value")
        return Fail("expected \"key\" or \"value\" after \"" + mark + "\"");
    pos = end == std::string::npos ? line.size() : end;
    std::string name;
    size_t namePos = pos;
    if (!ReadLastField(line, namePos, name, message_))
        return false;
    if (name.empty() && Trim(line.substr(pos)).empty())
        return Fail("the " + kind + " needs a name (write \"\" for an empty name" +
                    (kind == "value" ? std::string(", the key's default value)") : std::string(")")));
    if (name.find('\0') != std::string::npos)
        return Fail("a registry name holds a NUL byte");

    if (kind == "value") {
        parent.key->values.push_back(treewriter::Value{name, flag});
        valueIndent_ = indent;
        return true;
    }
    parent.key->subkeys.push_back(treewriter::MakeKey(flag, name));
    levels_.push_back(RegistryLevel{indent, &parent.key->subkeys.back(), 0});
    valueIndent_ = 0;
    return true;
}

std::string Mark(uint32_t flag)
{
    if (flag == treewriter::kDelete)
        return "delete";
    if (flag == treewriter::kKeep)
        return "keep";
    return std::to_string(flag);
}

void FormatKey(const treewriter::Key& key, size_t depth, std::string& text)
{
    std::string indent(2 * depth, ' ');
    for (const treewriter::Value& value : key.values)
        text += indent + Mark(value.flag) + " value " + QuoteField(value.name, false) + "\n";
    for (const treewriter::Key& subkey : key.subkeys) {
        text += indent + Mark(subkey.flag) + " key " + QuoteField(subkey.name, false) + "\n";
        FormatKey(subkey, depth + 1, text);
    }
}

void FormatPaths(const char* section, const std::vector<std::string>& paths, std::string& text)
{
    text += std::string("\n[") + section + "]\n";
    for (const std::string& path : paths)
        text += QuoteField(path, true) + "\n";
}

}  // namespace

bool ParseManifest(const std::string& text, const std::string& fileName, Manifest& manifest, std::string& error)
{
    Parser parser(fileName, manifest);
    return parser.Parse(text, error);
}

std::string QuoteField(const std::string& value, bool startOfLine)
{
    bool quote = value.empty() || IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"' ||
                 (startOfLine && (value.front() == '#' || value.front() == '['));
    for (char c : value) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '|')
            quote = true;
    }
    if (!quote)
        return value;
    std::string text = "\"";
    for (char c : value) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            text += '\\';
            text += c;
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            snprintf(hex, sizeof(hex), "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string FormatFileTime(uint32_t high, uint32_t low)
{
    uint64_t ticks = (static_cast<uint64_t>(high) << 32) | low;
    int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    CivilFromDays(days - kDays1601To1970, year, month, day);
    char text[64];
    if (year > 9999) {
        snprintf(text, sizeof(text), "%lu:%lu", static_cast<unsigned long>(high), static_cast<unsigned long>(low));
        return text;
    }
    uint64_t rest = ticks % kTicksPerDay;
    uint64_t seconds = rest / kTicksPerSecond;
    uint64_t fraction = rest % kTicksPerSecond;
    snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
             static_cast<int>(day), static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
             static_cast<int>(seconds % 60));
    std::string result = text;
    if (fraction != 0) {
        snprintf(text, sizeof(text), ".%07d", static_cast<int>(fraction));
        result += text;
    }
    return result;
}

bool ParseFileTime(const std::string& text, uint32_t& high, uint32_t& low)
{
    size_t colon = text.find(':');
    if (colon != std::string::npos && text.find('-') == std::string::npos)
        return ParseNumber(text.substr(0, colon), high) && ParseNumber(text.substr(colon + 1), low);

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
        while (at < text.size() && IsDigit(text[at]) && digits < 7) {
            fraction = fraction * 10 + static_cast<uint64_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0)
            return false;
        for (; digits < 7; ++digits)
            fraction *= 10;
    }
    if (at < text.size() && text[at] == 'Z')
        ++at;
    if (at != text.size())
        return false;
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
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

bool ParseVersion(const std::string& text, uint32_t& ms, uint32_t& ls)
{
    uint32_t parts[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        size_t dot = text.find('.', from);
        if ((i < 3) != (dot != std::string::npos))
            return false;
        std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        if (!ParseNumber(part, parts[i]) || parts[i] > 0xFFFF)
            return false;
        from = dot + 1;
    }
    ms = (parts[0] << 16) | parts[1];
    ls = (parts[2] << 16) | parts[3];
    return true;
}

std::string FormatManifest(const Manifest& manifest)
{
    std::string text;
    const std::string* fields[3] = {&manifest.productName, &manifest.preUninstallCode,
                                    &manifest.preUninstallProgram};
    static const char* const kNames[3] = {"Product", "PreUninstallCode", "PreUninstallProgram"};
    for (int i = 0; i < 3; ++i) {
        text += std::string(kNames[i]) + ":";
        if (!fields[i]->empty())
            text += " " + QuoteField(*fields[i], false);
        text += "\n";
    }
    FormatPaths("Shared", manifest.shared, text);
    text += "\n[Backups]\n";
    for (const Backup& backup : manifest.backups) {
        text += QuoteField(backup.backup, true) + " | " + QuoteField(backup.target, false) + " | " +
                FormatVersion(backup.versionMs, backup.versionLs) + " | " +
                FormatFileTime(backup.timeHigh, backup.timeLow) + "\n";
    }
    FormatPaths("Files", manifest.files, text);
    FormatPaths("Directories", manifest.directories, text);
    text += "\n[Registry]\n";
    if (!manifest.hasRegistry)
        return text;
    bool anyRoot = false;
    for (int i = 0; i < 4; ++i) {
        const treewriter::Key& root = manifest.registry.roots[i];
        if (root.values.empty() && root.subkeys.empty())
            continue;
        anyRoot = true;
        text += std::string(kRootKeys[i].name) + "\n";
        FormatKey(root, 1, text);
    }
    // A tree with nothing in it still differs from an empty section.
    if (!anyRoot) {
        for (const RootKeyName& root : kRootKeys)
            text += std::string(root.name) + "\n";
    }
    return text;
}

}  // namespace tvpack
