// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#ifndef TVUN_RUN_SHAREDFILES_H
#define TVUN_RUN_SHAREDFILES_H

#include "core/ByteBuffer.h"

// Below HKEY_LOCAL_MACHINE: one usage count per shared file, named by its
// path.
extern const char kSharedDllsKey[];

// A file's usage count as read from the SharedDLLs key. A missing value
// reads as 0; one that exists but cannot be read as a number of at most 4
// bytes is unreadable.
enum CountState { CountMissing, CountRead, CountUnreadable };
struct SharedCount {
    CountState state;
    DWORD value;
    // The query's error when the value could not be read.
    DWORD error;
};
SharedCount ReadSharedCount(HKEY key, const char* path);

// What the count alone decides, before any flag or question: lower a count
// of 2 or more; keep a file whose count cannot be read (another program
// may use it, and its value stays as it is); a count of 0 or 1 leaves the
// file to no other program.
enum SharedVerdict { LowerCount, KeepInUse, Unused };
SharedVerdict DecideSharedCount(const SharedCount& count);

void ReleaseSharedFiles(ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress);

// Calls the library's DllUnregisterServer export, when it has one, inside
// OLE initialisation.
void UnregisterDll(const char* path);

#endif
