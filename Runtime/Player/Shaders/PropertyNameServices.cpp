/*
 * Gives shader property names their ids through a registry that can be swapped, and supplies the
 * registry used by default. The free functions forward to whichever registry is in the slot. The
 * default one tries a text as a built-in name first, then looks it up in a map guarded by a mutex,
 * adding it with the next free number. Its table is created by the first interning, which also
 * starts the built-in tables, and the runtime clean-up destroys both.
 */
#include "Runtime/Player/Shaders/PropertyNameServices.h"

#include <atomic>
#include <cstring>
#include <map>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using BuiltinPropertyNameMap = std::map<core::string, int32_t, std::less<core::string>,
    stl_allocator<std::pair<const core::string, int32_t>, kMemShader>>;

// Texts by id as well as ids by text, so an id can be named again. The map's keys never move, so
// the array points at them.
struct InternedPropertyNames
{
    // Each key owns its text; the value is the position of that key in `texts`.
    BuiltinPropertyNameMap ids;
    // Indexed by id. The two members must grow together: the text at position n is the key whose
    // value is n.
    dynamic_array<const core::string*> texts {kMemShader};
};

constinit SeamSlot<const BuiltinPropertyNameServices*> s_BuiltinPropertyNameServicesSlot {nullptr};

// Function-local, so that interning from another file's static initialiser finds it made.
Mutex& GetBuiltinPropertyNameMutex()
{
    static Mutex mutex;
    return mutex;
}

// Whether a registry has started, and so the built-in tables are wanted.
constinit std::atomic<bool> s_PropertyNamesStarted {false};

void DestroyInternedPropertyNames(void* userData);

// Names may be interned by static initialisers before the engine core starts, so the table is made
// on first use; the runtime clean-up frees it and the built-in tables with it.
LazyGlobalObjectSlot s_BuiltinPropertyNamesSlot = {nullptr, kMemShader, alignof(InternedPropertyNames), "PropertyNames"};
// Hands the slot to the clean-up function as its userData, so that function knows which table to
// destroy.
RegisterRuntimeInitializeAndCleanup s_BuiltinPropertyNamesCleanup(nullptr, &DestroyInternedPropertyNames,
    0, &s_BuiltinPropertyNamesSlot);

// Holds the mutex so that no interning or name lookup in the table runs while it is destroyed. The
// built-in tables are freed only if a registry started them and has not shut them down already.
void DestroyInternedPropertyNames(void* userData)
{
    MutexAutoLock lock(GetBuiltinPropertyNameMutex());
    DestroyLazyGlobalObject<InternedPropertyNames>(userData);
    if (s_PropertyNamesStarted)
        ShutdownPropertyNames();
}

// Stateless and constant-initialised: usable before any constructor of this file has run.
class BuiltinPropertyNames final : public PropertyNameServices
{
public:
    // Has to be constexpr, because the instance below is constinit.
    constexpr BuiltinPropertyNames() = default;

    // Ordinary texts are numbered from 0: the first gets 0, the second 1, and the first one again
    // gets 0. `id` is written only once a result is known, so a null or "<noninit>" text leaves
    // the caller's value alone.
    void InternPropertyName(int32_t& id, const char* text) override
    {
        if (text == nullptr || std::strcmp(text, kNonInitializedPropertyName) == 0)
            return;
        MutexAutoLock lock(GetBuiltinPropertyNameMutex());
        // Must come before the built-in lookup, since this call builds the tables that lookup
        // searches. A null result is checked only afterwards, so built-in names can still be
        // answered without the table.
        InternedPropertyNames* names = GetStarted();
        if (FindBuiltinPropertyName(text, id))
            return;
        if (names == nullptr)
            return;
        // A reference to the caller's text: looking a name up allocates nothing.
        const core::string key = core::string::CreateReference(text, std::strlen(text), kMemShader);
        BuiltinPropertyNameMap::const_iterator found = names->ids.find(key);
        if (found != names->ids.end())
        {
            id = found->second;
            return;
        }
        // The size before the push is the position the new text will take, and so its id.
        const int32_t next = static_cast<int32_t>(names->texts.size());
        // `key` merely refers to the caller's buffer, so the map gets a string with its own copy
        // of the text.
        const BuiltinPropertyNameMap::iterator added = names->ids.emplace(core::string(text, kMemShader), next).first;
        names->texts.push_back(&added->first);
        id = next;
    }

