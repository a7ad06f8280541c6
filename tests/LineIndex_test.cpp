// LineIndex: the same answer as the line loop with Equals ignoring case,
// on odd lists and as the list grows or is emptied.
#include "core/LineIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

ByteBuffer Text(const std::string& bytes)
{
    ByteBuffer text;
    testsupport::SetBytes(text, bytes);
    return text;
}

// The plain line loop that the index stands in for.
uint8_t LoopContains(ByteBuffer& list, const ByteBuffer& text)
{
    ByteBuffer line;
    int32_t cursor = 0;
    while (list.HasIndex(cursor)) {
        list.ReadLine(&cursor, line, 0);
        if (line.Equals(text, 0))
            return 1;
    }
    return 0;
}

struct Case {
    const char* name;
    std::string list;
    std::string text;
    uint8_t contains;
};

TEST(LineIndex, AnswersAsTheLineLoop)
{
    const Case cases[] = {
        {"empty list", "", "a", 0},
        {"exact", "one\r\ntwo\r\n", "two", 1},
        {"letter case", "Software\\Key\r\n", "SOFTWARE\\key", 1},
        {"a-ring folds", "\xe5\r\n", "\xc5", 1},
        {"e-acute does not fold", "\xe9\r\n", "\xc9", 0},
        {"prefix only", "abc\r\n", "ab", 0},
        {"longer text", "ab\r\n", "abc", 0},
        {"cut at a NUL", std::string("ab\0cd\r\n", 7), "ab", 1},
        {"not past a NUL", std::string("ab\0cd\r\n", 7), std::string("ab\0cd", 5), 0},
        {"last line without CR LF", "one\r\nlast", "LAST", 1},
        {"last line keeps its NUL", std::string("one\r\nla\0st", 10), std::string("la\0st", 5), 1},
        {"lone CR inside", "a\rb\r\n", "a\rb", 1},
        {"lone LF inside", "a\nb\r\n", "a\nb", 1},
        {"CR before CR LF", "a\r\r\n", "a\r", 1},
        {"empty line", "a\r\n\r\nb\r\n", "", 1},
        {"no empty line at the end", "a\r\n", "", 0},
        {"text holding CR LF", "a\r\nb\r\n", "a\r\nb", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer list;
        testsupport::SetBytes(list, c.list);
        ByteBuffer text = Text(c.text);
        ASSERT_EQ(LoopContains(list, text), c.contains);
        LineIndex index;
        EXPECT_EQ(index.Contains(list, text), c.contains);
        EXPECT_EQ(index.Contains(list, text), c.contains) << "asked again";
    }
}

// Appends of whole and partial lines, and an emptied list, against the loop.
TEST(LineIndex, FollowsTheListAsItChanges)
{
    std::mt19937 random(7);
    const char* pieces[] = {"key", "KEY", "Key2", "\r\n", "\r", "\n", "k\xe4", "K\xc4", "x"};
    ByteBuffer list;
    LineIndex index;
    for (int step = 0; step < 3000; ++step) {
        int what = static_cast<int>(random() % 100);
        if (what == 0) {
            list.Assign(static_cast<const char*>(nullptr));
        } else if (what < 60) {
            list.Append(pieces[random() % 9], 0);
        } else {
            std::string text;
            int parts = static_cast<int>(random() % 3) + 1;
            for (int i = 0; i < parts; ++i)
                text += pieces[random() % 9];
            ByteBuffer asked = Text(text);
            SCOPED_TRACE("step " + std::to_string(step));
            ASSERT_EQ(index.Contains(list, asked), LoopContains(list, asked));
        }
    }
}

TEST(LineIndex, ManyLinesAllFound)
{
    ByteBuffer list;
    LineIndex index;
    for (int i = 0; i < 5000; ++i) {
        ByteBuffer path = Text("HKEY_CURRENT_USER\\Software\\Key" + std::to_string(i));
        ASSERT_EQ(index.Contains(list, path), 0);
        list.Append(path).Append("\r\n", 0);
    }
    for (int i = 0; i < 5000; i += 7) {
        ByteBuffer path = Text("hkey_current_user\\software\\KEY" + std::to_string(i));
        EXPECT_EQ(index.Contains(list, path), 1) << i;
    }
    EXPECT_EQ(index.Contains(list, Text("HKEY_CURRENT_USER\\Software\\Key5000")), 0);
}

}  // namespace
