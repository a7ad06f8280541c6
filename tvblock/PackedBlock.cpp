// Between manifests and blocks: the block a manifest gives, and reading a
// packed executable's block back into a manifest as the uninstaller sees it.
#include "tvblock/PackedBlock.h"

#include <algorithm>

#include "info/BlockFormat.h"
#include "info/PeImage.h"

namespace tvpack {

namespace {

// Each path is followed by CR LF, the last one too, so SplitLines gives the same list back without
// a warning as long as no path holds a CR LF or a NUL. An empty list gives an empty text.
std::string JoinLines(const std::vector<ListedPath>& lines)
{
    std::string text;
    for (const ListedPath& line : lines)
        text += line.path + "\r\n";
    return text;
}

// The section's lines as the uninstaller's line loop delivers them: split
// at CR LF, each cut at its first NUL, a last line without CR LF included.
std::vector<std::string> SplitLines(const std::string& text, const char* section, std::vector<std::string>& warnings)
{
    // Text that ends in CR LF leaves from at text.size(), which ends the loop: "a\r\nb\r\n" gives
    // two lines, not a third empty one. Two CR LFs in a row do give an empty line, which is kept
    // so that later line numbers stay right.
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find("\r\n", from);
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        size_t nul = line.find('\0');
        if (nul != std::string::npos) {
            // The line is not in lines yet, so its number is the size plus one.
            warnings.push_back(std::string(section) + " line " + std::to_string(lines.size() + 1) +
                               " holds a NUL byte; the uninstaller reads only the text before it");
            line.resize(nul);
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            warnings.push_back(std::string("the last line of ") + section + " has no CR LF; packing adds one");
            break;
        }
        from = end + 2;
    }
    return lines;
}

// Only path is filled in: a line read from a block has no manifest line to point to.
std::vector<ListedPath> ListedPaths(const std::vector<std::string>& lines)
{
    std::vector<ListedPath> paths;
    for (const std::string& line : lines) {
        ListedPath path;
        path.path = line;
        paths.push_back(path);
    }
    return paths;
}

// Reports no error of its own. A text that is not a plain decimal shows up later, when
// ContentsToManifest writes the number out again and compares the lines.
uint32_t ReadNumberField(const std::string& text)
{
    return ReadLenientDecimal(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

// Splits a Backups line into its six fields as the uninstaller does: a
// missing field is the whole remaining text.
void SplitBackupFields(std::string rest, std::string fields[6])
{
    // Without a tab, rest is left uncut and the loop goes on, so "a\tb" gives a, b, b, b, b, b.
    // Text after a sixth tab is dropped.
    for (int i = 0; i < 6; ++i) {
        size_t tab = rest.find('\t');
        if (tab == std::string::npos) {
            fields[i] = rest;
            continue;
        }
        fields[i] = rest.substr(0, tab);
        rest.erase(0, tab + 1);
    }
}

// The field order must match the indexes that ContentsToManifest reads from SplitBackupFields. The
// line has no CR LF: BuildContents adds it, and ContentsToManifest compares this text with a line
// already cut at its CR LF.
std::string BackupLine(const Backup& backup)
{
    return backup.backup + "\t" + backup.target + "\t" + std::to_string(backup.versionMs) + "\t" +
           std::to_string(backup.versionLs) + "\t" + std::to_string(backup.timeHigh) + "\t" +
           std::to_string(backup.timeLow);
}

// Moves at past the number on success and leaves it alone on failure.
bool ReadBE32(const std::string& section, size_t& at, uint32_t& number)
{
    // The size is tested first because size() - 4 would wrap around for a shorter section. With 10
    // bytes, at 6 still reads and at 7 fails.
    if (section.size() < 4 || at > section.size() - 4)
        return false;
    // High byte first: 00 00 01 02 gives 258.
    number = 0;
    for (int i = 0; i < 4; ++i)
        number = (number << 8) | static_cast<uint8_t>(section[at + i]);
    at += 4;
    return true;
}

// A NUL right at at is an empty name, not a failure; a failure means that no NUL follows. On
// success at stands behind the NUL.
bool ReadName(const std::string& section, size_t& at, std::string& name)
{
    size_t nul = section.find('\0', at);
    if (nul == std::string::npos)
        return false;
    name = section.substr(at, nul - at);
    at = nul + 1;
    return true;
}

// Reads a node of a tree that CheckTree found sound: its depth is bounded.
bool DecodeNode(const std::string& section, size_t& at, treewriter::Key& node, std::string& error)
{
    // Built before at moves, so the message gives the byte where this node starts. For a nested
    // node that is the innermost one that could not be read.
    std::string truncated = "the registry tree ends inside a node (at byte " + std::to_string(at) + " of the section)";
    uint32_t count = 0;
    if (!ReadBE32(section, at, count)) {
        error = truncated;
        return false;
    }
    // The count comes from the block and nothing is reserved for it. A value takes at least five
    // bytes, so a count that is too large fails as soon as the section runs out.
    for (uint32_t i = 0; i < count; ++i) {
        treewriter::Value value;
        if (!ReadName(section, at, value.name) || !ReadBE32(section, at, value.flag)) {
            error = truncated;
            return false;
        }
        node.values.push_back(value);
    }
    if (!ReadBE32(section, at, count)) {
        error = truncated;
        return false;
    }
    // A subkey has its flag in front of its name, the other way round from a value.
    for (uint32_t i = 0; i < count; ++i) {
        treewriter::Key subkey;
        if (!ReadBE32(section, at, subkey.flag) || !ReadName(section, at, subkey.name)) {
            error = truncated;
            return false;
        }
        // The subkey's whole node lies here, in front of the next subkey's flag, so at must have
        // passed it before the loop goes on. The call has set error itself.
        if (!DecodeNode(section, at, subkey, error))
            return false;
        node.subkeys.push_back(std::move(subkey));
    }
    return true;
}

// The plain block whose trailer ends at trailerEnd; where says where that
// is when it is not the end of the file.
bool UnpackBefore(const std::string& packed, size_t trailerEnd, const std::string& where, std::string& plain,
                  std::string& error)
{
    // The parenthesis opened here is closed by each message below.
    const std::string corrupt = "Uninstallation information corrupt. (" + where;
    if (trailerEnd < kTrailerLength) {
        error = corrupt + "the file is too short to hold a trailer)";
        return false;
    }
    uint32_t start = 0;
    // Low byte first, unlike the numbers in the registry tree: the bytes 34 12 with zeros after
    // them give 0x1234. The result is an offset from the start of the file.
    for (uint32_t i = 0; i < kTrailerLength; ++i)
        start |= static_cast<uint32_t>(static_cast<uint8_t>(packed[trailerEnd - kTrailerLength + i])) << (8 * i);
    size_t blockEnd = trailerEnd - kTrailerLength;
    // start > blockEnd has to be tested first; otherwise blockEnd - start could wrap around and
    // pass as a large block.
    if (start > blockEnd || start > kMaxBlockStart || blockEnd - start < static_cast<size_t>(kStoredBlockOverhead)) {
        error = corrupt + "the trailer points outside the file, or the block is shorter than two layers)";
        return false;
    }
    std::string stored = packed.substr(start, blockEnd - start);
    std::string inner;
    // The outer layer holds the inner one, so they come off in this order. UnpackBlock searches
    // the message for "layer:" to learn that the trailer pointed inside the file; keep that text
    // in both layer messages and out of the others.
    if (!blockwriter::UnwrapLayer(stored, inner)) {
        error = corrupt + "outer layer: checksum does not match)";
        return false;
    }
    if (!blockwriter::UnwrapLayer(inner, plain)) {
        error = corrupt + "inner layer: checksum does not match)";
        return false;
    }
    return true;
}

// FindTrailerEnds' reads from a file held in memory.
uint8_t ReadBytes(const void* source, uint32_t offset, void* bytes, uint32_t count)
{
    // source is the string that UnpackBlock passes as &packed. The offset is tested before the
    // subtraction so that it cannot wrap; a range that runs past the end copies nothing. In a file
    // of 100 bytes, offset 98 with count 4 gives 0.
    const std::string& file = *static_cast<const std::string*>(source);
    if (offset > file.size() || file.size() - offset < count)
        return 0;
    std::copy(file.begin() + offset, file.begin() + offset + count, static_cast<char*>(bytes));
    return 1;
}

}  // namespace

// Does not set utf8, since the manifest does not say which code page its bytes are in;
// Packer::Write sets it afterwards. Without hasRegistry the registry text stays empty, which
// ContentsToManifest reads back as no registry.
blockwriter::Contents BuildContents(const Manifest& manifest)
{
    blockwriter::Contents contents;
    contents.productName = manifest.productName;
    contents.preUninstallCode = manifest.preUninstallCode;
    contents.preUninstallProgram = manifest.preUninstallProgram;
    contents.caption = manifest.caption;
    contents.shared = JoinLines(manifest.shared);
    for (const Backup& backup : manifest.backups)
        contents.backups += BackupLine(backup) + "\r\n";
    contents.files = JoinLines(manifest.files);
    contents.directories = JoinLines(manifest.directories);
    if (manifest.hasRegistry)
        contents.registry = treewriter::EncodeTree(manifest.registry);
    return contents;
}

// When the headers or the security directory cannot be read, present and endsFile stay false, as
// for an unsigned file.
Signature FindSignature(const std::string& file)
{
    Signature signature;
    const uint8_t* head = reinterpret_cast<const uint8_t*>(file.data());
    uint32_t length = file.size() < kPeHeadSpan ? static_cast<uint32_t>(file.size()) : kPeHeadSpan;
    PeHeaders headers;
    uint32_t address = 0;
    if (!ReadPeHeaders(head, length, &headers) ||
        !ReadDataDirectory(head, headers, kSecurityDirectory, &address, &signature.tableSize))
        return signature;
    uint32_t tableStart = 0;
    // Decided by the directory's size alone. A table that does not end the file still counts as
    // present, and Packer::LoadUninstaller refuses on present without looking at endsFile.
    signature.present = signature.tableSize != 0;
    // The size test has to come before the cast, which would cut a larger size down to 32 bits.
    signature.endsFile = file.size() <= 0xFFFFFFFFu &&
                         FindCertificateTable(head, length, static_cast<uint32_t>(file.size()), &tableStart);
    return signature;
}

// Works out where the headers and the sections' raw data end and compares that with the file's
// size. A file cut short inside a section gives false as well, because end then lies beyond its
// size.
bool HoldsOnlyImage(const std::string& file)
{
    const uint8_t* head = reinterpret_cast<const uint8_t*>(file.data());
    uint32_t length = file.size() < kPeHeadSpan ? static_cast<uint32_t>(file.size()) : kPeHeadSpan;
    PeHeaders headers;
    if (file.size() > 0xFFFFFFFFu || !ReadPeHeaders(head, length, &headers))
        return false;
    // A section header takes 40 bytes: a table at 0x1F8 with 3 sections ends at 0x270. The sum is
    // kept in 64 bits because a raw offset and a raw size of 32 bits each can add up to more than
    // 32 bits.
    uint64_t end = headers.sectionTable + 40ull * headers.sectionCount;
    for (uint32_t i = 0; i < headers.sectionCount; ++i) {
        PeSection section;
        // A section without raw data takes no room in the file, so its offset must not move end.
        if (ReadPeSection(head, headers, i, &section) && section.rawSize > 0)
            end = std::max<uint64_t>(end, static_cast<uint64_t>(section.rawOffset) + section.rawSize);
    }
    // A signer pads the image to 8 bytes in front of its table.
    uint32_t tableStart = 0;
    // tableStart >= end guards the unsigned subtraction. A gap wider than the padding means that
    // something else, such as a block, lies between image and table; end then stays where it is
    // and the result is false.
    if (FindCertificateTable(head, length, static_cast<uint32_t>(file.size()), &tableStart) && tableStart >= end &&
        tableStart - end <= kMaxSigningPadding)
        end = file.size();
    return end == file.size();
}

bool UnpackBlock(const std::string& packed, std::string& plain, std::string& error)
{
    // One slot for each amount of padding from 0 to kMaxSigningPadding.
    uint32_t ends[kMaxSigningPadding + 1];
    uint32_t count = 0;
    // Offsets are 32 bits wide here. A file too small or too large for the search leaves count at
    // 0 and goes to the plain check at its end.
    if (packed.size() >= kTrailerLength && packed.size() <= 0xFFFFFFFFu)
        count = FindTrailerEnds(ReadBytes, &packed, static_cast<uint32_t>(packed.size()), ends);
    if (count == 0 || ends[0] == packed.size())
        return UnpackBefore(packed, packed.size(), "", plain, error);
    // As the uninstaller does: only the checksums tell which candidate is
    // the block. The first candidate whose trailer points inside the file
    // says the most.
    const std::string where = "in front of the certificate table: ";
    // Keeps the message to show if no candidate unpacks; error itself is overwritten by each try.
    std::string reported;
    bool pointsInside = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (UnpackBefore(packed, ends[i], where, plain, error))
            return true;
        // A later message replaces the kept one only when it is the first from a trailer that
        // points inside the file. If three candidates fail with the trailer, the outer layer and
        // the inner layer, the second message is reported.
        bool inside = error.find("layer:") != std::string::npos;
        if (reported.empty() || (inside && !pointsInside)) {
            reported = error;
            pointsInside = inside;
        }
    }
    error = reported;
    return false;
}

// Unpacks the block in full and drops the result. A block whose checksums fail counts as none.
bool CarriesBlock(const std::string& image)
{
    std::string plain;
    std::string error;
    return UnpackBlock(image, plain, error);
}

bool SplitPlainBlock(const std::string& marked, blockwriter::Contents& contents, std::vector<std::string>& warnings,
                     std::string& error)
{
    const std::string corrupt = "Uninstallation information corrupt.";
    // A UTF-8 block reads as any other after its marker.
    contents.utf8 = marked.compare(0, kUtf8MarkerLength, kUtf8Marker) == 0;
    // The marker is cut off before the sections are located, so the positions below count from the
    // byte behind it.
    const std::string plain = contents.utf8 ? marked.substr(kUtf8MarkerLength) : marked;
    uint32_t positions[kSectionCount];
    int32_t section = 0;
    // On success positions holds where each section header starts; on failure section tells which
    // header to name in the error.
    int32_t located = LocateSections(reinterpret_cast<const uint8_t*>(plain.data()),
                                     static_cast<uint32_t>(plain.size()), positions, &section);
    if (located == -1) {
        error = corrupt + " (plain block: no \"" + kSectionHeaders[section].name + ":\" section header in its place)";
        return false;
    }
    // The uninstaller refuses a header that also stands anywhere else in
    // front of the Registry section.
    if (located == -2) {
        error = corrupt + " (plain block: the \"" + kSectionHeaders[section].name + ":\" section header appears twice)";
        return false;
    }

    // The header line runs to the first CR LF and holds its fields separated by NULs.
    size_t headerEnd = plain.find("\r\n");
    std::string header = plain.substr(0, headerEnd);
    // With the header line's CR LF at byte 20 and "Shared:" at byte 30, 8 bytes are dropped.
    if (headerEnd + 2 < positions[0])
        warnings.push_back(std::to_string(positions[0] - headerEnd - 2) +
                           " bytes between the header line and \"Shared:\" are dropped");
    std::string fields[4];
    size_t at = 0;
    // "App\0\0prog" gives App, an empty code, prog and an empty caption. A header ending in a NUL
    // leaves at equal to its size, which still yields one empty field; after a field without a
    // NUL, at lies beyond the size and the loop stops.
    for (int i = 0; i < 4; ++i) {
        if (at > header.size())
            break;
        size_t nul = header.find('\0', at);
        fields[i] = header.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
        at = nul == std::string::npos ? header.size() + 1 : nul + 1;
    }
    size_t nuls = 0;
    // Three fields need two NULs between them and a caption needs a third, hence the limits of 2
    // and 3 below.
    for (char c : header)
        nuls += c == '\0' ? 1 : 0;
    if (nuls < 2)
        warnings.push_back("the header line holds fewer than three fields; packing writes all three");
    if (nuls > 3)
        warnings.push_back("the header line holds more than four fields; the uninstaller ignores the rest");
    contents.productName = fields[0];
    contents.preUninstallCode = fields[1];
    contents.preUninstallProgram = fields[2];
    contents.caption = fields[3];

    // The order must be that of the sections in kSectionHeaders, because the loop uses one index
    // for both.
    std::string* texts[4] = {&contents.shared, &contents.backups, &contents.files, &contents.directories};
    for (int i = 0; i < RegistrySection; ++i) {
        size_t begin = positions[i] + kSectionHeaders[i].length;
        *texts[i] = plain.substr(begin, positions[i + 1] - begin);
    }
    // Runs to the end of the block, since the tree is binary and no header follows it. Bytes
    // behind the tree stay in here until ContentsToManifest reports them.
    contents.registry = plain.substr(positions[RegistrySection] + kSectionHeaders[RegistrySection].length);
    return true;
}

// Odd lines give warnings; the one failure is a registry tree that DecodeTree refuses. manifest is
// emptied first, so after a failure it holds the lists but not hasRegistry.
bool ContentsToManifest(const blockwriter::Contents& contents, Manifest& manifest,
                        std::vector<std::string>& warnings, std::string& error)
{
    manifest = Manifest();
    manifest.productName = contents.productName;
    manifest.preUninstallCode = contents.preUninstallCode;
    manifest.preUninstallProgram = contents.preUninstallProgram;
    manifest.caption = contents.caption;
    manifest.shared = ListedPaths(SplitLines(contents.shared, "Shared", warnings));
    manifest.files = ListedPaths(SplitLines(contents.files, "Files", warnings));
    manifest.directories = ListedPaths(SplitLines(contents.directories, "Directories", warnings));

    std::vector<std::string> lines = SplitLines(contents.backups, "Backups", warnings);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string where = "Backups line " + std::to_string(i + 1);
        // SplitLines has already taken the CR LF off, so the two bytes are text. A skipped line
        // still counts in the numbers of the lines after it.
        if (lines[i].size() <= 2) {
            warnings.push_back(where + " is 2 bytes or shorter; the uninstaller skips it, and so does the manifest");
            continue;
        }
        std::string fields[6];
        SplitBackupFields(lines[i], fields);
        Backup backup;
        backup.backup = fields[0];
        backup.target = fields[1];
        backup.versionMs = ReadNumberField(fields[2]);
        backup.versionLs = ReadNumberField(fields[3]);
        backup.timeHigh = ReadNumberField(fields[4]);
        backup.timeLow = ReadNumberField(fields[5]);
        // Writing the fields out again finds what the reading glossed over: a seventh field, for
        // example, is missing from the rewritten line. The backup is kept either way.
        if (BackupLine(backup) != lines[i])
            warnings.push_back(where + " is not in the form tvpack writes; shown as the uninstaller reads it");
        manifest.backups.push_back(backup);
    }

