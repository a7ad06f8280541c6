// What tvpack and the library take for the uninstaller to pack: a whole
// PE32 image, its headers and sections inside the file, that carries the
// uninstaller's mark. Portable C++.
#ifndef TVUN_TVBLOCK_UNINSTALLERIMAGE_H
#define TVUN_TVBLOCK_UNINSTALLERIMAGE_H

#include <string>

namespace tvpack {

// Why image is not an uninstaller to pack a copy of; empty when it is.
std::string UninstallerImageProblem(const std::string& image);

}  // namespace tvpack

#endif
