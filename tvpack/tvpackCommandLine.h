// tvpack's command lines: each command's operands and the options it
// takes, "--name VALUE" or "--name=VALUE" anywhere after the command.
#ifndef TVUN_TVPACK_TVPACKCOMMANDLINE_H
#define TVUN_TVPACK_TVPACKCOMMANDLINE_H

#include <map>
#include <string>
#include <vector>

#include "tvblock/CodePage.h"

namespace tvpack {

// The options a command takes.
enum OptionBit { CodePageOption = 1, DefineOption = 2, AsOption = 4, ElevationOption = 8, UnicodeOption = 16 };

struct CommandSyntax {
    const char* name;
    // Operand names; with repeatsLast, one or more of the last.
    std::vector<const char*> operands;
    bool repeatsLast;
    unsigned options;
    const char* usage;
};

struct CommandLine {
    std::vector<std::string> operands;
    // codepage::kUtf8Page with --unicode: a UTF-8 block.
    unsigned codePage = codepage::kDefaultPage;
    // --codepage was given.
    bool hasCodePage = false;
    std::map<std::string, std::string> defines;
    bool hasAs = false;
    std::string as;
    // Empty: the level follows the manifest.
    std::string elevation;
};

// The arguments after the command's name (arguments[0]) as operands and
// option values; "--" ends the options. False with error for a missing or
// unexpected operand, or an option the command does not take or that has
// a wrong value.
bool ParseCommandLine(const CommandSyntax& command, const std::vector<std::string>& arguments, CommandLine& line,
                      std::string& error);

}  // namespace tvpack

#endif
