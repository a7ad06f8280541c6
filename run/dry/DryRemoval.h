// Files and directories as the run's removal steps would leave them, for
// tvpack check: removers for the steps' own loop that only look. A file
// would go when it opens for deletion and no program runs it or has it
// loaded; a directory when it opens for deletion and holds nothing but what
// the run removes before it. A file in use, and a directory that then holds
// nothing else, would go at the restart. Nothing changes. Windows only.
#ifndef TVUN_RUN_DRY_DRYREMOVAL_H
#define TVUN_RUN_DRY_DRYREMOVAL_H

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "run/dry/RefusedLines.h"

namespace tvpack {

// One at a time: the removers are plain functions, as the loop takes them.
class DryRemoval {
public:
    // uninstaller: the packed copy, which a run never removes; directories:
    // the Directories lines, to tell which entries the block removes later.
    DryRemoval(const std::string& uninstaller, const std::vector<std::string>& directories);
    ~DryRemoval();
    DryRemoval(const DryRemoval&) = delete;
    DryRemoval& operator=(const DryRemoval&) = delete;

    // After the steps, for a listed folder that holds the uninstaller,
    // deepest first: whether it then holds nothing but what goes at the
    // restart, the uninstaller and the folders before it. The run then
    // counts it no failure.
    bool FollowsTheUninstaller(const std::string& folder);

    // ListedRemovers: what DeleteOrSchedule and RemoveOrSchedule would give.
    // A path that an earlier line removes is already gone.
    static DWORD WouldDeleteFile(const char* path);
    static DWORD WouldRemoveDirectory(const char* path);

    struct Outcome {
        std::string path;
        DWORD error;
        // Why it is left or goes at the restart, in words (UTF-8): in use,
        // access denied, what a directory still holds, each entry with what
        // the block does with it, or why the path rule refuses the line.
        std::string why;
    };
    // Each path given to a remover, in order, and while a step's failure
    // list is watched the lines that its path rule refused in their place
    // (ERROR_INVALID_NAME: no call is made for them).
    const std::vector<Outcome>& Outcomes() const { return outcomes_; }

    // Watches the failure list of the files or directories step from now
    // on, for the lines that the path rule refuses; Unwatch takes the last
    // of them once the step is done.
    void Watch(const ByteBuffer& failures) { refused_.reset(new RefusedLines(failures)); }
    void Unwatch();

private:
    DWORD Record(const char* path, DWORD error, const std::string& why = std::string());
    DWORD Pending(const char* path, DWORD error, const std::string& why);
    void RecordRefused();
    // What a directory holds that the run leaves in it: the first few
    // entries, each with a note.
    std::string Holds(const std::string& path, size_t line, bool* pending) const;
    std::string Note(const std::string& entry, size_t line) const;

    std::string uninstaller_;
    std::vector<std::string> directories_;
    // Folded paths the run removes, or finds gone; those it leaves; those it
    // leaves to the restart.
    std::set<std::string> removed_;
    std::set<std::string> left_;
    std::set<std::string> restart_;
    // Whether the delayed delete would take what is in use: the NT family
    // needs the right to write its list.
    bool restartTakes_;
    // Where the directory being removed stands among the lines.
    size_t nextDirectory_ = 0;
    std::vector<Outcome> outcomes_;
    std::unique_ptr<RefusedLines> refused_;
};

}  // namespace tvpack

#endif
