// The lines that a step's loop records as left without handing them to
// its hands, found in its failure list.
#include "run/dry/RefusedLines.h"

RefusedLines::RefusedLines(const ByteBuffer& failures) : failures_(failures), seen_(failures.Length)
{
}

std::vector<std::string> RefusedLines::Look(const std::string& lastLine)
{
    std::vector<std::string> refused;
    for (int32_t end = failures_.Find("\r\n", seen_, 1); end != -1; end = failures_.Find("\r\n", seen_, 1)) {
        std::string entry(reinterpret_cast<const char*>(failures_.Data) + seen_, static_cast<size_t>(end - seen_));
        seen_ = end + 2;
        if (entry != lastLine)
            refused.push_back(entry);
    }
    return refused;
}
