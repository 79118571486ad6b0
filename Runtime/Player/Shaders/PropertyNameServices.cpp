#include "Runtime/Player/Shaders/PropertyNameServices.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using BuiltinPropertyNameMap = std::map<core::string, int32_t, std::less<core::string>,
    stl_allocator<std::pair<const core::string, int32_t>, kMemShader>>;

// Names may be interned by static initialisers before the engine core starts, so the map is made
// on first use; the runtime clean-up frees it.
LazyGlobalObjectSlot s_BuiltinPropertyNamesSlot = {nullptr, kMemShader, alignof(BuiltinPropertyNameMap), "PropertyNames"};
RegisterRuntimeInitializeAndCleanup s_BuiltinPropertyNamesCleanup(nullptr, &DestroyLazyGlobalObject<BuiltinPropertyNameMap>,
    0, &s_BuiltinPropertyNamesSlot);

// Function-local, so that interning from another file's static initialiser finds it made.
Mutex& GetBuiltinPropertyNameMutex()
{
    static Mutex mutex;
    return mutex;
}

// Stateless and constant-initialised: usable before any constructor of this file has run.
class BuiltinPropertyNames final : public PropertyNameServices
{
public:
    constexpr BuiltinPropertyNames() = default;

    void InternPropertyName(int32_t& id, const char* text) override
    {
        if (text == nullptr || std::strcmp(text, kNonInitializedPropertyName) == 0)
            return;
        MutexAutoLock lock(GetBuiltinPropertyNameMutex());
        CreateLazyGlobalObject<BuiltinPropertyNameMap>(&s_BuiltinPropertyNamesSlot);
        BuiltinPropertyNameMap* names = GetLazyGlobalObject<BuiltinPropertyNameMap>(s_BuiltinPropertyNamesSlot);
        if (names == nullptr)
            return;
        // A reference to the caller's text: looking a name up allocates nothing.
        const core::string key = core::string::CreateReference(text, std::strlen(text), kMemShader);
        BuiltinPropertyNameMap::const_iterator found = names->find(key);
        if (found != names->end())
        {
            id = found->second;
            return;
        }
        const int32_t next = static_cast<int32_t>(names->size());
        names->emplace(core::string(text, kMemShader), next);
        id = next;
    }
};

constinit BuiltinPropertyNames s_BuiltinPropertyNames;
constinit SeamSlot<PropertyNameServices*> s_PropertyNameServicesSlot{&s_BuiltinPropertyNames};
} // namespace

void SetPropertyNameServices(PropertyNameServices* services)
{
    s_PropertyNameServicesSlot.Set(services);
}

PropertyNameServices& GetPropertyNameServices()
{
    return *s_PropertyNameServicesSlot.Get();
}

void InternPropertyName(int32_t& id, const char* text)
{
    GetPropertyNameServices().InternPropertyName(id, text);
}
