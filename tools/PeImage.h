// How far a Windows executable's own image reaches in its file, to tell an
// uninstaller that carries no block from one whose block is damaged.
#ifndef TVUN_TOOLS_PEIMAGE_H
#define TVUN_TOOLS_PEIMAGE_H

#include <string>

namespace tvpack {

// True when file is a PE image with nothing after its headers and
// sections but, at most, the certificate table of a signature.
bool HoldsOnlyImage(const std::string& file);

}  // namespace tvpack

#endif
