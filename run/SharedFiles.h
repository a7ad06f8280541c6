// First removal step: gives up this product's share of each shared file
// and removes the files that no other program uses.
#ifndef TVUN_RUN_SHAREDFILES_H
#define TVUN_RUN_SHAREDFILES_H

#include "core/ByteBuffer.h"
#include "run/FileRemoval.h"
#include "run/OwnPath.h"
#include "run/Unregistration.h"

// Below HKEY_LOCAL_MACHINE: one usage count per shared file, named by its
// path.
extern const char kSharedDllsKey[];

// A file's usage count as read from the SharedDLLs key. A missing value
// reads as 0; one that exists but is not a 4-byte REG_DWORD, or cannot be
// read, is unreadable.
enum CountState { CountMissing, CountRead, CountUnreadable };
struct SharedCount {
    CountState state;
    DWORD value;
    // The query's error when the value could not be read; ERROR_SUCCESS
    // for one of another type or size, which type and size then give.
    DWORD error;
    DWORD type;
    DWORD size;
};
SharedCount ReadSharedCount(HKEY key, const char* path);

// What the count alone decides, before any flag or question: lower a count
// of 2 or more; keep a file whose count cannot be read (another program
// may use it, and its value stays as it is); a count of 0 or 1 leaves the
// file to no other program.
enum SharedVerdict { LowerCount, KeepInUse, Unused };
SharedVerdict DecideSharedCount(const SharedCount& count);

// What the step does for one line: its count read, written (lowered, or 0
// for a file kept) or deleted, the question asked (AskRemoveSharedFile),
// the library unregistered and the file deleted. A run's are
// kSharedFileHands, the real calls; tvpack check gives the step's loop
// hands that only look and record (run/dry/).
struct SharedFileHands {
    SharedCount (*ReadCount)(HKEY key, const char* path);
    LONG (*WriteCount)(HKEY key, const char* path, DWORD count);
    LONG(WINAPI* DeleteCount)(HKEY key, LPCSTR path);
    INT_PTR (*Ask)(HINSTANCE instance, HWND owner, const char* path);
    UnregisterResult (*Unregister)(const OwnPath& own, const char* path);
    ListedRemover DeleteFile;
};
extern const SharedFileHands kSharedFileHands;

// The step. own is the running uninstaller, which a library's
// unregistration runs a copy of.
void ReleaseSharedFiles(ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress,
                        const OwnPath& own);
// Its lines on the open SharedDLLs key, by hands. Every count it writes or
// deletes is logged by the call's result: a test passes a key opened for
// reading.
void ReleaseSharedFilesIn(HKEY key, ByteBuffer& sharedText, uint8_t silent, HINSTANCE instance, HWND progress,
                          const OwnPath& own, const SharedFileHands& hands);

#endif
