// The path rule in the ANSI code page in force, in which the ...A calls
// read every path.
#include "run/AnsiPath.h"

#include <windows.h>

namespace {

LeadBytes AnsiLead;
uint8_t AnsiLeadKnown;

}  // namespace

const LeadBytes& AnsiLeadBytes()
{
    if (!AnsiLeadKnown) {
        for (uint32_t byte = 0; byte <= 0xFF; ++byte) {
            BOOL lead = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(byte));
            if (lead)
                SetLeadByte(AnsiLead, static_cast<uint8_t>(byte));
        }
        AnsiLeadKnown = 1;
    }
    return AnsiLead;
}

PathVerdict JudgeAnsiPath(const char* path)
{
    return JudgePath(path, AnsiLeadBytes(), 0);
}