    // An empty section leaves hasRegistry false, so BuildContents gives an empty section again
    // instead of an encoded tree without entries.
    if (!contents.registry.empty()) {
        size_t end = 0;
        if (!DecodeTree(contents.registry, manifest.registry, end, error))
            return false;
        manifest.hasRegistry = true;
        if (end < contents.registry.size())
            warnings.push_back(std::to_string(contents.registry.size() - end) +
                               " bytes after the registry tree are never read; packing drops them");
    }
    return true;
}

bool DecodeTree(const std::string& section, treewriter::Tree& tree, size_t& end, std::string& error)
{
    tree = treewriter::Tree{};
    TreeBytes bytes = {reinterpret_cast<const uint8_t*>(section.data()), static_cast<uint32_t>(section.size())};
    // Must run before DecodeNode, whose recursion goes as deep as the input nests. A tree that
    // ends too early is reported by DecodeNode, which can name the byte.
    int32_t checked = CheckTree(bytes);
    if (checked == -2) {
        error = "the registry tree is nested deeper than " + std::to_string(kMaxTreeDepth) + " keys";
        return false;
    }
    size_t at = 0;
    // The roots lie one behind the other, and at carries on from one to the next. end is set only
    // once they have been read in full.
    for (treewriter::Key& root : tree.roots) {
        if (!DecodeNode(section, at, root, error))
            return false;
    }
    end = at;
    return true;
}

}  // namespace tvpack
