// An in-memory registry for the walker's fuzzer, reached through the
// walker's registry seam (kCalls bound to WalkerRegistry): its calls are
// recorded, and a test can refuse keys, take one away during a walk and
// read back what was deleted. Names compare as the run compares them
// (FoldUpper).
#ifndef TVUN_FUZZ_MEMORYREGISTRY_H
#define TVUN_FUZZ_MEMORYREGISTRY_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "info/RegistryTree.h"

namespace memoryregistry {

// The calls to bind to the walker's seam.
extern const RegistryCalls kCalls;

// One key. Names compare ignoring case.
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

// The text with its letters folded as the names compare.
std::string Folded(const std::string& text);
extern const char* const kRootNames[4];

}  // namespace memoryregistry

#endif
