// The manifest: a plain-text, line-based description of one uninstallation
// that tvpack turns into a block and writes back from one.
#include "tvpack/Manifest.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "info/BlockFormat.h"
#include "info/InstallationPath.h"
#include "tvblock/CodePage.h"
#include "tvblock/Digits.h"
#include "tvblock/FileIo.h"
#include "tvblock/ManifestChecks.h"
#include "tvblock/Packer.h"
#include "tvpack/RegFile.h"
#include "tvpack/Wording.h"

namespace tvpack {

namespace {

// Manifest sections are the block's, in the block's order.
enum Section { HeaderPart = -1, SharedPart, BackupsPart, FilesPart, DirectoriesPart, RegistryPart };

// Blanks inside the text stay. A text of blanks alone gives "": from runs up to the end, and the
// second loop's bound to > from keeps the length from going below zero.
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

// Gives the digit's value, 'b' and 'B' both 11, or -1 for any other character; ReadQuoted tests
// for the negative result before it combines two digits.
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

// The manifest's header lines; the first three and Caption make the block's
// header line.
enum HeaderIndex { ProductHeader, CodeHeader, ProgramHeader, UninstallerHeader, EntryHeader, CaptionHeader, kHeaderCount };
// In the order of HeaderIndex, which indexes it. HeaderLine looks a name up here, Line uses it to
// spot a header below a section, and FormatManifest writes the names back.
const char* const kHeaderNames[kHeaderCount] = {"Product", "PreUninstallCode", "PreUninstallProgram", "Uninstaller",
                                                "Uninstall entry", "Caption"};

// Builds one text from manifest source, variable values (UTF-8) and raw
// \xHH bytes, converted to the code page unless it names a local file. In
// a path, a value that ends with a backslash takes the place of the
// backslash written after it: ${INSTDIR}\notes.exe with INSTDIR=C:\Acme\.
class TextBuilder {
public:
    // With toCodePage false the text names a file of this machine and no part of it is converted.
    // isPath turns on the joining of backslashes and AtPathStart.
    TextBuilder(bool sourceIsUtf8, bool toCodePage, unsigned page, bool isPath)
        : sourceIsUtf8_(sourceIsUtf8), toCodePage_(toCodePage), page_(page), isPath_(isPath)
    {
    }

    void Source(char c)
    {
        bool separatorGiven = afterSeparator_ && c == '\\';
        afterSeparator_ = false;
        if (!separatorGiven)
            pending_ += c;
    }
    // Values are UTF-8 whatever the manifest is. Where the manifest is UTF-8 too, or no conversion
    // is wanted, a value simply joins the pending text; otherwise the manifest's bytes are in the
    // code page already and the value alone is converted.
    void Value(const std::string& utf8)
    {
        afterSeparator_ = isPath_ && !utf8.empty() && utf8.back() == '\\';
        if (sourceIsUtf8_ || !toCodePage_) {
            pending_ += utf8;
            return;
        }
        // The bytes before the value must reach text_ first, or the value would land ahead of
        // them.
        Flush();
        Convert(utf8);
    }
    // Nothing written yet of a path: where a folder name may stand.
    bool AtPathStart() const { return isPath_ && text_.empty() && pending_.empty(); }
    // The byte bypasses conversion, so the text before it is flushed first to keep the order.
    // Clearing the flag means that a backslash given as \x5C after a value is kept.
    void Raw(char byte)
    {
        afterSeparator_ = false;
        Flush();
        text_ += byte;
    }
    // The text; problems holds what could not be converted.
    std::string Finish(std::vector<std::string>& problems)
    {
        // The text comes back even when there are problems, then without the runs that failed to
        // convert; the caller has to look at problems to know.
        Flush();
        problems.insert(problems.end(), problems_.begin(), problems_.end());
        return text_;
    }

private:
    // Converts a whole run at once. Source receives single bytes, and a character of several UTF-8
    // bytes can only be converted once they are all in pending_.
    void Flush()
    {
        if (sourceIsUtf8_ && toCodePage_)
            Convert(pending_);
        else
            text_ += pending_;
        pending_.clear();
    }
    // A failed run adds a problem and nothing to text_; the runs before and after it are still
    // taken.
    void Convert(const std::string& utf8)
    {
        std::string bytes;
        std::string character;
        codepage::Outcome outcome = codepage::FromUtf8(utf8, page_, bytes, character);
        if (outcome == codepage::Converted) {
            text_ += bytes;
            return;
        }
        // The manifest's own text has passed the UTF-8 check in Parse before it is converted here,
        // so bad UTF-8 can only have come in with a value.
        if (outcome == codepage::NotUtf8)
            problems_.push_back("a --define value that is not valid UTF-8");
        else if (codepage::HeldOnlyDecomposed(character, page_))
            problems_.push_back(codepage::NotInPage(character, page_));
        else
            problems_.push_back(codepage::NotInPage(character, page_) +
                                "; give the code page of the systems the product is for with --codepage");
    }

