// Numbers as text without the printf family: decimal and hexadecimal
// digits padded with zeros to a width.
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

}  // namespace tvpack
