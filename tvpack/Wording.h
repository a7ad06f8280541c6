// How tvpack words what a block holds, in the forms that a manifest reads
// back: texts in UTF-8, last-write times and versions. The manifest is
// written (dump, reg) and read in them, and check words its lines with
// them. Portable C++.
#ifndef TVUN_TVPACK_WORDING_H
#define TVUN_TVPACK_WORDING_H

#include <cstdint>
#include <string>

namespace tvpack {

// The blanks between a manifest line's fields: space and TAB. A text that
// starts or ends with one is written quoted.
bool IsBlank(char c);

// A text of the block (bytes of codePage; 0: UTF-8 already) as a manifest
// field: in UTF-8 from the code page, as it is when that reads back
// unchanged, else quoted with escapes (bytes the page does not define as
// \xHH); $ doubled. startOfLine: where a # or [ would begin a comment or a
// section.
std::string FormatText(const std::string& bytes, unsigned codePage, bool startOfLine = false);
// A path as FormatText words it, but a folder name at its start written as
// the variable it came from (${Programs}), not with its $ doubled.
std::string FormatPath(const std::string& bytes, unsigned codePage, bool startOfLine = false);

// Last-write times: "YYYY-MM-DD HH:MM:SS[.fffffff]" (UTC) or "HIGH:LOW".
std::string FormatFileTime(uint32_t high, uint32_t low);
bool ParseFileTime(const std::string& text, uint32_t& high, uint32_t& low);

// Dotted versions "a.b.c.d", each part 0 to 65535.
std::string FormatVersion(uint32_t ms, uint32_t ls);
bool ParseVersion(const std::string& text, uint32_t& ms, uint32_t& ls);

}  // namespace tvpack

#endif
