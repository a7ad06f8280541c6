// Binds the walker's registry seam (through the binding that tvpack check
// stands on too) to wrappers that log every call, track the keys held open
// and refuse access to chosen keys, in front of the real registry or of a
// fake one in which every listed key exists and is empty.
#ifndef TVUN_TESTS_SUPPORT_REGISTRYSPY_H
#define TVUN_TESTS_SUPPORT_REGISTRYSPY_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "info/RegistryTree.h"
#include "run/dry/RegistryBinding.h"

namespace testsupport {

// One at a time; the real calls are bound again when it goes.
class RegistrySpy {
public:
    enum Backend { RealRegistry, FakeRegistry };
    explicit RegistrySpy(Backend backend = RealRegistry);
    ~RegistrySpy();
    RegistrySpy(const RegistrySpy&) = delete;
    RegistrySpy& operator=(const RegistrySpy&) = delete;

    // Full key names as the walker records them (HKEY_CURRENT_USER\...),
    // letter case ignored. A refused key gives ERROR_ACCESS_DENIED for a
    // read-write open and for its deletion; readResult is what a read-only
    // open then gives (ERROR_SUCCESS: the real open).
    void Refuse(const std::string& fullName, LONG readResult = ERROR_SUCCESS);
    // A key that may be read and written but not deleted: an open that asks
    // for DELETE and the deletion give ERROR_ACCESS_DENIED.
    void RefuseDeletion(const std::string& fullName);

    // Every call in order: "open rw <key>", "open r <key>", "close <key>",
    // "enum <key>", "delete key <key>", "delete value <key>:<name>".
    std::vector<std::string> Calls;
    // Closing a key not open, deleting a key that is still open.
    std::vector<std::string> Faults;
    size_t OpenKeys() const { return binding_.Open().size(); }
    // The calls whose text contains part.
    size_t CountCalls(const std::string& part) const;

private:
    static LONG WINAPI OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened);
    static LONG WINAPI DeleteValue(HKEY key, LPCSTR name);
    static LONG WINAPI EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPSTR className, LPDWORD classSize, PFILETIME lastWrite);
    static LONG WINAPI DeleteKey(HKEY key, LPCSTR name);
    static LONG WINAPI CloseKey(HKEY key);

    const LONG* Refusal(const std::string& fullName) const;

    static const RegistryCalls kCalls;
    Backend backend_;
    RegistryBinding binding_;
    // By folded name (FoldedName), as the registry compares them.
    std::map<std::string, LONG> refused_;
    std::map<std::string, bool> undeletable_;
    uintptr_t nextFake_ = 0x10000;
};

}  // namespace testsupport

#endif
