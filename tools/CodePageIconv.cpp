// The code-page converter of the native build: glibc's iconv, which
// refuses what it cannot convert unless asked to transliterate.
#include "tools/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace codepage {

namespace {

// The whole of input through one iconv descriptor; false on any refused
// or irreversibly converted byte.
bool Convert(const char* to, const char* from, const std::string& input, std::string& output)
{
    output.clear();
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    std::string buffer(input.size() * 4 + 16, '\0');
    bool ok = true;
    for (;;) {
        char* out = &buffer[0];
        size_t outLeft = buffer.size();
        size_t converted = iconv(converter, inLeft > 0 ? &in : nullptr, &inLeft, &out, &outLeft);
        output.append(buffer.data(), buffer.size() - outLeft);
        if (converted == static_cast<size_t>(-1) && errno == E2BIG)
            continue;
        // A count above 0 reports substitutions.
        ok = converted == 0 && inLeft == 0;
        break;
    }
    iconv_close(converter);
    return ok;
}

std::string PageName(unsigned page)
{
    return "CP" + std::to_string(page);
}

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

bool Decode(const std::string& bytes, unsigned page, std::string& utf8)
{
    return Convert("UTF-8", PageName(page).c_str(), bytes, utf8);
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
