// The resources inside tvun.exe as the dialog manager reads them: the three
// dialog templates field by field, the executable's icon, the Finnish
// language tag, and the size of the whole executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/support/GuiDriving.h"

namespace {

using namespace testsupport;

struct Item {
    DWORD id;
    std::string className;  // "Button", "Edit", "Static"
    std::string text;       // or "#n" for an image given by number
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

struct Template {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption, typeface;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::vector<Item> items;
};

// Reads a template, plain or extended, from its resource bytes.
class TemplateReader {
public:
    explicit TemplateReader(const std::string& bytes) : bytes_(bytes) {}

    Template Read()
    {
        Template t;
        bool extended = Word(2) == 0xFFFF;
        WORD count = 0;
        if (extended) {
            at_ = 8;
            t.exStyle = Dword();
            t.style = Dword();
        } else {
            t.style = Dword();
            t.exStyle = Dword();
        }
        count = Next();
        t.x = static_cast<short>(Next());
        t.y = static_cast<short>(Next());
        t.cx = static_cast<short>(Next());
        t.cy = static_cast<short>(Next());
        NameOrNumber();  // menu
        NameOrNumber();  // class
        t.caption = NameOrNumber();
        if (t.style & DS_SETFONT) {
            t.pointSize = Next();
            if (extended) {
                t.weight = Next();
                t.italic = static_cast<BYTE>(bytes_[at_]);
                t.charset = static_cast<BYTE>(bytes_[at_ + 1]);
                at_ += 2;
            }
            t.typeface = NameOrNumber();
        }
        for (WORD i = 0; i < count; ++i) {
            at_ = (at_ + 3) & ~3u;
            Item item;
            if (extended) {
                Dword();  // help id
                item.exStyle = Dword();
                item.style = Dword();
            } else {
                item.style = Dword();
                item.exStyle = Dword();
            }
            item.x = static_cast<short>(Next());
            item.y = static_cast<short>(Next());
            item.cx = static_cast<short>(Next());
            item.cy = static_cast<short>(Next());
            item.id = extended ? Dword() : static_cast<DWORD>(static_cast<short>(Next()));
            item.className = ClassName(NameOrNumber());
            item.text = NameOrNumber();
            WORD extra = Next();
            at_ += extra;
            t.items.push_back(item);
        }
        return t;
    }

private:
    WORD Word(size_t at) const { return static_cast<WORD>(static_cast<BYTE>(bytes_[at]) | static_cast<BYTE>(bytes_[at + 1]) << 8); }
    WORD Next()
    {
        WORD value = Word(at_);
        at_ += 2;
        return value;
    }
    DWORD Dword()
    {
        DWORD low = Next();
        return low | static_cast<DWORD>(Next()) << 16;
    }
    std::string NameOrNumber()
    {
        WORD first = Next();
        if (first == 0)
            return "";
        if (first == 0xFFFF)
            return "#" + std::to_string(Next());
        std::string text(1, static_cast<char>(first));
        for (WORD c = Next(); c != 0; c = Next())
            text += static_cast<char>(c);
        return text;
    }
    static std::string ClassName(const std::string& name)
    {
        if (name == "#128" || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1, "Button", -1) == 2)
            return "Button";
        if (name == "#129" || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1, "Edit", -1) == 2)
            return "Edit";
        if (name == "#130" || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1, "Static", -1) == 2)
            return "Static";
        return name;
    }

    const std::string& bytes_;
    size_t at_ = 0;
};

const DWORD kNone = static_cast<DWORD>(-1);
const DWORD kChild = WS_CHILD | WS_VISIBLE;

void ExpectItems(const Template& t, const std::vector<Item>& expected)
{
    ASSERT_EQ(t.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Item& got = t.items[i];
        const Item& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + want.text);
        EXPECT_EQ(got.id & 0xFFFF, want.id & 0xFFFF);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style << " against " << want.style;
        EXPECT_EQ(got.exStyle, want.exStyle);
    }
}

