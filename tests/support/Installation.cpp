// A product installation laid out for whole runs, its decoys, and
// snapshots of files and registry keys that tell what a run changed.
#include "tests/support/Installation.h"

#include <cstdio>
#include <cstring>

#include "tests/support/Registry.h"

namespace testsupport {

namespace {

const char* const kRootNames[4] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
const HKEY kRootKeys[4] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

void AddFiles(Snapshot& snapshot, const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string child = path + "\\" + name;
        char attributes[16];
        snprintf(attributes, sizeof(attributes), "%lx", found.dwFileAttributes);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            snapshot.entries["dir " + child] = attributes;
            AddFiles(snapshot, child);
        } else {
            char time[32];
            snprintf(time, sizeof(time), " %lu.%lu ", found.ftLastWriteTime.dwHighDateTime,
                     found.ftLastWriteTime.dwLowDateTime);
            snapshot.entries["file " + child] = std::string(attributes) + time + Hex(ReadFileBytes(child));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string ValueText(DWORD type, const std::string& data)
{
    return std::to_string(type) + ":" + Hex(data);
}

void AddKeyTree(Snapshot& snapshot, HKEY root, const std::string& rootName, const std::string& path)
{
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return;
    std::string label = rootName + "\\" + path;
    snapshot.entries["key " + label] = "";
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD nameSize = sizeof(name);
        BYTE data[4096];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        LONG got = RegEnumValueA(key, index, name, &nameSize, NULL, &type, data, &dataSize);
        if (got != ERROR_SUCCESS)
            break;
        snapshot.entries["value " + label + ":" + name] =
            ValueText(type, std::string(reinterpret_cast<char*>(data), dataSize));
    }
    std::vector<std::string> subkeys = SubkeyNames(key);
    RegCloseKey(key);
    for (const std::string& subkey : subkeys)
        AddKeyTree(snapshot, root, rootName, path + "\\" + subkey);
}

std::string UniqueKeyName(const std::string& productName)
{
    std::string name;
    for (char c : productName)
        name += (c == '\\' ? '_' : c);
    return UniqueName(name);
}

}  // namespace

std::string Difference(const Snapshot& before, const Snapshot& after)
{
    std::string text;
    for (const auto& entry : before.entries) {
        auto found = after.entries.find(entry.first);
        if (found == after.entries.end())
            text += "- " + entry.first + "\n";
        else if (found->second != entry.second)
            text += "~ " + entry.first + "\n";
    }
    for (const auto& entry : after.entries) {
        if (before.entries.count(entry.first) == 0)
            text += "+ " + entry.first + "\n";
    }
    return text;
}

Installation::Installation(const std::string& productName)
    : productName_(productName), keyName_(UniqueKeyName(productName))
{
    // The tree reaches this installation's keys through kept keys only.
    treewriter::AddPath(tree[treewriter::CurrentUser], "Software\\tvtest", treewriter::kKeep);
    treewriter::AddPath(tree[treewriter::LocalMachine], "Software\\tvtest", treewriter::kKeep);
}

Installation::~Installation()
{
    DeleteKeyTree(HKEY_CURRENT_USER, SubkeyPath(""));
    DeleteKeyTree(HKEY_LOCAL_MACHINE, SubkeyPath(""));
    for (const std::string& value : sharedValues_)
        DeleteSharedCount(value);
}

std::string Installation::File(const std::string& name, const std::string& contents, bool readOnly)
{
    std::string path = dir_.File(name, contents);
    if (readOnly)
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    files += path + "\r\n";
    return path;
}

std::string Installation::Directory(const std::string& name, bool create)
{
    std::string path = create ? dir_.Directory(name) : dir_ / name;
    directories += path + "\r\n";
    return path;
}

std::string Installation::Decoy(const std::string& name, const std::string& contents)
{
    return dir_.File(name, contents);
}

std::string Installation::SharedFile(const std::string& name, int count, const std::string& fixture)
{
    std::string path = dir_.File(name, "MZ");
    if (!fixture.empty())
        InstallFixture(fixture, path);
    shared += path + "\r\n";
    sharedValues_.push_back(path);
    if (count >= 0)
        SetSharedCount(path, static_cast<DWORD>(count));
    return path;
}

std::string Installation::Backup(const std::string& target, const std::string& backupCopy, TargetState state,
                                 const std::string& contents)
{
    std::string backupPath = dir_.File(backupCopy, contents);
    std::string targetPath = dir_ / target;
    FILETIME recorded = {123456, 30000000};
    if (state == TargetMissing) {
        MakeDirectories(targetPath.substr(0, targetPath.find_last_of('\\')));
    } else {
        dir_.File(target, state == TargetChanged ? "changed since the installation" : "as installed");
        HANDLE file = CreateFileA(targetPath.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        GetFileTime(file, NULL, NULL, &recorded);
        CloseHandle(file);
        if (state == TargetChanged)
            recorded.dwLowDateTime += 1;
    }
    const char* version = state == TargetUnchanged ? "\t0\t0\t" : "\t65536\t0\t";
    backups += backupPath + "\t" + targetPath + version + std::to_string(recorded.dwHighDateTime) + "\t" +
               std::to_string(recorded.dwLowDateTime) + "\r\n";
    return targetPath;
}

HKEY Installation::RootKey(treewriter::Root root) const
{
    return kRootKeys[root];
}

std::string Installation::SubkeyPath(const std::string& path) const
{
    return "Software\\tvtest\\" + keyName_ + (path.empty() ? "" : "\\" + path);
}

std::string Installation::RegistryPath(treewriter::Root root, const std::string& path) const
{
    return std::string(kRootNames[root]) + "\\" + SubkeyPath(path);
}

void Installation::Key(treewriter::Root root, const std::string& path, uint32_t flag,
                       const std::vector<treewriter::Value>& values)
{
    std::string full = SubkeyPath(path);
    CreateKey(RootKey(root), full);
    for (const treewriter::Value& value : values)
        SetValue(RootKey(root), full, value.name, value.name + " data");
    // Missing parents of the installation's own keys are deleted too once empty.
    treewriter::Key& node = treewriter::AddPath(tree[root], full, treewriter::kDelete);
    node.flag = flag;
    for (const treewriter::Value& value : values)
        node.values.push_back(value);
}

void Installation::DecoyKey(treewriter::Root root, const std::string& path, const std::vector<std::string>& values)
{
    std::string full = SubkeyPath(path);
    CreateKey(RootKey(root), full);
    for (const std::string& value : values)
        SetValue(RootKey(root), full, value, "decoy");
}

void Installation::DecoySharedCount(const std::string& path, DWORD count)
{
    sharedValues_.push_back(path);
    SetSharedCount(path, count);
}

blockwriter::Contents Installation::Contents() const
{
    blockwriter::Contents c;
    c.productName = productName_;
    c.shared = shared;
    c.backups = backups;
    c.files = files;
    c.directories = directories;
    c.registry = treewriter::EncodeTree(tree);
    return c;
}

Snapshot Installation::Take() const
{
    Snapshot snapshot;
    AddFiles(snapshot, dir_.Path());
    AddKeyTree(snapshot, HKEY_CURRENT_USER, "HKCU", SubkeyPath(""));
    AddKeyTree(snapshot, HKEY_LOCAL_MACHINE, "HKLM", SubkeyPath(""));
    for (const std::string& value : sharedValues_) {
        CountValue count = ReadSharedCount(value);
        if (count.exists)
            snapshot.entries["value SharedDLLs:" + value] = ValueText(count.type, count.data);
    }
    return snapshot;
}

}  // namespace testsupport
