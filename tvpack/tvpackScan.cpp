// Lists a staged installation folder as the Files and Directories sections
// of a manifest, in an order that the uninstaller removes completely.
#include "tvpack/tvpackScan.h"

#include <algorithm>

#include "tvblock/FileIo.h"
#include "tvblock/ManifestChecks.h"
#include "tvpack/Manifest.h"

namespace tvpack {

namespace {

size_t Depth(const std::string& path)
{
    return static_cast<size_t>(std::count(path.begin(), path.end(), '\\'));
}

// A name from the disk as manifest text: its $ signs are dollars.
std::string Literal(const std::string& name)
{
    std::string text;
    for (char c : name)
        text += c == '$' ? std::string("$$") : std::string(1, c);
    return text;
}

// The --as path as manifest text: ${NAME} stays a variable, any other $
// is a dollar sign.
bool RootSource(const std::string& path, std::string& source, std::string& error)
{
    source.clear();
    for (size_t at = 0; at < path.size();) {
        if (path.compare(at, 2, "${") != 0) {
            source += Literal(path.substr(at, 1));
            ++at;
            continue;
        }
        size_t close = path.find('}', at);
        std::string name = close == std::string::npos ? std::string() : path.substr(at + 2, close - at - 2);
        if (!IsVariableName(name)) {
            error = "--as " + path + ": ${ starts a variable, ${NAME} with a NAME of letters, digits and _";
            return false;
        }
        source += path.substr(at, close + 1 - at);
        at = close + 1;
    }
    return true;
}

// Lists what folder holds under its Windows path, descending into the
// directories but not into links: the uninstaller removes the link, a
// link to a directory as a directory.
bool ScanFolder(const std::string& folder, const std::string& windows, std::vector<std::string>& files,
                std::vector<std::string>& directories, std::string& error)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries)) {
        error = folder + ": cannot read the folder";
        return false;
    }
    for (const FolderEntry& entry : entries) {
        std::string local = JoinPath(folder, entry.name);
        std::string problem = WindowsNameProblem(entry.name);
        if (!problem.empty()) {
            error = local + ": " + problem;
            return false;
        }
        std::string path = (windows.back() == '\\' ? windows : windows + "\\") + Literal(entry.name);
        if (!entry.isDirectory) {
            files.push_back(path);
            continue;
        }
        directories.push_back(path);
        if (!entry.isLink && !ScanFolder(local, path, files, directories, error))
            return false;
    }
    return true;
}

}  // namespace

bool ScanInstallation(const std::string& folder, const std::string& windowsPath, std::vector<std::string>& files,
                      std::vector<std::string>& directories, std::string& error)
{
    files.clear();
    directories.clear();
    std::string base = windowsPath;
    while (base.size() > 3 && base.back() == '\\')
        base.pop_back();
    if (base.empty()) {
        error = "--as needs the Windows path of the folder, such as C:\\Program Files\\Example or ${INSTDIR}";
        return false;
    }
    // A variable's value is checked when the manifest is packed.
    std::string problem = base.compare(0, 2, "${") == 0 ? std::string() : FullPathProblem(base);
    if (!problem.empty()) {
        error = "--as: " + problem + "; give the folder's full Windows path, or a variable such as ${INSTDIR}";
        return false;
    }
    std::string root;
    if (!RootSource(base, root, error))
        return false;
    if (!IsFolder(folder)) {
        error = folder + ": not a folder";
        return false;
    }
    if (!ScanFolder(folder, root, files, directories, error))
        return false;
    std::sort(files.begin(), files.end());
    // The uninstaller removes directories one by one and only when empty:
    // deeper ones first, so that each comes after everything inside it.
    std::sort(directories.begin(), directories.end(), [](const std::string& a, const std::string& b) {
        size_t depthA = Depth(a);
        size_t depthB = Depth(b);
        return depthA != depthB ? depthA > depthB : a < b;
    });
    directories.push_back(root);
    return true;
}

std::string FormatScan(const std::vector<std::string>& files, const std::vector<std::string>& directories)
{
    std::string text = "[Files]\n";
    for (const std::string& file : files)
        text += file + "\n";
    text += "\n[Directories]\n";
    for (const std::string& directory : directories)
        text += directory + "\n";
    return text;
}

}  // namespace tvpack
