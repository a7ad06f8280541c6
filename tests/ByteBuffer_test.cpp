// ByteBuffer: the operations' results and the exact-size memory block.
#include "core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

using testsupport::Bytes;

// The block holds exactly Length bytes and stays locked.
void ExpectExactBlock(const ByteBuffer& buffer)
{
    EXPECT_EQ(GlobalSize(buffer.Handle), static_cast<SIZE_T>(buffer.Length));
    EXPECT_EQ(buffer.Data == nullptr, buffer.Length == 0);
}

TEST(ByteBuffer, BlockIsExactAfterEveryKindOfChange)
{
    ByteBuffer buffer;
    ExpectExactBlock(buffer);
    buffer.Assign("abcd");
    ExpectExactBlock(buffer);
    buffer.AppendByte('e');
    ExpectExactBlock(buffer);
    buffer.Append("fgh", 0);
    ExpectExactBlock(buffer);
    buffer.Insert("XY", 2, 0);
    ExpectExactBlock(buffer);
    buffer.Erase(1, 3);
    ExpectExactBlock(buffer);
    ByteBuffer other("123");
    buffer.Append(other);
    ExpectExactBlock(buffer);
    buffer.CStr();
    EXPECT_EQ(GlobalSize(buffer.Handle), static_cast<SIZE_T>(buffer.Length + 1));
    buffer.Assign(other);
    ExpectExactBlock(buffer);
    buffer.Erase(0, 3);
    ExpectExactBlock(buffer);
    EXPECT_EQ(buffer.Length, 0);
    EXPECT_EQ(GlobalFlags(buffer.Handle) & GMEM_LOCKCOUNT, 0u);  // a zero-size block cannot be locked
    buffer.Assign("z");
    EXPECT_GE(GlobalFlags(buffer.Handle) & GMEM_LOCKCOUNT, 1u);
}

TEST(ByteBuffer, AtOutOfRangeGivesFF)
{
    ByteBuffer empty;
    EXPECT_EQ(empty.At(0), 0xFF);
    ByteBuffer text("ab");
    EXPECT_EQ(text.At(1), 'b');
    EXPECT_EQ(text.At(2), 0xFF);
    EXPECT_EQ(text.At(-1), 0xFF);
}

TEST(ByteBuffer, AppendCountsAndNuls)
{
    ByteBuffer buffer("x");
    buffer.Append("abc", 0);
    EXPECT_EQ(Bytes(buffer), "xabc");
    buffer.Append("a\0bcd", 3);
    EXPECT_EQ(Bytes(buffer), std::string("xabca\0b", 7));
    ByteBuffer copy(buffer);
    EXPECT_EQ(Bytes(copy), Bytes(buffer));
    EXPECT_NE(copy.Handle, buffer.Handle);
    buffer.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(buffer.Length, 0);
}

TEST(ByteBuffer, FindAndFindByte)
{
    ByteBuffer buffer("x /SILENT y");
    EXPECT_EQ(buffer.Find("/silent", 0, 1), -1);
    EXPECT_EQ(buffer.Find("/silent", 0, 0), 2);
    EXPECT_EQ(buffer.Find("", 0, 1), -1);
    EXPECT_EQ(buffer.Find("T y", 8, 1), 8);  // exactly as long as the rest
    EXPECT_EQ(buffer.Find("T y!", 8, 1), -1);
    EXPECT_EQ(buffer.Find("x", -1, 1), -1);
    EXPECT_EQ(buffer.Find("x", buffer.Length, 1), -1);
    EXPECT_EQ(buffer.Find("x", 1, 1), -1);
    EXPECT_EQ(buffer.FindByte(' ', 0), 1);
    EXPECT_EQ(buffer.FindByte(' ', 2), 9);
    EXPECT_EQ(buffer.FindByte('q', 0), -1);
    EXPECT_EQ(buffer.FindByte('x', -1), -1);
    ByteBuffer folded("\xe5\xe4\xf6");
    EXPECT_EQ(folded.Find("\xc5\xc4\xd6", 0, 0), 0);
    EXPECT_EQ(folded.Find("\xc5\xc4\xd6", 0, 1), -1);
}

