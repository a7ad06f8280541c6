// tvpack's commands run in-process on scratch files, for the tests of
// tvpack built natively and for Windows. Portable C++.
#ifndef TVUN_TESTS_SUPPORT_TVPACKRUN_H
#define TVUN_TESTS_SUPPORT_TVPACKRUN_H

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct TvpackResult {
    int code;
    std::string out;
    std::string err;
};

TvpackResult Tvpack(const std::vector<std::string>& arguments);

std::string Slurp(const std::filesystem::path& path);
void Spill(const std::filesystem::path& path, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // A path inside the folder, in UTF-8 as tvpack takes it.
    std::string operator/(const std::string& name) const { return (path_ / name).u8string(); }
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// A small PE image (headers, a code section and the resource that marks
// the uninstaller) that stands in for the uninstaller where no tvun.exe
// runs.
std::string MinimalImage();

// Packs manifest text into a copy of MinimalImage() as dir/packed.exe,
// with the options given; the packed bytes.
std::string PackText(const TempDir& dir, const std::string& manifest, const std::vector<std::string>& options = {});

// A manifest text (a dump's) without its comment lines.
std::string WithoutComments(const std::string& text);

// The plain block of packed bytes.
std::string PlainOf(const std::string& packed);

// UTF-8 text as UTF-16LE units, by the platform's converter.
std::string Utf16Le(const std::string& utf8);

// A file of the source tree by its path there, such as "docs/api.md".
std::string SourceFile(const std::string& relative);

// An example file of docs/manifest.md: the indented block after the line
// "<!-- example: NAME -->", without its four-space indentation.
std::string DocsExample(const std::string& name);

}  // namespace testsupport

#endif
