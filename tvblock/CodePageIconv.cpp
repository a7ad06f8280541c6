// The code-page converter of the native build: glibc's iconv, which
// refuses what it cannot convert unless asked to transliterate. Its state
// is flushed at the end of every text, and bytes are read back one
// character of the page at a time, as Windows reads them: glibc's 1255
// and 1258 converters would otherwise hold a letter back and join it with
// the combining mark that follows.
#include "tvblock/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace codepage {

namespace {

enum PieceOutcome { PieceConverted, PieceIncomplete, PieceRefused };

// input through the converter, from its initial state, and the state
// flushed; a count above 0 reports substitutions, which refuse.
PieceOutcome ConvertPiece(iconv_t converter, const char* input, size_t length, std::string& output)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input);
    size_t inLeft = length;
    char buffer[256];
    for (;;) {
        char* out = buffer;
        size_t outLeft = sizeof(buffer);
        size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, sizeof(buffer) - outLeft);
        if (converted == static_cast<size_t>(-1) && errno == E2BIG)
            continue;
        if (converted == static_cast<size_t>(-1))
            return errno == EINVAL ? PieceIncomplete : PieceRefused;
        if (converted != 0)
            return PieceRefused;
        break;
    }
    for (;;) {
        char* out = buffer;
        size_t outLeft = sizeof(buffer);
        size_t flushed = iconv(converter, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, sizeof(buffer) - outLeft);
        if (flushed == static_cast<size_t>(-1) && errno == E2BIG)
            continue;
        return flushed == static_cast<size_t>(-1) ? PieceRefused : PieceConverted;
    }
}

class Converter {
public:
    Converter(const char* to, const char* from) : converter_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (IsOpen())
            iconv_close(converter_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return converter_; }

private:
    iconv_t converter_;
};

// The whole of input as one text; false on any refused or irreversibly
// converted byte.
bool Convert(const char* to, const char* from, const std::string& input, std::string& output)
{
    output.clear();
    Converter converter(to, from);
    return converter.IsOpen() && ConvertPiece(converter.Get(), input.data(), input.size(), output) == PieceConverted;
}

std::string PageName(unsigned page)
{
    return "CP" + std::to_string(page);
}

// The longest byte sequence of one character in an ANSI code page.
const size_t kMaxCharacterBytes = 2;

}  // namespace

namespace platform {

bool Utf8ToCodePoints(const std::string& utf8, std::vector<uint32_t>& points)
{
    std::string wide;
    points.clear();
    if (!Convert("UTF-32LE", "UTF-8", utf8, wide))
        return false;
    for (size_t at = 0; at + 4 <= wide.size(); at += 4) {
        uint32_t point = 0;
        for (int i = 3; i >= 0; --i)
            point = (point << 8) | static_cast<uint8_t>(wide[at + i]);
        points.push_back(point);
    }
    return true;
}

bool Encode(const std::string& utf8, unsigned page, std::string& bytes)
{
    return Convert(PageName(page).c_str(), "UTF-8", utf8, bytes);
}

bool EncodeDecomposed(const std::string& utf8, unsigned page, std::string& bytes)
{
    // glibc writes a letter that the page lacks as the page's letter and
    // combining mark by itself.
    return Encode(utf8, page, bytes);
}

// Each character of the page on its own: a lead byte waits for its trail
// byte, a letter never waits for a mark. A run of bytes below 0x80 goes
// through as one piece: no combining mark is among them, and the flush at
// its end lets its last letter go before any mark after it.
bool Decode(const std::string& bytes, unsigned page, std::string& utf8)
{
    utf8.clear();
    Converter converter("UTF-8", PageName(page).c_str());
    if (!converter.IsOpen())
        return false;
    size_t from = 0;
    size_t length = 1;
    while (from < bytes.size()) {
        if (length == 1) {
            while (from + length < bytes.size() && static_cast<unsigned char>(bytes[from]) < 0x80 &&
                   static_cast<unsigned char>(bytes[from + length]) < 0x80)
                ++length;
        }
        PieceOutcome outcome = ConvertPiece(converter.Get(), bytes.data() + from, length, utf8);
        if (outcome == PieceConverted) {
            from += length;
            length = 1;
            continue;
        }
        if (outcome == PieceRefused || length == kMaxCharacterBytes || from + length == bytes.size())
            return false;
        ++length;
    }
    return true;
}

bool Utf16LeToUtf8(const std::string& bytes, std::string& utf8)
{
    return Convert("UTF-8", "UTF-16LE", bytes, utf8);
}

// A byte that begins a character of two is an incomplete character alone.
bool IsLeadByte(unsigned page, uint8_t byte)
{
    iconv_t converter = iconv_open("UTF-8", PageName(page).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    char input[1] = {static_cast<char>(byte)};
    char* in = input;
    size_t inLeft = sizeof(input);
    char output[8];
    char* out = output;
    size_t outLeft = sizeof(output);
    size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    bool lead = converted == static_cast<size_t>(-1) && errno == EINVAL;
    iconv_close(converter);
    return lead;
}

}  // namespace platform

}  // namespace codepage