    bool sourceIsUtf8_;
    bool toCodePage_;
    unsigned page_;
    bool isPath_;
    // Set by a path's value that ends with a backslash; holds only for the next character, byte or
    // value.
    bool afterSeparator_ = false;
    // Text taken but not yet converted; always younger than what text_ holds.
    std::string pending_;
    std::string text_;
    std::vector<std::string> problems_;
};

// One open key on the way from the root to the current line. key points into the parent's subkeys
// vector, which may move when it grows; that vector grows only when the parent is the last level,
// so no level points into it then.
struct RegistryLevel {
    size_t indent;
    treewriter::Key* key;
    // Indentation of this key's entries, once the first is read (0: none yet).
    size_t childIndent;
};

// Reads the lines one after another into the manifest. Trouble is told in two ways: Fail ends the
// parse at this line, while Error records a finding and lets the reading go on, so that one run
// can report several. The constructor's references are kept, so their objects must outlive the
// parser.
class Parser {
public:
    Parser(const std::string& fileName, const ReadOptions& options, unsigned codePage, Manifest& manifest,
           std::vector<Finding>& findings)
        : fileName_(fileName), options_(options), codePage_(codePage), manifest_(manifest), findings_(findings)
    {
    }

    bool Parse(const std::string& text);

private:
    bool Line(const std::string& line);
    bool SectionLine(const std::string& line, const std::string& trimmed);
    bool HeaderLine(const std::string& line);
    bool EntryHeaderLine(const std::string& line, size_t pos);
    bool PathLine(const std::string& line, std::vector<ListedPath>& list);
    bool BackupLine(const std::string& line);
    bool RegistryLine(const std::string& line);
    bool ReadField(const std::string& line, size_t& pos, char stop, std::string& value, bool isPath = false,
                   bool blockText = true);
    bool ReadLastField(const std::string& line, size_t pos, std::string& value, bool isPath = false)
    {
        return ReadField(line, pos, 0, value, isPath);
    }
    bool ReadQuoted(const std::string& line, size_t& pos, TextBuilder& text);
    void Substitute(const std::string& source, size_t& at, TextBuilder& text);
    std::string Finish(TextBuilder& text);
    void TakeRegFile(const std::string& name);
    void Error(const std::string& message) { findings_.push_back(Finding{true, std::string(), lineNumber_, message}); }
    // Only stores the text; Parse turns it into a finding with the line number once the false has
    // come back up. A method that returns false must therefore have set it.
    bool Fail(const std::string& message)
    {
        message_ = message;
        return false;
    }

