// The log of a run that "/LOG=" asked for: plain text with CR LF in the
// run's encoding (the ANSI code page, or UTF-8 for a UTF-8 block), written
// as the run goes. Every part of a run writes through it; without an open
// log each call returns at once and formats nothing, and a log that cannot
// be written is dropped while the run goes on as without it.
#ifndef TVUN_CORE_RUNLOG_H
#define TVUN_CORE_RUNLOG_H

#include <stdint.h>
#include <windows.h>

#include "core/PtrList.h"

// Creates or overwrites the file, its path a text of the run; 1 when the
// log is open.
uint8_t OpenRunLog(const char* path);
// Flushes and closes; later calls write nothing.
void CloseRunLog();
// Writes what is buffered to the file.
void FlushRunLog();

// Writes the format's text with its fields filled in, of any length:
// %s a text; %u a number, %2u and %4u with at least that many digits; %8x
// the same in hex (capitals); %e "error N: " and the system's text for a
// Windows error number; %k a key path, the names of a PtrList joined by
// backslashes. In what a field fills in, a control byte and '<' are
// written as <XX> (hex): no name can break a line or a field. A '%' before
// any other character writes that character.
void LogFormat(const char* format, ...);
// "[name]" on a line of its own after an empty one, the lines before it
// flushed: each step begins with one.
void LogHeading(const char* name);

#endif
