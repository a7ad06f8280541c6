// The registry as the walker's delete pass would leave it: real opens,
// deletions recorded instead of made.
#include "run/dry/DryRegistry.h"

#include <vector>

#include "core/NameCalls.h"
#include "core/RegistryNames.h"
#include "run/dry/FoldedName.h"

namespace tvpack {

namespace {

// Plays the registry calls of a delete pass: keys are opened and listed for real, while deletions
// only go into sets of folded paths and a list of events. The hooks are static and find their
// object through this one pointer, which the constructor sets and the destructor clears, so they
// may run only while an object lives. Later calls consult the sets, so a key or value recorded as
// deleted looks gone to the rest of the pass.
DryRegistry* active = nullptr;

std::string ValueKey(const std::string& keyPath, const char* name)
{
    // Folded text is normally UTF-16 bytes, so two zero bytes are one wide null, which no name
    // from a C string holds. It keeps key A\B with value C apart from key A with value B\C.
    return FoldedName(keyPath) + std::string(2, '\0') + FoldedName(name);
}

}  // namespace

const RegistryCalls DryRegistry::kCalls = {OpenKey, DeleteValue, EnumKey, DeleteKey, CloseKey};

DryRegistry::DryRegistry() : binding_(kCalls)
{
    active = this;
}

DryRegistry::~DryRegistry()
{
    active = nullptr;
}

std::vector<std::string> DryRegistry::RemainingSubkeys(HKEY key, const std::string& path) const
{
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        // 255 characters, up to 3 bytes each in UTF-8.
        char name[3 * 256];
        DWORD size = sizeof(name);
        FILETIME written;
        LONG found = EnumNamedKey(key, index, name, &size, NULL, NULL, NULL, &written);
        if (found == ERROR_MORE_DATA)
            continue;
        if (found != ERROR_SUCCESS)
            break;
        // A key recorded as deleted is still in the real registry and must be dropped here: with
        // real subkeys X and Y and X deleted, only Y remains.
        if (deleted_.count(FoldedName(path + "\\" + name)) == 0)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> DryRegistry::RemainingValues(HKEY key, const std::string& path) const
{
    std::vector<std::string> names;
    // A value's name holds at most 16,383 characters.
    char ansi[16384];
    WCHAR wide[16384];
    ByteBuffer name;
    for (DWORD index = 0;; ++index) {
        ansi[0] = '\0';
        wide[0] = L'\0';
        // Counted in characters, and overwritten by each call with the length found, so it is set
        // again on every turn.
        DWORD size = 16384;
        LONG found = CallsAreWide() ? RegEnumValueW(key, index, wide, &size, NULL, NULL, NULL, NULL)
                                    : RegEnumValueA(key, index, ansi, &size, NULL, NULL, NULL, NULL);
        if (found == ERROR_MORE_DATA)
            continue;
        if (found != ERROR_SUCCESS)
            break;
        TakeSystemText(ansi, wide, name);
        const char* text = name.CStr();
        if (deletedValues_.count(ValueKey(path, text)) == 0)
            names.push_back(text);
    }
    return names;
}

LONG WINAPI DryRegistry::OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
{
    DryRegistry& dry = *active;
    std::string path = dry.binding_.PathOf(key, name);
    // A key that the pass has deleted is not there for it any more.
    if (dry.deleted_.count(FoldedName(path)) != 0)
        return ERROR_FILE_NOT_FOUND;
    LONG result = dry.binding_.Before().OpenKey(key, name, options, access, opened);
    // The binding learns the path of the new handle, so that PathOf can name the key when later
    // calls bring only the handle.
    if (result == ERROR_SUCCESS)
        dry.binding_.Opened(*opened, path);
    if (result == ERROR_FILE_NOT_FOUND)
        dry.events_.push_back(Event{Event::KeyGone, path, std::string(), {}, result});
    return result;
}

LONG WINAPI DryRegistry::DeleteValue(HKEY key, LPCSTR name)
{
    DryRegistry& dry = *active;
    std::string path = dry.binding_.PathOf(key);
    std::string value = ValueKey(path, name);
    LONG queried = CallInKey(RegQueryValueExA, RegQueryValueExW, key, name, nullptr, nullptr, nullptr, nullptr);
    // The insertion comes last, so a value that is not there never enters the set. It yields false
    // for a value recorded before, so a second deletion reports it gone although the real one
    // still exists.
    bool present = (queried == ERROR_SUCCESS || queried == ERROR_MORE_DATA) && dry.deletedValues_.insert(value).second;
    dry.events_.push_back(Event{present ? Event::ValueRemoved : Event::ValueGone, path, name, {}, ERROR_SUCCESS});
    return present ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// The walker asks for subkey 0 to learn whether a key is empty.
LONG WINAPI DryRegistry::EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD,
                                 PFILETIME)
{
    DryRegistry& dry = *active;
    std::string path = dry.binding_.PathOf(key);
    // The index counts the subkeys that remain, not the real ones, so the list is built before the
    // index is judged.
    std::vector<std::string> names = dry.RemainingSubkeys(key, path);
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    // The size comes in with room for the closing null and goes out without it: a name of 5
    // characters needs 6.
    if (names[index].size() + 1 > *nameSize)
        return ERROR_MORE_DATA;
    lstrcpyA(name, names[index].c_str());
    *nameSize = static_cast<DWORD>(names[index].size());
    dry.events_.push_back(Event{Event::KeyHeld, path, std::string(), names, ERROR_SUCCESS});
    return ERROR_SUCCESS;
}

LONG WINAPI DryRegistry::DeleteKey(HKEY key, LPCSTR name)
{
    DryRegistry& dry = *active;
    std::string path = dry.binding_.PathOf(key, name);
    // With the right that the run's RegDeleteKeyA needs on the key, and
    // the one to list its values.
    HKEY opened = NULL;
    // Opened by the earlier calls and not by this class's OpenKey, so no event is recorded for the
    // open and the binding never hears of the handle; it is closed the same way.
    LONG result = dry.binding_.Before().OpenKey(key, name, 0, DELETE | KEY_QUERY_VALUE, &opened);
    if (result == ERROR_SUCCESS && dry.deleted_.count(FoldedName(path)) != 0) {
        dry.binding_.Before().CloseKey(opened);
        result = ERROR_FILE_NOT_FOUND;
    }
    if (result != ERROR_SUCCESS) {
        Event::Kind kind = result == ERROR_FILE_NOT_FOUND ? Event::KeyGone : Event::KeyLeft;
        dry.events_.push_back(Event{kind, path, std::string(), {}, result});
        return result;
    }
    // Values the pass has already deleted are left out, so the event names just those that go with
    // the key.
    std::vector<std::string> values = dry.RemainingValues(opened, path);
    dry.binding_.Before().CloseKey(opened);
    dry.deleted_.insert(FoldedName(path));
    dry.events_.push_back(Event{Event::KeyRemoved, path, std::string(), values, ERROR_SUCCESS});
    return ERROR_SUCCESS;
}

LONG WINAPI DryRegistry::CloseKey(HKEY key)
{
    DryRegistry& dry = *active;
    // Forgotten before the close, since Windows may give the same handle value to another key
    // afterwards.
    dry.binding_.Closed(key);
    return dry.binding_.Before().CloseKey(key);
}

}  // namespace tvpack