    const std::string& fileName_;
    const ReadOptions& options_;
    unsigned codePage_;
    Manifest& manifest_;
    std::vector<Finding>& findings_;
    std::string message_;
    // Decided once for the whole manifest, before the first line is read, so all lines are taken
    // the same way.
    bool utf8_ = true;
    int section_ = HeaderPart;
    bool seenSection_[kSectionCount] = {false, false, false, false, false};
    bool seenHeader_[kHeaderCount] = {false, false, false, false, false, false};
    int lineNumber_ = 0;
    // Indexed like kRootKeys and the roots of a tree.
    bool seenRoot_[4] = {false, false, false, false};
    // The stack of open keys, the root first; empty until a root line is read.
    std::vector<RegistryLevel> levels_;
    // Indentation of the last line when it was a value, else 0.
    size_t valueIndent_ = 0;
    // What [Registry] from FILE takes in, merged after the lines.
    treewriter::Tree taken_{};
};

// True means only that the lines could be read to the end and a product line was there. Findings
// marked as errors may have been added all the same.
bool Parser::Parse(const std::string& text)
{
    manifest_ = Manifest();
    size_t from = 0;
    bool byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (byteOrderMark)
        from = 3;
    // Tested for both byte orders before anything else is read, since UTF-16 would otherwise fail
    // line by line with misleading messages.
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        findings_.push_back(Finding{true, std::string(), 1, "the manifest is UTF-16; save it as UTF-8"});
        return false;
    }
    // One bad byte anywhere makes this false for every line, the valid ones included: they are
    // then all taken as bytes of the code page.
    utf8_ = codepage::IsUtf8(text.substr(from));
    bool warnedBytes = false;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // The last line may lack its LF. from then becomes one more than the size, which ends the
        // loop as well.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ++lineNumber_;
        from = end + 1;
        // The CR of a CR LF is gone by now, so any CR left stands inside the line.
        if (line.find('\r') != std::string::npos) {
            Error("a CR that no LF follows: lines end with LF or CR LF (a file with CR alone reads as one line)");
            return false;
        }
        // Looks for the first line at fault, so that the message can point at it. For a plain ANSI
        // manifest this is a warning, given once; a byte order mark or a UTF-8 block makes it an
        // error that ends the parse.
        if (!utf8_ && !warnedBytes && !codepage::IsUtf8(line)) {
            if (byteOrderMark) {
                Error("not valid UTF-8, although the manifest starts with a UTF-8 byte order mark");
                return false;
            }
            // A UTF-8 block takes its texts as the manifest writes them.
            if (codePage_ == codepage::kUtf8Page) {
                Error("not valid UTF-8, which the manifest of a UTF-8 block (--unicode) must be");
                return false;
            }
            warnedBytes = true;
            findings_.push_back(
                Finding{false, std::string(), lineNumber_,
                        "the manifest is not valid UTF-8 (first here); it is read as bytes of code page " +
                            std::to_string(codePage_) + ", as they are"});
        }
        if (!Line(line)) {
            Error(message_);
            return false;
        }
    }
    // Asks for the line, not for a text in it. An empty manifest also ends here, as the loop never
    // runs.
    if (!seenHeader_[ProductHeader]) {
        findings_.push_back(Finding{true, std::string(), 1, "no \"Product:\" line (the product name)"});
        return false;
    }
    // Waits for the last line because registry lines may still follow a "[Registry] from" line in
    // the same section. Without such a line taken_ is empty.
    for (int i = 0; i < 4; ++i)
        treewriter::MergeKey(manifest_.registry.roots[i], taken_.roots[i]);
    return true;
}

// Sends a line to the reader of the section it stands in. Empty lines and # lines are skipped
// anywhere, but a # further along a line is part of its text. A path that itself starts with # or
// [ has to be quoted, since the first character decides here.
bool Parser::Line(const std::string& line)
{
    if (line.find('\0') != std::string::npos)
        return Fail("NUL byte in the manifest (write \\x00 in a quoted text to mean one)");
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
        return true;
    // Tested before the section, as a bracket is also what ends the header part.
    if (trimmed[0] == '[')
        return SectionLine(line, trimmed);
    if (section_ == HeaderPart)
        return HeaderLine(line);
    // Without this a header below a section would be read as a path or a registry entry and get a
    // confusing message. Blanks before the colon are allowed, as in HeaderLine: "Product : Notes"
    // is caught too.
    for (const char* name : kHeaderNames) {
        size_t length = strlen(name);
        if (trimmed.compare(0, length, name) == 0 && Trim(trimmed.substr(length)).compare(0, 1, ":") == 0)
            return Fail(std::string("header lines come before the first section: move \"") + name +
                        ":\" above the first section");
    }
    switch (section_) {
    case SharedPart:
        return PathLine(line, manifest_.shared);
    case BackupsPart:
        return BackupLine(line);
    case FilesPart:
        return PathLine(line, manifest_.files);
    case DirectoriesPart:
        return PathLine(line, manifest_.directories);
    default:
        return RegistryLine(line);
    }
}

