// File reading shared by the benchmark programs.
#ifndef TVUN_BENCH_BENCHFILES_H
#define TVUN_BENCH_BENCHFILES_H

#include <string>

// The whole file, or nothing (with a line on stderr) when it cannot be read.
std::string ReadWhole(const char* path);

#endif
