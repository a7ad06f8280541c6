// tvpack: the installer author's tool to write, read and check
// uninstallation blocks.
#include <iostream>

#include "tools/tvpack.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

// The arguments in UTF-8, as on other platforms, whatever the ANSI code
// page of the machine that packs.
std::vector<std::string> Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != NULL && i < count; ++i) {
        int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
        std::string argument(length > 0 ? static_cast<size_t>(length) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, &argument[0], length, NULL, NULL);
        argument.resize(argument.size() - 1);
        arguments.push_back(argument);
    }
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
    return tvpack::RunTvpack(arguments, std::cout, std::cerr);
}