// Switches section_, which decides how Line reads what follows, and for "[Registry] from" takes in
// each named export at once. trimmed serves to recognize the section; positions are counted in
// line.
bool Parser::SectionLine(const std::string& line, const std::string& trimmed)
{
    size_t close = trimmed.find(']');
    std::string name = close == std::string::npos ? std::string() : trimmed.substr(1, close - 1);
    std::string rest = close == std::string::npos ? std::string() : Trim(trimmed.substr(close + 1));
    int section = -1;
    for (int i = 0; i < kSectionCount; ++i) {
        if (name == kSectionHeaders[i].name)
            section = i;
    }
    // A bare "from" passes here so that the check at the end can say what is lacking.
    // "fromfile.reg" does not pass, for want of the space.
    bool takesFile = section == RegistrySection && (rest == "from" || rest.compare(0, 5, "from ") == 0);
    if (section < 0 || (!rest.empty() && !takesFile))
        return Fail("unknown section " + trimmed +
                    " (sections: [Shared], [Backups], [Files], [Directories], [Registry] or [Registry] from FILE.reg)");
    if (seenSection_[section])
        return Fail("[" + name + "] appears twice");
    seenSection_[section] = true;
    section_ = section;
    valueIndent_ = 0;
    if (!takesFile)
        return true;
    // Set before any export is read, so the block gets a registry tree even when the files bring
    // no entries.
    manifest_.hasRegistry = true;
    // Searching from the bracket on finds the word just tested in rest; 4 is its length.
    size_t pos = line.find("from", line.find(']')) + 4;
    int taken = 0;
    for (;;) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        // The name is that of a file on this machine, so it is not converted to the code page, but
        // values are joined to it as in any path.
        TextBuilder text(utf8_, false, codePage_, true);
        if (line[pos] == '"') {
            if (!ReadQuoted(line, pos, text))
                return false;
            // Two quoted names need a blank between them.
            if (pos < line.size() && !IsBlank(line[pos]))
                return Fail("text after the closing quote");
        } else {
            // The word is cut before its variables are replaced, so a value with blanks stays
            // within one name: with DIR=C:\My Files, ${DIR}\a.reg is one file. Blanks written in
            // the line itself need quotes.
            size_t end = pos;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
            std::string word = line.substr(pos, end - pos);
            for (size_t at = 0; at < word.size();) {
                if (word[at] == '$')
                    Substitute(word, at, text);
                else
                    text.Source(word[at++]);
            }
            pos = end;
        }
        TakeRegFile(Finish(text));
        ++taken;
    }
    if (taken == 0)
        return Fail("\"from\" needs the name of a .reg file");
    return true;
}

bool Parser::HeaderLine(const std::string& line)
{
    // The first colon divides name and value, so a value may hold more of them, as in
    // "Uninstaller: C:\Acme\tvun.exe".
    size_t colon = line.find(':');
    std::string name = Trim(line.substr(0, colon == std::string::npos ? line.size() : colon));
    int index = -1;
    for (int i = 0; i < kHeaderCount; ++i) {
        if (name == kHeaderNames[i])
            index = i;
    }
    if (colon == std::string::npos || index < 0)
        return Fail(
            "expected \"Product:\", \"PreUninstallCode:\", \"PreUninstallProgram:\", \"Uninstaller:\", "
            "\"Uninstall entry:\", \"Caption:\" or a section such as [Files]");
    if (seenHeader_[index])
        return Fail(std::string("\"") + kHeaderNames[index] + ":\" appears twice");
    seenHeader_[index] = true;
    // This header has a syntax of its own and returns here; the nullptr in the two tables below is
    // therefore never followed.
    if (index == EntryHeader)
        return EntryHeaderLine(line, colon + 1);
    std::string value;
    // The program and the uninstaller are paths: a folder's name may start them, and a value's
    // closing backslash is joined.
    if (!ReadLastField(line, colon + 1, value, index == ProgramHeader || index == UninstallerHeader))
        return false;
    // Both tables follow HeaderIndex, so a new header needs its place in each. The line kept
    // beside a value goes to the packer with it, for its findings.
    std::string* fields[kHeaderCount] = {&manifest_.productName, &manifest_.preUninstallCode,
                                         &manifest_.preUninstallProgram, &manifest_.uninstaller, nullptr,
                                         &manifest_.caption};
    int* lines[kHeaderCount] = {&manifest_.productLine, &manifest_.preUninstallCodeLine,
                                &manifest_.preUninstallProgramLine, &manifest_.uninstallerLine, nullptr,
                                &manifest_.captionLine};
    *fields[index] = value;
    *lines[index] = lineNumber_;
    return true;
}

// "Uninstall entry: [HKCU|HKLM] NAME"
bool Parser::EntryHeaderLine(const std::string& line, size_t pos)
{
    // The first word counts as a root only if the line goes on after it. "HKCU Notes" is the entry
    // Notes under HKCU; HKCU as the very end of the line is an entry of that name.
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    size_t end = pos;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    std::string word = line.substr(pos, end - pos);
    if (end < line.size()) {
        // The places of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE in kRootKeys. For any other word
        // pos stays where it is, so "My Notes" is read whole as the name.
        for (int root : {1, 2}) {
            if (word == kRootKeys[root].name || word == kRootKeys[root].shortName) {
                manifest_.uninstallEntryRoot = static_cast<treewriter::Root>(root);
                pos = end;
            }
        }
    }
    if (!ReadLastField(line, pos, manifest_.uninstallEntry))
        return false;
    // A line above 0 is what tells FillPacker that an entry was asked for.
    manifest_.uninstallEntryLine = lineNumber_;
    return true;
}

