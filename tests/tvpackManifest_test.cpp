// tvpack's manifests as an installer author writes them: UTF-8 texts in
// the uninstaller's code page, the checks that refuse or warn, variables,
// regedit exports, the Add/Remove Programs entry and the messages of the
// command line. Built natively and for Windows; the runs need Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TvpackRun.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/CodePage.h"
#include "tvblock/PackedBlock.h"

#ifdef _WIN32
#include "tests/support/Registry.h"
#include "tests/support/TestSupport.h"
#endif

namespace {

using testsupport::PackText;
using testsupport::PlainOf;
using testsupport::Slurp;
using testsupport::TempDir;
using testsupport::Tvpack;
using testsupport::TvpackResult;

// Reads the block back through tvpack's own splitter, so the tests compare the stored fields byte
// for byte. EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function
// that returns a value: after a failed split the caller goes on with whatever the splitter left in
// contents. The warnings are dropped here.
blockwriter::Contents ContentsOf(const std::string& packed)
{
    blockwriter::Contents contents;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(tvpack::SplitPlainBlock(PlainOf(packed), contents, warnings, error)) << error;
    return contents;
}

// The [Registry] section of a dump, to its end.
std::string RegistryOfDump(const std::string& dump)
{
    // The line feed belongs to the search, so only a bare header line matches. Without the npos
    // test, substr(npos) would throw out_of_range; a dump with no such section gives an empty
    // string, and the comparison then fails with a readable difference.
    size_t at = dump.find("[Registry]\n");
    return at == std::string::npos ? std::string() : dump.substr(at);
}

// One row of the parameterized Encoding test. name8 and bytes are the same text before and after
// conversion, so a new row needs both spelled out by hand; deriving one from the other would test
// the converter against itself.
struct EncodingCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string name8;
    const char* codePage;
    std::string bytes;
};

// The names as UTF-8 in the manifest and as the code page's bytes in the
// block; 0x5C, a backslash, is the second byte of 表 in code page 932.
std::vector<EncodingCase> EncodingCases()
{
    // A hex escape in C++ takes every hex digit that follows it. That is why some literals are cut
    // in two: "\xDC" "berblick" would otherwise read as one escape, \xDCbe, since b and e are hex
    // digits, and likewise "\xE7" "ais". Where the next letter is no hex digit, as in "r\xE9sum",
    // no cut is needed.
    return {
        {"Polish1250", "Zażółć gęślą jaźń", "1250",
         "\x5A\x61\xBF\xF3\xB3\xE6\x20\x67\xEA\x9C\x6C\xB9\x20\x6A\x61\x9F\xF1"},
        {"French1250", "français", "1250", "\x66\x72\x61\x6E\xE7\x61\x69\x73"},
        {"German1250", "Überblick Straße", "1250",
         "\xDC"
         "berblick Stra\xDF"
         "e"},
        {"French1252", "résumé français", "1252",
         "r\xE9sum\xE9 fran\xE7"
         "ais"},
        {"German1252", "Überblick Straße", "1252",
         "\xDC"
         "berblick Stra\xDF"
         "e"},
        {"Russian1251", "Привет", "1251", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"Japanese932", "表示", "932", "\x95\x5C\x8E\xA6"},
    };
}

// Empty fixture that exists to carry the parameter. The plain TEST(Encoding, ...) cases below do
// not derive from it and have no GetParam; they register as Encoding.*, while these register as
// CodePages/Encoding.*, so gtest does not see two fixture classes in one suite.
class Encoding : public testing::TestWithParam<EncodingCase> {};

