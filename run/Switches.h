// The switches of a run, read from its whole command line.
#ifndef TVUN_RUN_SWITCHES_H
#define TVUN_RUN_SWITCHES_H

#include <stdint.h>

#include "core/ByteBuffer.h"

struct RunSwitches {
    uint8_t silent;
    uint8_t noRemove;
    uint8_t msiCodes;
    uint8_t closeApplications;
};

// "/SILENT", "/NOREMOVE", "/MSICODES" and "/CLOSEAPPLICATIONS" anywhere in
// the command line, in any letter case, but never inside the value of a
// "/LOG=" switch: every
// such value is taken out of the text first. logPath gets the first
// switch's value as typed: inside double quotes right after "/LOG=", or up
// to the next double quote when the whole switch stands in quotes, else up
// to the next blank or double quote. Empty without the switch or its path.
void ReadSwitches(const char* commandLine, RunSwitches& switches, ByteBuffer& logPath);

#endif
