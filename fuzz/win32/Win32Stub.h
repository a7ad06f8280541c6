// Test-only control of the native stand-ins: in-memory files and an
// in-memory registry whose calls are recorded, for the fuzzers.
#ifndef TVUN_FUZZ_WIN32_WIN32STUB_H
#define TVUN_FUZZ_WIN32_WIN32STUB_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace stub {

void SetFile(const std::string& path, const std::string& bytes);
void ClearFiles();
// Handles of files and blocks still open or allocated; the fuzzers check
// that a call leaves none behind.
int OpenFileCount();

// One key of the in-memory registry. Names compare ignoring ASCII case,
// as the registry's do.
struct Key {
    std::vector<std::string> subkeyNames;
    std::vector<Key> subkeys;
    std::vector<std::string> values;
    bool denyWrite = false;  // read-write opens and changes are refused
    bool denyAll = false;    // every open is refused
};

// The four roots, in the order of the predefined handles.
Key& Root(int index);
void ClearRegistry();
// Creates the keys along a backslash-separated path below a root.
Key& AddKey(int root, const std::string& path);
Key* FindKey(int root, const std::string& path);
// Deletes a key with everything below it as another program would, without
// recording it; false when it is not there.
bool RemoveKeyBehindTheBack(int root, const std::string& path);
// Full path of every key and value deleted since the last clear, as
// "ROOT\a\b" and "ROOT\a\b" + ":" + value name.
const std::vector<std::string>& DeletedKeys();
const std::vector<std::string>& DeletedValues();
int OpenKeyCount();
int ChangingCalls();
// Called before every registry call with its running number, so that a
// test can change the registry behind the caller's back.
void SetBeforeCall(std::function<void(int)> hook);

std::string FoldCase(const std::string& text);
extern const char* const kRootNames[4];

}  // namespace stub

#endif