// The whole line is one path, blanks inside it included. It joins the list only when it could be
// read.
bool Parser::PathLine(const std::string& line, std::vector<ListedPath>& list)
{
    ListedPath path;
    path.line = lineNumber_;
    if (!ReadLastField(line, 0, path.path, true))
        return false;
    list.push_back(path);
    return true;
}

// ReadField leaves pos on the bar that ended a field, or at the end of the line; the checks for
// too few and too many fields both rest on that.
bool Parser::BackupLine(const std::string& line)
{
    std::string fields[4];
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The line ended with the field before, so no bar is left to step over.
            if (pos >= line.size())
                return Fail("a Backups line needs four fields: BACKUP | TARGET | VERSION | TIME");
            ++pos;
        }
        // Only the first two fields, the backup and its target, are paths.
        if (!ReadField(line, pos, '|', fields[i], i < 2))
            return false;
    }
    // After four fields pos can stand short of the end only on another bar.
    if (pos < line.size())
        return Fail("a Backups line has four fields: BACKUP | TARGET | VERSION | TIME");
    Backup backup;
    backup.backup = fields[0];
    backup.target = fields[1];
    backup.line = lineNumber_;
    if (!ParseVersion(fields[2], backup.versionMs, backup.versionLs))
        return Fail("bad version \"" + fields[2] + "\" (expected a.b.c.d, each part 0 to 65535)");
    if (!ParseFileTime(fields[3], backup.timeHigh, backup.timeLow))
        return Fail("bad last-write time \"" + fields[3] +
                    "\" (expected YYYY-MM-DD HH:MM:SS[.fffffff] in UTC, or HIGH:LOW)");
    manifest_.backups.push_back(backup);
    return true;
}

// Indentation alone says which key an entry belongs to. With a root at 0, a key at 2 and a value
// at 4, a next line at 4 belongs to the same key and one at 2 to the root. How far to indent is
// free, but all entries of one key must agree.
bool Parser::RegistryLine(const std::string& line)
{
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ')
        ++indent;
    // Line has passed over blank lines, so a character other than a space stands here.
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
                // A new root closes all keys of the root before it.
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
    // Values are not put on the stack, so without this check a deeper line would be taken as an
    // entry of the key that holds the value.
    if (valueIndent_ > 0 && indent > valueIndent_)
        return Fail("a value cannot have entries under it");
    // Closes the keys that stand as deep as this line or deeper. With levels at 0, 2 and 4, a line
    // at 2 leaves only the root. The root stays, since indent is above 0 here, so back() has
    // something to give.
    while (levels_.back().indent >= indent)
        levels_.pop_back();
    RegistryLevel& parent = levels_.back();
    // Catches a step back to a depth that no key above uses: with the root's entries at 4, a line
    // at 2 closes the key at 4 and then disagrees with the root's 4.
    if (parent.childIndent != 0 && parent.childIndent != indent)
        return Fail("indentation does not match the entries above it");
    parent.childIndent = indent;

    size_t pos = indent;
    size_t end = line.find(' ', pos);
    std::string mark = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Besides the two words a decimal number is taken as the flag itself. Mark writes other flags
    // that way, so they survive being written out and read back.
    uint32_t flag = 0;
    if (mark == "delete")
        flag = treewriter::kDelete;
    else if (mark == "keep")
        flag = treewriter::kKeep;
    else if (!ParseDecimal(mark, flag))
        return Fail("\"" + mark + "\": a registry entry starts with \"delete\" or \"keep\"");
    // A line that ends after its mark leaves kind empty and fails at the next check.
    pos = end == std::string::npos ? line.size() : end;
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    end = line.find(' ', pos);
    std::string kind = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (kind != "key" && kind != "value")
        return Fail("expected \"key\" or \"value\" after \"" + mark + "\"");
    pos = end == std::string::npos ? line.size() : end;
    std::string name;
    // A key or value name is no path: ${NAME} must be defined here, even when it is a folder's
    // name.
    if (!ReadLastField(line, pos, name))
        return false;
    // Tells a name left out from one written as "": the quotes are still in the line, so only a
    // missing name leaves it blank.
    if (name.empty() && Trim(line.substr(pos)).empty())
        return Fail("the " + kind + " needs a name (write \"\" for an empty name" +
                    (kind == "value" ? std::string(", the key's default value)") : std::string(")")));

    if (kind == "value") {
        parent.key->values.push_back(treewriter::Value{name, flag, lineNumber_});
        // Makes the next line fail if it is indented deeper than this one.
        valueIndent_ = indent;
        return true;
    }
    // The levels open now are also the depth of the new key: with only the root open, it is 1 key
    // below the root.
    std::string tooDeep = NestingProblem(levels_.size());
    if (!tooDeep.empty())
        return Fail(tooDeep);
    treewriter::Key key = treewriter::MakeKey(flag, name);
    key.line = lineNumber_;
    parent.key->subkeys.push_back(key);
    // The pointer is taken after the push, which may have moved the keys. The new level has no
    // childIndent yet; its first entry will set it.
    levels_.push_back(RegistryLevel{indent, &parent.key->subkeys.back(), 0});
    valueIndent_ = 0;
    return true;
}

