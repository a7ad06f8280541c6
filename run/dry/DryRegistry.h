// The registry as the walker's delete pass would leave it, for tvpack
// check: bound through the walker's seam, it opens keys for real (through
// the calls bound before it, the real ones unless a test bound others)
// with the access the run asks for, a key to delete with the right its
// deletion needs, and records deletions instead of making them; a key's
// subkeys are the real ones less those the pass has deleted. Nothing in
// the registry changes. Windows only.
#ifndef TVUN_RUN_DRY_DRYREGISTRY_H
#define TVUN_RUN_DRY_DRYREGISTRY_H

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "info/RegistryTree.h"
#include "run/dry/RegistryBinding.h"

namespace tvpack {

// One at a time; the real calls are bound again when it goes.
class DryRegistry {
public:
    DryRegistry();
    ~DryRegistry();
    DryRegistry(const DryRegistry&) = delete;
    DryRegistry& operator=(const DryRegistry&) = delete;

    // What the pass does, in its order. Paths as the walker records them
    // (HKEY_CURRENT_USER\...), with the block's names; names found in the
    // registry as it spells them.
    struct Event {
        enum Kind {
            // A listed key that is not there, or a value flagged for
            // deletion that is not.
            KeyGone,
            ValueGone,
            ValueRemoved,
            // A flagged key that goes, with names: the values it still
            // holds, which go with it.
            KeyRemoved,
            // A flagged key that stays, with names: the subkeys it holds.
            KeyHeld,
            // A flagged key whose deletion would fail with error.
            KeyLeft,
        };
        Kind kind;
        std::string path;
        std::string value;
        std::vector<std::string> names;
        LONG error;
    };
    const std::vector<Event>& Events() const { return events_; }

private:
    static const RegistryCalls kCalls;
    static LONG WINAPI OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened);
    static LONG WINAPI DeleteValue(HKEY key, LPCSTR name);
    static LONG WINAPI EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPSTR className, LPDWORD classSize, PFILETIME lastWrite);
    static LONG WINAPI DeleteKey(HKEY key, LPCSTR name);
    static LONG WINAPI CloseKey(HKEY key);

    // The key's subkeys, or values, less those the pass deletes.
    std::vector<std::string> RemainingSubkeys(HKEY key, const std::string& path) const;
    std::vector<std::string> RemainingValues(HKEY key, const std::string& path) const;

    RegistryBinding binding_;
    // Folded paths: the registry ignores the case of every letter.
    std::set<std::string> deleted_;
    std::set<std::string> deletedValues_;
    std::vector<Event> events_;
};

}  // namespace tvpack

#endif
