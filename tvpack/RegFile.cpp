// Registry exports (.reg files, as regedit writes them) read as the keys
// and values they create, for a manifest's [Registry] section.
#include "tvpack/RegFile.h"

#include "info/BlockFormat.h"
#include "tvblock/CodePage.h"
#include "tvblock/ManifestChecks.h"

namespace tvpack {

namespace {

// The first non-blank line must equal one of these exactly, with case and any leading blanks
// counting; only trailing blanks and the carriage return are cut before the comparison. The header
// does not choose the encoding, which DecodeExport settles from the bytes beforehand.
const char kRegedit4[] = "REGEDIT4";
const char kRegedit5[] = "Windows Registry Editor Version 5.00";

struct LogicalLine {
    std::string text;
    // Number of the first physical line, counted from 1, so a finding about a wrapped value points
    // to where that value starts.
    int line;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Cutting the carriage return of a CRLF ending matters to JoinLines, which looks for the wrapping
// backslash in the very last character.
std::string TrimRight(std::string text)
{
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string TrimLeft(const std::string& text)
{
    size_t from = 0;
    while (from < text.size() && IsBlank(text[from]))
        ++from;
    return text.substr(from);
}

// A value line, whose data regedit wraps with a trailing backslash.
bool IsDataLine(const std::string& text)
{
    std::string start = TrimLeft(text);
    return !start.empty() && (start[0] == '"' || start[0] == '@');
}

// Lines joined where regedit wraps long data: only a data line goes on
// with a trailing backslash, as regedit reads it; a comment is one line
// whatever it ends with.
std::vector<LogicalLine> JoinLines(const std::string& text)
{
    std::vector<LogicalLine> lines;
    size_t from = 0;
    int number = 0;
    bool continued = false;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = TrimRight(text.substr(from, end - from));
        from = end + 1;
        ++number;
        if (continued)
            lines.back().text += TrimLeft(line);
        else
            lines.push_back(LogicalLine{line, number});
        continued = IsDataLine(lines.back().text) && lines.back().text.back() == '\\';
        if (continued)
            lines.back().text.pop_back();
    }
    return lines;
}

// The export as UTF-8 text, by its byte order mark or its bytes.
bool DecodeExport(const std::string& bytes, unsigned codePage, std::string& text, std::string& error)
{
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        if (!codepage::Utf16LeToUtf8(bytes.substr(2), text)) {
            error = "not valid UTF-16 after its byte order mark";
            return false;
        }
        return true;
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        error = "UTF-16 big-endian; export it again with regedit, which writes little-endian";
        return false;
    }
    // This mark is itself valid UTF-8, so it has to be cut here; otherwise the check below would
    // accept it and it would stay in front of the header. On input shorter than three bytes
    // compare() simply finds no match.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
        if (!codepage::IsUtf8(text)) {
            error = "not valid UTF-8 after its byte order mark";
            return false;
        }
        return true;
    }
    // UTF-8 is tried before the code page, so bytes that are valid as both are read as UTF-8: C3
    // A9 becomes one accented letter even when codePage is 1252. Plain ASCII ends here too.
    if (codepage::IsUtf8(bytes)) {
        text = bytes;
        return true;
    }
    if (!codepage::ToUtf8(bytes, codePage, text)) {
        error = codePage == codepage::kUtf8Page
                    ? "neither UTF-8 nor UTF-16, which a UTF-8 block (--unicode) takes its names from"
                    : "neither UTF-8 nor text of code page " + std::to_string(codePage);
        return false;
    }
    return true;
}

// Takes the logical lines after the header one by one, in file order, because a value belongs to
// the last key added to keys_. A refused line leaves a finding and reading goes on, so one run can
// report several. The file name is held by reference and must outlive the reader.
class RegReader {
public:
    RegReader(const std::string& fileName, std::vector<RegKey>& keys, std::vector<Finding>& findings)
        : fileName_(fileName), keys_(keys), findings_(findings)
    {
    }

