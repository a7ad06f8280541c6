// How tvpack check words what a run would do, as the run's log words it:
// names and texts in the run's encoding shown in UTF-8, errors with the
// system's text, and one line per element. Windows only.
#ifndef TVUN_RUN_DRY_CHECKWORDS_H
#define TVUN_RUN_DRY_CHECKWORDS_H

#include <windows.h>

#include <string>

#include "core/ByteBuffer.h"

namespace tvpack {

std::string Bytes(const ByteBuffer& buffer);

// A text of the block, or a name from the system, in the run's encoding
// (this machine's ANSI code page as the run reads and passes it, or UTF-8
// for a UTF-8 block): in UTF-8, bytes the page does not define as a
// manifest's escapes.
std::string Shown(const std::string& text);

// "error 5: Access is denied.", as the log words an error.
std::string ErrorWords(DWORD error);

// Why a step left a line without handing it to its hands, as the log
// words it: the path rule's reason, or why the name has no form for the
// system's calls.
std::string RefusalWords(const std::string& line);

// OUTCOME <TAB> SUBJECT [<TAB> DETAIL] and the line's end; subject in the
// run's encoding, detail in UTF-8.
std::string ElementLine(const char* outcome, const std::string& subject, const std::string& detail = std::string());

// "removed", "already gone", "scheduled for the restart" or "left", by a
// remover's error.
const char* OutcomeOf(DWORD error);

}  // namespace tvpack

#endif
