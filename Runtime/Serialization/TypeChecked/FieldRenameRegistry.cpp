/*
 * Keeps the old names of class fields in an ordered map from (class name, current field name) to a
 * set of old names, with keys and names compared by text and not by address. A process-wide
 * registration first makes sure that the global registry exists, then goes through the same
 * insertion step that a separately created registry uses. A lookup returns a pointer into the map,
 * which the membership test and the visitor then read. Start-up and an early registration share
 * one creation function, so whichever runs first creates the registry and the other finds it.
 */
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

// Named outside the anonymous namespace: the registry types below are visible to other files.
struct FieldRenameTextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

using FieldRenameKey = std::pair<const char*, const char*>;

// Orders by class name first and by current field name second, so ("A", "z") comes before ("B",
// "a").
struct FieldRenameKeyLess
{
    bool operator()(const FieldRenameKey& a, const FieldRenameKey& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

struct FieldRenameSet
{
    std::set<const char*, FieldRenameTextLess, stl_allocator<const char*, kMemSerialization>> m_OldNames;
};

struct FieldRenameRegistry
{
    explicit FieldRenameRegistry(bool ownsOldNames) : m_OwnsOldNames(ownsOldNames) {}

    std::map<FieldRenameKey, FieldRenameSet, FieldRenameKeyLess,
        stl_allocator<std::pair<const FieldRenameKey, FieldRenameSet>, kMemSerialization>>
        m_Renames;
    // When set, the old names in the sets are heap copies that this registry frees. The class and
    // current names in the keys are held by address either way, so their text must outlive the
    // registry.
    bool m_OwnsOldNames;
};

namespace
{
FieldRenameRegistry* g_FieldRenameRegistry = nullptr;

char* CopyFieldRenameText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocateMemory(size, 1, kMemSerialization));
    std::memcpy(copy, text, size);
    return copy;
}

void CreateProcessFieldRenameRegistry(void*)
{
    // Without this check, start-up would replace a registry that early registrations had already
    // filled, and their renames would be lost.
    if (g_FieldRenameRegistry == nullptr)
        g_FieldRenameRegistry = CreateFieldRenameRegistry(false);
}

void DestroyProcessFieldRenameRegistry(void*)
{
    DestroyFieldRenameRegistry(g_FieldRenameRegistry);
    g_FieldRenameRegistry = nullptr;
}

RegisterRuntimeInitializeAndCleanup g_FieldRenameRegistryRegistration(
    &CreateProcessFieldRenameRegistry, &DestroyProcessFieldRenameRegistry, 0);
} // namespace

FieldRenameRegistry* CreateFieldRenameRegistry(bool ownsOldNames)
{
    // Placement new into labelled memory: DestroyFieldRenameRegistry therefore runs the destructor
    // by hand and frees the block under the same label.
    void* block = AllocateMemory(sizeof(FieldRenameRegistry), alignof(FieldRenameRegistry), kMemSerialization);
    return new (block) FieldRenameRegistry(ownsOldNames);
}

void DestroyFieldRenameRegistry(FieldRenameRegistry* registry)
{
    if (registry == nullptr)
        return;
    if (registry->m_OwnsOldNames)
    {
        // The copies are freed while the sets can still be walked. The sets then hold stale
        // pointers, which is harmless because destroying a set compares no names.
        for (auto& entry : registry->m_Renames)
        {
            for (const char* name : entry.second.m_OldNames)
                FreeMemory(const_cast<char*>(name), kMemSerialization);
        }
    }
    registry->~FieldRenameRegistry();
    FreeMemory(registry, kMemSerialization);
}

void RegisterFieldRenameIn(FieldRenameRegistry& registry, const char* className, const char* oldName,
    const char* newName)
{
    // The copy is made before the insertion, because the set stores the pointer it is given.
    const char* stored = registry.m_OwnsOldNames ? CopyFieldRenameText(oldName) : oldName;
    FieldRenameSet& set = registry.m_Renames[FieldRenameKey(className, newName)];
    // The insertion fails when an equal text is already present. The set keeps its first pointer,
    // so the fresh copy has no owner and is freed here.
    if (!set.m_OldNames.insert(stored).second && registry.m_OwnsOldNames)
        FreeMemory(const_cast<char*>(stored), kMemSerialization);
}

FieldRenameRegistry* GetFieldRenameRegistry()
{
    return g_FieldRenameRegistry;
}

void RegisterFieldRename(const char* className, const char* oldName, const char* newName)
{
    // A registration made before the runtime initialisation creates the registry itself.
    CreateProcessFieldRenameRegistry(nullptr);
    RegisterFieldRenameIn(*g_FieldRenameRegistry, className, oldName, newName);
}

void RegisterFieldRenameForDerived(const char* className, const char* oldName, const char* newName)
{
    const TypeRecordServices* services = GetTypeRecordServices();
    if (services == nullptr)
        return;
    const TypeRecord* type = services->findByName(className, false);
    if (type == nullptr)
        return;
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    // Passing true leaves out abstract classes, the named class included. Each class found gets an
    // entry under its own name, because a lookup does not climb to base classes.
    services->findDerived(type, types, true);
    for (const TypeRecord* derived : types)
        RegisterFieldRename(services->className(derived), oldName, newName);
}

const FieldRenameSet* FindFieldRenames(const FieldRenameRegistry* registry, const char* className,
    const char* fieldName)
{
    if (registry == nullptr || className == nullptr || fieldName == nullptr)
        return nullptr;
    const auto found = registry->m_Renames.find(FieldRenameKey(className, fieldName));
    // Map nodes do not move, so the pointer stays valid through later registrations, until the
    // registry is destroyed.
    return found != registry->m_Renames.end() ? &found->second : nullptr;
}

bool FieldRenameSetContains(const FieldRenameSet* set, const char* name)
{
    return set != nullptr && name != nullptr && set->m_OldNames.count(name) != 0;
}

bool VisitFieldRenames(const FieldRenameSet* set, bool (*visit)(const char* oldName, void* context), void* context)
{
    if (set == nullptr)
        return false;
    for (const char* oldName : set->m_OldNames)
    {
        if (visit(oldName, context))
            return true;
    }
    return false;
}
