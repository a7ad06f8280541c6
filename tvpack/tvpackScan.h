// Lists a staged installation folder as the Files and Directories sections
// of a manifest, in an order that the uninstaller removes completely.
#ifndef TVUN_TVPACK_TVPACKSCAN_H
#define TVUN_TVPACK_TVPACKSCAN_H

#include <string>
#include <vector>

namespace tvpack {

// Every file below folder, then every directory deepest first and the
// folder itself last, each as the manifest line of the Windows path it will
// have under windowsPath: a full path, or one that starts with a variable
// such as ${INSTDIR}, which stays a variable (any other $ is a dollar
// sign). False with error for another windowsPath, a folder that cannot be
// read or a name that Windows cannot hold.
bool ScanInstallation(const std::string& folder, const std::string& windowsPath, std::vector<std::string>& files,
                      std::vector<std::string>& directories, std::string& error);

// The two sections as manifest text.
std::string FormatScan(const std::vector<std::string>& files, const std::vector<std::string>& directories);

}  // namespace tvpack

#endif
