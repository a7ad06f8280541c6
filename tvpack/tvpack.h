// tvpack's commands: pack a manifest into a copy of the uninstaller, dump a
// packed copy's block as a manifest, scan a staged installation folder.
#ifndef TVUN_TVPACK_TVPACK_H
#define TVUN_TVPACK_TVPACK_H

#include <string>
#include <vector>

#include "tvpack/Sink.h"

namespace tvpack {

// Runs one command line (without the program name); the result is the
// process exit code: 0 done, 1 failed, 2 a wrong command line.
int RunTvpack(const std::vector<std::string>& arguments, Sink& out, Sink& err);

}  // namespace tvpack

#endif
