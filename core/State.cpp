// Process-wide state that every part of a run shares. The lists are
// defined in one translation unit so that they are constructed in this
// order and destroyed in the reverse one.
#include "core/State.h"

const char kDefaultCaption[] = "Tarvex Uninstaller";
const char* Caption = kDefaultCaption;

ByteBuffer FailedRegistryKeys;
ByteBuffer FailedFiles;
ByteBuffer FailedDirectories;
ByteBuffer RemovedAtRestart;
