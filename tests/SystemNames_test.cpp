// The form in which a name of the run reaches Windows, in this process on
// NT: the bytes as they are for an ANSI block; for a UTF-8 block the wide
// form, a path too long for the plain form as \\?\ or \\?\UNC\ (which Wine
// takes either way, so the forms are shown here), and no form at all for
// bytes that are not UTF-8; the system's texts taken back in UTF-8.
#include "core/SystemNames.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"
#include "tests/support/WideFiles.h"

namespace {

using testsupport::Wide;

struct FormRow {
    const char* name;
    std::string text;
    NameKind kind;
    std::wstring form;
};

class SystemNamesTest : public ::testing::Test {
protected:
    void TearDown() override { ChooseNameCalls(0); }
};

TEST_F(SystemNamesTest, AnsiBlockHandsTheBytesAsTheyAre)
{
    ChooseNameCalls(0);
    const char text[] = "C:\\Gr\xF6\xDF" "e\\a.txt";
    SystemName name;
    ASSERT_EQ(name.Take(text, PathName), 1);
    EXPECT_EQ(name.Ansi, text);
    EXPECT_EQ(name.Wide, nullptr);
    EXPECT_EQ(TextsAreUtf8(), 0);
    ByteBuffer taken;
    TakeSystemText(text, L"ignored", taken);
    EXPECT_EQ(std::string(taken.CStr()), text);
}

TEST_F(SystemNamesTest, Utf8BlockOnNtHandsTheWideForm)
{
    ChooseNameCalls(1);
    ASSERT_EQ(CallsAreWide(), 1);
    const std::string name = "Ελληνικά Кириллица 日本語 𝄞";
    const std::string plain = "C:\\" + name + "\\" + std::string(259 - 4 - Wide(name).size(), 'x');
    const std::string longer = plain + "y";
    const std::string share = "\\\\server\\share\\" + name + "\\" + std::string(300, 'z');
    const FormRow rows[] = {
        {"short path", "C:\\" + name + "\\a.txt", PathName, Wide("C:\\" + name + "\\a.txt")},
        {"259 characters: the plain form", plain, PathName, Wide(plain)},
        {"260 characters: the long form", longer, PathName, L"\\\\?\\" + Wide(longer)},
        {"long share", share, PathName, L"\\\\?\\UNC" + Wide(share.substr(1))},
        {"a registry name is never a path", longer, PlainName, Wide(longer)},
        {"a text shown", longer, LenientText, Wide(longer)},
        {"a long path that is not fully qualified", std::string(300, 'r'), PathName, Wide(std::string(300, 'r'))},
        {"a long path in the long form already", "\\\\?\\" + longer, PathName, Wide("\\\\?\\" + longer)},
        {"invalid bytes shown as the replacement", "a\xC3(b", LenientText, L"a\xFFFD(b"},
    };
    ASSERT_EQ(Wide(plain).size(), 259u);
    for (const FormRow& row : rows) {
        SCOPED_TRACE(row.name);
        SystemName form;
        ASSERT_EQ(form.Take(row.text.c_str(), row.kind), 1);
        ASSERT_NE(form.Wide, nullptr);
        EXPECT_EQ(std::wstring(form.Wide), row.form);
    }
    for (NameKind kind : {PathName, PlainName}) {
        SystemName form;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(form.Take("C:\\a\xC3(b", kind), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        EXPECT_EQ(NameError("C:\\a\xC3(b", kind), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST_F(SystemNamesTest, Utf8BlockTakesTheSystemsTextsInUtf8)
{
    ChooseNameCalls(1);
    EXPECT_EQ(TextsAreUtf8(), 1);
    ByteBuffer text;
    TakeSystemText("C:\\??\\a.exe", Wide("C:\\Програмы 𝄞\\a.exe").c_str(), text);
    EXPECT_EQ(std::string(text.CStr()), "C:\\Програмы 𝄞\\a.exe");
    // Without a wide form, from the code page (1252).
    TakeSystemText("C:\\Gr\xF6\xDF" "e", NULL, text);
    EXPECT_EQ(std::string(text.CStr()), "C:\\Größe");
    TakeErrorText(ERROR_FILE_NOT_FOUND, text);
    EXPECT_EQ("error 2: " + std::string(text.CStr()), testsupport::ErrorText(ERROR_FILE_NOT_FOUND));
    // A call's last error survives the name's going.
    {
        SystemName form;
        form.Take("C:\\Ω", PathName);
        SetLastError(ERROR_SHARING_VIOLATION);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
