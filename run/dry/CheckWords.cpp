// How tvpack check words what a run would do, as the run's log words it.
#include "run/dry/CheckWords.h"

#include "core/RunLog.h"
#include "run/FileRemoval.h"
#include "tvblock/CodePage.h"
#include "tvblock/Digits.h"
#include "tvpack/Wording.h"

namespace tvpack {

std::string Bytes(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data), static_cast<size_t>(buffer.Length));
}

std::string Shown(const std::string& ansi)
{
    std::string utf8;
    return codepage::ToUtf8(ansi, GetACP(), utf8) ? utf8 : FormatText(ansi, GetACP());
}

std::string ErrorWords(DWORD error)
{
    char text[512];
    std::string words = "error ";
    words += Decimal(error, 0);
    words += ": ";
    words += Shown(SystemErrorText(error, text, sizeof(text)));
    return words;
}

std::string ElementLine(const char* outcome, const std::string& subject, const std::string& detail)
{
    std::string line = outcome;
    line += '\t';
    line += Shown(subject);
    if (!detail.empty()) {
        line += '\t';
        line += detail;
    }
    line += '\n';
    return line;
}

const char* OutcomeOf(DWORD error)
{
    if (error == ERROR_SUCCESS)
        return "removed";
    return IsLeft(error) ? "left" : "already gone";
}

}  // namespace tvpack