// Reads one field from line at pos: a quoted text with escapes, or the
// bare text up to stop (0: the end of the line) without surrounding blanks.
// pos ends at stop or at the end of the line. A block text is converted to
// the code page; a local one (a file name) is left as written.
bool Parser::ReadField(const std::string& line, size_t& pos, char stop, std::string& value, bool isPath,
                       bool blockText)
{
    // Variables and $$ work in both forms, backslash escapes only in quotes: a bare C:\new keeps
    // its backslash and its n.
    TextBuilder text(utf8_, blockText, codePage_, isPath);
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos < line.size() && line[pos] == '"') {
        if (!ReadQuoted(line, pos, text))
            return false;
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        // With stop 0 anything after the quote is refused, since Line lets no NUL through that
        // could equal it.
        if (pos < line.size() && line[pos] != stop)
            return Fail("text after the closing quote");
        value = Finish(text);
        return true;
    }
    // The stop is looked for in the line as written, so a bar within a variable's value does not
    // end the field.
    size_t end = stop == 0 ? std::string::npos : line.find(stop, pos);
    if (end == std::string::npos)
        end = line.size();
    // Trimmed before the variables are replaced: blanks at the ends of a value are kept.
    std::string bare = Trim(line.substr(pos, end - pos));
    for (size_t at = 0; at < bare.size();) {
        if (bare[at] == '$')
            Substitute(bare, at, text);
        else
            text.Source(bare[at++]);
    }
    pos = end;
    value = Finish(text);
    return true;
}

// A quoted text at line[pos] == '"'; pos ends after the closing quote.
bool Parser::ReadQuoted(const std::string& line, size_t& pos, TextBuilder& text)
{
    // Every turn of the loop below moves pos on or returns, also by way of Substitute, so a text
    // without its closing quote ends in the failure at the end of the line.
    ++pos;
    for (;;) {
        if (pos >= line.size())
            return Fail("missing closing quote");
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '$') {
            Substitute(line, pos, text);
            continue;
        }
        ++pos;
        if (c != '\\') {
            text.Source(c);
            continue;
        }
        if (pos >= line.size())
            return Fail("missing closing quote");
        char escape = line[pos++];
        switch (escape) {
        case '\\':
        case '"':
            text.Source(escape);
            break;
        case 't':
            text.Source('\t');
            break;
        case 'r':
            text.Source('\r');
            break;
        case 'n':
            text.Source('\n');
            break;
        // Exactly two digits: \x41 gives 4 * 16 + 1 = 65, and a digit after them is plain text.
        // The byte is meant in the block's own code page and is not converted.
        case 'x': {
            int high = pos < line.size() ? HexDigit(line[pos]) : -1;
            int low = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
            if (high < 0 || low < 0)
                return Fail("\\x needs two hex digits");
            text.Raw(static_cast<char>(high * 16 + low));
            pos += 2;
            break;
        }
        // A path in quotes needs its backslashes doubled: "C:\Acme" fails here at \A.
        default:
            return Fail(std::string("unknown escape \\") + escape + " in a quoted text");
        }
    }
}

// $$ or ${NAME} at source[at]; at ends after it.
void Parser::Substitute(const std::string& source, size_t& at, TextBuilder& text)
{
    // Mistakes go through Error, so the rest of the line is still read and can report its own.
    // Each way out moves at forward; the callers' loops depend on it to end.
    if (at + 1 < source.size() && source[at + 1] == '$') {
        text.Source('$');
        at += 2;
        return;
    }
    if (at + 1 >= source.size() || source[at + 1] != '{') {
        Error("a $ that starts no variable: write ${NAME} for a variable, $$ for a $");
        ++at;
        return;
    }
    size_t close = source.find('}', at + 2);
    if (close == std::string::npos) {
        Error("${ without its closing }");
        at = source.size();
        return;
    }
    // For ${DIR} at 0 the brace closes at 5, which gives 5 - 0 - 2 = 3 characters.
    std::string name = source.substr(at + 2, close - at - 2);
    // Moved on before the checks, so that every return below leaves at past the brace.
    at = close + 1;
    if (!IsVariableName(name)) {
        Error("${" + name + "}: a variable's name is letters, digits and _, not starting with a digit");
        return;
    }
    // A definition comes first: a folder's name given with --define is replaced like any other
    // variable, at any place in a text.
    auto found = options_.defines.find(name);
    if (found != options_.defines.end()) {
        text.Value(found->second);
        return;
    }
    // A folder's name, not defined, goes into the block as it is at the
    // start of a path: the run puts the folder in its place.
    std::string variable = "${" + name + "}";
    uint32_t nameLength = 0;
    // Only with nothing before it in the path; further along, the same name is an undefined
    // variable.
    if (text.AtPathStart() && FindFolderName(variable.data(), static_cast<uint32_t>(variable.size()), &nameLength) >= 0) {
        for (char c : variable)
            text.Source(c);
        return;
    }
    Error(variable + " is not defined: give it with --define " + name + "=VALUE (a folder's name stands first in a path)");
}

