// Numbers as text without the printf family, which would add its
// floating-point formatter to tvpack.exe: decimal and hexadecimal digits
// padded with zeros to a width, and decimal numbers read back.
#ifndef TVUN_TVBLOCK_DIGITS_H
#define TVUN_TVBLOCK_DIGITS_H

#include <cstdint>
#include <string>

namespace tvpack {

std::string Decimal(uint64_t value, size_t width);
// Capital letters.
std::string Hex(uint64_t value, size_t width);

inline bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits only, up to 2^32 - 1.
bool ParseDecimal(const std::string& text, uint32_t& number);

}  // namespace tvpack

#endif
