// tvpack's command lines: each command's operands and the options it
// takes, "--name VALUE" or "--name=VALUE" anywhere after the command.
#include "tvpack/tvpackCommandLine.h"

#include "tvblock/ExecutionLevel.h"
#include "tvpack/Manifest.h"

namespace tvpack {

namespace {

struct Option {
    const char* name;
    OptionBit bit;
    // --unicode alone takes none.
    bool takesValue;
};
const Option kOptions[] = {{"--codepage", CodePageOption, true},
                           {"--define", DefineOption, true},
                           {"--as", AsOption, true},
                           {"--elevation", ElevationOption, true},
                           {"--unicode", UnicodeOption, false}};

const char kBothPages[] = "--unicode and --codepage exclude each other";

// The option of that name that the command takes; null with error else.
const Option* FindOption(const CommandSyntax& command, const std::string& name, std::string& error)
{
    for (const Option& option : kOptions) {
        if (name != option.name)
            continue;
        if ((command.options & option.bit) == 0) {
            error = name + " is not an option of tvpack " + command.name;
            return nullptr;
        }
        return &option;
    }
    error = "unknown option " + name;
    return nullptr;
}

// One option's value; false with error for a wrong one.
bool TakeOption(const Option& option, const std::string& value, CommandLine& line, std::string& error)
{
    bool unicode = line.codePage == codepage::kUtf8Page;
    if ((option.bit == UnicodeOption && line.hasCodePage) || (option.bit == CodePageOption && unicode)) {
        error = kBothPages;
        return false;
    }
    if (option.bit == UnicodeOption) {
        line.codePage = codepage::kUtf8Page;
        return true;
    }
    if (option.bit == CodePageOption) {
        unsigned page = 0;
        bool digits = !value.empty() && value.size() <= 5;
        for (char c : value) {
            digits = digits && c >= '0' && c <= '9';
            page = page * 10 + static_cast<unsigned>(c - '0');
        }
        if (!digits) {
            error = "--codepage needs the number of a code page, such as 1250";
            return false;
        }
        if (!codepage::IsAnsiPage(page)) {
            error =
                "--codepage " + value +
                ": the uninstaller runs under an ANSI code page of Windows: 874, 932, 936, 949, 950 or 1250 to 1258";
            return false;
        }
        line.codePage = page;
        line.hasCodePage = true;
        return true;
    }
    if (option.bit == DefineOption) {
        size_t equals = value.find('=');
        std::string variable = value.substr(0, equals);
        if (equals == std::string::npos || !IsVariableName(variable)) {
            error = "--define needs NAME=VALUE, the NAME of letters, digits and _";
            return false;
        }
        if (!line.defines.emplace(variable, value.substr(equals + 1)).second) {
            error = "--define " + variable + " is given twice";
            return false;
        }
        return true;
    }
    if (option.bit == ElevationOption) {
        if (!IsExecutionLevel(value)) {
            error = "--elevation needs asInvoker, highestAvailable or requireAdministrator";
            return false;
        }
        if (!line.elevation.empty()) {
            error = "--elevation is given twice";
            return false;
        }
        line.elevation = value;
        return true;
    }
    line.hasAs = true;
    line.as = value;
    return true;
}

}  // namespace

bool ParseCommandLine(const CommandSyntax& command, const std::vector<std::string>& arguments, CommandLine& line,
                      std::string& error)
{
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.compare(0, 2, "--") != 0) {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        size_t equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        const Option* option = FindOption(command, name, error);
        if (option == nullptr)
            return false;
        std::string value;
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            error = name + " needs a value";
            return false;
        }
        if (!TakeOption(*option, value, line, error))
            return false;
    }
    size_t needed = command.operands.size();
    if (line.operands.size() < needed) {
        error = std::string(command.operands[line.operands.size()]) + " is missing";
        return false;
    }
    if (line.operands.size() > needed && !command.repeatsLast) {
        error = "unexpected argument \"" + line.operands[needed] + "\"";
        return false;
    }
    if ((command.options & AsOption) != 0 && !line.hasAs) {
        error = "--as WINDOWS-PATH is missing (the Windows path that the folder is installed as)";
        return false;
    }
    return true;
}

}  // namespace tvpack
