#pragma once
// The process-wide registry of engine classes. Classes register during start-up on the main
// thread; InitializeTypeIndices then numbers them depth-first (children of a class in byte-wise
// name order), after which the ID map, the name map and the runtime table are read-only and read
// from any thread without locks. Records made on demand for class IDs that only files mention
// (GetOrCreateUnregisteredType) go into their own map under a reader-writer lock.
//
// A TypeRegistry can also be made on its own (tests number a class list in one); the free
// functions at the end act on the process-wide one, which CreateObjectRegistry makes.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Types/TypeRecord.h"

class TypeRegistry
{
public:
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    /// Enters a class: reports an ID conflict (the later one wins), copies the fields into the
    /// record, maps ID and name to it, keeps its class callbacks. Main thread, start-up.
    void RegisterType(const TypeRegistration& registration);
    /// A class known only by ID, name and namespace: in the ID map only, never numbered.
    void RegisterPlaceholderType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace);
    /// A message parameter type: no base, no factory, size 0.
    void RegisterParameterType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace);
    /// Numbers every registered class and fills the runtime table. Main thread, once.
    void InitializeTypeIndices();

    /// Mode 1: case-insensitive walk of the name map; any other mode: the exact hashed lookup.
    const TypeRecord* FindTypeByName(const char* name, int32_t mode = 0) const;
    /// The registered class (placeholders included) of an ID; null when none.
    const TypeRecord* FindTypeByPersistentID(PersistentTypeID id) const;
    /// The same lookup under the registry's lock, so that it sees a class registered by another
    /// thread meanwhile. It never makes a record: an ID no class registered gives null.
    const TypeRecord* FindTypeByPersistentIDLocked(PersistentTypeID id) const;
    /// The record of an ID that no class registered, made on first request; never null (-1 and
    /// -2 included). Any thread.
    const TypeRecord* GetOrCreateUnregisteredType(PersistentTypeID id);
    /// Appends the record and its descendants in index order, leaving out abstract ones when asked.
    void FindDerivedTypes(const TypeRecord& type, dynamic_array<const TypeRecord*>& types, bool onlyConcrete) const;

    /// The record of runtime index `index`; null outside the table.
    const TypeRecord* GetTypeByRuntimeIndex(RuntimeTypeIndex index) const
    {
        return index < m_RuntimeTypeCount ? m_RuntimeTypes[index] : nullptr;
    }
    /// Number of runtime indices in use.
    uint32_t GetRuntimeTypeCount() const { return m_RuntimeTypeCount; }

    /// The class callbacks in ascending (initialise, post-initialise) or descending (cleanup) ID order.
    void CallInitializeClass() const;
    void CallPostInitializeClass() const;
    void CallCleanupClass() const;

    /// Visits every record of the ID map in its bucket order: visit(const TypeRecord&).
    template <class Visit>
    void ForEachRegisteredType(Visit&& visit) const;

private:
    struct Maps;
    void ForEachRegisteredTypeImpl(void (*visit)(const TypeRecord&, void*), void* context) const;

    Maps* m_Maps;
    uint32_t m_RuntimeTypeCount = 0;
    const TypeRecord* m_RuntimeTypes[kMaxRuntimeTypeCount] = {};
};

template <class Visit>
void TypeRegistry::ForEachRegisteredType(Visit&& visit) const
{
    ForEachRegisteredTypeImpl([](const TypeRecord& record, void* context) { (*static_cast<Visit*>(context))(record); },
        &visit);
}

/// The process-wide registry; null before CreateObjectRegistry and after DestroyObjectRegistry.
TypeRegistry* GetTypeRegistry();
/// Creates the process-wide registry (with no class) and installs it for serialization.
void CreateTypeRegistry();
/// Destroys the process-wide registry.
void DestroyTypeRegistry();

/// The process-wide registry's operations.
void RegisterType(const TypeRegistration& registration);
void RegisterPlaceholderType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace);
void RegisterParameterType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace);
const TypeRecord* FindTypeByName(const char* name, int32_t mode = 0);
const TypeRecord* FindTypeByPersistentID(PersistentTypeID id);
const TypeRecord* GetOrCreateUnregisteredType(PersistentTypeID id);
void FindDerivedTypes(const TypeRecord& type, dynamic_array<const TypeRecord*>& types, bool onlyConcrete);
/// The record of an object's stored runtime index (no virtual call); null when unset.
const TypeRecord* GetTypeByRuntimeIndex(RuntimeTypeIndex index);
