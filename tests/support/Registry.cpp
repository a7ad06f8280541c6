// Test keys in the real registry of the Wine prefix: a fresh subtree per
// test below one of the four roots, removed with everything in it at the end.
#include "tests/support/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/UniqueName.h"

namespace testsupport {

// Probes, creates and deletes keys and values by path, and ties one subtree to the lifetime of a
// TestKey. The probes report any failure to open as false, whereas a key that cannot be created
// aborts the process. TestKey clears its path, creates it and later deletes it through the same
// free functions. RootName and TreeRoot translate the root handle into the name and the tree node
// that belong to it.
bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(HKEY root, const std::string& path, const std::string& name)
{
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return false;
    // With no buffers the query only asks whether the value is there. An empty name asks for the
    // key's default value.
    LONG queried = RegQueryValueExA(key, name.c_str(), NULL, NULL, NULL, NULL);
    RegCloseKey(key);
    return queried == ERROR_SUCCESS;
}

// Missing ancestors are created too, and a key that already exists is accepted with its contents
// untouched.
void CreateKey(HKEY root, const std::string& path)
{
    HKEY key = NULL;
    LONG created = RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (created != ERROR_SUCCESS) {
        fprintf(stderr, "cannot create key %s (%ld)\n", path.c_str(), created);
        abort();
    }
    RegCloseKey(key);
}

void SetValue(HKEY root, const std::string& path, const std::string& name, const std::string& data)
{
    HKEY key = NULL;
    LONG created = RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (created != ERROR_SUCCESS) {
        fprintf(stderr, "cannot create key %s (%ld)\n", path.c_str(), created);
        abort();
    }
    // A REG_SZ value is stored with its terminator, so "x" takes two bytes.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

std::vector<std::string> SubkeyNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        // The call overwrites size with the length of the name, so it has to be set again for each
        // index.
        DWORD size = sizeof(name);
        LONG listed = RegEnumKeyExA(key, index, name, &size, NULL, NULL, NULL, NULL);
        if (listed != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    return names;
}

// By the wide call: subkeys whose names the code page cannot spell go too.
void DeleteKeyTree(HKEY root, const std::string& path)
{
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, NULL, 0);
    // The length counts the terminator, so 1 means an empty path. Going on with that would aim the
    // tree deletion at the root itself; 0 means the conversion failed.
    if (length <= 1)
        return;
    std::wstring wide(static_cast<size_t>(length - 1), L'\0');
    // This writes the terminator too: "abc" gives length 4 and a string of 3, and the fourth
    // character lands on the string's own closing NUL.
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], length);
    RegDeleteTreeW(root, wide.c_str());
    RegDeleteKeyW(root, wide.c_str());
}

std::string RootName(HKEY root)
{
    if (root == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    return "HKEY_USERS";
}

// Takes the same cases as RootName, with the same fallback to the users root, so the two must
// change together.
treewriter::Root TreeRoot(HKEY root)
{
    if (root == HKEY_CLASSES_ROOT)
        return treewriter::ClassesRoot;
    if (root == HKEY_CURRENT_USER)
        return treewriter::CurrentUser;
    if (root == HKEY_LOCAL_MACHINE)
        return treewriter::LocalMachine;
    return treewriter::Users;
}

TestKey::TestKey(HKEY root) : root_(root)
{
    if (root == HKEY_CLASSES_ROOT)
        parent_ = "TvTest";
    else if (root == HKEY_USERS)
        parent_ = ".Default\\Software\\TvTest";
    else
        parent_ = "Software\\TvTest";
    path_ = parent_ + "\\" + UniqueName("key");
    // CreateKey would accept a leftover key of the same name, so anything in it is cleared first.
    DeleteKeyTree(root_, path_);
    CreateKey(root_, path_);
}

TestKey::~TestKey()
{
    // The subtree goes first because a key that still has subkeys cannot be deleted by the plain
    // call below.
    DeleteKeyTree(root_, path_);
    // Fails while another test still has keys there.
    RegDeleteKeyA(root_, parent_.c_str());
}

treewriter::Key& TestKey::In(treewriter::Tree& tree) const
{
    return treewriter::AddPath(tree[TreeRoot(root_)], path_, treewriter::kKeep);
}

}  // namespace testsupport
