// The names of the temporary files that a whole write goes through,
// "tvpack-<16 hex digits>.partial": drawn from a state that starts from the
// clock and the process, or from the seed a test gives.
#ifndef TVUN_TVBLOCK_TEMPORARYNAMES_H
#define TVUN_TVBLOCK_TEMPORARYNAMES_H

#include <cstdint>
#include <string>

namespace tvpack {

// Names already taken are passed over; this many in a row is no chance.
const int kTemporaryAttempts = 64;

// The next name of the draw, without a folder.
std::string NextTemporaryName();

// Where the draw starts on this machine: the clock and the process, read
// by each platform's file calls.
uint64_t ClockSeed();

}  // namespace tvpack

#endif
