// The lines that a step's loop records as left without handing them to
// its hands, those that the path rule refuses, found in its failure list.
#ifndef TVUN_RUN_DRY_REFUSEDLINES_H
#define TVUN_RUN_DRY_REFUSEDLINES_H

#include <string>
#include <vector>

#include "core/ByteBuffer.h"

// The loop records such a line before it takes up the next one: a look at
// the list whenever a line reaches the hands, and once the loop is done,
// finds them in order, as the entries added since the last look less the
// last line the hands had (that line's own entry when it was left).
class RefusedLines {
public:
    // failures: the list that the step records its lines in, as the step
    // begins.
    explicit RefusedLines(const ByteBuffer& failures);

    // The refused lines since the last look, in order; lastLine: the line
    // the hands had last (empty: none yet).
    std::vector<std::string> Look(const std::string& lastLine);

private:
    const ByteBuffer& failures_;
    int32_t seen_;
};

#endif
