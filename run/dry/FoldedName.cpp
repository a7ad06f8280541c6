// Names as Windows compares them: the wide text in the system's upper case
// (CharUpperBuffW).
#include "run/dry/FoldedName.h"

#include <windows.h>

#include <vector>

std::string FoldedName(const std::string& ansi)
{
    if (ansi.empty())
        return ansi;
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), NULL, 0);
    if (length <= 0)
        return ansi;
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
    CharUpperBuffW(wide.data(), static_cast<DWORD>(length));
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}
