// Names as Windows compares them, in the registry and the file system
// alike: every letter without its case, by the system's own upper case of
// the wide text. tvpack check and the tests' registry spy compare names so;
// the result is only ever compared. Windows only.
#ifndef TVUN_RUN_DRY_FOLDEDNAME_H
#define TVUN_RUN_DRY_FOLDEDNAME_H

#include <string>

// A name or path in the run's encoding: the ANSI code page in force (a
// double-byte character's second byte is never taken for a letter of its
// own), or UTF-8 for a UTF-8 block.
std::string FoldedName(const std::string& text);

#endif
