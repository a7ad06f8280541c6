// Numbers as text without the printf family: decimal and hexadecimal
// digits padded with zeros to a width, and decimal numbers read back.
#include "tvblock/Digits.h"

namespace tvpack {

namespace {

std::string Digits(uint64_t value, size_t width, unsigned base)
{
    std::string text;
    do {
        text.insert(text.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value != 0);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

std::string Decimal(uint64_t value, size_t width)
{
    return Digits(value, width, 10);
}

std::string Hex(uint64_t value, size_t width)
{
    return Digits(value, width, 16);
}

bool ParseDecimal(const std::string& text, uint32_t& number)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (!IsDecimalDigit(c))
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace tvpack
