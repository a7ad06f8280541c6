// Names as Windows compares them: the wide text in the system's upper case
// (CharUpperBuffW).
#include "run/dry/FoldedName.h"

#include <windows.h>

#include <vector>

#include "core/SystemNames.h"

// Turns text into the raw UTF-16 bytes of its upper case, so that "a" and "A" both give the bytes
// 41 00, while empty text, or text that the conversion refuses, comes back unchanged.
std::string FoldedName(const std::string& text)
{
    if (text.empty())
        return text;
    UINT page = TextsAreUtf8() ? CP_UTF8 : CP_ACP;
    int length = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    if (length <= 0)
        return text;
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(length));
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}
