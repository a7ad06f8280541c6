// The log of a run that "/LOG=" asked for: plain ANSI text with CR LF,
// written as the run goes. Every part of a run writes through it; without
// an open log each call returns at once and formats nothing, and a log that
// cannot be written is dropped while the run goes on as without it.
#ifndef TVUN_CORE_RUNLOG_H
#define TVUN_CORE_RUNLOG_H

#include <stdint.h>
#include <windows.h>

// Creates or overwrites the file; 1 when the log is open.
uint8_t OpenRunLog(const char* path);
// Flushes and closes; later calls write nothing.
void CloseRunLog();
uint8_t IsLogging();
// Writes what is buffered to the file.
void FlushRunLog();

// One line of up to three pieces; a null piece is left out.
void LogLine(const char* first, const char* second = 0, const char* third = 0);
// "[name]" on a line of its own after an empty one, the lines before it
// flushed: each step begins with one.
void LogHeading(const char* name);
// "outcome TAB subject", then TAB and the detail when there is one.
void LogElement(const char* outcome, const char* subject, const char* detail = 0);
// The same with "error N: system text" after the detail, which may be null.
void LogElementError(const char* outcome, const char* subject, const char* detail, DWORD error);

#endif
