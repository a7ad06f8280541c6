// Binds the walker's registry seam to wrappers that log every call, track
// the keys held open and refuse access to chosen keys.
#include "tests/support/RegistrySpy.h"

#include "run/dry/FoldedName.h"

namespace testsupport {

namespace {

// Each static wrapper notes its call, applies the refusals, and then either passes it to the calls
// bound before or answers for the fake registry. The wrappers have no context argument, so they
// reach the spy through this pointer, which must be set whenever one of them runs. OpenKey enters
// a handle and its full name in the binding and CloseKey takes it out; the names in the log and
// the check for keys still open depend on that.
RegistrySpy* active = nullptr;

}  // namespace

// The initializer is positional, so the order must follow the members of RegistryCalls.
const RegistryCalls RegistrySpy::kCalls = {OpenKey, DeleteValue, EnumKey, DeleteKey, CloseKey};

RegistrySpy::RegistrySpy(Backend backend) : backend_(backend), binding_(kCalls)
{
    active = this;
}

RegistrySpy::~RegistrySpy()
{
    active = nullptr;
}

void RegistrySpy::Refuse(const std::string& fullName, LONG readResult)
{
    refused_[FoldedName(fullName)] = readResult;
}

void RegistrySpy::RefuseDeletion(const std::string& fullName)
{
    // Only the presence of the name counts; the stored true is not read.
    undeletable_[FoldedName(fullName)] = true;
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

// A pointer tells "not refused" (null) from a refusal whose read result is ERROR_SUCCESS.
const LONG* RegistrySpy::Refusal(const std::string& fullName) const
{
    auto found = refused_.find(FoldedName(fullName));
    return found == refused_.end() ? nullptr : &found->second;
}

LONG WINAPI RegistrySpy::OpenKey(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY opened)
{
    RegistrySpy& spy = *active;
    std::string fullName = spy.binding_.PathOf(key, name);
    bool readOnly = access == KEY_READ;
    // Logged before the refusals are applied, so a denied open shows up in Calls as well.
    spy.Calls.push_back(std::string(readOnly ? "open r " : "open rw ") + fullName);
    const LONG* refusal = spy.Refusal(fullName);
    // With the default read result, a KEY_READ open goes on to the backend and other access is
    // denied. With ERROR_FILE_NOT_FUND as read result, the KEY_READ open gives that instead.
    if (refusal != nullptr && (!readOnly || *refusal != ERROR_SUCCESS))
        return readOnly ? *refusal : ERROR_ACCESS_DENIED;
    // KEY_ALL_ACCESS includes DELETE and is denied here; KEY_READ does not and passes.
    if ((access & DELETE) != 0 && spy.undeletable_.count(FoldedName(fullName)) != 0)
        return ERROR_ACCESS_DENIED;
    LONG result = ERROR_SUCCESS;
    // Fake handles count upwards, so each open gets its own and the binding can tell them apart.
    if (spy.backend_ == FakeRegistry)
        *opened = reinterpret_cast<HKEY>(spy.nextFake_++);
    else
        result = spy.binding_.Before().OpenKey(key, name, options, access, opened);
    if (result == ERROR_SUCCESS)
        spy.binding_.Opened(*opened, fullName);
    return result;
}

LONG WINAPI RegistrySpy::DeleteValue(HKEY key, LPCSTR name)
{
    RegistrySpy& spy = *active;
    spy.Calls.push_back("delete value " + spy.binding_.PathOf(key) + ":" + name);
    if (spy.backend_ == FakeRegistry)
        return ERROR_SUCCESS;
    return spy.binding_.Before().DeleteValue(key, name);
}

LONG WINAPI RegistrySpy::EnumKey(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                                 LPSTR className, LPDWORD classSize, PFILETIME lastWrite)
{
    RegistrySpy& spy = *active;
    spy.Calls.push_back("enum " + spy.binding_.PathOf(key));
    // Ends the caller's enumeration at the first index, as for a key without subkeys.
    if (spy.backend_ == FakeRegistry)
        return ERROR_NO_MORE_ITEMS;
    return spy.binding_.Before().EnumKey(key, index, name, nameSize, reserved, className, classSize, lastWrite);
}

LONG WINAPI RegistrySpy::DeleteKey(HKEY key, LPCSTR name)
{
    RegistrySpy& spy = *active;
    std::string fullName = spy.binding_.PathOf(key, name);
    spy.Calls.push_back("delete key " + fullName);
    // The fault is only recorded, and the deletion still goes on. Names are folded because the
    // open and the deletion may spell the key in different letter case.
    for (const auto& held : spy.binding_.Open()) {
        if (FoldedName(held.second) == FoldedName(fullName))
            spy.Faults.push_back("deleted while open: " + fullName);
    }
    if (spy.Refusal(fullName) != nullptr || spy.undeletable_.count(FoldedName(fullName)) != 0)
        return ERROR_ACCESS_DENIED;
    if (spy.backend_ == FakeRegistry)
        return ERROR_SUCCESS;
    return spy.binding_.Before().DeleteKey(key, name);
}

LONG WINAPI RegistrySpy::CloseKey(HKEY key)
{
    RegistrySpy& spy = *active;
    // The name has to be fetched before Closed drops the handle.
    std::string name = spy.binding_.PathOf(key);
    // An unknown handle goes into Faults only; it is neither logged in Calls nor passed to the
    // backend.
    if (!spy.binding_.Closed(key)) {
        spy.Faults.push_back("closed a key that is not open: " + name);
        return ERROR_INVALID_HANDLE;
    }
    spy.Calls.push_back("close " + name);
    if (spy.backend_ == FakeRegistry)
        return ERROR_SUCCESS;
    return spy.binding_.Before().CloseKey(key);
}

}  // namespace testsupport
