// The shared-file step's hands for tvpack check: counts read for real,
// their writes and deletions recorded instead of made; each line recorded
// in the log's words. Nothing changes. Windows only.
#ifndef TVUN_RUN_DRY_DRYSHAREDFILES_H
#define TVUN_RUN_DRY_DRYSHAREDFILES_H

#include <windows.h>

#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "run/SharedFiles.h"
#include "run/dry/DryRemoval.h"
#include "run/dry/RefusedLines.h"

namespace tvpack {

// One at a time: the hands are plain functions, as the step takes them. No
// library is unregistered, every question is answered Yes (a run that
// agrees), and a file's deletion is judged by the files step's dry remover.
class DrySharedFiles {
public:
    // removal: the dry remover that judges the files; failures: the list
    // that the step records its lines in (FailedFiles), as the step begins.
    DrySharedFiles(DryRemoval& removal, const ByteBuffer& failures);
    ~DrySharedFiles();
    DrySharedFiles(const DrySharedFiles&) = delete;
    DrySharedFiles& operator=(const DrySharedFiles&) = delete;

    static const SharedFileHands kHands;

    // The step's lines in its order, once it is done.
    const std::vector<std::string>& Finish();

private:
    static SharedCount ReadCount(HKEY key, const char* path);
    static LONG WriteCount(HKEY key, const char* path, DWORD count);
    static LONG WINAPI DeleteCount(HKEY key, LPCSTR path);
    static INT_PTR Ask(HINSTANCE instance, HWND owner, const char* path);
    static UnregisterResult Unregister(const OwnPath& own, const char* path);
    static DWORD DeleteFile(const char* path);
    // The line taken up last into words, then the lines the path rule
    // refused after it.
    void Word();

    DryRemoval& removal_;
    RefusedLines refused_;
    std::vector<std::string> lines_;
    // What the hands saw of the line taken up last.
    bool taken_ = false;
    std::string path_;
    SharedCount count_;
    bool written_ = false;
    DWORD writtenCount_ = 0;
    bool deleted_ = false;
    DWORD fileError_ = ERROR_SUCCESS;
    std::string why_;
};

}  // namespace tvpack

#endif
