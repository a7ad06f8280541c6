// The switches of a run, read from its whole command line.
#include "run/Switches.h"

namespace {

// Inside a double-quoted stretch of the command line: an odd number of
// quotes stand before the position.
bool Quoted(const ByteBuffer& text, int32_t position)
{
    bool inside = false;
    for (int32_t i = 0; i < position; ++i) {
        if (text.Data[i] == '"')
            inside = !inside;
    }
    return inside;
}

uint8_t Has(const ByteBuffer& text, const char* name)
{
    return text.Find(name, 0, 1) != -1 ? 1 : 0;
}

}  // namespace

void ReadSwitches(const char* commandLine, RunSwitches& switches, ByteBuffer& logPath)
{
    ByteBuffer text(commandLine);
    text.ToUpper();
    // Only the first value is read from the command line itself: until it
    // is taken out, both hold the same bytes at the same places.
    uint8_t first = 1;
    for (int32_t at = text.Find("/LOG=", 0, 1); at != -1; at = text.Find("/LOG=", at + 5, 1)) {
        int32_t start = at + 5;
        bool toQuote = Quoted(text, at);
        if (text.At(start) == '"') {
            toQuote = true;
            ++start;
        }
        int32_t end = start;
        for (; end < text.Length; ++end) {
            uint8_t byte = text.At(end);
            if (byte == '"' || (!toQuote && (byte == ' ' || byte == '\t')))
                break;
        }
        if (first && end > start)
            logPath.Append(commandLine + start, end - start);
        first = 0;
        text.Erase(start, end - start);
    }
    switches.silent = Has(text, "/SILENT");
    switches.noRemove = Has(text, "/NOREMOVE");
    switches.msiCodes = Has(text, "/MSICODES");
    switches.closeApplications = Has(text, "/CLOSEAPPLICATIONS");
}
