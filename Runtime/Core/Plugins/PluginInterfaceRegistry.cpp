/*
 * Maps 128-bit identifiers to interface pointers in one ordered table guarded by a reader/writer
 * lock. Plug-ins come in through the function pointers of a static record, taking either a pointer
 * to an identifier or its two halves. Both forms end in the same two functions, which take the
 * lock themselves, so the wrappers must not hold it.
 */
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"

#include <functional>
#include <map>
#include <new>

#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
struct InterfaceIDLess
{
    bool operator()(const QueltInterfaceID& left, const QueltInterfaceID& right) const
    {
        // The map treats two identifiers as the same key when neither is before the other, so this
        // has to stay a strict order.
        return IsPluginInterfaceIDBefore(left, right);
    }
};

using PluginInterfaceMap = std::map<QueltInterfaceID, void*, InterfaceIDLess,
    stl_allocator<std::pair<const QueltInterfaceID, void*>, kMemPermanent>>;

PluginInterfaceMap* s_PluginInterfaces = nullptr;
// Plug-ins look interfaces up from the render thread and from job workers while others register
// theirs: lookups share the lock, registrations and the table's creation and release hold it alone.
PackedReaderWriterLock s_PluginInterfacesLock;
PluginInterfaceRegistry s_PluginInterfaceRegistry = {};

void* RegistryGetInterface(const QueltInterfaceID* id)
{
    return id != nullptr ? GetPluginInterface(id->m_High, id->m_Low) : nullptr;
}

void RegistryRegisterInterface(const QueltInterfaceID* id, void* pluginInterface)
{
    if (id != nullptr)
        RegisterPluginInterface(id->m_High, id->m_Low, pluginInterface);
}

void CreatePluginInterfaceRegistry(void*)
{
    PackedWriteLock write(s_PluginInterfacesLock);
    // Running the initialisation again keeps the existing table and its entries.
    if (s_PluginInterfaces == nullptr)
    {
        void* block = AllocateMemory(sizeof(PluginInterfaceMap), alignof(PluginInterfaceMap), kMemPermanent,
            kAllocateOptionNone, __FILE__, __LINE__);
        // If the allocation fails the table stays null, and lookups and registrations then act as
        // they do before initialisation.
        if (block != nullptr)
            s_PluginInterfaces = new (block) PluginInterfaceMap();
    }
    s_PluginInterfaceRegistry.GetInterface = &RegistryGetInterface;
    s_PluginInterfaceRegistry.RegisterInterface = &RegistryRegisterInterface;
    s_PluginInterfaceRegistry.GetInterfaceSplit = &GetPluginInterface;
    s_PluginInterfaceRegistry.RegisterInterfaceSplit = &RegisterPluginInterface;
}

void DestroyPluginInterfaceRegistry(void*)
{
    PackedWriteLock write(s_PluginInterfacesLock);
    if (s_PluginInterfaces == nullptr)
        return;
    // The map was built with placement new, so it is destroyed by hand before its block is freed
    // under the label it was allocated with.
    s_PluginInterfaces->~PluginInterfaceMap();
    FreeMemory(s_PluginInterfaces, kMemPermanent);
    // Null makes later lookups answer null and lets a new initialisation build a fresh table.
    s_PluginInterfaces = nullptr;
}

// Order -1: the table must exist before the engine's own interfaces register at order 0.
RegisterRuntimeInitializeAndCleanup s_PluginInterfaceRegistryInit(
    &CreatePluginInterfaceRegistry, &DestroyPluginInterfaceRegistry, -1);
} // namespace

bool IsPluginInterfaceIDBefore(const QueltInterfaceID& left, const QueltInterfaceID& right)
{
    // The low halves count only when the high halves are equal: {1, 9} comes before {2, 0}.
    return left.m_High != right.m_High ? left.m_High < right.m_High : left.m_Low < right.m_Low;
}

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return &s_PluginInterfaceRegistry;
}

void* GetPluginInterface(uint64_t high, uint64_t low)
{
    PackedReadLock read(s_PluginInterfacesLock);
    if (s_PluginInterfaces == nullptr)
        return nullptr;
    PluginInterfaceMap::const_iterator found = s_PluginInterfaces->find(QueltInterfaceID {high, low});
    // An interface registered as null looks the same to the caller as a missing one. The lock
    // covers only the lookup, so the object pointed to must outlive its users; the table doesn't
    // own it.
    return found != s_PluginInterfaces->end() ? found->second : nullptr;
}

void RegisterPluginInterface(uint64_t high, uint64_t low, void* pluginInterface)
{
    PackedWriteLock write(s_PluginInterfacesLock);
    // emplace leaves an existing key untouched, even one that holds null.
    if (s_PluginInterfaces != nullptr)
        s_PluginInterfaces->emplace(QueltInterfaceID {high, low}, pluginInterface);
}
