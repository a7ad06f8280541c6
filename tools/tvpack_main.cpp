// tvpack: the installer author's tool to write, read and check
// uninstallation blocks.
#include <iostream>

#include "tools/tvpack.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return tvpack::RunTvpack(arguments, std::cout, std::cerr);
}
