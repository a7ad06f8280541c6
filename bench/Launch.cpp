// Starts one program, waits for it and prints how long it ran and how much
// memory it took. Optionally holds a list of files open (without delete
// sharing) while it runs, so that the program cannot delete them.
//
//   bench_launch [--hold <list>] [--memory] <command line...>
//
// Prints one line: ms=<wall time> exit=<code> peakws=<bytes> peakpf=<bytes>
// (the peaks only with --memory: reading them costs the program time).
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"

namespace {

std::vector<HANDLE> HoldFiles(const char* listPath)
{
    std::vector<HANDLE> handles;
    std::string list = ReadWhole(listPath);
    size_t from = 0;
    while (from < list.size()) {
        size_t end = list.find("\r\n", from);
        if (end == std::string::npos)
            end = list.size();
        std::string path = list.substr(from, end - from);
        from = end + 2;
        if (path.empty())
            continue;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "bench_launch: cannot hold %s\n", path.c_str());
            continue;
        }
        handles.push_back(file);
    }
    return handles;
}

// The command line after the launcher's own arguments, exactly as given.
const char* ChildCommandLine(int skipArguments)
{
    const char* line = GetCommandLineA();
    for (int i = 0; i <= skipArguments; ++i) {
        bool quoted = false;
        while (*line == ' ' || *line == '\t')
            ++line;
        while (*line != 0 && (quoted || (*line != ' ' && *line != '\t'))) {
            if (*line == '"')
                quoted = !quoted;
            ++line;
        }
    }
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    int skip = 0;
    bool memory = false;
    std::vector<HANDLE> held;
    for (;;) {
        if (argc > skip + 2 && strcmp(argv[skip + 1], "--hold") == 0) {
            held = HoldFiles(argv[skip + 2]);
            skip += 2;
        } else if (argc > skip + 1 && strcmp(argv[skip + 1], "--memory") == 0) {
            memory = true;
            skip += 1;
        } else {
            break;
        }
    }
    if (argc <= skip + 1) {
        fprintf(stderr, "usage: bench_launch [--hold <list>] [--memory] <command line>\n");
        return 2;
    }
    std::string command = ChildCommandLine(skip);

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    BOOL started = CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    if (!started) {
        fprintf(stderr, "bench_launch: cannot start %s (%lu)\n", command.c_str(), GetLastError());
        return 2;
    }
    // Wine forgets a process's counters once it has ended, so the peaks are
    // read while it runs, every millisecond; the peak values only grow.
    PROCESS_MEMORY_COUNTERS counters;
    SIZE_T peakWorkingSet = 0;
    SIZE_T peakPagefile = 0;
    for (;;) {
        DWORD waited = WaitForSingleObject(process.hProcess, memory ? 1 : INFINITE);
        ZeroMemory(&counters, sizeof(counters));
        counters.cb = sizeof(counters);
        BOOL got = GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters));
        if (got) {
            if (counters.PeakWorkingSetSize > peakWorkingSet)
                peakWorkingSet = counters.PeakWorkingSetSize;
            if (counters.PeakPagefileUsage > peakPagefile)
                peakPagefile = counters.PeakPagefileUsage;
        }
        if (waited != WAIT_TIMEOUT)
            break;
    }
    QueryPerformanceCounter(&end);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (HANDLE file : held)
        CloseHandle(file);

    double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    printf("ms=%.3f exit=%lu peakws=%lu peakpf=%lu held=%u\n", ms, exitCode, static_cast<unsigned long>(peakWorkingSet),
           static_cast<unsigned long>(peakPagefile), static_cast<unsigned>(held.size()));
    return 0;
}