// Each problem becomes an error of the current line. The value is still returned, and ReadManifest
// later drops the findings of checks on that line.
std::string Parser::Finish(TextBuilder& text)
{
    std::vector<std::string> problems;
    std::string value = text.Finish(problems);
    for (const std::string& problem : problems)
        Error(problem);
    return value;
}

// A .reg file, relative to the manifest's folder, into taken_.
void Parser::TakeRegFile(const std::string& name)
{
    // An export that cannot be read is an error but does not end the parse, so the other names on
    // the line are still tried.
    std::string pathText = BesideFile(fileName_, name);
    std::string bytes;
    std::string error;
    if (!tvpack::ReadFile(pathText, bytes, error)) {
        Error("cannot read the export \"" + name + "\", looked for as " + AbsolutePath(pathText) +
              " (a relative name is taken from the manifest's folder)");
        return;
    }
    TakeRegExport(bytes, pathText, codePage_, taken_, findings_);
}

// The reverse of how RegistryLine reads a mark.
std::string Mark(uint32_t flag)
{
    if (flag == treewriter::kDelete)
        return "delete";
    if (flag == treewriter::kKeep)
        return "keep";
    return std::to_string(flag);
}

// Writes what is in the key, not its own line, which the caller has written. Two spaces for each
// depth give all entries of a key the same indentation, as RegistryLine demands.
void FormatKey(const treewriter::Key& key, size_t depth, unsigned codePage, std::string& text)
{
    std::string indent(2 * depth, ' ');
    for (const treewriter::Value& value : key.values)
        text += indent + Mark(value.flag) + " value " + FormatText(value.name, codePage, false) + "\n";
    for (const treewriter::Key& subkey : key.subkeys) {
        text += indent + Mark(subkey.flag) + " key " + FormatText(subkey.name, codePage, false) + "\n";
        FormatKey(subkey, depth + 1, codePage, text);
    }
}

void FormatTree(const treewriter::Tree& tree, unsigned codePage, std::string& text)
{
    // Roots without entries are left out. If that would leave nothing, all four names are written:
    // reading any of them sets hasRegistry, which an empty section would not.
    bool anyRoot = false;
    for (int i = 0; i < 4; ++i) {
        const treewriter::Key& root = tree.roots[i];
        if (root.values.empty() && root.subkeys.empty())
            continue;
        anyRoot = true;
        text += std::string(kRootKeys[i].name) + "\n";
        FormatKey(root, 1, codePage, text);
    }
    // A tree with nothing in it still differs from an empty section.
    if (!anyRoot) {
        for (const RootKeyName& root : kRootKeys)
            text += std::string(root.name) + "\n";
    }
}

// The section's line is written even when the list is empty.
void FormatPaths(const char* section, const std::vector<ListedPath>& paths, unsigned codePage, std::string& text)
{
    text += std::string("\n[") + section + "]\n";
    for (const ListedPath& path : paths)
        text += FormatPath(path.path, codePage, true) + "\n";
}