TEST(ByteBuffer, EqualsFoldsOnlyItsOwnLetters)
{
    ByteBuffer empty;
    ByteBuffer empty2;
    EXPECT_EQ(empty.Equals(empty2, 1), 1);
    ByteBuffer abc("abc");
    EXPECT_EQ(abc.Equals("ABC", 1), 0);
    EXPECT_EQ(abc.Equals("ABC", 0), 1);
    EXPECT_EQ(abc.Equals("ABCD", 0), 0);
    ByteBuffer eacute("\xe9");
    EXPECT_EQ(eacute.Equals("\xc9", 0), 0);
    ByteBuffer aring("\xe5");
    EXPECT_EQ(aring.Equals("\xc5", 0), 1);
    EXPECT_EQ(Bytes(abc), "abc");  // neither side changes
}

TEST(ByteBuffer, ToUpperTable)
{
    ByteBuffer buffer("az{`\xe5\xe4\xf6\xe6\xf8\xfc\xe9");
    buffer.ToUpper();
    EXPECT_EQ(Bytes(buffer), "AZ{`\xc5\xc4\xd6\xe6\xf8\xfc\xe9");
}

struct LineCase {
    const char* name;
    std::string input;
    uint8_t keepBytes;
    std::vector<std::string> lines;
};

TEST(ByteBuffer, LineLoop)
{
    const LineCase cases[] = {
        {"empty line between", "a\r\n\r\nb", 0, {"a", "", "b"}},
        {"final CR LF gives no extra line", "a\r\n", 0, {"a"}},
        {"lone CR stays", "x\r", 0, {"x\r"}},
        {"lone LF stays", "a\nb\r\nc", 0, {"a\nb", "c"}},
        {"text mode cuts at NUL", std::string("ab\0cd\r\nz", 8), 0, {"ab", "z"}},
        {"keep-bytes keeps NUL", std::string("ab\0cd\r\nz", 8), 1, {std::string("ab\0cd", 5), "z"}},
        {"last line keeps NUL in text mode", std::string("q\r\nab\0c", 7), 0, {"q", std::string("ab\0c", 4)}},
        {"only CR LF", "\r\n", 0, {""}},
        {"CR CR LF", "a\r\r\n", 0, {"a\r"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer buffer;
        testsupport::SetBytes(buffer, c.input);
        std::vector<std::string> lines;
        ByteBuffer line;
        int32_t cursor = 0;
        while (buffer.HasIndex(cursor))
            lines.push_back(Bytes(buffer.ReadLine(&cursor, line, c.keepBytes)));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(cursor, buffer.Length);
        EXPECT_EQ(Bytes(buffer), c.input);
    }
}

TEST(ByteBuffer, ReadLineReportsBadCursor)
{
    ByteBuffer buffer("ab");
    ByteBuffer line;
    int32_t cursor = 2;
    EXPECT_EQ(Bytes(buffer.ReadLine(&cursor, line, 0)), "Out of bounds");
    EXPECT_EQ(cursor, 2);
    cursor = -1;
    EXPECT_EQ(Bytes(buffer.ReadLine(&cursor, line, 0)), "Out of bounds");
    EXPECT_EQ(Bytes(buffer.ReadLine(nullptr, line, 0)), "Invalid param");
    ByteBuffer empty;
    cursor = 0;
    EXPECT_EQ(Bytes(empty.ReadLine(&cursor, line, 0)), "Out of bounds");
}

TEST(ByteBuffer, MidEraseInsert)
{
    ByteBuffer abcd("abcd");
    EXPECT_EQ(Bytes(abcd.Mid(1, 2)), "bc");
    EXPECT_EQ(Bytes(abcd.Mid(3, 5)), "abcd");
    EXPECT_EQ(Bytes(abcd.Mid(0, -1)), "abcd");
    EXPECT_EQ(Bytes(abcd.Mid(4, 0)), "");
    EXPECT_EQ(Bytes(abcd.Mid(0, 4)), "abcd");
    ExpectExactBlock(abcd.Mid(1, 2));

    ByteBuffer buffer("abcd");
    buffer.Erase(2, 3);
    EXPECT_EQ(Bytes(buffer), "abcd");
    buffer.Erase(0, 0);
    EXPECT_EQ(Bytes(buffer), "abcd");
    buffer.Erase(-1, 1);
    EXPECT_EQ(Bytes(buffer), "abcd");
    buffer.Erase(2, 2);
    EXPECT_EQ(Bytes(buffer), "ab");
    buffer.Insert("cd", 2, 0);
    EXPECT_EQ(Bytes(buffer), "abcd");
    buffer.Insert("!", 5, 0);
    EXPECT_EQ(Bytes(buffer), "abcd");
    buffer.Insert("!", -1, 0);
    EXPECT_EQ(Bytes(buffer), "abcd");
    buffer.Insert("x\0y", 0, 3);
    EXPECT_EQ(Bytes(buffer), std::string("x\0yabcd", 7));
    buffer.Erase(1, 5);
    EXPECT_EQ(Bytes(buffer), "xd");
}

TEST(ByteBuffer, CStrOfEmptyBuffer)
{
    ByteBuffer empty;
    const char* text = empty.CStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(empty.Length, 0);
    ByteBuffer withNul;
    withNul.Append("a\0b", 3);
    EXPECT_EQ(std::string(withNul.CStr()), "a");
    EXPECT_EQ(withNul.Length, 3);
}

TEST(ByteBuffer, ReadBE32)
{
    ByteBuffer buffer;
    buffer.Append("\x01\x02\x03\x04\x05", 5);
    EXPECT_EQ(buffer.ReadBE32(0), 0x01020304u);
    EXPECT_EQ(buffer.ReadBE32(1), 0x02030405u);
    EXPECT_EQ(buffer.ReadBE32(2), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.ReadBE32(0xFFFFFFFEu), 0xFFFFFFFFu);
}

TEST(ByteBuffer, Files)
{
    testsupport::ScratchDir dir;
    std::string path = dir.File("data.bin", std::string("0123\0" "56789", 10));
    ByteBuffer buffer("keep");
    EXPECT_EQ(buffer.LoadFromFile(path.c_str(), 10, 0), -2);
    EXPECT_EQ(Bytes(buffer), "keep");
    EXPECT_EQ(buffer.LoadFromFile(path.c_str(), 20, 0), -2);
    EXPECT_EQ(buffer.LoadFromFile((dir / "missing").c_str(), 0, 0), -3);
    EXPECT_EQ(Bytes(buffer), "keep");
    EXPECT_EQ(buffer.LoadFromFile(path.c_str(), 2, 4), 1);
    EXPECT_EQ(Bytes(buffer), std::string("23\0" "5", 4));
    ExpectExactBlock(buffer);
    EXPECT_EQ(buffer.LoadFromFile(path.c_str(), 0, 0), 1);
    EXPECT_EQ(buffer.Length, 10);

    ByteBuffer empty;
    std::string out = dir / "out.bin";
    EXPECT_EQ(empty.SaveToFile(out.c_str()), 1);
    EXPECT_TRUE(testsupport::FileExists(out));
    EXPECT_EQ(testsupport::ReadFileBytes(out), "");
    EXPECT_EQ(buffer.SaveToFile(out.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(out), Bytes(buffer));
    EXPECT_EQ(buffer.SaveToFile((dir / "no\\such\\dir").c_str()), -3);
}

}  // namespace
