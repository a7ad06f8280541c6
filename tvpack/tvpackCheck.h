// tvpack check: what a run of a packed uninstaller would do on this
// machine now, decided by the run's own code with removals that only look.
// The Windows build's; the native build says that it needs Windows.
#ifndef TVUN_TVPACK_TVPACKCHECK_H
#define TVUN_TVPACK_TVPACKCHECK_H

#include <string>

#include "tvpack/Sink.h"

namespace tvpack {

// The exit code: 0 when a run would leave nothing, 1 when it would leave
// something (or end at once for want of rights), 2 when there is no block
// to read.
int CheckPacked(const std::string& packedPath, Sink& out, Sink& err);

}  // namespace tvpack

#endif
