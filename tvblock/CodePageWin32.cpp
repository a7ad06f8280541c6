// The code-page converter of the Windows build: MultiByteToWideChar and
// WideCharToMultiByte, with no best-fit mapping and no default character.
#include "tvblock/CodePage.h"

#include <windows.h>

#include <vector>

namespace codepage {

namespace {

// UTF-16 units; not std::wstring, whose code would double tvpack.exe's
// string code.
typedef std::vector<wchar_t> WideText;

// Refuses malformed input instead of replacing it: MB_ERR_INVALID_CHARS makes the call fail on
// bytes that the page does not define. On false, wide may hold leftovers and must not be used.
bool ToWide(const std::string& bytes, UINT page, WideText& wide)
{
    wide.clear();
    // The Win32 call treats a length of 0 as an error, so an empty text has to succeed here.
    if (bytes.empty())
        return true;
    // The first call only measures, in UTF-16 units; the second fills a buffer of exactly that
    // size, and a differing count is a failure.
    int length = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), NULL, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    int written =
        MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &wide[0], length);
    return written == length;
}

// UTF-8 takes neither flag nor default character; the ANSI pages take both.
bool FromWide(const WideText& wide, UINT page, std::string& bytes)
{
    bytes.clear();
    if (wide.empty())
        return true;
    bool utf8 = page == CP_UTF8;
    // WC_NO_BEST_FIT_CHARS keeps a lookalike from standing in for a character the page lacks. For
    // UTF-8, WC_ERR_INVALID_CHARS refuses an unpaired surrogate, and the call fails unless the
    // default-character pointer is NULL.
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(page, flags, wide.data(), static_cast<int>(wide.size()), NULL, 0, NULL,
                                     utf8 ? NULL : &usedDefault);
    // The measuring call already reports a default character, so a text that does not fit the page
    // is refused before bytes is filled.
    if (length <= 0 || usedDefault)
        return false;
    bytes.resize(static_cast<size_t>(length));
    int written = WideCharToMultiByte(page, flags, wide.data(), static_cast<int>(wide.size()), &bytes[0], length, NULL,
                                      utf8 ? NULL : &usedDefault);
    return written == length && !usedDefault;
}

}  // namespace

namespace platform {

bool Utf8ToCodePoints(const std::string& utf8, std::vector<uint32_t>& points)
{
    WideText wide;
    points.clear();
    if (!ToWide(utf8, CP_UTF8, wide))
        return false;
    for (size_t at = 0; at < wide.size(); ++at) {
        uint32_t unit = static_cast<uint16_t>(wide[at]);
        // Two surrogates make one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The low unit needs no check, since ToWide's strict conversion from UTF-8 yields
        // surrogates only in pairs.
        if (unit >= 0xD800 && unit < 0xDC00 && at + 1 < wide.size()) {
            uint32_t low = static_cast<uint16_t>(wide[++at]);
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        points.push_back(unit);
    }
    return true;
}

bool Encode(const std::string& utf8, unsigned page, std::string& bytes)
{
    WideText wide;
    return ToWide(utf8, CP_UTF8, wide) && FromWide(wide, page, bytes);
}

// The letters decomposed (FoldStringW's MAP_COMPOSITE, found on every NT
// system), then joined again wherever the page holds the joined letter.
bool EncodeDecomposed(const std::string& utf8, unsigned page, std::string& bytes)
{
    bytes.clear();
    WideText wide;
    // Unlike Encode, an empty text is false here: FoldStringW takes no length of 0, and there is
    // no letter to describe.
    if (!ToWide(utf8, CP_UTF8, wide) || wide.empty())
        return false;
    // Decomposing can lengthen the text, so the folded size is measured first.
    int length = FoldStringW(MAP_COMPOSITE, wide.data(), static_cast<int>(wide.size()), NULL, 0);
    if (length <= 0)
        return false;
    WideText folded(static_cast<size_t>(length));
    if (FoldStringW(MAP_COMPOSITE, wide.data(), static_cast<int>(wide.size()), &folded[0], length) != length)
        return false;
    // WC_COMPOSITECHECK does the joining. A mark left over that the page lacks sets usedDefault
    // and ends in false.
    DWORD flags = WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(page, flags, folded.data(), length, NULL, 0, NULL, &usedDefault);
    if (size <= 0 || usedDefault)
        return false;
    bytes.resize(static_cast<size_t>(size));
    int written = WideCharToMultiByte(page, flags, folded.data(), length, &bytes[0], size, NULL, &usedDefault);
    return written == size && !usedDefault;
}

// When the page does not define the bytes, ToWide fails first and utf8 keeps its old content.
bool Decode(const std::string& bytes, unsigned page, std::string& utf8)
{
    WideText wide;
    return ToWide(bytes, page, wide) && FromWide(wide, CP_UTF8, utf8);
}

bool Utf16LeToUtf8(const std::string& bytes, std::string& utf8)
{
    // Low byte first: 42 01 becomes 0x0142. An odd last byte would be dropped here, so
    // codepage::Utf16LeToUtf8 checks the length beforehand; FromWide refuses unpaired surrogates.
    WideText wide(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] =
            static_cast<wchar_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return FromWide(wide, CP_UTF8, utf8);
}

bool IsLeadByte(unsigned page, uint8_t byte)
{
    return IsDBCSLeadByteEx(page, byte) != 0;
}

}  // namespace platform

}  // namespace codepage
