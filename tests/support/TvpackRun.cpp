// tvpack's commands run in-process on scratch files, for the tests of
// tvpack built natively and for Windows. Portable C++.
#include "tests/support/TvpackRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "res/resource.h"
#include "tests/support/UniqueName.h"
#include "tvpack/tvpack.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif
#include "tvblock/PackedBlock.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

void Put(std::string& bytes, size_t at, uint32_t value, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

TvpackResult Tvpack(const std::vector<std::string>& arguments)
{
    tvpack::Sink out;
    tvpack::Sink err;
    int code = tvpack::RunTvpack(arguments, out, err);
    return TvpackResult{code, out.Text(), err.Text()};
}

std::string Slurp(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void Spill(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir()
{
    path_ = fs::temp_directory_path() / UniqueName("tvpack");
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::string path = *this / name;
    Spill(path, bytes);
    return path;
}

std::string MinimalImage()
{
    // DOS header, "PE\0\0" at 0x40, the file header, a PE32 optional header
    // of 224 bytes, two section headers; headers fill 0x200 bytes, the code
    // section's raw data the next 0x200, and the resource section's, which
    // holds the uninstaller's mark (RCDATA 120, language 0x40B), the 0x200
    // after that.
    const std::string mark = UNINSTALLER_MARK_TEXT;
    std::string image(0x600, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put(image, 0x3C, 0x40, 4);
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    size_t header = 0x44;
    Put(image, header, 0x14C, 2);
    Put(image, header + 2, 2, 2);
    Put(image, header + 16, 224, 2);
    Put(image, header + 18, 0x102, 2);
    size_t optional = header + 20;
    Put(image, optional, 0x10B, 2);
    Put(image, optional + 60, 0x200, 4);
    Put(image, optional + 92, 16, 4);
    Put(image, optional + 96 + 8 * 2, 0x2000, 4);
    Put(image, optional + 96 + 8 * 2 + 4, static_cast<uint32_t>(0x58 + mark.size()), 4);
    size_t section = optional + 224;
    image.replace(section, 5, ".text");
    Put(image, section + 8, 0x200, 4);
    Put(image, section + 12, 0x1000, 4);
    Put(image, section + 16, 0x200, 4);
    Put(image, section + 20, 0x200, 4);
    section += 40;
    image.replace(section, 5, ".rsrc");
    Put(image, section + 8, 0x200, 4);
    Put(image, section + 12, 0x2000, 4);
    Put(image, section + 16, 0x200, 4);
    Put(image, section + 20, 0x400, 4);
    for (size_t i = 0x200; i < 0x400; ++i)
        image[i] = static_cast<char>(0x5A + i % 7);
    // Root, type and name directories of one id entry each, then the data
    // entry and the mark's bytes.
    size_t resources = 0x400;
    const uint32_t entries[3][2] = {{10, 0x80000018u}, {IDR_UNINSTALLER_MARK, 0x80000030u}, {0x40B, 0x48}};
    for (size_t level = 0; level < 3; ++level) {
        Put(image, resources + 0x18 * level + 14, 1, 2);
        Put(image, resources + 0x18 * level + 16, entries[level][0], 4);
        Put(image, resources + 0x18 * level + 20, entries[level][1], 4);
    }
    Put(image, resources + 0x48, 0x2058, 4);
    Put(image, resources + 0x4C, static_cast<uint32_t>(mark.size()), 4);
    image.replace(resources + 0x58, mark.size(), mark);
    return image;
}

std::string PackText(const TempDir& dir, const std::string& manifest, const std::vector<std::string>& options)
{
    std::string exe = dir.Write("image.exe", MinimalImage());
    std::string manifestPath = dir.Write("m.txt", manifest);
    std::string out = dir / "packed.exe";
    std::vector<std::string> arguments = {"pack", exe, manifestPath, out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    TvpackResult packed = Tvpack(arguments);
    EXPECT_EQ(packed.code, 0) << packed.err;
    return Slurp(out);
}

std::string PlainOf(const std::string& packed)
{
    std::string plain;
    std::string error;
    EXPECT_TRUE(tvpack::UnpackBlock(packed, plain, error)) << error;
    return plain;
}

std::string Utf16Le(const std::string& utf8)
{
#ifdef _WIN32
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), NULL, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    std::string bytes;
    for (wchar_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
#else
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    std::string bytes(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = &bytes[0];
    size_t outLeft = bytes.size();
    size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    EXPECT_EQ(converted, 0u);
    bytes.resize(bytes.size() - outLeft);
    return bytes;
#endif
}

std::string WithoutComments(const std::string& text)
{
    std::istringstream lines(text);
    std::string result;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '#')
            result += line + "\n";
    }
    return result;
}

std::string SourceFile(const std::string& relative)
{
    std::string path = std::string(TVUN_SOURCE_DIR) + "/" + relative;
#ifdef _WIN32
    // The Unix root is drive Z: in the Wine prefix.
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    path = "Z:" + path;
#endif
    return Slurp(path);
}

std::string DocsExample(const std::string& name)
{
    std::istringstream doc(SourceFile("docs/manifest.md"));
    std::string marker = "<!-- example: " + name + " -->";
    std::string line;
    while (std::getline(doc, line) && line != marker) {
    }
    EXPECT_EQ(line, marker) << "no " << marker << " in docs/manifest.md";
    std::string text;
    bool started = false;
    while (std::getline(doc, line)) {
        if (line.empty()) {
            if (started)
                text += "\n";
            continue;
        }
        if (line.compare(0, 4, "    ") != 0) {
            if (started)
                break;
            continue;
        }
        started = true;
        text += line.substr(4) + "\n";
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
        text.pop_back();
    return text;
}

}  // namespace testsupport
