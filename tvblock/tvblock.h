/* The library for installers: writes the uninstallation block of one
   installation into a copy of the uninstaller, checked as tvpack pack
   checks a manifest. A C interface, for C and C++; see docs/api.md. */
#ifndef TVBLOCK_H
#define TVBLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvBlock TvBlock;

/* Every function but TvBlockClose and the text getters returns one of these. */
enum TvBlockResult {
    TVBLOCK_OK = 0,
    /* A NULL where a text or the block belongs, a mark or an execution
       level that does not exist, a code page that is neither an ANSI one
       nor TVBLOCK_UTF8, or a block that did not open. */
    TVBLOCK_INVALID_ARGUMENT = 1,
    /* A text that is not UTF-8, or holds a character the code page lacks. */
    TVBLOCK_BAD_TEXT = 2,
    /* A check refused the entry (a path that is not a full Windows path,
       a name Windows cannot hold, ...) or, on writing, the whole (a
       directory listed before one inside it, ...). */
    TVBLOCK_REFUSED = 3,
    /* A key path that does not start with one of the four root keys. */
    TVBLOCK_UNKNOWN_ROOT = 4,
    /* A file that could not be read or written. */
    TVBLOCK_FILE_ERROR = 5,
    /* The uninstaller given is not one to pack: not tvun.exe (a whole
       32-bit executable that carries the uninstaller's mark), signed,
       already packed, too large, or without room for the level asked. */
    TVBLOCK_NOT_AN_UNINSTALLER = 6,
    /* Reading a file's version and time needs the Windows build. */
    TVBLOCK_NEEDS_WINDOWS = 7,
    TVBLOCK_OUT_OF_MEMORY = 8,
    /* A fault inside the library; the text says what. */
    TVBLOCK_INTERNAL_ERROR = 9
};

/* The mark of a registry key or value. A key marked delete is removed
   once it holds no subkeys (its values go with it); a value marked delete
   is removed; a kept one stays. */
enum TvBlockMark { TVBLOCK_KEEP = 0, TVBLOCK_DELETE = 1 };

/* The code page value of a UTF-8 block (CP_UTF8): its texts are written
   as they are, names in any script and paths of up to 32,763 characters;
   an uninstaller older than UTF-8 blocks refuses it as corrupt. */
#define TVBLOCK_UTF8 65001u

/* Every text is UTF-8 and is written to the block in codePage, the ANSI
   code page that the uninstaller will run under (on the target machine,
   GetACP()): 874, 932, 936, 949, 950 or 1250 to 1258; or TVBLOCK_UTF8.

   Opens a block with the header line's three fields: the product name
   (not empty; it also names the uninstaller's single-instance mutex), the
   pre-uninstall code ("", "100" and "101" run no program) and the program
   that any other code runs first (may be ""): once the user has agreed,
   before anything is removed, with no arguments and an empty environment
   in the folder the uninstaller was started in; its exit code 0 stops the
   run, with nothing removed. *block is set in every case
   but when memory runs out (NULL then); after a failure it only gives
   the error's text, and must be closed all the same. */
int TvBlockOpen(const char* productName, const char* preUninstallCode, const char* preUninstallProgram,
                unsigned codePage, TvBlock** block);

/* The entries, each a full Windows path (C:\... or \\server\share\...).
   An entry that a check refuses is not added; the block stays usable. */

/* A shared file: its usage count (the SharedDLLs key under
   HKEY_LOCAL_MACHINE) drops by one; at zero the file is removed, after a
   question in an interactive run, once its own DllUnregisterServer (when
   it exports one) has unregistered it: a COM library's class keys need
   not be added. */
int TvBlockAddShared(TvBlock* block, const char* path);
/* A backed-up system file: the copy at backup goes back over target when
   target still has the file version (two 32-bit words, as in
   VS_FIXEDFILEINFO) and last-write time (a FILETIME, UTC) recorded here. */
int TvBlockAddBackup(TvBlock* block, const char* backup, const char* target, uint32_t versionMs,
                     uint32_t versionLs, uint32_t timeHigh, uint32_t timeLow);
/* The same, with the version and time that target has now (version
   0.0.0.0 when it has none, as the uninstaller counts it). Windows build
   only: elsewhere TVBLOCK_NEEDS_WINDOWS. */
int TvBlockAddBackupOfTarget(TvBlock* block, const char* backup, const char* target);
/* A file to delete, and a directory to remove once it is empty.
   Directories are removed in the order added: add one after everything
   inside it. */
int TvBlockAddFile(TvBlock* block, const char* path);
int TvBlockAddDirectory(TvBlock* block, const char* path);
/* Registry entries by their key's path from its root, such as
   "HKEY_CURRENT_USER\Software\Acme\Notes" (HKEY_CLASSES_ROOT,
   HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, or HKCR, HKCU, HKLM,
   HKU), cut at each backslash into key names; an empty name and a key
   nested deeper than 512 keys below its root are refused. Keys on the way
   that were not added are added marked keep; an entry added twice is
   marked delete when either mark is. A value's name "" is the key's
   default value; a value may stand on the root itself. */
int TvBlockAddKey(TvBlock* block, const char* keyPath, int mark);
int TvBlockAddValue(TvBlock* block, const char* keyPath, const char* valueName, int mark);
/* The product's Add/Remove Programs entry, as a manifest's "Uninstall
   entry:" line adds it: the key
   Software\Microsoft\Windows\CurrentVersion\Uninstall\entryName below
   rootKey (NULL, "HKEY_LOCAL_MACHINE" or "HKLM"; "HKEY_CURRENT_USER" or
   "HKCU" for a product installed for one user) marked delete with the
   values that Windows documents for such a key, the keys above it marked
   keep. Once per block. */
int TvBlockSetUninstallEntry(TvBlock* block, const char* rootKey, const char* entryName);
/* Where the packed uninstaller will stand on the target machine. Not
   written to the block: the checks warn about the folders it holds,
   which a run cannot remove. */
int TvBlockSetUninstaller(TvBlock* block, const char* path);

/* Checks the whole, then writes a copy of the uninstaller at
   uninstallerIn with the block appended to packedOut (paths of this
   machine, UTF-8), through a temporary file of a fresh name beside it,
   created only where nothing of that name stands (never through a link),
   then renamed over packedOut: on any error nothing is written and
   nothing is left beside it. executionLevel is asInvoker, highestAvailable or
   requireAdministrator; NULL or "": requireAdministrator when the block
   names anything per-machine (a shared file, a backup, a key under
   HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT or HKEY_USERS), else asInvoker.
   May be called again, with other paths. */
int TvBlockWrite(TvBlock* block, const char* uninstallerIn, const char* packedOut, const char* executionLevel);

/* The text of the last error, UTF-8; "" after a success. Valid until the
   next call with the block. */
const char* TvBlockError(const TvBlock* block);
/* The warnings so far: those of the entries added, then those of the
   last write. Each text is valid until the next call with the block. */
int TvBlockWarningCount(const TvBlock* block);
const char* TvBlockWarning(const TvBlock* block, int index);

void TvBlockClose(TvBlock* block);

#ifdef __cplusplus
}
#endif

#endif
