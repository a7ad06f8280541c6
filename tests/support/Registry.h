// Test keys in the real registry of the Wine prefix: a fresh subtree per
// test below one of the four roots, removed with everything in it at the end.
#ifndef TVUN_TESTS_SUPPORT_REGISTRY_H
#define TVUN_TESTS_SUPPORT_REGISTRY_H

#include <windows.h>

#include <string>
#include <vector>

#include "tvblock/TreeWriter.h"

namespace testsupport {

bool KeyExists(HKEY root, const std::string& path);
bool ValueExists(HKEY root, const std::string& path, const std::string& name);
void CreateKey(HKEY root, const std::string& path);
void SetValue(HKEY root, const std::string& path, const std::string& name, const std::string& data = "x");
void DeleteKeyTree(HKEY root, const std::string& path);
// The names of an open key's direct subkeys.
std::vector<std::string> SubkeyNames(HKEY key);

// The name the walker records for a root, e.g. "HKEY_CURRENT_USER".
std::string RootName(HKEY root);
treewriter::Root TreeRoot(HKEY root);

// A fresh key <prefix>\TvTest\<pid>-<n> below a root, where the prefix is
// "Software" (HKCU, HKLM), none (HKCR) or ".Default\Software" (HKU).
class TestKey {
public:
    explicit TestKey(HKEY root);
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    HKEY Root() const { return root_; }
    // Relative to the root.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& sub) const { return sub.empty() ? path_ : path_ + "\\" + sub; }
    // The full name the walker records, e.g. HKEY_CURRENT_USER\Software\...
    std::string FullName(const std::string& sub) const { return RootName(root_) + "\\" + (*this / sub); }

    void Create(const std::string& sub) const { CreateKey(root_, *this / sub); }
    void Set(const std::string& sub, const std::string& name) const { SetValue(root_, *this / sub, name); }
    bool Has(const std::string& sub) const { return KeyExists(root_, *this / sub); }
    bool HasValue(const std::string& sub, const std::string& name) const
    {
        return ValueExists(root_, *this / sub, name);
    }

    // The node for this key in a tree (its ancestors added with flag 0),
    // for adding the test's values and subkeys.
    treewriter::Key& In(treewriter::Tree& tree) const;

private:
    HKEY root_;
    std::string parent_;
    std::string path_;
};

}  // namespace testsupport

#endif
