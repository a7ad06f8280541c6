// tvpack check in the native build: it looks at the files and registry of
// the machine that the uninstaller runs on, which only Windows has.
#include "tvpack/tvpackCheck.h"

namespace tvpack {

int CheckPacked(const std::string& packedPath, Sink&, Sink& err)
{
    err << "tvpack: " << packedPath
        << ": check needs the Windows build, tvpack.exe, run on the machine that the uninstaller is to run on: it "
           "looks at that machine's files and registry\n";
    return 2;
}

}  // namespace tvpack
