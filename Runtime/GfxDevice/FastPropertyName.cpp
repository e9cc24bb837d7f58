#include "Runtime/GfxDevice/FastPropertyName.h"

#include "Runtime/GfxDevice/BuiltinPropertyNames.h"

#include "Runtime/Threads/Mutex.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

struct PropertyNameRegistry
{
    // Node-based, so the key strings never move and names can point into them.
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> indices;
    std::vector<const char*> names;
};

const char kNotInitialisedName[] = "<noninit>";

// Plain pointers and flags are constant-initialised: usable from any source
// file's static set-up.
PropertyNameRegistry* g_Registry = nullptr;
bool g_Released = false;

// The new name's index: the next one.
int AddName(PropertyNameRegistry& registry, const char* name)
{
    const int index = static_cast<int>(registry.names.size());
    registry.names.push_back(registry.indices.emplace(name, index).first->first.c_str());
    return index;
}

PropertyNameRegistry* NewRegistryWithBuiltinNames()
{
    auto* registry = new PropertyNameRegistry;
    for (const char* name : GetBuiltinPropertyNames())
        AddName(*registry, name);
    return registry;
}

// Never destroyed, so names can still be looked up from exit-time code.
Mutex& RegistryLock()
{
    static Mutex* lock = new Mutex;
    return *lock;
}
} // namespace

void FastPropertyName::Init(const char* name)
{
    Mutex::AutoLock lock(RegistryLock());
    if (g_Released)
    {
        index = -1;
        return;
    }
    if (g_Registry == nullptr)
        g_Registry = NewRegistryWithBuiltinNames();

    auto found = g_Registry->indices.find(std::string_view(name));
    if (found != g_Registry->indices.end())
    {
        index = found->second;
        return;
    }
    index = AddName(*g_Registry, name);
}

const char* FastPropertyName::GetName() const
{
    Mutex::AutoLock lock(RegistryLock());
    if (g_Registry == nullptr || index < 0 || index >= static_cast<int>(g_Registry->names.size()))
        return kNotInitialisedName;
    return g_Registry->names[index];
}

void ReleasePropertyNameRegistry()
{
    Mutex::AutoLock lock(RegistryLock());
    delete g_Registry;
    g_Registry = nullptr;
    g_Released = true;
}
