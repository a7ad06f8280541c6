// Builds what the removal benchmarks run on: packed copies of tvun.exe and
// a registry tree laid out fresh in the registry, with the flat call list
// that the registry floor replays.
//
//   bench_make pack <tvun.exe> <out.exe> <files> <dirs> [<tree>]
//   bench_make reg half|fail <keys> <tree-out> <calls-out> [refill]
//   bench_make count    prints the number of keys left below the bench key
//   bench_make clean    removes the bench key with everything below it
//
// reg lays out <keys> keys under HKEY_CURRENT_USER\Software\TvBench in
// groups of 100, each key with two values (one flagged for deletion):
//   half: every other group is flagged with all its keys, the rest stays;
//   fail: every key is flagged but holds an unlisted subkey, so that none
//         can be deleted and each is recorded once.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/BenchFiles.h"
#include "tvblock/BlockWriter.h"
#include "tvblock/TreeWriter.h"

namespace {

const char kBenchKey[] = "Software\\TvBench";

bool WriteWhole(const char* path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "bench_make: cannot write %s\n", path);
        return false;
    }
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
    return ok && written == bytes.size();
}

int Pack(int argc, char** argv)
{
    blockwriter::Contents contents;
    contents.productName = "Bench";
    contents.files = ReadWhole(argv[4]);
    contents.directories = ReadWhole(argv[5]);
    contents.registry = argc > 6 ? ReadWhole(argv[6]) : std::string(32, '\0');
    std::string image = ReadWhole(argv[2]);
    return WriteWhole(argv[3], blockwriter::Pack(image, contents)) ? 0 : 1;
}

// Deletes a key with everything below it, subkey 0 again and again: far
// quicker under Wine than the shell's own tree deletion.
void DeleteTree(HKEY parent, const char* name)
{
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key);
    if (opened != ERROR_SUCCESS)
        return;
    char subkey[MAX_PATH];
    for (;;) {
        DWORD size = MAX_PATH;
        LONG enumerated = RegEnumKeyExA(key, 0, subkey, &size, NULL, NULL, NULL, NULL);
        if (enumerated != ERROR_SUCCESS)
            break;
        DeleteTree(key, subkey);
    }
    RegCloseKey(key);
    RegDeleteKeyA(parent, name);
}

HKEY CreateKey(HKEY parent, const std::string& name)
{
    HKEY key = NULL;
    LONG created = RegCreateKeyExA(parent, name.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    if (created != ERROR_SUCCESS) {
        fprintf(stderr, "bench_make: cannot create %s\n", name.c_str());
        return NULL;
    }
    return key;
}

void SetValue(HKEY key, const char* name)
{
    const char data[] = "bench";
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof(data));
}

// The calls of the access probe for one listed key: every key opened and
// closed again, nothing changed.
void AddProbeCalls(const treewriter::Key& key, std::string& calls)
{
    calls += "O\t" + key.name + "\r\n";
    for (const treewriter::Key& subkey : key.subkeys)
        AddProbeCalls(subkey, calls);
    calls += "K\r\n";
}

// The calls that the delete pass makes for one listed key.
void AddKeyCalls(const treewriter::Key& key, std::string& calls)
{
    calls += "O\t" + key.name + "\r\n";
    for (const treewriter::Value& value : key.values) {
        if (value.flag == treewriter::kDelete)
            calls += "V\t" + value.name + "\r\n";
    }
    for (const treewriter::Key& subkey : key.subkeys)
        AddKeyCalls(subkey, calls);
    if (key.flag != treewriter::kKeep)
        calls += "X\t" + key.name + "\r\n";
    else
        calls += "K\r\n";
}

int Registry(int argc, char** argv)
{
    bool fail = strcmp(argv[2], "fail") == 0;
    int keys = atoi(argv[3]);
    // A refill creates what a run removed and sets every value again: the
    // same layout as a fresh one, without the slow deletion of the rest.
    bool refill = argc == 7 && strcmp(argv[6], "refill") == 0;
    if (!refill)
        DeleteTree(HKEY_CURRENT_USER, kBenchKey);
    HKEY bench = CreateKey(HKEY_CURRENT_USER, kBenchKey);
    if (bench == NULL)
        return 1;

    treewriter::Tree tree;
    treewriter::Key& benchNode = treewriter::AddPath(tree[treewriter::CurrentUser], kBenchKey, treewriter::kKeep);
    const int perGroup = 100;
    for (int g = 0; g * perGroup < keys; ++g) {
        bool flagged = fail || g % 2 == 0;
        std::string groupName = "Group" + std::to_string(g);
        HKEY group = CreateKey(bench, groupName);
        treewriter::Key groupNode = treewriter::MakeKey(flagged ? treewriter::kDelete : treewriter::kKeep, groupName);
        for (int k = 0; k < perGroup && g * perGroup + k < keys; ++k) {
            std::string name = "Key" + std::to_string(g * perGroup + k);
            HKEY key = CreateKey(group, name);
            SetValue(key, "Installed");
            SetValue(key, "Kept");
            if (fail)
                RegCloseKey(CreateKey(key, "Unlisted"));
            RegCloseKey(key);
            groupNode.subkeys.push_back(treewriter::MakeKey(
                flagged ? treewriter::kDelete : treewriter::kKeep, name,
                {{"Installed", treewriter::kDelete}, {"Kept", treewriter::kKeep}}));
        }
        RegCloseKey(group);
        benchNode.subkeys.push_back(groupNode);
    }
    RegCloseKey(bench);

    // The NT family probes the whole tree before the delete pass.
    std::string calls = "R\t1\r\n";
    for (const treewriter::Key& subkey : tree[treewriter::CurrentUser].subkeys)
        AddProbeCalls(subkey, calls);
    calls += "R\t1\r\n";
    for (const treewriter::Key& subkey : tree[treewriter::CurrentUser].subkeys)
        AddKeyCalls(subkey, calls);
    bool written = WriteWhole(argv[4], treewriter::EncodeTree(tree)) && WriteWhole(argv[5], calls);
    return written ? 0 : 1;
}

int CountKeys(HKEY parent, const char* name)
{
    HKEY key = NULL;
    LONG opened = RegOpenKeyExA(parent, name, 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return 0;
    int count = 1;
    char subkey[MAX_PATH];
    for (DWORD index = 0;; ++index) {
        DWORD size = MAX_PATH;
        LONG enumerated = RegEnumKeyExA(key, index, subkey, &size, NULL, NULL, NULL, NULL);
        if (enumerated != ERROR_SUCCESS)
            break;
        count += CountKeys(key, subkey);
    }
    RegCloseKey(key);
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && argc <= 7 && strcmp(argv[1], "pack") == 0)
        return Pack(argc, argv);
    if ((argc == 6 || argc == 7) && strcmp(argv[1], "reg") == 0)
        return Registry(argc, argv);
    if (argc == 2 && strcmp(argv[1], "count") == 0) {
        printf("keys=%d\n", CountKeys(HKEY_CURRENT_USER, kBenchKey));
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "clean") == 0) {
        DeleteTree(HKEY_CURRENT_USER, kBenchKey);
        return 0;
    }
    fprintf(stderr, "usage: bench_make pack <tvun.exe> <out.exe> <files> <dirs> [<tree>]\n"
                    "       bench_make reg half|fail <keys> <tree-out> <calls-out> [refill]\n"
                    "       bench_make count | clean\n");
    return 2;
}
