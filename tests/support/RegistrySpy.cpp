// Binds the walker's registry seam to wrappers that log every call, track
// the keys held open and refuse access to chosen keys.
#include "tests/support/RegistrySpy.h"

#include <cctype>

#include "tests/support/Registry.h"

namespace testsupport {

namespace {

RegistrySpy* active = nullptr;

}  // namespace

std::string Folded(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return folded;
}

RegistrySpy::RegistrySpy(Backend backend) : backend_(backend), saved_(WalkerRegistry)
{
    active = this;
    WalkerRegistry.OpenKey = OpenKey;
    WalkerRegistry.DeleteValue = DeleteValue;
    WalkerRegistry.EnumKey = EnumKey;
    WalkerRegistry.DeleteKey = DeleteKey;
    WalkerRegistry.CloseKey = CloseKey;
}

RegistrySpy::~RegistrySpy()
{
    WalkerRegistry = saved_;
    active = nullptr;
}

void RegistrySpy::Refuse(const std::string& fullName, LONG readResult)
{
    refused_[Folded(fullName)] = readResult;
}

void RegistrySpy::RefuseDeletion(const std::string& fullName)
{
    undeletable_[Folded(fullName)] = true;
}

size_t RegistrySpy::CountCalls(const std::string& part) const
{
    size_t count = 0;
    for (const std::string& call : Calls) {
        if (call.find(part) != std::string::npos)
            ++count;
    }
    return count;
}

std::string RegistrySpy::NameOf(HKEY key) const
{
    auto found = open_.find(key);
    if (found != open_.end())
        return found->second;
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS)
        return RootName(key);
    return "<unknown key>";
}

const LONG* RegistrySpy::Refusal(const std::string& fullName) const
{
    auto found = refused_.find(Folded(fullName));
    return found == refused_.end() ? nullptr : &found->second;
}

LONG WINAPI RegistrySpy::OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
{
    RegistrySpy& spy = *active;
    std::string fullName = spy.NameOf(key) + "\\" + name;
    bool readOnly = access == KEY_READ;
    spy.Calls.push_back(std::string(readOnly ? "open r " : "open rw ") + fullName);
    const LONG* refusal = spy.Refusal(fullName);
    if (refusal != nullptr && (!readOnly || *refusal != ERROR_SUCCESS))
        return readOnly ? *refusal : ERROR_ACCESS_DENIED;
    if ((access & DELETE) != 0 && spy.undeletable_.count(Folded(fullName)) != 0)
        return ERROR_ACCESS_DENIED;
    LONG result = ERROR_SUCCESS;
    if (spy.backend_ == FakeRegistry)
        *opened = reinterpret_cast<HKEY>(spy.nextFake_++);
    else
        result = spy.saved_.OpenKey(key, name, options, access, opened);
    if (result == ERROR_SUCCESS)
        spy.open_[*opened] = fullName;
    return result;
}

LONG WINAPI RegistrySpy::DeleteValue(HKEY key, LPCSTR name)
{
    RegistrySpy& spy = *active;
    spy.Calls.push_back("delete value " + spy.NameOf(key) + ":" + name);
    if (spy.backend_ == FakeRegistry)
        return ERROR_SUCCESS;
    return spy.saved_.DeleteValue(key, name);
}

LONG WINAPI RegistrySpy::EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                                 LPSTR className, LPDWORD classSize, PFILETIME lastWrite)
{
    RegistrySpy& spy = *active;
    spy.Calls.push_back("enum " + spy.NameOf(key));
    if (spy.backend_ == FakeRegistry)
        return ERROR_NO_MORE_ITEMS;
    return spy.saved_.EnumKey(key, index, name, nameSize, reserved, className, classSize, lastWrite);
}

LONG WINAPI RegistrySpy::DeleteKey(HKEY key, LPCSTR name)
{
    RegistrySpy& spy = *active;
    std::string fullName = spy.NameOf(key) + "\\" + name;
    spy.Calls.push_back("delete key " + fullName);
    for (const auto& held : spy.open_) {
        if (Folded(held.second) == Folded(fullName))
            spy.Faults.push_back("deleted while open: " + fullName);
    }
    if (spy.Refusal(fullName) != nullptr || spy.undeletable_.count(Folded(fullName)) != 0)
        return ERROR_ACCESS_DENIED;
    if (spy.backend_ == FakeRegistry)
        return ERROR_SUCCESS;
    return spy.saved_.DeleteKey(key, name);
}

LONG WINAPI RegistrySpy::CloseKey(HKEY key)
{
    RegistrySpy& spy = *active;
    auto found = spy.open_.find(key);
    if (found == spy.open_.end()) {
        spy.Faults.push_back("closed a key that is not open: " + spy.NameOf(key));
        return ERROR_INVALID_HANDLE;
    }
    spy.Calls.push_back("close " + found->second);
    spy.open_.erase(found);
    if (spy.backend_ == FakeRegistry)
        return ERROR_SUCCESS;
    return spy.saved_.CloseKey(key);
}

}  // namespace testsupport