TEST(Resources, ProgressTemplate)
{
    std::string bytes = TvunResource(RT_DIALOG, IDD_PROGRESS, kTvunLanguage);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.substr(0, 4), std::string("\x01\x00\xFF\xFF", 4)) << "not an extended template";
    Template t = TemplateReader(bytes).Read();
    EXPECT_EQ(t.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                          DS_CENTER | DS_SETFONT));
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.cx, 334);
    EXPECT_EQ(t.cy, 218);
    EXPECT_EQ(t.caption, "Tarvex Uninstaller");
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.typeface, "MS Sans Serif");
    EXPECT_EQ(t.weight, FW_NORMAL);
    EXPECT_EQ(t.italic, 0);
    EXPECT_EQ(t.charset, DEFAULT_CHARSET);
    const DWORD text = kChild | SS_LEFT | WS_GROUP;
    // The pictures are drawn by the window at their frames' sizes.
    const DWORD marker = WS_CHILD | SS_OWNERDRAW;
    ExpectItems(t, {
        {kNone, "Static", "", 110, 0, 223, 185, text, 0},
        {IDC_PROGRESS_CLOSE, "Button", "Close", 278, 196, 50, 14,
         kChild | WS_DISABLED | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
        {IDC_PROGRESS_DETAILS, "Button", "Details...", 206, 196, 50, 14,
         WS_CHILD | WS_DISABLED | WS_TABSTOP | BS_PUSHBUTTON, 0},
        // Three lines: complete, what was left, the restart.
        {IDC_PROGRESS_STATUS, "Static", "", 132, 155, 192, 26, text, 0},
        {kNone, "Static", "", 0, 0, 110, 185, kChild | SS_OWNERDRAW, 0},
        {IDC_PROGRESS_ICON, "Static", "", 132, 13, 20, 20, kChild | SS_OWNERDRAW, 0},
        {IDC_PROGRESS_TITLE, "Static", "", 164, 15, 162, 16, text, 0},
        {kNone, "Static", "Removing shared files", 164, 48, 132, 8, text, 0},
        {kNone, "Static", "Restoring backup files", 164, 64, 132, 9, text | SS_CENTERIMAGE, 0},
        {kNone, "Static", "Removing standard files", 164, 81, 132, 8, text, 0},
        {kNone, "Static", "Removing directories", 164, 97, 132, 8, text, 0},
        {kNone, "Static", "Removing registry entries", 164, 113, 132, 9, text | SS_CENTERIMAGE, 0},
        {IDC_PROGRESS_MARK_SHARED, "Static", "", 132, 43, 20, 16, marker, 0},
        {IDC_PROGRESS_MARK_BACKUPS, "Static", "", 132, 60, 20, 16, marker, 0},
        {IDC_PROGRESS_MARK_FILES, "Static", "", 132, 76, 20, 16, marker, 0},
        {IDC_PROGRESS_MARK_DIRECTORIES, "Static", "", 132, 92, 20, 16, marker, 0},
        {IDC_PROGRESS_MARK_REGISTRY, "Static", "", 132, 109, 20, 16, marker, WS_EX_TRANSPARENT},
        {kNone, "Static", "", 0, 185, 334, 1, kChild | SS_ETCHEDHORZ, 0},
    });
}

