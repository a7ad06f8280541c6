// tvpack: the installer author's tool to write, read and check
// uninstallation blocks.
#include <cstdio>

#include "tvpack/tvpack.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "tvblock/FileIo.h"

// The arguments in UTF-8, as on other platforms, whatever the ANSI code
// page of the machine that packs.
std::vector<std::string> Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != NULL && i < count; ++i)
        arguments.push_back(tvpack::Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> arguments = Arguments();
#else
    std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    tvpack::Sink out(stdout);
    tvpack::Sink err(stderr);
    return tvpack::RunTvpack(arguments, out, err);
}
