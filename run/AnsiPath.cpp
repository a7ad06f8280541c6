// The path rule in the encoding of the block's texts: the ANSI code page
// in force, in which the ...A calls read every path, or UTF-8.
#include "run/AnsiPath.h"

#include <windows.h>

#include "core/SystemNames.h"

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

const LeadBytes& BlockLeadBytes()
{
    return TextsAreUtf8() ? kNoLeadBytes : AnsiLeadBytes();
}

PathVerdict JudgeAnsiPath(const char* path)
{
    return JudgePath(path, BlockLeadBytes(), 0);
}