    // Tagged ids are answered without taking the mutex. For ordinary ids the pointer returned is
    // the map key's own text, which lasts until the table is destroyed.
    const char* GetPropertyName(int32_t id) override
    {
        if (GetBuiltinPropertyKind(id) != kBuiltinPropertyNone)
            return GetBuiltinPropertyName(id);
        MutexAutoLock lock(GetBuiltinPropertyNameMutex());
        // Does not create the table: asking for a name before anything was interned yields
        // "<noninit>".
        const InternedPropertyNames* names = GetLazyGlobalObject<InternedPropertyNames>(s_BuiltinPropertyNamesSlot);
        // The sign test comes first because -1 carries no tag and reaches this point; as a size_t
        // it would be a huge index.
        if (id < 0 || names == nullptr || size_t(id) >= names->texts.size())
            return kNonInitializedPropertyName;
        return names->texts[size_t(id)]->c_str();
    }

private:
    // The table's first use is this registry's start-up. Called with the mutex held.
    static InternedPropertyNames* GetStarted()
    {
        CreateLazyGlobalObject<InternedPropertyNames>(&s_BuiltinPropertyNamesSlot);
        // ShutdownPropertyNames clears this flag, so the next interning after a shutdown builds
        // the built-in tables again.
        if (!s_PropertyNamesStarted)
            StartupPropertyNames();
        return GetLazyGlobalObject<InternedPropertyNames>(s_BuiltinPropertyNamesSlot);
    }
};

constinit BuiltinPropertyNames s_BuiltinPropertyNames;
constinit SeamSlot<PropertyNameServices*> s_PropertyNameServicesSlot {&s_BuiltinPropertyNames};
} // namespace

const char* PropertyNameServices::GetPropertyName(int32_t id)
{
    return GetBuiltinPropertyName(id);
}

void SetPropertyNameServices(PropertyNameServices* services)
{
    s_PropertyNameServicesSlot.Set(services);
}

PropertyNameServices& GetPropertyNameServices()
{
    // Dereferenced without a check, so the slot must yield a registry at all times; it starts with
    // the default one.
    return *s_PropertyNameServicesSlot.Get();
}

void InternPropertyName(int32_t& id, const char* text)
{
    GetPropertyNameServices().InternPropertyName(id, text);
}

const char* GetPropertyName(int32_t id)
{
    return GetPropertyNameServices().GetPropertyName(id);
}

void SetBuiltinPropertyNameServices(const BuiltinPropertyNameServices* services)
{
    // Stored before the flag is tested. If a registry is already running, its start-up has passed
    // and would not build these tables, so that is done here.
    s_BuiltinPropertyNameServicesSlot.Set(services);
    if (services != nullptr && s_PropertyNamesStarted)
        services->buildTables();
}

const BuiltinPropertyNameServices* GetBuiltinPropertyNameServices()
{
    return s_BuiltinPropertyNameServicesSlot.Get();
}

void StartupPropertyNames()
{
    // Set even when no built-in services are installed, so that a later installation knows it must
    // build its tables.
    s_PropertyNamesStarted = true;
    if (const BuiltinPropertyNameServices* builtins = s_BuiltinPropertyNameServicesSlot.Get())
        builtins->buildTables();
}

void ShutdownPropertyNames()
{
    s_PropertyNamesStarted = false;
    if (const BuiltinPropertyNameServices* builtins = s_BuiltinPropertyNameServicesSlot.Get())
        builtins->cleanupTables();
}

// The first kind that matches wins, and `id` is untouched when none does. A matrix at index 5
// becomes (2 << 30) | 5 = 0x80000005, a negative number, so a negative id is not necessarily an
// invalid one.
bool FindBuiltinPropertyName(const char* text, int32_t& id)
{
    const BuiltinPropertyNameServices* builtins = s_BuiltinPropertyNameServicesSlot.Get();
    if (builtins == nullptr || text == nullptr)
        return false;
    int32_t index = 0;
    if (builtins->findVector(text, &index))
        id = MakeBuiltinPropertyId(kBuiltinPropertyVector, index);
    else if (builtins->findMatrix(text, &index))
        id = MakeBuiltinPropertyId(kBuiltinPropertyMatrix, index);
    else if (builtins->findTexture(text, &index))
        id = MakeBuiltinPropertyId(kBuiltinPropertyTexture, index);
    else
        return false;
    return true;
}

// Undoes the tagging: 0x40000005 has top bits 01 and index 5, so it asks for vector name 5.
// Ordinary ids and -1 have no kind and fall through to "<noninit>".
const char* GetBuiltinPropertyName(int32_t id)
{
    const BuiltinPropertyNameServices* builtins = s_BuiltinPropertyNameServicesSlot.Get();
    if (builtins == nullptr)
        return kNonInitializedPropertyName;
    const int32_t index = GetBuiltinPropertyIndex(id);
    switch (GetBuiltinPropertyKind(id))
    {
        case kBuiltinPropertyVector: return builtins->vectorName(index);
        case kBuiltinPropertyMatrix: return builtins->matrixName(index);
        case kBuiltinPropertyTexture: return builtins->textureName(index);
        case kBuiltinPropertyNone: break;
    }
    return kNonInitializedPropertyName;
}
