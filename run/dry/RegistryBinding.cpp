// The walker's registry seam bound to other calls while a binding lives.
#include "run/dry/RegistryBinding.h"

#include "info/BlockFormat.h"

RegistryBinding::RegistryBinding(const RegistryCalls& calls) : before_(WalkerRegistry)
{
    WalkerRegistry = calls;
}

RegistryBinding::~RegistryBinding()
{
    WalkerRegistry = before_;
}

std::string RegistryBinding::PathOf(HKEY key) const
{
    auto found = open_.find(key);
    if (found != open_.end())
        return found->second;
    for (const RootKeyName& root : kRootKeys) {
        if (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root.handle)) == key)
            return root.name;
    }
    return "<unknown key>";
}