// Gives the packer the manifest's entries, each with its line.
void FillPacker(const Manifest& manifest, Packer& packer, std::vector<Finding>& findings)
{
    // Every call is made whatever the ones before it found, so one run gathers the findings of all
    // entries.
    packer.SetHeader(manifest.productName, manifest.productLine, manifest.preUninstallCode,
                     manifest.preUninstallCodeLine, manifest.preUninstallProgram, manifest.preUninstallProgramLine,
                     manifest.caption, manifest.captionLine, findings);
    if (manifest.uninstallerLine > 0)
        packer.SetUninstaller(manifest.uninstaller, manifest.uninstallerLine, findings);

    for (const ListedPath& path : manifest.shared)
        packer.AddShared(path.path, path.line, findings);
    for (const Backup& backup : manifest.backups)
        packer.AddBackup(backup, findings);
    for (const ListedPath& path : manifest.files)
        packer.AddFile(path.path, path.line, findings);
    for (const ListedPath& path : manifest.directories)
        packer.AddDirectory(path.path, path.line, findings);
    // All four roots are passed on, also empty ones; without hasRegistry the packer hears nothing
    // of a registry.
    if (manifest.hasRegistry) {
        for (int root = 0; root < 4; ++root)
            packer.AddRegistryEntries(static_cast<treewriter::Root>(root), manifest.registry.roots[root], findings);
    }
    if (manifest.uninstallEntryLine > 0)
        packer.SetUninstallEntry(manifest.uninstallEntryRoot, manifest.uninstallEntry, manifest.uninstallEntryLine,
                                 findings);
}

}  // namespace

// Parses, hands the entries to the packer, has it check the whole, then adds the sorted findings
// after those the caller already has. The result says only whether the manifest could be read;
// whether it is in order shows in the errors among the findings. After a failed parse the packer
// is given nothing.
bool ReadManifest(const std::string& text, const std::string& fileName, const ReadOptions& options, Packer& packer,
                  std::vector<Finding>& findings)
{
    std::vector<Finding> found;
    Manifest manifest;
    Parser parser(fileName, options, packer.CodePage(), manifest, found);
    bool read = parser.Parse(text);
    if (read) {
        // A line already refused (a variable, a character) is not checked
        // again with what could be read of it.
        std::set<std::string> refused;
        // Only errors count here; a line with a mere warning is still checked in full.
        for (const Finding& finding : found) {
            if (finding.error)
                refused.insert(PlaceOf(finding.file, finding.line));
        }
        std::vector<Finding> checked;
        FillPacker(manifest, packer, checked);
        packer.Check(checked);
        for (const Finding& finding : checked) {
            if (refused.count(PlaceOf(finding.file, finding.line)) == 0)
                found.push_back(finding);
        }
    }
    // The manifest's own lines in order, then each file it takes in.
    SortFindings(found);
    findings.insert(findings.end(), found.begin(), found.end());
    return read;
}

// ROOT_2 and _x pass; 2ROOT, a name with a hyphen and an empty one do not.
bool IsVariableName(const std::string& name)
{
    if (name.empty() || IsDecimalDigit(name[0]))
        return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDecimalDigit(c) || c == '_'))
            return false;
    }
    return true;
}

// The counterpart of Parse, for texts in codePage. It writes no "Uninstaller:" or "Uninstall
// entry:" line, even when the manifest has them.
std::string FormatManifest(const Manifest& manifest, unsigned codePage)
{
    std::string text;
    // The caption only when the block has one.
    const std::string* fields[4] = {&manifest.productName, &manifest.preUninstallCode, &manifest.preUninstallProgram,
                                    &manifest.caption};
    // The first three positions equal their HeaderIndex; the fourth is the caption, whose index is
    // 5, hence the mapping. An empty field still gets its line, such as "PreUninstallCode:", which
    // reads back as empty.
    for (int i = 0; i < 4; ++i) {
        if (i == 3 && fields[i]->empty())
            break;
        text += std::string(kHeaderNames[i == 3 ? CaptionHeader : i]) + ":";
        if (!fields[i]->empty())
            text += " " + (i == ProgramHeader ? FormatPath(*fields[i], codePage, false) : FormatText(*fields[i], codePage, false));
        text += "\n";
    }
    FormatPaths("Shared", manifest.shared, codePage, text);
    text += "\n[Backups]\n";
    // The fields and bars stand in the order that BackupLine splits them.
    for (const Backup& backup : manifest.backups) {
        text += FormatPath(backup.backup, codePage, true) + " | " + FormatPath(backup.target, codePage, false) + " | " +
                FormatVersion(backup.versionMs, backup.versionLs) + " | " +
                FormatFileTime(backup.timeHigh, backup.timeLow) + "\n";
    }
    FormatPaths("Files", manifest.files, codePage, text);
    FormatPaths("Directories", manifest.directories, codePage, text);
    text += "\n[Registry]\n";
    if (manifest.hasRegistry)
        FormatTree(manifest.registry, codePage, text);
    return text;
}

// The section alone, without the blank line that FormatManifest sets before it. The tree is taken
// as present, so an empty one gives the four root names.
std::string FormatRegistrySection(const treewriter::Tree& tree, unsigned codePage)
{
    std::string text = "[Registry]\n";
    FormatTree(tree, codePage, text);
    return text;
}

}  // namespace tvpack