    void Line(const LogicalLine& line);

private:
    void KeyLine(const std::string& text);
    void ValueLine(const std::string& text);
    void Error(const std::string& message) { findings_.push_back(Finding{true, fileName_, line_, message}); }

    const std::string& fileName_;
    std::vector<RegKey>& keys_;
    std::vector<Finding>& findings_;
    int line_ = 0;
    // False until a [KEY] line, and after a refused one.
    bool inKey_ = false;
    // Stays true after a refused key line, unlike inKey_, which tells values under a refused key
    // from values before the first key.
    bool seenKeyLine_ = false;
};

void RegReader::Line(const LogicalLine& line)
{
    // Set before anything else, as Error and the stored keys and values take their line from it.
    line_ = line.line;
    std::string text = TrimLeft(line.text);
    if (text.empty() || text[0] == ';')
        return;
    if (text[0] == '[') {
        KeyLine(text);
        return;
    }
    if (text[0] == '"' || text[0] == '@') {
        ValueLine(text);
        return;
    }
    Error("expected a [KEY] line or a value line (\"name\"=... or @=...)");
}

void RegReader::KeyLine(const std::string& text)
{
    // Cleared first so that every early return below leaves it false. Otherwise the values under a
    // refused key would be added to the key before it.
    inKey_ = false;
    seenKeyLine_ = true;
    // The last bracket is the one that counts, since a key name may contain one:
    // [HKEY_CURRENT_USER\a]b] gives the path HKEY_CURRENT_USER\a]b. Text after the closing bracket
    // is refused.
    size_t close = text.rfind(']');
    if (close == std::string::npos || close + 1 != text.size()) {
        Error("a key line ends with ]");
        return;
    }
    std::string path = text.substr(1, close - 1);
    if (!path.empty() && path[0] == '-') {
        Error("[-" + path.substr(1) +
              "] deletes a key; an uninstallation lists what the installation creates, so export those keys instead");
        return;
    }
    RegKey key;
    key.line = line_;
    size_t from = 0;
    std::vector<std::string> names;
    // Splitting always yields at least one name, even for [], so names[0] exists below. A trailing
    // or doubled backslash yields an empty name, which the loop over the names refuses later.
    for (;;) {
        size_t slash = path.find('\\', from);
        names.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    int root = -1;
    for (int i = 0; i < 4; ++i) {
        if (treewriter::SameName(names[0], kRootKeys[i].name) || treewriter::SameName(names[0], kRootKeys[i].shortName))
            root = i;
    }
    if (root < 0) {
        Error("\"" + names[0] +
              "\" is not a root key the uninstaller removes from (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
              "HKEY_LOCAL_MACHINE, HKEY_USERS)");
        return;
    }
    // The root key is not counted: HKEY_CURRENT_USER\Software\App is checked as depth 2.
    std::string tooDeep = NestingProblem(names.size() - 1);
    if (!tooDeep.empty()) {
        Error(tooDeep);
        return;
    }
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i].empty()) {
            Error("an empty key name in [" + path + "]");
            return;
        }
    }
    key.root = root;
    key.path.assign(names.begin() + 1, names.end());
    keys_.push_back(key);
    inKey_ = true;
}

// Keeps the name and line of a value; its data is only checked for its kind and then dropped. For
// @ the name stays empty, which is how the registry names a key's default value.
void RegReader::ValueLine(const std::string& text)
{
    std::string name;
    size_t at = 0;
    if (text[0] == '@') {
        at = 1;
    } else {
        at = 1;
        bool closed = false;
        while (at < text.size()) {
            char c = text[at++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && at < text.size() && (text[at] == '\\' || text[at] == '"'))
                c = text[at++];
            name += c;
        }
        if (!closed) {
            Error("the value name has no closing quote");
            return;
        }
    }
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    if (at >= text.size() || text[at] != '=') {
        Error("expected = after the value name");
        return;
    }
    std::string data = TrimLeft(text.substr(at + 1));
    // Tested before the kind of data, where a lone - would get the less helpful general message.
    if (data == "-") {
        Error("\"" + name +
              "\"=- deletes a value; an uninstallation lists what the installation creates, so export that value "
              "instead");
        return;
    }
    bool known = data.size() >= 2 && (data[0] == '"' || data.compare(0, 6, "dword:") == 0 ||
                                      data.compare(0, 4, "hex:") == 0 || data.compare(0, 4, "hex(") == 0);
    if (!known) {
        Error("the data of \"" + name + "\" is not a string, dword: or hex: data");
        return;
    }
    // Comes after the syntax checks, so a malformed value line is reported even under a refused
    // key. A well-formed one there is dropped silently, as the key line already has its finding.
    if (!inKey_) {
        if (!seenKeyLine_)
            Error("a value line before the first [KEY] line");
        return;
    }
    keys_.back().values.push_back(RegValue{name, line_});
}

}  // namespace