// Every text of a UTF-8 manifest reaches the block in the code page, and
// dump with the same code page shows the manifest's UTF-8 again.
TEST_P(Encoding, TextsReachTheBlockInTheCodePage)
{
    const EncodingCase& row = GetParam();
    // The same name goes into each place where text is stored: header, folder, file, directory,
    // key and value. The [Directories] line names the folder of the one file, so the manifest is
    // also complete in that respect.
    const std::string manifest = "Product: " + row.name8 +
                                 "\n"
                                 "[Files]\n"
                                 "C:\\" +
                                 row.name8 + "\\" + row.name8 +
                                 ".txt\n"
                                 "[Directories]\n"
                                 "C:\\" +
                                 row.name8 +
                                 "\n"
                                 "[Registry]\n"
                                 "HKCU\n"
                                 "  delete key " +
                                 row.name8 +
                                 "\n"
                                 "    delete value " +
                                 row.name8 + "\n";
    TempDir dir;
    // PackText leaves its result in dir as packed.exe, which the dump further down opens again.
    // The TempDir therefore has to outlive both calls.
    std::string packed = PackText(dir, manifest, {"--codepage", row.codePage});
    blockwriter::Contents contents = ContentsOf(packed);
    EXPECT_EQ(contents.productName, row.bytes);
    // A section of paths is stored with CR LF after each path, the last included, although the
    // manifest is written with plain line feeds.
    EXPECT_EQ(contents.files, "C:\\" + row.bytes + "\\" + row.bytes + ".txt\r\n");
    EXPECT_EQ(contents.directories, "C:\\" + row.bytes + "\r\n");
    // In the registry data a key's name ends in a NUL and the four bytes 00 00 00 01 follow.
    // Searching for the name together with them proves that it ends where it should. The explicit
    // length 4 is needed: built from the bare literal, the string would stop at the first NUL and
    // be empty.
    EXPECT_NE(contents.registry.find(row.bytes + std::string(1, '\0') + std::string("\0\0\0\x01", 4)),
              std::string::npos);

    // dump has to be given the same code page as pack. Without the option tvpack works in 1252,
    // and the Japanese or Russian bytes would come out as other characters.
    TvpackResult dumped = Tvpack({"dump", dir / "packed.exe", "--codepage", row.codePage});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("Product: " + row.name8 + "\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("    delete value " + row.name8 + "\n"), std::string::npos) << dumped.out;
}

// The lambda turns the row's name into the test's name, as in
// CodePages/Encoding.TextsReachTheBlockInTheCodePage/Polish1250. Without it gtest numbers the
// rows, and inserting one would rename those after it.
INSTANTIATE_TEST_SUITE_P(CodePages, Encoding, testing::ValuesIn(EncodingCases()),
                         [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// One refused manifest. options is appended to the pack command and may be empty. message begins
// at the file name and is searched for within standard error, because the temporary folder's path
// stands in front of it.
struct RefusedCharacter {
    const char* name;
    std::string manifest;
    std::vector<std::string> options;
    std::string message;
};

// Rows without --codepage show that 1252 is the default, since the message names it. Where several
// characters of a line do not fit, the first one is reported: in Łódź that is Ł, although 1252
// lacks ź as well. For a variable, the line reported is the one that uses it, not the option that
// defined it.
TEST(Encoding, RefusesACharacterTheCodePageCannotHoldWithItsLine)
{
    const std::vector<RefusedCharacter> rows = {
        {"PolishIn1252",
         "Product: P\n[Files]\nC:\\a\\b.txt\nC:\\a\\Łódź.txt\n",
         {},
         "m.txt:4: the character 'Ł' (U+0141) is not in code page 1252"},
        {"JapaneseIn1250",
         "Product: 日本\n",
         {"--codepage", "1250"},
         "m.txt:1: the character '日' (U+65E5) is not in code page 1250"},
        {"InAVariable",
         "Product: ${NAME}\n",
         {"--define", "NAME=Ωmega"},
         "m.txt:1: the character 'Ω' (U+03A9) is not in code page 1252"},
        {"InARegistryName",
         "Product: P\n[Registry]\nHKCU\n  delete key Привет\n",
         {"--codepage", "1250"},
         "m.txt:4: the character 'П' (U+041F) is not in code page 1250"},
    };
    for (const RefusedCharacter& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
        std::string manifest = dir.Write("m.txt", row.manifest);
        std::vector<std::string> arguments = {"pack", exe, manifest, dir / "out.exe"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        TvpackResult packed = Tvpack(arguments);
        EXPECT_EQ(packed.code, 1);
        EXPECT_NE(packed.err.find(row.message), std::string::npos) << packed.err;
        // A refusal must leave no output at all, or an installer build that ignored the exit code
        // could ship a half-made uninstaller.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.exe"));
    }
}

// Plain ASCII is the same bytes in every page that tvpack offers, through
// iconv natively and WideCharToMultiByte on Windows, and dumps back alike.
TEST(Encoding, EveryOfferedPageKeepsPlainAscii)
{
    // Two forms of the same text are built side by side: ascii is what the block must hold, quoted
    // is how a manifest has to write it. The loop covers 0x20 to 0x7E, 95 characters; 0x7F is DEL,
    // a control character.
    std::string ascii;
    std::string quoted = "\"";
    for (char c = 0x20; c < 0x7F; ++c) {
        ascii += c;
        quoted += c == '"' || c == '\\' ? std::string("\\") + c : c == '$' ? std::string("$$") : std::string(1, c);
    }
    quoted += "\"";
    // A key's name holds no backslash.
    std::string keyName = ascii;
    // ascii holds exactly one backslash, so erasing one character is enough. The value's name
    // keeps it, as a registry value may contain a backslash.
    keyName.erase(keyName.find('\\'), 1);
    std::string quotedKey = quoted;
    // Two backslashes in a row occur once in the quoted text, as the escaped backslash. The
    // backslash before the quote comes earlier but is followed by a quote, so find does not stop
    // there.
    quotedKey.erase(quotedKey.find("\\\\"), 2);
    // The list mixes single-byte pages with the double-byte pages 932, 936, 949 and 950. The
    // double-byte ones matter most for the backslash and the tilde, which some East Asian
    // character sets replace with other signs. A page added here must hold ASCII unchanged.
    for (const char* page : {"874", "932", "936", "949", "950", "1250", "1251", "1252", "1253", "1254", "1255", "1256",
                             "1257", "1258"}) {
        SCOPED_TRACE(page);
        TempDir dir;
        // The text starts with a blank and holds quotes, so as a product, key or value name it is
        // written quoted. The file path shows the opposite: inner blanks and parentheses need no
        // quotes.
        std::string manifest = "Product: " + quoted + "\n[Files]\nC:\\Tarvex Demo\\readme (1).txt\n" +
                               "[Directories]\nC:\\Tarvex Demo\n[Registry]\nHKCU\n  delete key " + quotedKey +
                               "\n    delete value " + quoted + "\n";
        blockwriter::Contents contents = ContentsOf(PackText(dir, manifest, {"--codepage", page}));
        EXPECT_EQ(contents.productName, ascii);
        EXPECT_EQ(contents.files, "C:\\Tarvex Demo\\readme (1).txt\r\n");
        // Here the value's name is part of the search too. It shows the layout the other tests
        // rely on: key name, NUL, four bytes, then at once the name of the key's first value.
        EXPECT_NE(contents.registry.find(keyName + std::string(1, '\0') + std::string("\0\0\0\x01", 4) + ascii),
                  std::string::npos);
        TvpackResult dumped = Tvpack({"dump", dir / "packed.exe", "--codepage", page});
        // dump must choose the same quoting and the same doubled dollar as the manifest. Otherwise
        // its output could not be packed again, because a lone $ is an error.
        EXPECT_NE(dumped.out.find("Product: " + quoted + "\n"), std::string::npos) << dumped.out;
        EXPECT_NE(dumped.out.find("    delete value " + quoted + "\n"), std::string::npos) << dumped.out;
    }
}

// Code pages 1255 and 1258 hold some letters only as a letter and a
// combining mark. Written that way, a text packs to the same bytes in both
// builds and dumps back as written; a precomposed letter that the page
// lacks is refused by both with the same message, since Windows would read
// the pair back as two characters, another name.
TEST(Encoding, LettersWithCombiningMarksPackAsBothBuildsReadThem)
{
    // The two tables use bytes differently. In packed it is the expected product name in the code
    // page, and an empty string means that pack must refuse the text. In refused it holds the
    // whole expected message from the file name on.
    struct Row {
        const char* name;
        const char* page;
        std::string text;
        std::string bytes;
    };
    // The third row traced: ê is one byte in 1258, EA, and the acute mark U+0301 is another, EC,
    // so "Tiếng" written as ê plus mark gives 54 69 EA EC 6E 67. In AWithAcute the pair a and
    // U+0301 stays two bytes, 61 EC, and is not folded into the page's own á; a folded name would
    // no longer be the name on disk.
    const std::vector<Row> packed = {
        {"VietnameseHeldAsIs", "1258", "C\xC3\xA0 ph\xC3\xAA", "C\xE0 ph\xEA"},
        {"VietnameseWithMarks", "1258", "Tie\xCC\x82\xCC\x81ng", ""},
        {"VietnameseInThePagesForm", "1258", "Ti\xC3\xAA\xCC\x81ng Vi\xC3\xAA\xCC\xA3t",
         "Ti\xEA\xECng Vi\xEA\xF2t"},
        {"AWithAcute", "1258", "a\xCC\x81", "a\xEC"},
        {"ShinWithShinDot", "1255", "\xD7\xA9\xD7\x81", "\xF9\xD1"},
    };
    for (const Row& row : packed) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
        std::string manifest = dir.Write("m.txt", "Product: " + row.text + "\n[Files]\nC:\\" + row.text + ".txt\n");
        TvpackResult result = Tvpack({"pack", exe, manifest, dir / "packed.exe", "--codepage", row.page});
        // An empty product is not a case of this table, so empty bytes can safely mark the row
        // that must fail. The continue is needed because no packed.exe exists to read after a
        // refusal.
        if (row.bytes.empty()) {
            // e with a circumflex and an acute: the page has no circumflex
            // mark, and its ê is the precomposed letter.
            EXPECT_EQ(result.code, 1);
            EXPECT_NE(result.err.find("m.txt:1: the character '\xCC\x82' (U+0302) is not in code page 1258"),
                      std::string::npos)
                << result.err;
            continue;
        }
        ASSERT_EQ(result.code, 0) << result.err;
        blockwriter::Contents contents = ContentsOf(Slurp(dir / "packed.exe"));
        EXPECT_EQ(contents.productName, row.bytes);
        EXPECT_EQ(contents.files, "C:\\" + row.bytes + ".txt\r\n");
        TvpackResult dumped = Tvpack({"dump", dir / "packed.exe", "--codepage", row.page});
        // The dump has to show the letter and its mark as two characters again, not composed into
        // one, so that packing the dump gives the same bytes.
        EXPECT_NE(dumped.out.find("Product: " + row.text + "\n"), std::string::npos) << dumped.out;
    }

    // These are single characters for which the page has only a pair: U+1EBF would have to become
    // U+00EA and U+0301. The message spells out that pair, so the author can write it where the
    // installed names really have it.
    const std::vector<Row> refused = {
        {"VietnamesePrecomposed", "1258", "Ti\xE1\xBA\xBFng",
         "m.txt:1: the character '\xE1\xBA\xBF' (U+1EBF) is not in code page 1258 as one character: the page holds it "
         "only as '\xC3\xAA' (U+00EA) followed by '\xCC\x81' (U+0301), which Windows reads back as those characters "
         "and so as another name; write them so where the installation's names have them\n"},
        {"ShinWithShinDotPrecomposed", "1255", "\xEF\xAC\xAA",
         "m.txt:1: the character '\xEF\xAC\xAA' (U+FB2A) is not in code page 1255 as one character: the page holds it "
         "only as '\xD7\xA9' (U+05E9) followed by '\xD7\x81' (U+05C1), which Windows reads back as those characters "
         "and so as another name; write them so where the installation's names have them\n"},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string manifest = dir.Write("m.txt", "Product: " + row.text + "\n");
        TvpackResult checked = Tvpack({"check-manifest", manifest, "--codepage", row.page});
        EXPECT_EQ(checked.code, 1);
        // The last five characters of the path are "m.txt", with which the expected text begins
        // again, so they are cut off before joining. Comparing the whole of standard error, and
        // not just searching it, proves that this is the only message.
        EXPECT_EQ(checked.err, "tvpack: " + manifest.substr(0, manifest.size() - 5) + row.bytes) << checked.err;
    }
}

// The mark stands directly before the # on purpose. If it were not removed, the first line would
// not start with # and would be taken for a header line instead of a comment.
TEST(Encoding, ByteOrderMarkIsSkipped)
{
    TempDir dir;
    std::string packed = PackText(dir, "\xEF\xBB\xBF# Comment\nProduct: Caf\xC3\xA9\n");
    EXPECT_EQ(ContentsOf(packed).productName, "Caf\xE9");
}

// A manifest in the code page itself, as before: packed as it is, with a
// warning naming the first line that is not UTF-8.
TEST(Encoding, ManifestThatIsNotUtf8IsReadAsCodePageBytes)
{
    TempDir dir;
    std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
    std::string manifest =
        dir.Write("m.txt", "Product: P\n[Files]\nC:\\x\\a.txt\nC:\\x\\caf\xE9.txt\n[Directories]\nC:\\x\n");
    TvpackResult packed = Tvpack({"pack", exe, manifest, dir / "out.exe", "--codepage", "1250"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_NE(packed.err.find("m.txt:4: warning: the manifest is not valid UTF-8 (first here); it is read as bytes of "
                              "code page 1250"),
              std::string::npos)
        << packed.err;
    EXPECT_EQ(ContentsOf(Slurp(dir / "out.exe")).files, "C:\\x\\a.txt\r\nC:\\x\\caf\xE9.txt\r\n");

    // With a byte order mark the file claims to be UTF-8, so there is no falling back to code page
    // bytes: the same stray E9 that gave a warning above is an error here.
    std::string bomManifest = dir.Write("bom.txt", "\xEF\xBB\xBFProduct: caf\xE9\n");
    TvpackResult refused = Tvpack({"check-manifest", bomManifest});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("bom.txt:1: not valid UTF-8, although the manifest starts with a UTF-8 byte order mark"),
              std::string::npos)
        << refused.err;
    // The length 6 is given because the text has NULs in it: FF FE, then P and r with a zero byte
    // each. The mark alone tells UTF-16 apart, before any question of valid UTF-8 or code page
    // bytes arises.
    std::string utf16 = dir.Write("utf16.txt", std::string("\xFF\xFEP\0r\0", 6));
    EXPECT_NE(Tvpack({"check-manifest", utf16}).err.find("utf16.txt:1: the manifest is UTF-16; save it as UTF-8"),
              std::string::npos);
}

// Bytes that the code page does not define come out of dump as \xHH and
// go back into the block as they were.
TEST(Encoding, DumpEscapesBytesTheCodePageDoesNotDefine)
{
    // The block is built by BlockWriter directly and not from a manifest, since it must hold a
    // byte that no converted UTF-8 text would produce.
    blockwriter::Contents contents;
    // 0x81 has no character in code page 1252, the page dump uses without an option. The E9 in the
    // files below does have one and must come out as an ordinary é.
    contents.productName = std::string("P\x81", 2);
    contents.files = "C:\\\xE9\\x\r\n";
    TempDir dir;
    std::string path = dir.Write("foreign.exe", blockwriter::Pack(testsupport::MinimalImage(), contents));
    TvpackResult dumped = Tvpack({"dump", path});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    // The \x81 escape is read only inside quotes, so dump has to quote the whole text. Written
    // bare, the four characters \x81 would be packed as they stand.
    EXPECT_NE(dumped.out.find("Product: \"P\\x81\"\n"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("[Files]\nC:\\\xC3\xA9\\x\n"), std::string::npos) << dumped.out;
    TempDir again;
    // The whole dump is packed again as a manifest. That the product name equals the hand-made one
    // proves that the escape was turned back into the single byte.
    EXPECT_EQ(ContentsOf(PackText(again, dumped.out)).productName, contents.productName);
}

// One manifest and the one message it must cause. The message is searched for, not compared whole,
// so a row may stop after the part that matters, as "names the device AUX" does.
struct CheckCase {
    const char* name;
    std::string manifest;
    // Counted from 1 over the whole manifest, header lines included. Adding a line to a row's text
    // shifts this number.
    int line;
    // Expected on standard error after "m.txt:LINE: ".
    std::string message;
    // True for a refusal, with exit code 1 and no output file; false for a warning, with exit code
    // 0, the packed file written and "warning: " in front of the message.
    bool error;
};

const std::string kP = "Product: P\n";

std::string DeepTree(int depth)
{
    std::string text = kP + "[Registry]\nHKCU\n";
    // Counting from 1 gives the first key two blanks, one level below its root. Each further key
    // gets two more, since the indentation alone says which key it belongs to.
    for (int i = 1; i <= depth; ++i)
        text += std::string(2 * static_cast<size_t>(i), ' ') + "delete key k" + std::to_string(i) + "\n";
    return text;
}

// The rows are chosen so that the message belongs to the check in the row's name. TooLong is 3 +
// 128 + 1 + 128 = 260 bytes, one too many, while its two names stay well below 255. NameTooLong is
// the reverse: a name of 256 characters in a path of 3 + 256 = 259, which is still allowed.
std::vector<CheckCase> CheckCases()
{
    // The common ends of two messages, shared by many rows. In the folder name rows they show that
    // ${Programs}Acme, with no backslash after the brace, counts as a relative path.
    const std::string notFull = ": not a fully qualified path; write C:\\... or \\\\server\\share\\...";
    const std::string noName = ", which no Windows name holds";
    return {
        {"RelativeFile", kP + "[Files]\nvictim.txt\n", 3, "\"victim.txt\"" + notFull, true},
        {"DriveRelativeFile", kP + "[Files]\nC:victim.txt\n", 3, "\"C:victim.txt\"" + notFull, true},
        {"RootedWithoutDrive", kP + "[Directories]\n\\Temp\\x\n", 3, "\"\\Temp\\x\"" + notFull, true},
        {"RelativeShared", kP + "[Shared]\nsystem\\x.dll\n", 3, "\"system\\x.dll\"" + notFull, true},
        {"RelativeBackupTarget", kP + "[Backups]\nC:\\b\\x.dll | x.dll | 1.0.0.0 | 1:2\n", 3, "\"x.dll\"" + notFull,
         true},
        {"RelativeProgram", "Product: P\nPreUninstallCode: 7\nPreUninstallProgram: stop.exe\n", 3,
         "\"stop.exe\"" + notFull, true},
        {"ServerWithoutShare", kP + "[Files]\n\\\\server\n", 3, "\"\\\\server\"" + notFull, true},
        {"DevicePath", kP + "[Files]\n\\\\.\\PhysicalDrive0\n", 3,
         "\"\\\\.\\PhysicalDrive0\": a device path (\\\\.\\, \\\\?\\ or \\?" "?\\, with either slash)", true},
        {"EmptyPath", kP + "[Files]\n\"\"\n", 3, "a Files path is empty", true},
        {"TooLong", kP + "[Files]\nC:\\" + std::string(128, 'a') + "\\" + std::string(128, 'b') + "\n", 3,
         "the path is 260 bytes long in code page 1252; the uninstaller passes at most 259 (MAX_PATH - 1)", true},
        {"ReservedName", kP + "[Files]\nC:\\x\\CON\n", 3, "\"CON\" names the device CON on Windows", true},
        {"ReservedWithExtension", kP + "[Files]\nC:\\x\\aux.txt\n", 3, "\"aux.txt\" names the device AUX", true},
        {"ReservedFolder", kP + "[Directories]\nC:\\Nul .old\\x\n", 3, "\"Nul .old\" names the device NUL", true},
        {"ReservedPort", kP + "[Files]\nC:\\x\\com7.log\n", 3, "\"com7.log\" names the device COM7", true},
        {"ReservedSuperscriptPort", kP + "[Files]\nC:\\x\\LPT\xC2\xB9\n", 3,
         "\"LPT\xC2\xB9\" names the device LPT\xC2\xB9", true},
        {"NameTooLong", kP + "[Files]\nC:\\" + std::string(256, 'n') + "\n", 3,
         "\"" + std::string(20, 'n') + "...\" is longer than 255 characters, the most a Windows name holds", true},
        {"TrailingDot", kP + "[Files]\nC:\\x\\trail.\n", 3,
         "\"C:\\x\\trail.\": a name ending in a dot or a blank, which Windows drops, so that it would name "
         "another file or folder",
         true},
        {"TrailingSpaceInAFolder", kP + "[Files]\n\"C:\\\\x \\\\a.txt\"\n", 3,
         "\"C:\\x \\a.txt\": a name ending in a dot or a blank", true},
        {"DotDot", kP + "[Directories]\nC:\\x\\..\\Windows\n", 3,
         "\"C:\\x\\..\\Windows\": a . or .. name; write the path without it", true},
        {"Wildcard", kP + "[Files]\nC:\\x\\*.txt\n", 3, "\"*.txt\" holds *" + noName, true},
        {"StreamColon", kP + "[Files]\nC:\\x\\a.txt:stream\n", 3, "\"a.txt:stream\" holds :" + noName, true},
        {"ControlCharacter", kP + "[Files]\n\"C:\\\\x\\ta\"\n", 3, "\"x\ta\" holds the control character U+0009", true},
        {"DirectoryBeforeOneInside", kP + "[Files]\nC:\\A\\B\\f.txt\n[Directories]\nC:\\A\nC:\\Z\nc:\\a\\b\\\n", 5,
         "\"C:\\A\" holds \"c:\\a\\b\\\", listed after it on line 7: list \"c:\\a\\b\\\" first", true},
        {"CrOnlyLineEnds", "Product: P\r[Files]\rC:\\a\r", 1, "a CR that no LF follows", true},
        {"NestingBeyondTheReadersLimit", DeepTree(513), 516,
         "the key is nested 513 keys below its root; the registry holds at most 512, and the uninstaller refuses a "
         "deeper tree as corrupt",
         true},
        {"KeyNameWithABackslash", kP + "[Registry]\nHKCU\n  keep key Software\n    delete key RtBs\\Inner\n", 5,
         "the key name \"RtBs\\Inner\" holds \\, which separates the keys of a path: write each key on a line of "
         "its own, one level deeper",
         true},
        {"EmptyKeyName", kP + "[Registry]\nHKCU\n  keep key Software\n    delete key \"\"\n", 5,
         "a key name is empty: no key has an empty name, so the run could not remove it", true},
        {"KeyNameTooLong", kP + "[Registry]\nHKCU\n  delete key " + std::string(256, 'k') + "\n", 4,
         "a key name longer than 255 characters, the most the registry holds", true},
        {"DuplicateFile", kP + "[Files]\nC:\\x\\a.txt\nC:\\x\\b.txt\nc:\\X\\A.TXT\n[Directories]\nC:\\x\n", 5,
         "\"c:\\X\\A.TXT\" is listed twice under [Files] (first on line 3)", false},
        {"DuplicateDirectory", kP + "[Directories]\nC:\\x\nC:\\x\\\n", 4,
         "\"C:\\x\\\" is listed twice under [Directories] (first on line 3)", false},
        {"DuplicateRegistryValue", kP + "[Registry]\nHKCU\n  delete key S\n    delete value v\n    delete value V\n", 6,
         "the value \"V\" is listed twice under the same key (first on line 5)", false},
        {"SharedAlsoInFiles",
         kP + "[Shared]\nC:\\Windows\\System\\x.dll\n[Files]\nC:\\WINDOWS\\System\\x.dll\n[Directories]\nC:"
              "\\Windows\\System\n",
         5,
         "\"C:\\WINDOWS\\System\\x.dll\" is also listed under [Shared] (line 3): the Files step deletes it even while "
         "other programs still use it",
         false},
        {"ForwardSlashes", kP + "[Files]\nC:/x/a.txt\n[Directories]\nC:\\x\n", 3,
         "\"C:/x/a.txt\": a forward slash; write Windows paths with backslashes", true},
        {"FileInAFolderThatStays", kP + "[Files]\nC:\\x\\a.txt\nC:\\y\\b.txt\n[Directories]\nC:\\x\n", 4,
         "no [Directories] line removes \"C:\\y\", the folder of \"C:\\y\\b.txt\", so that folder stays", false},
        {"CaptionEndingInASectionHeader", kP + "Caption: Acme Files:\n", 2,
         "Caption ends with \"Files:\", which the uninstaller would read as a section header", true},
        {"FolderNameThenDotDot", kP + "[Files]\n${AppData}\\..\\a.txt\n", 3,
         "\"${AppData}\\..\\a.txt\": a . or .. name; write the path without it", true},
        {"FolderNameRunOn", kP + "[Files]\n${Programs}Acme\\a.lnk\n", 3, "\"${Programs}Acme\\a.lnk\"" + notFull, true},
        {"FolderNameThenAWildcard", kP + "[Files]\n${Desktop}\\*.lnk\n", 3, "\"*.lnk\" holds *" + noName, true},
        {"FileInAFolderUnderAFolderName", kP + "[Files]\n${Programs}\\Acme\\a.lnk\n${Desktop}\\Acme.lnk\n", 3,
         "no [Directories] line removes \"${Programs}\\Acme\", the folder of \"${Programs}\\Acme\\a.lnk\", so that "
         "folder stays",
         false},
        {"UninstallerFolderListed",
         kP + "Uninstaller: "
              "C:\\App\\Uninstall.exe\n[Files]\nC:\\App\\Sub\\a.txt\n[Directories]\nC:\\App\\Sub\nC:\\App\n",
         7, "the uninstaller itself sits in \"C:\\App\" (Uninstaller: line 2), so the run cannot remove it", false},
    };
}

// Carries one CheckCase per test. As with Encoding, the plain TEST(Checks, ...) cases below do not
// use this class.
class Checks : public testing::TestWithParam<CheckCase> {};

// Each check refuses (nothing written) or warns (packed), with the line,
// and check-manifest reports the very same.
TEST_P(Checks, RefuseOrWarnWithTheLine)
{
    const CheckCase& row = GetParam();
    TempDir dir;
    std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
    std::string manifest = dir.Write("m.txt", row.manifest);
    // The full path of the manifest is part of the expected text, so the position and the word
    // "warning: " are checked together with the message. The same file must therefore be passed to
    // both commands.
    std::string expected =
        manifest + ":" + std::to_string(row.line) + ": " + (row.error ? "" : "warning: ") + row.message;
    TvpackResult packed = Tvpack({"pack", exe, manifest, dir / "out.exe"});
    EXPECT_EQ(packed.code, row.error ? 1 : 0);
    EXPECT_NE(packed.err.find(expected), std::string::npos) << packed.err;
    EXPECT_EQ(std::filesystem::exists(dir / "out.exe"), !row.error);

    TvpackResult checked = Tvpack({"check-manifest", manifest});
    EXPECT_EQ(checked.code, row.error ? 1 : 0);
    // Equality of the whole output, not just of the one message: pack may neither add a message of
    // its own nor drop one, so an author can rely on check-manifest before building.
    EXPECT_EQ(checked.err, packed.err);
}

INSTANTIATE_TEST_SUITE_P(Manifests, Checks, testing::ValuesIn(CheckCases()),
                         [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Near misses of the checks pack without a word.
TEST(Checks, AcceptWhatWindowsCanHold)
{
    // One character more than a Windows name or a registry key name may have. The manifest below
    // takes prefixes of it to land exactly on the limits.
    std::string longName(256, 'a');
    // 200 characters, 400 bytes in UTF-8 and 200 in the code page.
    std::string accented;
    for (int i = 0; i < 200; ++i)
        accented += "\xC3\xA9";
    const std::string manifest = kP +
                                 "Uninstaller: C:\\Uninstallers\\p.exe\n"
                                 "[Files]\n"
                                 "C:\\x\\" +
                                 longName.substr(0, 254) +
                                 "\n"
                                 "C:\\x\\" +
                                 accented +
                                 "\n"
                                 "C:\\x\\COM10\n"
                                 "C:\\x\\CONSOLE.txt\n"
                                 "C:\\x\\.profile\n"
                                 "C:\\x\\a..b\n"
                                 "C:\\x\\#1 [draft] $$5.txt\n"
                                 "\\\\server\\share\\x\\a.txt\n"
                                 "[Directories]\n"
                                 "\\\\server\\share\\x\n"
                                 "C:\\x\n"
                                 "[Registry]\n"
                                 "HKCU\n"
                                 "  delete key " +
                                 longName.substr(0, 255) +
                                 "\n"
                                 // A value's name may hold a backslash.
                                 "    delete value C:\\x\\a.txt\n";
    TempDir dir;
    std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
    std::string path = dir.Write("m.txt", manifest);
    TvpackResult packed = Tvpack({"pack", exe, path, dir / "out.exe"});
    EXPECT_EQ(packed.code, 0);
    // An empty standard error is the point of the test: exit code 0 alone would also allow
    // warnings.
    EXPECT_EQ(packed.err, "");
    TvpackResult checked = Tvpack({"check-manifest", path});
    EXPECT_EQ(checked.code, 0);
    EXPECT_EQ(checked.out, "tvpack: " + path + ": no errors\n");
}

TEST(Checks, ReportEveryErrorOfTheManifest)
{
    TempDir dir;
    std::string path = dir.Write("m.txt", kP + "[Files]\na.txt\nC:\\x\\CON\n[Directories]\nC:\\x\nC:\\x\\y\n");
    TvpackResult checked = Tvpack({"check-manifest", path});
    EXPECT_EQ(checked.code, 1);
    for (const char* line : {":3: ", ":4: ", ":6: "})
        EXPECT_NE(checked.err.find(path + line), std::string::npos) << line << "\n" << checked.err;
}

// One path line and the definitions given with it. The line is always the third of the manifest,
// so an error row needs no line number.
struct VariableCase {
    const char* name;
    std::string files;
    std::vector<std::string> defines;
    // The Files section, or the error after "m.txt:3: ".
    std::string expected;
    bool error;
};

std::vector<VariableCase> VariableCases()
{
    return {
        {"Defined",
         "${INSTDIR}\\app.exe",
         {"INSTDIR=C:\\Program Files\\Acme"},
         "C:\\Program Files\\Acme\\app.exe",
         false},
        {"TwoInOnePath", "${ROOT}\\${SUB}\\a.txt", {"ROOT=D:", "SUB=Tools"}, "D:\\Tools\\a.txt", false},
        {"InQuotesTheValueIsNotEscaped", "\"${INSTDIR}\\\\ a b\"", {"INSTDIR=C:\\x"}, "C:\\x\\ a b", false},
        {"ValueInTheCodePage",
         "${INSTDIR}\\a.txt",
         {"INSTDIR=C:\\Programme f\xC3\xBCr B\xC3\xBCro"},
         "C:\\Programme f\xFCr B\xFCro\\a.txt",
         false},
        {"DoubledDollar", "C:\\$$Recycle\\a$$b", {}, "C:\\$Recycle\\a$b", false},
        {"EscapedDollarIsNoVariable", "\"C:\\\\\\x24{X}\"", {}, "C:\\${X}", false},
        {"Undefined",
         "${INSTDIR}\\app.exe",
         {"INSTALLDIR=C:\\x"},
         "${INSTDIR} is not defined: give it with --define INSTDIR=VALUE",
         true},
        {"StrayDollar",
         "C:\\$Recycle\\a.txt",
         {},
         "a $ that starts no variable: write ${NAME} for a variable, $$ for a $",
         true},
        {"Unclosed", "${INSTDIR\\a.txt", {"INSTDIR=C:\\x"}, "${ without its closing }", true},
        {"BadName", "${INST DIR}\\a.txt", {}, "${INST DIR}: a variable's name is letters, digits and _", true},
        // Not given, a folder's name goes into the block for the run to
        // resolve; given, it is a variable like any other.
        {"FolderNameStays", "${CommonPrograms}\\Acme\\Acme.lnk", {}, "${CommonPrograms}\\Acme\\Acme.lnk", false},
        {"FolderNameQuoted", "\"${UninstallerFolder}\\\\ a\"", {}, "${UninstallerFolder}\\ a", false},
        {"FolderNameDefined", "${ProgramFiles}\\Acme\\a.exe", {"ProgramFiles=D:\\Apps\\"}, "D:\\Apps\\Acme\\a.exe", false},
        {"FolderNameInsideAPath",
         "C:\\Acme\\${Programs}\\a.lnk",
         {},
         "${Programs} is not defined: give it with --define Programs=VALUE (a folder's name stands first in a path)",
         true},
        {"FolderNameWrongCase", "${programs}\\a.lnk", {}, "${programs} is not defined", true},
    };
}

class Variables : public testing::TestWithParam<VariableCase> {};

TEST_P(Variables, AreReplacedOrRefusedWithTheirLine)
{
    const VariableCase& row = GetParam();
    TempDir dir;
    std::string exe = dir.Write("image.exe", testsupport::MinimalImage());
    std::string manifest = dir.Write("m.txt", "Product: P\n[Files]\n" + row.files + "\n");
    std::vector<std::string> arguments = {"pack", exe, manifest, dir / "out.exe"};
    // Each definition is passed as two arguments, the option and NAME=VALUE. A path with blanks
    // needs no quoting here, as each argument stands alone in the vector.
    for (const std::string& define : row.defines) {
        arguments.push_back("--define");
        arguments.push_back(define);
    }
    TvpackResult packed = Tvpack(arguments);
    if (row.error) {
        EXPECT_EQ(packed.code, 1);
        // The error names the line that uses the variable. The rest of the test is left out, as
        // there is no output file to read.
        EXPECT_NE(packed.err.find(manifest + ":3: " + row.expected), std::string::npos) << packed.err;
        return;
    }
    ASSERT_EQ(packed.code, 0) << packed.err;
    // Exit code 0 also allows warnings, which most of these rows would cause because no
    // [Directories] section covers the file's folder. What counts is that the stored section is
    // exactly this one line.
    EXPECT_EQ(ContentsOf(Slurp(dir / "out.exe")).files, row.expected + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Manifests, Variables, testing::ValuesIn(VariableCases()),
                         [](const testing::TestParamInfo<VariableCase>& info) { return std::string(info.param.name); });

// Variables stand in every text: header values, backups, registry names.
TEST(Variables, StandInEveryText)
{
    TempDir dir;
    // Both ways of giving the option are used, as two arguments and joined with =. In
    // --define=DIR=C:\Acme the first = ends the option's name and the second one the variable's.
    std::string packed = PackText(dir,
                                  "Product: Acme ${VERSION}\n"
                                  "PreUninstallCode: 7\n"
                                  "PreUninstallProgram: ${DIR}\\stop.exe\n"
                                  "[Backups]\n"
                                  "${DIR}\\b\\x.dll | C:\\Windows\\x.dll | ${VERSION}.0.0 | 1:2\n"
                                  "[Registry]\n"
                                  "HKCU\n"
                                  "  delete key Acme ${VERSION}\n",
                                  {"--define", "VERSION=2.1", "--define=DIR=C:\\Acme"});
    blockwriter::Contents contents = ContentsOf(packed);
    EXPECT_EQ(contents.productName, "Acme 2.1");
    EXPECT_EQ(contents.preUninstallProgram, "C:\\Acme\\stop.exe");
    // A backup line is stored with tabs between its fields. The first 35 bytes are 15 for the
    // source, a tab, 16 for the target, a tab and the first two characters of the next field; the
    // rest of the line is not compared.
    EXPECT_EQ(contents.backups.substr(0, 35), "C:\\Acme\\b\\x.dll\tC:\\Windows\\x.dll\t13");
    // The length 9 takes in the NUL after the eight characters of the name, so a longer key name
    // that merely starts with "Acme 2.1" would not match.
    EXPECT_NE(contents.registry.find(std::string("Acme 2.1\0", 9)), std::string::npos);
}

// One export, written by regedit in both forms: REGEDIT4 in the code page,
// version 5 in UTF-16LE with a byte order mark; long data wraps with "\".
const char kExportBody[] =
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Acme\\Notes]\r\n"
    "@=\"2.1\"\r\n"
    "\"Last File\"=\"C:\\\\Docs\\\\r\xC3\xA9sum\xC3\xA9.txt\"\r\n"
    "\"Say \\\"hi\\\"\"=\"x\"\r\n"
    "\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
    "  17,18,19,1a\r\n"
    "\"\xC3\x9C"
    "berblick\"=dword:00000001\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Acme\\Notes\\Empty]\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Notes]\r\n"
    "\"Install Dir\"=\"C:\\\\Program Files\\\\Acme Notes\"\r\n";

// What reg must make of the export above. A key that stands in brackets is deleted; its ancestors
// Software and Acme, which have no bracket line of their own, are kept. The default value @
// becomes the empty name "", the escaped quotes of Say "hi" are undone, the data is dropped, and
// keys keep the spelling of their own line, as in Software and SOFTWARE.
const char kExportSection[] =
    "[Registry]\n"
    "HKEY_CURRENT_USER\n"
    "  keep key Software\n"
    "    keep key Acme\n"
    "      delete key Notes\n"
    "        delete value \"\"\n"
    "        delete value Last File\n"
    "        delete value Say \"hi\"\n"
    "        delete value Data\n"
    "        delete value \xC3\x9C"
    "berblick\n"
    "        delete key Empty\n"
    "HKEY_LOCAL_MACHINE\n"
    "  keep key SOFTWARE\n"
    "    keep key Acme\n"
    "      delete key Notes\n"
    "        delete value Install Dir\n";

// Encodes a body as the older export form in code page 1252. The header takes the first line, so
// the body's own lines count from 2. A character outside the page makes the helper itself fail the
// test, which keeps a faulty test text from looking like a fault of tvpack.
std::string Regedit4(const std::string& body)
{
    std::string bytes;
    std::string character;
    EXPECT_EQ(codepage::FromUtf8("REGEDIT4\r\n" + body, 1252, bytes, character), codepage::Converted);
    return bytes;
}

// The newer form: the header line is encoded together with the body, and the bytes FF FE go in
// front unconverted. A test that needs a character outside 1252 has to use this form.
std::string Regedit5(const std::string& body)
{
    return "\xFF\xFE" + testsupport::Utf16Le("Windows Registry Editor Version 5.00\r\n" + body);
}

TEST(Reg, PrintsTheSameSectionFromBothExportForms)
{
    TempDir dir;
    std::string body = kExportBody;
    // Both files are written before the loop starts and differ in encoding and header only, so any
    // difference in the printed section comes from reading the form.
    for (const std::string& file : {dir.Write("four.reg", Regedit4(body)), dir.Write("five.reg", Regedit5(body))}) {
        SCOPED_TRACE(file);
        TvpackResult printed = Tvpack({"reg", file});
        ASSERT_EQ(printed.code, 0) << printed.err;
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(printed.out, kExportSection);
        // What reg prints, packed and dumped, comes back the same.
        TempDir packing;
        // reg prints just the section, so a Product line is put in front to make a whole manifest.
        // A folder of its own is used for each round, apart from the exports.
        PackText(packing, "Product: P\n" + printed.out);
        TvpackResult dumped = Tvpack({"dump", packing / "packed.exe"});
        EXPECT_EQ(RegistryOfDump(dumped.out), kExportSection);
    }
}

// [Registry] from FILE.reg merges the export with the lines written below
// it, and dump shows the result that pack wrote.
TEST(Reg, MergesWithTheWrittenLinesThroughPackAndDump)
{
    TempDir dir;
    // The exports are written beside the manifest, because a name after "from" is looked up in the
    // manifest's folder. The second one is named in quotes, which is accepted too.
    dir.Write("notes.reg",
              Regedit5("\r\n[HKEY_CURRENT_USER\\Software\\Acme\\Notes]\r\n\"Size\"=dword:00000003\r\n"
                       "\r\n[HKEY_CURRENT_USER\\Software\\Acme\\Notes\\Window]\r\n\"Left\"=dword:00000001\r\n"));
    dir.Write("other.reg", Regedit4("\r\n[HKEY_CLASSES_ROOT\\.ant]\r\n@=\"AcmeNotes\"\r\n"));
    // The manifest repeats part of the export with other spelling and another verb, so that each
    // rule of merging is touched: SOFTWARE and acme meet the export's Software and Acme, Notes is
    // kept here but deleted there, and Size is named in both.
    PackText(dir,
             "Product: P\n"
             "[Registry] from notes.reg \"other.reg\"\n"
             "HKEY_CURRENT_USER\n"
             "  keep key SOFTWARE\n"
             "    keep key acme\n"
             "      keep key Notes\n"
             "        delete value Size\n"
             "        delete key Recent Files\n");
    TvpackResult dumped = Tvpack({"dump", dir / "packed.exe"});
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    // The result of merging: names match without regard to case and take the manifest's spelling,
    // delete wins over keep for Notes, and Size appears once. The written children come before
    // those that the export adds, so Window follows Recent Files. HKEY_CLASSES_ROOT comes first,
    // although its export is named second.
    EXPECT_EQ(RegistryOfDump(dumped.out),
              "[Registry]\n"
              "HKEY_CLASSES_ROOT\n"
              "  delete key .ant\n"
              "    delete value \"\"\n"
              "HKEY_CURRENT_USER\n"
              "  keep key SOFTWARE\n"
              "    keep key acme\n"
              "      delete key Notes\n"
              "        delete value Size\n"
              "        delete key Recent Files\n"
              "        delete key Window\n"
              "          delete value Left\n");
}

// Comments are whole lines whatever they end with; only a value's data
// goes on to the next line after a backslash, as regedit reads it.
TEST(Reg, ReadsCommentsAndWrappedDataAsRegeditDoes)
{
    TempDir dir;
    // If the comment lines were continued after their backslash, the [..\A] and [..\B] lines
    // behind them would be swallowed and both keys would be missing. The last line has backslashes
    // too, but its data ends in a quote, so nothing is continued there.
    std::string file = dir.Write("x.reg", Regedit4("\r\n; settings of C:\\\r\n"
                                                   "[HKEY_CURRENT_USER\\Software\\A]\r\n"
                                                   "\"Data\"=hex:01,02,\\\r\n"
                                                   "  03,04\r\n"
                                                   ";\\\r\n"
                                                   "[HKEY_CURRENT_USER\\Software\\B]\r\n"
                                                   "\"Name\"=\"C:\\\\\"\r\n"));
    TvpackResult printed = Tvpack({"reg", file});
    ASSERT_EQ(printed.code, 0) << printed.err;
    EXPECT_EQ(printed.out,
              "[Registry]\n"
              "HKEY_CURRENT_USER\n"
              "  keep key Software\n"
              "    delete key A\n"
              "      delete value Data\n"
              "    delete key B\n"
              "      delete value Name\n");
}

// Whatever pack refuses in an export, reg refuses too, each with the
// export's name and line; so does a manifest that takes the export in.
TEST(Reg, RefusesDeletionsAndWhatIsNoExport)
{
    struct Row {
        const char* name;
        std::string file;
        std::string message;
    };
    // A path of 513 keys, one more than the 512 that the registry may nest. It is given in one
    // bracket line, where DeepTree needs one line for each key.
    std::string nested;
    for (int level = 0; level < 513; ++level)
        nested += "\\k";
    const std::vector<Row> rows = {
        {"DeletedKey", Regedit4("\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n"),
         "x.reg:3: [-HKEY_CURRENT_USER\\Software\\Old] deletes a key"},
        {"DeletedValue", Regedit5("\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"Old\"=-\r\n"),
         "x.reg:4: \"Old\"=- deletes a value"},
        {"UnknownRoot", Regedit4("[HKEY_CURRENT_CONFIG\\System]\r\n"),
         "x.reg:2: \"HKEY_CURRENT_CONFIG\" is not a root key the uninstaller removes from"},
        {"ValueBeforeKey", Regedit4("\"a\"=\"b\"\r\n"), "x.reg:2: a value line before the first [KEY] line"},
        {"NoHeader", "[HKEY_CURRENT_USER\\Software\\A]\r\n", "x.reg:1: not a registry export"},
        {"BigEndian", "\xFE\xFF", "x.reg: UTF-16 big-endian"},
        {"NulInAName", Regedit5("\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"a" + std::string(1, '\0') + "b\"=\"x\"\r\n"),
         "x.reg:4: a registry name holds a NUL byte"},
        {"CharacterOutsideThePage", Regedit5("\r\n[HKEY_CURRENT_USER\\Software\\\xC5\x81\xC3\xB3" "d\xC5\xBA]\r\n"),
         "x.reg:3: the character '\xC5\x81' (U+0141) is not in code page 1252"},
        {"DeeperThanTheReader", Regedit4("\r\n[HKEY_CURRENT_USER" + nested + "]\r\n"),
         "x.reg:3: the key is nested 513 keys below its root"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string file = dir.Write("x.reg", row.file);
        TvpackResult printed = Tvpack({"reg", file});
        EXPECT_EQ(printed.code, 1);
        // reg must print nothing when it refuses, so that output redirected to a file does not
        // look like a usable, shorter section.
        EXPECT_EQ(printed.out, "");
        EXPECT_NE(printed.err.find(row.message), std::string::npos) << printed.err;
        // The same from a manifest, with the .reg file's name and line.
        std::string manifest = dir.Write("m.txt", "Product: P\n[Registry] from x.reg\n");
        // Here the message must still point into x.reg. The manifest's own line, 2, would not help
        // to find the fault in a long export.
        TvpackResult checked = Tvpack({"check-manifest", manifest});
        EXPECT_EQ(checked.code, 1);
        EXPECT_NE(checked.err.find(row.message), std::string::npos) << checked.err;
    }
    TempDir dir;
    std::string manifest = dir.Write("m.txt", "Product: P\n[Registry] from missing.reg\n");
    TvpackResult missing = Tvpack({"check-manifest", manifest});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find(manifest + ":2: "), std::string::npos) << missing.err;
    // An export that cannot be opened has no line of its own, so this error names the manifest's
    // line and the full path tried. In the expression / binds more tightly than +, so the path is
    // joined first and then appended to the text.
    EXPECT_NE(missing.err.find("cannot read the export \"missing.reg\", looked for as " + dir / "missing.reg"),
              std::string::npos)
        << missing.err;
}

// The value names that an uninstall entry adds, in the order in which dump prints them. The 14
// blanks are the depth: the entry is the sixth key below its root, at 12 blanks, and its values
// stand 2 further in. The comparison is exact, so a name added to tvpack has to be added here at
// the same place.
const char kUninstallValueLines[] =
    "              delete value DisplayName\n"
    "              delete value DisplayVersion\n"
    "              delete value Publisher\n"
    "              delete value Version\n"
    "              delete value VersionMajor\n"
    "              delete value VersionMinor\n"
    "              delete value UninstallString\n"
    "              delete value QuietUninstallString\n"
    "              delete value ModifyPath\n"
    "              delete value InstallLocation\n"
    "              delete value InstallSource\n"
    "              delete value InstallDate\n"
    "              delete value DisplayIcon\n"
    "              delete value EstimatedSize\n"
    "              delete value Language\n"
    "              delete value HelpLink\n"
    "              delete value HelpTelephone\n"
    "              delete value URLInfoAbout\n"
    "              delete value URLUpdateInfo\n"
    "              delete value Readme\n"
    "              delete value Comments\n"
    "              delete value Contact\n"
    "              delete value AuthorizedCDFPrefix\n"
    "              delete value SettingsIdentifier\n"
    "              delete value NoModify\n"
    "              delete value NoRepair\n"
    "              delete value NoRemove\n"
    "              delete value SystemComponent\n";

// The entry goes below HKLM, or HKCU for one user, its parents kept and
// merged with the written lines.
TEST(UninstallEntry, AddsTheKeyWithTheDocumentedValues)
{
    struct Row {
        const char* name;
        std::string header;
        const char* root;
    };
    // Without a root in the header line the entry goes below HKEY_LOCAL_MACHINE; HKCU in front of
    // the name selects the current user. The quotes around the name belong to the manifest's
    // syntax and do not reach the key.
    for (const Row& row : {Row{"Machine", "Uninstall entry: Acme Notes", "HKEY_LOCAL_MACHINE"},
                           Row{"User", "Uninstall entry: HKCU \"Acme Notes\"", "HKEY_CURRENT_USER"}}) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // The written Software key is also the first parent of the entry. The expected dump
        // therefore has one Software key, with the written Acme ahead of the Microsoft branch that
        // the entry adds.
        PackText(dir, "Product: Acme Notes 2.1\n" + row.header + "\n[Registry]\n" + row.root +
                          "\n  keep key Software\n    delete key Acme\n");
        TvpackResult dumped = Tvpack({"dump", dir / "packed.exe"});
        ASSERT_EQ(dumped.code, 0) << dumped.err;
        EXPECT_EQ(RegistryOfDump(dumped.out), std::string("[Registry]\n") + row.root +
                                                  "\n"
                                                  "  keep key Software\n"
                                                  "    delete key Acme\n"
                                                  "    keep key Microsoft\n"
                                                  "      keep key Windows\n"
                                                  "        keep key CurrentVersion\n"
                                                  "          keep key Uninstall\n"
                                                  "            delete key Acme Notes\n" +
                                                  kUninstallValueLines);
    }
    TempDir dir;
    // A backslash would turn the entry into two nested keys, so the name is refused on its header
    // line, 2, before it is merged into the registry tree.
    std::string manifest = dir.Write("m.txt", "Product: P\nUninstall entry: Acme\\Notes\n");
    TvpackResult refused = Tvpack({"check-manifest", manifest});
    EXPECT_NE(refused.err.find(manifest + ":2: the uninstall entry's name is one key name, without a backslash"),
              std::string::npos)
        << refused.err;
}

// One command line with its outcome. In this table 2 stands for a command line that is wrong in
// itself and 1 for a fault found in the files it names.
struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    // Searched for on standard output when the run ends with 0, otherwise on standard error.
    std::string message;
};

// dir/m.txt and dir/image.exe exist; "DIR" in an argument is the folder.
std::vector<MessageCase> MessageCases()
{
    // The rows with exit code 2 show that the command line is judged before the files: in
    // PackWithTooMany none of a, b and c exists, yet the fourth argument is what gets reported.
    // PackWithoutArguments and UnknownCommand include the start of the usage text, so its place
    // right after the message is fixed too.
    return {
        {"Version", {"--version"}, 0, "tvpack 1.1\n"},
        {"PackWithoutArguments", {"pack"}, 2, "tvpack pack: EXE is missing\nusage: tvpack pack EXE MANIFEST OUT"},
        {"PackWithoutManifest", {"pack", "DIR/image.exe"}, 2, "tvpack pack: MANIFEST is missing"},
        {"PackWithoutOut", {"pack", "DIR/image.exe", "DIR/m.txt"}, 2, "tvpack pack: OUT is missing"},
        {"PackWithTooMany", {"pack", "a", "b", "c", "d"}, 2, "tvpack pack: unexpected argument \"d\""},
        {"CheckWithoutManifest", {"check-manifest"}, 2, "tvpack check-manifest: MANIFEST is missing"},
        {"DumpWithoutExe", {"dump"}, 2, "tvpack dump: PACKED-EXE is missing"},
        {"ScanWithoutFolder", {"scan"}, 2, "tvpack scan: DIR is missing"},
        {"ScanWithoutAs", {"scan", "DIR"}, 2, "tvpack scan: --as WINDOWS-PATH is missing"},
        {"RegWithoutFile", {"reg"}, 2, "tvpack reg: FILE.reg is missing"},
        {"CodePageWithoutValue", {"check-manifest", "DIR/m.txt", "--codepage"}, 2, "--codepage needs a value"},
        {"CodePageNotANumber",
         {"check-manifest", "DIR/m.txt", "--codepage", "latin2"},
         2,
         "--codepage needs the number of a code page, such as 1250"},
        {"CodePageNotAnsi",
         {"check-manifest", "DIR/m.txt", "--codepage=65001"},
         2,
         "--codepage 65001: the uninstaller runs under an ANSI code page of Windows"},
        {"DefineWithoutValue", {"check-manifest", "DIR/m.txt", "--define", "INSTDIR"}, 2, "--define needs NAME=VALUE"},
        {"DefineTwice",
         {"check-manifest", "DIR/m.txt", "--define", "A=1", "--define", "A=2"},
         2,
         "--define A is given twice"},
        {"OptionOfAnotherCommand",
         {"dump", "DIR/image.exe", "--define", "A=1"},
         2,
         "--define is not an option of tvpack dump"},
        {"UnknownOption", {"pack", "--fast"}, 2, "tvpack pack: unknown option --fast"},
        {"UnknownCommand", {"unpack"}, 2, "tvpack: unknown command \"unpack\"\nusage:"},
        {"NoBlockInDump", {"dump", "DIR/image.exe"}, 1, "image.exe: carries no uninstallation block"},
        {"HeaderAfterSection",
         {"check-manifest", "DIR/late.txt"},
         1,
         "late.txt:3: header lines come before the first section: move \"Product:\" above the first section"},
        {"ByteOrderMarkBeforeAComment", {"check-manifest", "DIR/bom.txt"}, 0, "bom.txt: no errors\n"},
    };
}

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, SayWhatIsWrong)
{
    TempDir dir;
    dir.Write("image.exe", testsupport::MinimalImage());
    dir.Write("m.txt", "Product: P\n");
    dir.Write("late.txt", "[Registry]\nHKCU\nProduct: P\n");
    dir.Write("bom.txt", "\xEF\xBB\xBF# The product\nProduct: P\n");
    // A copy, since the placeholders are replaced in it and the parameter itself is const.
    std::vector<std::string> arguments = GetParam().arguments;
    // The table is built before any temporary folder exists, so its paths hold DIR until now.
    // "DIR/m.txt" loses its first four characters and is joined to the folder; a lone "DIR"
    // becomes the folder itself. Other arguments, such as "a" or "--define", stay as they are.
    for (std::string& argument : arguments) {
        if (argument.compare(0, 4, "DIR/") == 0)
            argument = dir / argument.substr(4);
        else if (argument == "DIR")
            argument = dir / "";
    }
    TvpackResult result = Tvpack(arguments);
    EXPECT_EQ(result.code, GetParam().code);
    std::string shown = result.code == 0 ? result.out : result.err;
    EXPECT_NE(shown.find(GetParam().message), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Messages, testing::ValuesIn(MessageCases()),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// A signature's certificate table after the sections is part of the
// image: an unpacked, signed uninstaller carries no block either.
TEST(Messages, SignedUninstallerWithoutABlockCarriesNoBlock)
{
    std::string image = testsupport::MinimalImage();
    // The file offset of the certificate table's entry in the PE header. The COFF header starts at
    // 0x44 and takes 20 bytes, 96 bytes of a 32-bit optional header come before the data
    // directories, and the entry has index 4 at 8 bytes each: 68 + 20 + 96 + 32 = 216. The sum
    // holds as long as MinimalImage keeps this layout.
    size_t directory = 0x44 + 20 + 96 + 8 * 4;
    // Writes the entry in little-endian order: first the table's position, then its size of 16.
    // For this entry the position is a file offset, here the end of the image, so the loop has to
    // run before the table is appended. An image of 0x400 bytes would give 00 04 00 00 and then 10
    // 00 00 00.
    for (int i = 0; i < 4; ++i) {
        image[directory + i] = static_cast<char>((image.size() >> (8 * i)) & 0xFF);
        image[directory + 4 + i] = static_cast<char>((16u >> (8 * i)) & 0xFF);
    }
    // Exactly the 16 bytes that the entry announces. With another length the table would not end
    // where the file does, and the rest would count as unexplained bytes.
    image += std::string(16, '\x30');
    TempDir dir;
    TvpackResult dumped = Tvpack({"dump", dir.Write("signed.exe", image)});
    EXPECT_EQ(dumped.code, 1);
    EXPECT_NE(dumped.err.find("signed.exe: carries no uninstallation block"), std::string::npos) << dumped.err;
    // Bytes after the image that no block explains are a damaged block.
    TvpackResult damaged = Tvpack({"dump", dir.Write("damaged.exe", image + "junk")});
    EXPECT_NE(damaged.err.find("Uninstallation information corrupt."), std::string::npos) << damaged.err;
}

#ifndef _WIN32
// Names that Windows cannot hold, staged on Linux: scan stops at them.
TEST(Scan, RefusesNamesWindowsCannotHold)
{
    // Linux stores all four names without complaint, while on Windows the first two name devices
    // and the others would lose their last character. The staging must therefore be done on a
    // system that accepts them.
    for (const char* name : {"CON", "aux.txt", "trail.", "trail "}) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::filesystem::path stage = dir / "stage";
        std::filesystem::create_directories(stage / "sub");
        testsupport::Spill(stage / "sub" / name, "x");
        TvpackResult scanned = Tvpack({"scan", stage.string(), "--as", "C:\\X"});
        EXPECT_EQ(scanned.code, 1);
        // The name is expected in quotes, without which the blank at the end of "trail " could not
        // be seen in the message.
        EXPECT_NE(scanned.err.find(std::string("\"") + name + "\""), std::string::npos) << scanned.err;
    }
}

#endif

TEST(Scan, WritesUtf8Names)
{
    TempDir dir;
    std::filesystem::path stage = dir / "stage";
    // u8path takes its bytes as UTF-8 on both systems. A plain narrow string would be read in the
    // ANSI code page on Windows, and the folder would get another name there.
    std::filesystem::create_directories(stage / std::filesystem::u8path("Überblick"));
    testsupport::Spill(stage / std::filesystem::u8path("Überblick") / std::filesystem::u8path("français.lng"), "x");
    TvpackResult scanned = Tvpack({"scan", stage.string(), "--as", "C:\\Acme"});
    ASSERT_EQ(scanned.code, 0) << scanned.err;
    // The staged folder itself stands for the path given with --as, so C:\Acme is listed too. It
    // comes last, as a folder can be removed only once those inside it are gone.
    EXPECT_EQ(scanned.out,
              "[Files]\nC:\\Acme\\Überblick\\français.lng\n\n[Directories]\nC:\\Acme\\Überblick\nC:\\Acme\n");
}

#ifndef _WIN32
// Wine deletes a link's target, not the link: links are staged natively.
// A link is listed as what it is, never followed: a link to a directory
// among the directories, in an order that removes its folder.
TEST(Scan, ListsADirectoryLinkAsADirectory)
{
    TempDir dir;
    std::filesystem::path stage = dir / "stage";
    std::filesystem::create_directories(stage / "data");
    // The links' targets lie outside the staged folder. If scan followed the directory link,
    // target.txt would turn up in the list, and the uninstaller would be told to delete a file
    // that was never staged.
    std::filesystem::path elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    testsupport::Spill(elsewhere / "target.txt", "x");
    testsupport::Spill(stage / "data" / "a.txt", "x");
    std::filesystem::create_directory_symlink(elsewhere, stage / "data" / "linked");
    std::filesystem::create_symlink(elsewhere / "target.txt", stage / "file link");
    TvpackResult scanned = Tvpack({"scan", stage.string(), "--as", "C:\\Acme"});
    ASSERT_EQ(scanned.code, 0) << scanned.err;
    // The directory link stands under [Directories] and before data, the folder that holds it,
    // because data cannot be removed while the link is still there. The link to a file is listed
    // as a file under its own name, blank included and unquoted.
    EXPECT_EQ(scanned.out,
              "[Files]\nC:\\Acme\\data\\a.txt\nC:\\Acme\\file link\n\n"
              "[Directories]\nC:\\Acme\\data\\linked\nC:\\Acme\\data\nC:\\Acme\n");
}
#endif

#ifdef _WIN32

TEST(Messages, DumpOfTheRealUninstallerSaysItCarriesNoBlock)
{
    TvpackResult dumped = Tvpack({"dump", testsupport::TvunPath()});
    EXPECT_EQ(dumped.code, 1);
    EXPECT_NE(dumped.err.find("tvun.exe: carries no uninstallation block"), std::string::npos) << dumped.err;
}

// One run of a packed uninstaller against the real registry. header is the start of the manifest
// line, root included where needed, and the test appends the entry's name to it; root must name
// the same hive, or the test would look in the wrong place.
struct EntryRun {
    const char* name;
    HKEY root;
    const char* header;
    // A subkey that the installer adds and the block does not list.
    bool unlistedSubkey;
};

class UninstallEntryRun : public testing::TestWithParam<EntryRun> {};

// A real run removes the entry with the values the installer wrote, one it
// did not list among them; an unlisted subkey keeps the key, emptied of
// the listed values.
TEST_P(UninstallEntryRun, RemovesTheEntryTheInstallerWrote)
{
    const EntryRun& row = GetParam();
    const std::string parent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string name = testsupport::UniqueName(std::string("TvTest Acme ") + row.name);
    const std::string key = parent + "\\" + name;
    // Removes what an earlier run may have left under the same name, so that the checks below see
    // only values written here.
    testsupport::DeleteKeyTree(row.root, key);
    // Ten names that the entry lists and one, X-Not-Listed, that it does not. The block lists
    // further values, such as HelpLink, which are not written here, so the run also has to cope
    // with listed values that are absent.
    const std::vector<std::string> values = {
        "DisplayName", "DisplayVersion", "Publisher", "UninstallString", "QuietUninstallString", "InstallLocation",
        "DisplayIcon", "EstimatedSize",  "NoModify",  "NoRepair",        "X-Not-Listed"};
    for (const std::string& value : values)
        testsupport::SetValue(row.root, key, value, "1");
    if (row.unlistedSubkey)
        testsupport::SetValue(row.root, key + "\\Extra", "x");

    testsupport::ScratchDir install;
    std::string manifest = install / "m.txt";
    // Its own product (and so its own mutex) beside the other rows' runs.
    std::string product = testsupport::UniqueName("Tvpack Entry Test");
    testsupport::WriteFileBytes(manifest, "Product: " + product + "\n" + row.header + " " + name + "\n");
    std::string packed = install / "uninstall.exe";
    TvpackResult result = Tvpack({"pack", testsupport::TvunPath(), manifest, packed});
    ASSERT_EQ(result.code, 0) << result.err;
    // /SILENT keeps the run from waiting for a person. It works on the real registry of the
    // machine or the Wine prefix, which is why the key's name is made unique above.
    EXPECT_EQ(testsupport::RunProgram(packed, "/SILENT /NOREMOVE"), 1);

    // The parent is shared with every other installed program. It is marked as kept in the block
    // and has to survive even when the entry below it is gone.
    EXPECT_TRUE(testsupport::KeyExists(row.root, parent));
    EXPECT_EQ(testsupport::KeyExists(row.root, key), row.unlistedSubkey);
    if (row.unlistedSubkey) {
        for (const std::string& value : values) {
            // When the subkey holds the key in place, the ten listed values must be gone and the
            // unlisted one must still be there. In the other rows X-Not-Listed disappears together
            // with its key.
            EXPECT_EQ(testsupport::ValueExists(row.root, key, value), value == "X-Not-Listed") << value;
        }
    }
    // Needed for the row whose key survives the run. The checks above are EXPECTs, which do not
    // leave the test, so this line is reached even when one of them fails.
    testsupport::DeleteKeyTree(row.root, key);
}

// Two rows remove the whole entry, one in each hive, and the third keeps it through a subkey. The
// Machine row writes below HKEY_LOCAL_MACHINE, which on Windows needs an elevated process.
INSTANTIATE_TEST_SUITE_P(Runs, UninstallEntryRun,
                         testing::Values(EntryRun{"Machine", HKEY_LOCAL_MACHINE, "Uninstall entry:", false},
                                         EntryRun{"User", HKEY_CURRENT_USER, "Uninstall entry: HKCU", false},
                                         EntryRun{"KeptBySubkey", HKEY_CURRENT_USER, "Uninstall entry: HKCU", true}),
                         [](const testing::TestParamInfo<EntryRun>& info) { return std::string(info.param.name); });

#endif

}  // namespace
