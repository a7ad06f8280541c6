// How tvpack check words what a run would do, as the run's log words it.
#include "run/dry/CheckWords.h"

#include "core/SystemNames.h"
#include "run/AnsiPath.h"
#include "run/FileRemoval.h"
#include "tvblock/CodePage.h"
#include "tvblock/Digits.h"
#include "tvpack/Wording.h"

namespace tvpack {

std::string Bytes(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data), static_cast<size_t>(buffer.Length));
}

std::string Shown(const std::string& text)
{
    // The page follows the encoding currently chosen for names, so the same bytes can read
    // differently before and after that choice is made.
    unsigned page = TextsAreUtf8() ? codepage::kUtf8Page : GetACP();
    std::string utf8;
    return codepage::ToUtf8(text, page, utf8) ? utf8 : FormatText(text, page);
}

std::string ErrorWords(DWORD error)
{
    ByteBuffer text;
    TakeErrorText(error, text);
    std::string words = "error ";
    words += Decimal(error, 0);
    words += ": ";
    words += text.Length > 0 ? Shown(Bytes(text)) : std::string("(no system text)");
    return words;
}

std::string RefusalWords(const std::string& line)
{
    // Asks the same two questions in the same order as ReleaseSharedFilesIn, the path rule before
    // the name's form. It expects a line that one of them refused: one that passes both would be
    // worded as error 0.
    PathVerdict verdict = JudgeAnsiPath(line.c_str());
    if (verdict != PathAccepted)
        return PathReason(verdict);
    return ErrorWords(NameError(line.c_str(), PathName));
}

std::string ElementLine(const char* outcome, const std::string& subject, const std::string& detail)
{
    std::string line = outcome;
    line += '\t';
    line += Shown(subject);
    // Without a detail its tab goes too, so the line has two fields instead of three.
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
    // Tested before IsLeft, as RemoveSharedFile does, so that a scheduled file gets its own
    // outcome.
    if (error == ERROR_SUCCESS_REBOOT_REQUIRED)
        return "scheduled for the restart";
    return IsLeft(error) ? "left" : "already gone";
}

}  // namespace tvpack
