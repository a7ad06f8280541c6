// The names of the temporary files that a whole write goes through.
#include "tvblock/TemporaryNames.h"

#include "tvblock/Digits.h"
#include "tvblock/FileIo.h"

namespace tvpack {

namespace {

uint64_t nameState = 0;
bool nameStateSeeded = false;

// splitmix64: every seed gives a long run of distinct names.
uint64_t NextDraw()
{
    if (!nameStateSeeded) {
        nameState = ClockSeed();
        nameStateSeeded = true;
    }
    uint64_t z = (nameState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

std::string NextTemporaryName()
{
    return "tvpack-" + Hex(NextDraw(), 16) + ".partial";
}

void SeedTemporaryNames(uint64_t seed)
{
    nameState = seed;
    nameStateSeeded = true;
}

}  // namespace tvpack
