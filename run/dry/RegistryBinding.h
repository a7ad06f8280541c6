// The walker's registry seam bound to other calls while a binding lives,
// and the keys opened through them named by their full paths
// (HKEY_CURRENT_USER\...), as the walker's log names them. tvpack check's
// dry registry and the tests' registry spy both stand on it. Windows only.
#ifndef TVUN_RUN_DRY_REGISTRYBINDING_H
#define TVUN_RUN_DRY_REGISTRYBINDING_H

#include <windows.h>

#include <map>
#include <string>

#include "info/RegistryTree.h"

// One at a time; the calls bound before it are bound again when it goes.
class RegistryBinding {
public:
    explicit RegistryBinding(const RegistryCalls& calls);
    ~RegistryBinding();
    RegistryBinding(const RegistryBinding&) = delete;
    RegistryBinding& operator=(const RegistryBinding&) = delete;

    // The calls bound before: the real ones, unless a test bound others.
    const RegistryCalls& Before() const { return before_; }

    // A root's name, or the path of a key that Opened named; "<unknown
    // key>" for any other handle.
    std::string PathOf(HKEY key) const;
    // The path of a subkey of key.
    std::string PathOf(HKEY key, const char* name) const { return PathOf(key) + "\\" + name; }
    void Opened(HKEY key, const std::string& path) { open_[key] = path; }
    // False when key was not open.
    bool Closed(HKEY key) { return open_.erase(key) != 0; }
    // The keys open now, by handle.
    const std::map<HKEY, std::string>& Open() const { return open_; }

private:
    RegistryCalls before_;
    std::map<HKEY, std::string> open_;
};

#endif
