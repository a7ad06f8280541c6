// Times the block pipeline (load, both layers, header, split, and the line
// loops of every section) on blocks of about 1 MB and 10 MB whose lines name
// nothing, and prints the ratio of the two times: linear work gives about 10.
// Also times a failure list grown line by line, as the removal steps grow
// theirs (every append reallocates the block to its exact size).
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/ByteBuffer.h"
#include "info/UninstallInfo.h"
#include "tvblock/BlockWriter.h"

namespace {

// A Files section of about the given size; the other text sections get a
// tenth of it each.
blockwriter::Contents MakeContents(size_t bytes)
{
    blockwriter::Contents c;
    c.productName = "Bench";
    std::string files;
    std::string other;
    // The other sections add about three tenths to the Files section.
    for (size_t i = 0; files.size() * 13 < bytes * 10; ++i) {
        std::string line = "C:\\bench\\nowhere\\folder" + std::to_string(i % 100) + "\\file" + std::to_string(i) + ".dat\r\n";
        files += line;
        if (i % 10 == 0)
            other += line;
    }
    c.shared = other;
    c.backups = other;
    c.files = files;
    c.directories = other;
    c.registry = std::string(32, '\0');
    return c;
}

int32_t CountLines(ByteBuffer& text)
{
    ByteBuffer line;
    int32_t cursor = 0;
    int32_t lines = 0;
    while (text.HasIndex(cursor)) {
        text.ReadLine(&cursor, line, 0);
        if (line.Length > 2)
            ++lines;
    }
    return lines;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The best of a few runs: the pipeline is deterministic, so the minimum is
// its cost without the machine's noise.
double TimePipeline(const std::string& path, int32_t& lines)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        QueryPerformanceCounter(&start);
        ByteBuffer info;
        if (LoadUninstallInfo(path.c_str(), info) != Loaded) {
            fprintf(stderr, "block did not load\n");
            return -1;
        }
        ByteBuffer header;
        int32_t cursor = 0;
        info.ReadLine(&cursor, header, 1);
        ByteBuffer product;
        HeaderField(header, ProductNameField, product);
        SectionTexts sections;
        SplitSections(info, sections);
        lines = CountLines(sections.Shared) + CountLines(sections.Backups) + CountLines(sections.Files) +
                CountLines(sections.Directories);
        QueryPerformanceCounter(&end);
        double seconds = Seconds(start, end);
        if (seconds < best)
            best = seconds;
    }
    return best;
}

// Appends lines of a failure list's usual length one by one.
double TimeAppends(int32_t lines)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        QueryPerformanceCounter(&start);
        ByteBuffer list;
        for (int32_t i = 0; i < lines; ++i)
            list.Append("C:\\Program Files\\Bench\\folder\\held file.dat", 0).Append("\r\n", 0);
        QueryPerformanceCounter(&end);
        double seconds = Seconds(start, end);
        if (seconds < best)
            best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : ".";
    const size_t sizes[2] = {1u << 20, 10u << 20};
    double times[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        std::string path = folder + "\\pipeline" + std::to_string(i) + ".exe";
        std::string packed = blockwriter::Pack("MZ", MakeContents(sizes[i]));
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD written = 0;
        WriteFile(file, packed.data(), static_cast<DWORD>(packed.size()), &written, NULL);
        CloseHandle(file);
        int32_t lines = 0;
        times[i] = TimePipeline(path, lines);
        printf("pipeline  block %6.2f MB  %8d lines  %8.1f ms\n", packed.size() / 1048576.0, lines, times[i] * 1000);
        DeleteFileA(path.c_str());
    }
    printf("pipeline  ratio 10 MB / 1 MB: %.2f (linear: about 10)\n", times[1] / times[0]);
    double appends[2] = {TimeAppends(10000), TimeAppends(100000)};
    printf("appends   10000 lines %.1f ms, 100000 lines %.1f ms, ratio %.2f (linear: about 10)\n", appends[0] * 1000,
           appends[1] * 1000, appends[1] / appends[0]);
    return 0;
}