TEST(Resources, DetailsAndSharedFileTemplates)
{
    const DWORD frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    {
        SCOPED_TRACE("details");
        std::string bytes = TvunResource(RT_DIALOG, IDD_DETAILS, kTvunLanguage);
        ASSERT_FALSE(bytes.empty());
        Template t = TemplateReader(bytes).Read();
        EXPECT_EQ(t.style, frame | WS_VISIBLE);
        EXPECT_EQ(t.cx, 258);
        EXPECT_EQ(t.cy, 159);
        EXPECT_EQ(t.caption, "Details");
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_EQ(t.typeface, "MS Sans Serif");
        ExpectItems(t, {
            {IDC_DETAILS_CLOSE, "Button", "Close", 103, 140, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
            {IDC_DETAILS_TEXT, "Edit", "", 3, 4, 250, 130,
             kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL, 0},
        });
    }
    {
        SCOPED_TRACE("shared file");
        std::string bytes = TvunResource(RT_DIALOG, IDD_SHARED, kTvunLanguage);
        ASSERT_FALSE(bytes.empty());
        Template t = TemplateReader(bytes).Read();
        EXPECT_EQ(t.style, frame);
        EXPECT_EQ(t.cx, 232);
        EXPECT_EQ(t.cy, 84);
        EXPECT_EQ(t.caption, "Remove shared file");
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_EQ(t.typeface, "MS Sans Serif");
        const DWORD button = kChild | WS_TABSTOP;
        ExpectItems(t, {
            {IDC_SHARED_YES_TO_ALL, "Button", "Yes to all", 7, 63, 50, 14, button | BS_PUSHBUTTON, 0},
            {IDC_SHARED_YES, "Button", "Yes", 63, 63, 50, 14, button | BS_PUSHBUTTON, 0},
            {IDC_SHARED_NO, "Button", "No", 119, 63, 50, 14, button | BS_DEFPUSHBUTTON, 0},
            {IDC_SHARED_NO_TO_ALL, "Button", "No to all", 175, 63, 50, 14, button | BS_PUSHBUTTON, 0},
            // Six lines, a long path wrapped where it meets the edge.
            {IDC_SHARED_TEXT, "Static", "", 7, 7, 218, 48, kChild | SS_LEFT | SS_EDITCONTROL | WS_GROUP, 0},
        });
    }
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR parameter)
{
    reinterpret_cast<std::vector<WORD>*>(parameter)->push_back(language);
    return TRUE;
}

// Every resource carries the Finnish tag and no other.
TEST(Resources, OnlyTheFinnishLanguage)
{
    struct Resource {
        LPCSTR type;
        int id;
    } resources[] = {
        {RT_DIALOG, IDD_PROGRESS}, {RT_DIALOG, IDD_DETAILS},      {RT_DIALOG, IDD_SHARED}, {RT_DIALOG, IDD_IN_USE},
        {RT_GROUP_ICON, IDI_PROGRAM},
        {RT_MANIFEST, 1},
    };
    for (const Resource& r : resources) {
        SCOPED_TRACE(r.id);
        std::vector<WORD> languages;
        EnumResourceLanguagesA(TvunResources(), r.type, MAKEINTRESOURCEA(r.id), CollectLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(languages, std::vector<WORD>{1035});
    }
}

// The one image of an icon group: its directory entry and its pixels.
struct IconImage {
    BYTE width = 0, height = 0;
    WORD bitCount = 0;
    std::string dib;
};

IconImage OnlyIconImage(int groupId)
{
    IconImage image;
    std::string group = TvunResource(RT_GROUP_ICON, groupId, kTvunLanguage);
    if (group.size() < 6 + 14 || group[4] != 1 || group[5] != 0)
        return image;
    image.width = static_cast<BYTE>(group[6]);
    image.height = static_cast<BYTE>(group[7]);
    image.bitCount = static_cast<WORD>(static_cast<BYTE>(group[12]) | static_cast<BYTE>(group[13]) << 8);
    int iconId = static_cast<BYTE>(group[18]) | static_cast<BYTE>(group[19]) << 8;
    image.dib = TvunResource(RT_ICON, iconId, kTvunLanguage);
    return image;
}

// The executable's own icon, which Explorer shows; the windows draw theirs.
TEST(Resources, Images)
{
    IconImage program = OnlyIconImage(IDI_PROGRAM);
    EXPECT_EQ(program.width, 32);
    EXPECT_EQ(program.height, 32);
    EXPECT_EQ(program.bitCount, 4);
}

TEST(Resources, ExecutableStaysSmall)
{
    EXPECT_LE(ReadFileBytes(TvunPath()).size(), 64u * 1024);
}

}  // namespace