bool ReadRegFile(const std::string& bytes, const std::string& fileName, unsigned codePage, std::vector<RegKey>& keys,
                 std::vector<Finding>& findings)
{
    // Keys from an earlier call are dropped even when this one fails.
    keys.clear();
    std::string text;
    std::string error;
    if (!DecodeExport(bytes, codePage, text, error)) {
        findings.push_back(Finding{true, fileName, 0, error});
        return false;
    }
    std::vector<LogicalLine> lines = JoinLines(text);
    size_t first = 0;
    while (first < lines.size() && TrimLeft(lines[first].text).empty())
        ++first;
    if (first == lines.size() || (lines[first].text != kRegedit4 && lines[first].text != kRegedit5)) {
        findings.push_back(Finding{
            true, fileName, first < lines.size() ? lines[first].line : 1,
            std::string("not a registry export: the first line is neither ") + kRegedit4 + " nor " + kRegedit5});
        return false;
    }
    RegReader reader(fileName, keys, findings);
    for (size_t i = first + 1; i < lines.size(); ++i)
        reader.Line(lines[i]);
    return true;
}

void AddRegKeys(const std::vector<RegKey>& keys, const std::string& fileName, treewriter::Tree& tree)
{
    // Example: Software\Vendor\App becomes Software and Vendor marked keep and App marked delete.
    // With an empty path the inner loop does not run, so the values hang directly on the root,
    // which stays marked keep.
    for (const RegKey& key : keys) {
        // The chain from the root down to the exported key, merged in.
        treewriter::Key chain = treewriter::MakeKey(treewriter::kKeep, "");
        treewriter::Key* at = &chain;
        for (size_t i = 0; i < key.path.size(); ++i) {
            bool exported = i + 1 == key.path.size();
            at->subkeys.push_back(treewriter::MakeKey(exported ? treewriter::kDelete : treewriter::kKeep, key.path[i]));
            // The pointer stays valid because each subkeys vector in the chain gets just one
            // element before the walk moves down into it.
            at = &at->subkeys.back();
            at->line = key.line;
            at->file = fileName;
        }
        for (const RegValue& value : key.values)
            at->values.push_back(treewriter::Value{value.name, treewriter::kDelete, value.line, fileName});
        treewriter::MergeKey(tree.roots[key.root], chain);
    }
}

bool TakeRegExport(const std::string& bytes, const std::string& fileName, unsigned codePage, treewriter::Tree& tree,
                   std::vector<Finding>& findings)
{
    std::vector<RegKey> keys;
    // A failed read returns before the tree is touched.
    if (!ReadRegFile(bytes, fileName, codePage, keys, findings))
        return false;
    // The names as the block holds them.
    auto convert = [&](std::string& text, int line) {
        std::string converted;
        std::string character;
        if (codepage::FromUtf8(text, codePage, converted, character) == codepage::Converted) {
            text = converted;
            return;
        }
        findings.push_back(Finding{true, fileName, line, codepage::NotInPage(character, codePage)});
    };
    for (RegKey& key : keys) {
        for (std::string& name : key.path)
            convert(name, key.line);
        for (RegValue& value : key.values)
            convert(value.name, value.line);
    }
    AddRegKeys(keys, fileName, tree);
    return true;
}

}  // namespace tvpack
