// Lists a staged installation folder as the Files and Directories sections
// of a manifest, in an order that the uninstaller removes completely.
#include "tools/tvpackScan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/FileIo.h"
#include "tools/Manifest.h"
#include "tools/ManifestChecks.h"

namespace tvpack {

namespace {

namespace fs = std::filesystem;

size_t Depth(const std::string& path)
{
    return static_cast<size_t>(std::count(path.begin(), path.end(), '\\'));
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
        error = "--as needs the Windows path of the folder, such as C:\\Program Files\\Example";
        return false;
    }
    std::error_code code;
    fs::path root = LocalPath(folder);
    if (!fs::is_directory(root, code)) {
        error = folder + ": not a folder";
        return false;
    }
    fs::recursive_directory_iterator walk(root, code);
    if (code) {
        error = folder + ": " + code.message();
        return false;
    }
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(code)) {
        if (code)
            break;
        std::string windows = base;
        fs::path relative = walk->path().lexically_relative(root);
        for (const fs::path& part : relative) {
            std::string name = part.u8string();
            std::string problem = WindowsNameProblem(name);
            if (!problem.empty()) {
                error = walk->path().u8string() + ": " + problem;
                return false;
            }
            if (windows.back() != '\\')
                windows += '\\';
            windows += name;
        }
        // Links are listed, not followed: the uninstaller removes the link,
        // a link to a directory as a directory.
        std::error_code dangling;
        bool isDirectory = walk->is_directory(dangling);
        if (isDirectory)
            directories.push_back(windows);
        else
            files.push_back(windows);
    }
    if (code) {
        error = folder + ": " + code.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    // The uninstaller removes directories one by one and only when empty:
    // deeper ones first, so that each comes after everything inside it.
    std::sort(directories.begin(), directories.end(), [](const std::string& a, const std::string& b) {
        size_t depthA = Depth(a);
        size_t depthB = Depth(b);
        return depthA != depthB ? depthA > depthB : a < b;
    });
    directories.push_back(base);
    return true;
}

std::string FormatScan(const std::vector<std::string>& files, const std::vector<std::string>& directories)
{
    std::string text = "[Files]\n";
    for (const std::string& file : files)
        text += QuoteField(file, true) + "\n";
    text += "\n[Directories]\n";
    for (const std::string& directory : directories)
        text += QuoteField(directory, true) + "\n";
    return text;
}

}  // namespace tvpack
