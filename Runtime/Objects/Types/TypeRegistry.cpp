/*
 * Keeps class records findable by persistent ID and by name, and numbers them depth-first so that
 * a class and its descendants fill one contiguous index range. Registration fills the caller's
 * record and maps it; InitializeTypeIndices then builds a tree from the ID map and fills the table
 * that FindDerivedTypes walks, so it must follow the registrations it is to number. IDs without a
 * class get records made on demand, kept apart from the ID map. The free functions at the end
 * forward to one process-wide registry, which the serialization layer reaches through a table of
 * function pointers.
 */
#include "Runtime/Objects/Types/TypeRegistry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Fnv1a.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/Object/OpenAddressingMap.inl"
#include "Runtime/Serialization/TypeChecked/TypeRecordServices.h"

/// Class names: FNV-1a of the bytes, compared byte-wise; a null name is the empty marker.
struct ClassNameMapKeyTraits
{
    using Key = const char*;
    static constexpr char kDeletedName[] = "";
    static constexpr Key EmptyKey() { return nullptr; }
    static constexpr Key DeletedKey() { return kDeletedName; }
    static uint32_t Hash(Key key) { return Fnv1a32OfText(key); }
    // strcmp needs two non-null strings, so the null empty marker must never reach this
    // comparison.
    static bool Equal(Key stored, Key wanted) { return std::strcmp(stored, wanted) == 0; }
};

// One class's callbacks, any of which may be null. RegisterType adds an entry only when at least
// one is set, and keeps at most one per ID.
struct ClassCallbackEntry
{
    PersistentTypeID id;
    ClassCallback initialize;
    ClassCallback postInitialize;
    ClassCallback cleanup;
};

namespace
{
/// The mode bits of the class-ID conflict error.
constexpr uint32_t kClassIDConflictLogMode = 0x8011;

// Links are positions in ClassTreeBuilder::nodes, not pointers, so they stay valid when the array
// grows; -1 ends a chain.
struct ClassTreeNode
{
    TypeRecord* record;
    int32_t firstChild;
    int32_t nextSibling;
};
} // namespace

template class OpenAddressingMap<Int32MapKeyTraits, TypeRecord>;
template class OpenAddressingMap<ClassNameMapKeyTraits, TypeRecord>;

using TypeIDMap = OpenAddressingMap<Int32MapKeyTraits, TypeRecord>;
using ClassNameMap = OpenAddressingMap<ClassNameMapKeyTraits, TypeRecord>;

// The records in `ids` and `names` belong to whoever registered them. Only those in `unregistered`
// and `unregisteredMarkers` are allocated, and later freed, by the registry.
struct TypeRegistry::Maps
{
    TypeIDMap ids{kMemPermanent, kMinimumMapBucketCount, false};
    ClassNameMap names{kMemPermanent, kMinimumMapBucketCount, false};
    /// Ascending by ID: the order the initialise callbacks run in.
    dynamic_array<ClassCallbackEntry> callbacks{kMemPermanent};
    TypeIDMap unregistered{kMemPermanent, kMinimumMapBucketCount, false};
    /// The records of the IDs -1 and -2, which are the map's empty and deleted markers and so
    /// cannot be its keys; guarded by the same lock.
    TypeRecord* unregisteredMarkers[2] = {nullptr, nullptr};
    /// Guards the unregistered map and its markers, and the ID map's insertions for the locked lookup.
    mutable PackedReaderWriterLock unregisteredLock;
};

TypeRegistry::TypeRegistry()
{
    void* block = AllocateMemory(sizeof(Maps), 16, kMemBaseObject);
    m_Maps = new (block) Maps();
}

TypeRegistry::~TypeRegistry()
{
    // The records made on demand belong to the registry; nothing may use them after it is gone.
    m_Maps->unregistered.ForEach([](PersistentTypeID, TypeRecord* record) { FreeMemory(record, kMemBaseObject); });
    for (TypeRecord* record : m_Maps->unregisteredMarkers)
        FreeMemory(record, kMemBaseObject);
    m_Maps->~Maps();
    FreeMemory(m_Maps, kMemBaseObject);
    m_RuntimeTypeCount = 0;
}

// Copies the fields into the caller's record and enters it in the maps. An ID already taken is
// reported but not refused: after First and Second both register 500, the ID answers Second while
// the name "First" still answers First. Registering the same record twice is reported too. Names
// are kept as pointers, so their text must outlive the registry.
void TypeRegistry::RegisterType(const TypeRegistration& registration)
{
    const TypeRecord& fields = registration.fields;
    // Checked before the record is written, because `existing` may be that same record and the
    // message needs its old name.
    if (const TypeRecord* existing = m_Maps->ids.FindValue(fields.persistentTypeID))
    {
        const core::string message = FormatString(
            "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            fields.persistentTypeID, fields.className, existing->className);
        ReportFixedPlace(message.c_str(), kClassIDConflictLogMode);
    }
    TypeRecord* record = registration.record;
    *record = fields;
    {
        // The record is filled before this insertion, so a new entry is complete when the locked
        // lookup can first find it.
        PackedWriteLock lock(m_Maps->unregisteredLock);
        m_Maps->ids.InsertOrAssign(fields.persistentTypeID, record);
    }

    if (registration.initializeClass != nullptr || registration.postInitializeClass != nullptr ||
        registration.cleanupClass != nullptr)
    {
        dynamic_array<ClassCallbackEntry>& callbacks = m_Maps->callbacks;
        const ClassCallbackEntry entry = {fields.persistentTypeID, registration.initializeClass,
            registration.postInitializeClass, registration.cleanupClass};
        size_t position = 0;
        while (position < callbacks.size() && callbacks[position].id < entry.id)
            ++position;
        if (position < callbacks.size() && callbacks[position].id == entry.id)
            callbacks[position] = entry;
        else
        {
            // Appends, then rotates the new entry into place: adding 20 to 10, 30 gives 10, 30, 20
            // and then 10, 20, 30.
            callbacks.push_back(entry);
            std::rotate(&callbacks[position], &callbacks[callbacks.size() - 1], &callbacks[0] + callbacks.size());
        }
    }

    if (!fields.isPlaceholder)
        m_Maps->names.InsertOrAssign(fields.className, record);
}

// The isPlaceholder flag keeps the record out of the name map and the numbering; size -1 goes with
// it.
void TypeRegistry::RegisterPlaceholderType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace)
{
    TypeRegistration registration = {};
    registration.fields = {nullptr, nullptr, name, nameSpace, id, -1, kUndefinedRuntimeTypeIndex, 0, false, false, false,
        true, nullptr, 0};
    registration.record = &record;
    RegisterType(registration);
}

// Unlike a placeholder, a parameter type is found by name and gets a runtime index. With no base,
// it is the root of its own tree.
void TypeRegistry::RegisterParameterType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace)
{
    TypeRegistration registration = {};
    registration.fields = {nullptr, nullptr, name, nameSpace, id, 0, kUndefinedRuntimeTypeIndex, 0, false, false, false,
        false, nullptr, 0};
    registration.record = &record;
    RegisterType(registration);
}

namespace
{
// While classes are added, each record's runtimeTypeIndex holds its node position; Number later
// overwrites it with the final index. All Add calls must therefore come before the first Number.
class ClassTreeBuilder
{
public:
    dynamic_array<ClassTreeNode> nodes{kMemTempAlloc};

    // The index may be left from an earlier numbering or be undefined, so it counts only if the
    // node at that position points back to this record.
    bool IsInTree(const TypeRecord& record) const
    {
        return record.runtimeTypeIndex < nodes.size() && nodes[record.runtimeTypeIndex].record == &record;
    }

    // Adds the base chain first, so a base always has a lower node position than its derived
    // classes. The chain must end in a null base.
    int32_t Add(TypeRecord& record)
    {
        if (IsInTree(record))
            return int32_t(record.runtimeTypeIndex);
        const int32_t parent = record.base != nullptr ? Add(const_cast<TypeRecord&>(*record.base)) : -1;
        const int32_t node = int32_t(nodes.size());
        nodes.push_back(ClassTreeNode{&record, -1, -1});
        record.runtimeTypeIndex = uint32_t(node);
        if (parent < 0)
            return node;
        // Children stay in ascending byte-wise name order: the new one goes before the first
        // sibling whose name is greater or equal.
        int32_t* link = &nodes[parent].firstChild;
        // `link` is the slot that will hold the new node, either the parent's firstChild or a
        // sibling's nextSibling, so front, middle and end need the same two writes. Putting B
        // between A and C stops at A's nextSibling. The slots lie inside `nodes`, so the push_back
        // has to come before any is taken.
        while (*link >= 0 && std::strcmp(nodes[*link].record->className, record.className) < 0)
            link = &nodes[*link].nextSibling;
        nodes[node].nextSibling = *link;
        *link = node;
        return node;
    }

    /// Numbers the subtree of `node` in depth-first pre-order from `next`; answers the next free index.
    uint32_t Number(int32_t node, uint32_t next)
    {
        TypeRecord& record = *nodes[node].record;
        const uint32_t first = next++;
        for (int32_t child = nodes[node].firstChild; child >= 0; child = nodes[child].nextSibling)
            next = Number(child, next);
        record.runtimeTypeIndex = first;
        // The count includes the class itself: a leaf numbered 4 answers 5 and counts 1, and a
        // class numbered 2 with two leaves answers 5 and counts 3.
        record.descendantCount = next - first;
        return next;
    }
};
} // namespace

// Numbers everything afresh on each call: collects the tree, clears old indices, numbers it and
// refills the table.
void TypeRegistry::InitializeTypeIndices()
{
    ClassTreeBuilder tree;
    // Object goes in first so that its tree is numbered from 0, whatever order the map yields the
    // rest in.
    if (TypeRecord* object = m_Maps->ids.FindValue(0))
        tree.Add(*object);
    m_Maps->ids.ForEach([&](PersistentTypeID, TypeRecord* record) {
        if (!record->isPlaceholder)
            tree.Add(*record);
    });

    // Every record of the tree (a base that was never registered included) and every record of
    // the ID map starts unnumbered.
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        tree.nodes[i].record->runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    m_Maps->ids.ForEach([](PersistentTypeID, TypeRecord* record) { record->runtimeTypeIndex = kUndefinedRuntimeTypeIndex; });

    uint32_t next = 0;
    // A root comes before its descendants here, and numbering it numbers its whole subtree, so the
    // descendants are then passed over. If Object's tree takes 0 to 2, the next root starts at 3.
    for (size_t i = 0; i < tree.nodes.size(); ++i)
    {
        const TypeRecord& record = *tree.nodes[i].record;
        if (!record.isPlaceholder && !record.HasRuntimeIndex())
            next = tree.Number(int32_t(i), next);
    }

    if (next > kMaxRuntimeTypeCount)
    {
        const core::string message = FormatString(
            "%u classes are registered but only %u can be numbered; objects of the classes numbered from %u on cannot be created.",
            next, kMaxRuntimeTypeCount, kMaxRuntimeTypeCount);
        ReportError(message.c_str());
    }
    // With 1034 classes the count is 1024; the last ten keep indices 1024 to 1033 but get no slot
    // in the table.
    m_RuntimeTypeCount = std::min(next, kMaxRuntimeTypeCount);
    std::fill(m_RuntimeTypes, m_RuntimeTypes + kMaxRuntimeTypeCount, nullptr);
    for (size_t i = 0; i < tree.nodes.size(); ++i)
    {
        const TypeRecord* record = tree.nodes[i].record;
        if (record->HasRuntimeIndex() && record->runtimeTypeIndex < m_RuntimeTypeCount)
            m_RuntimeTypes[record->runtimeTypeIndex] = record;
    }
}

// Mode 1 compares every name without regard to case; any other mode is an exact hash lookup. If
// several names differ only in case, mode 1 answers the first the map yields.
const TypeRecord* TypeRegistry::FindTypeByName(const char* name, int32_t mode) const
{
    if (name == nullptr)
        return nullptr;
    if (mode != 1)
        return m_Maps->names.FindValue(name);
    const TypeRecord* found = nullptr;
    m_Maps->names.ForEach([&](const char* key, TypeRecord* record) {
        if (found == nullptr && StrICmp(key, name) == 0)
            found = record;
    });
    return found;
}

const TypeRecord* TypeRegistry::FindTypeByPersistentID(PersistentTypeID id) const
{
    return m_Maps->ids.FindValue(id);
}

// Pairs with the write lock in RegisterType, so it may run beside a registration, which the
// unlocked lookup above may not. The lock covers the map only, not later reads of the record.
const TypeRecord* TypeRegistry::FindTypeByPersistentIDLocked(PersistentTypeID id) const
{
    PackedReadLock lock(m_Maps->unregisteredLock);
    return m_Maps->ids.FindValue(id);
}

// Looks first under the read lock, then again under the write lock before making the record, so
// racing threads get the same one. The ID map is not consulted: a registered ID would get a
// second, unregistered record here. Records last until the registry is destroyed.
const TypeRecord* TypeRegistry::GetOrCreateUnregisteredType(PersistentTypeID id)
{
    // Files may name any ID. The map's two marker keys cannot be stored in it, so their records
    // live in two slots of their own.
    TypeRecord** marker = nullptr;
    if (id == Int32MapKeyTraits::EmptyKey())
        marker = &m_Maps->unregisteredMarkers[0];
    else if (id == Int32MapKeyTraits::DeletedKey())
        marker = &m_Maps->unregisteredMarkers[1];
    const auto find = [&]() -> const TypeRecord* {
        return marker != nullptr ? *marker : m_Maps->unregistered.FindValue(id);
    };
    {
        PackedReadLock lock(m_Maps->unregisteredLock);
        if (const TypeRecord* record = find())
            return record;
    }
    PackedWriteLock lock(m_Maps->unregisteredLock);
    // Another thread may have made it between the two locks.
    if (const TypeRecord* record = find())
        return record;
    TypeRecord* record = static_cast<TypeRecord*>(AllocateMemory(sizeof(TypeRecord), 16, kMemBaseObject));
    *record = {nullptr, nullptr, "[UNREGISTERED]", "", id, -1, kUndefinedRuntimeTypeIndex, 0, false, false, false, false,
        nullptr, 0};
    if (marker != nullptr)
        *marker = record;
    else
        m_Maps->unregistered.Insert(id, record);
    return record;
}

// Appends to `types` without clearing it, starting with `type` itself; an unnumbered type adds
// nothing.
void TypeRegistry::FindDerivedTypes(const TypeRecord& type, dynamic_array<const TypeRecord*>& types, bool onlyConcrete) const
{
    if (!type.HasRuntimeIndex())
        return;
    types.reserve(types.size() + type.descendantCount);
    // Indices past the table have no slot: a type at 1020 with a count of 10 stops at 1024, not
    // 1030.
    const uint32_t end = std::min(type.runtimeTypeIndex + type.descendantCount, m_RuntimeTypeCount);
    for (uint32_t index = type.runtimeTypeIndex; index < end; ++index)
    {
        const TypeRecord* record = m_RuntimeTypes[index];
        if (record != nullptr && !(onlyConcrete && record->isAbstract))
            types.push_back(record);
    }
}

void TypeRegistry::CallInitializeClass() const
{
    for (size_t i = 0; i < m_Maps->callbacks.size(); ++i)
    {
        if (m_Maps->callbacks[i].initialize != nullptr)
            m_Maps->callbacks[i].initialize();
    }
}

// Being a separate pass, it lets a caller finish all initialise callbacks before the first
// post-initialise one.
void TypeRegistry::CallPostInitializeClass() const
{
    for (size_t i = 0; i < m_Maps->callbacks.size(); ++i)
    {
        if (m_Maps->callbacks[i].postInitialize != nullptr)
            m_Maps->callbacks[i].postInitialize();
    }
}

// Runs in descending ID order, the reverse of initialisation. Testing before the decrement visits
// 2, 1, 0 for three entries and nothing for an empty list.
void TypeRegistry::CallCleanupClass() const
{
    for (size_t i = m_Maps->callbacks.size(); i-- > 0;)
    {
        if (m_Maps->callbacks[i].cleanup != nullptr)
            m_Maps->callbacks[i].cleanup();
    }
}

// Visits what the ID map holds, in the map's order: placeholders are included, but records made on
// demand and bases that never registered are not.
void TypeRegistry::ForEachRegisteredTypeImpl(void (*visit)(const TypeRecord&, void*), void* context) const
{
    m_Maps->ids.ForEach([&](PersistentTypeID, TypeRecord* record) { visit(*record, context); });
}

// The process-wide registry.

namespace
{
// Null before CreateTypeRegistry and after DestroyTypeRegistry. It has no lock, so neither may run
// beside other threads' lookups.
TypeRegistry* g_TypeRegistry = nullptr;

const TypeRecord* FindByPersistentIDService(int32_t id)
{
    return FindTypeByPersistentID(id);
}

const TypeRecord* FindByPersistentIDLockedService(int32_t id)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->FindTypeByPersistentIDLocked(id) : nullptr;
}

const TypeRecord* FindByNameService(const char* name, bool caseInsensitive)
{
    return FindTypeByName(name, caseInsensitive ? 1 : 0);
}

void FindDerivedService(const TypeRecord* type, dynamic_array<const TypeRecord*>& types, bool onlyNonAbstract)
{
    if (type != nullptr)
        FindDerivedTypes(*type, types, onlyNonAbstract);
}

// A null type gives an empty name rather than null.
const char* ClassNameService(const TypeRecord* type)
{
    return type != nullptr ? type->className : "";
}

constinit const TypeRecordServices kTypeRecordServices = {&FindByPersistentIDService, &FindByPersistentIDLockedService,
    &FindByNameService, &FindDerivedService, &ClassNameService};
} // namespace

TypeRegistry* GetTypeRegistry()
{
    return g_TypeRegistry;
}

void CreateTypeRegistry()
{
    if (g_TypeRegistry != nullptr)
        return;
    void* block = AllocateMemory(sizeof(TypeRegistry), 16, kMemBaseObject);
    g_TypeRegistry = new (block) TypeRegistry();
    SetTypeRecordServices(&kTypeRecordServices);
}

// Withdraws the service table first, so the serialization layer cannot reach a registry being torn
// down. Creating one again afterwards starts it empty.
void DestroyTypeRegistry()
{
    if (g_TypeRegistry == nullptr)
        return;
    SetTypeRecordServices(nullptr);
    g_TypeRegistry->~TypeRegistry();
    FreeMemory(g_TypeRegistry, kMemBaseObject);
    g_TypeRegistry = nullptr;
}

// Without a registry the registration is dropped silently, so CreateTypeRegistry must come first.
void RegisterType(const TypeRegistration& registration)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->RegisterType(registration);
}

void RegisterPlaceholderType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->RegisterPlaceholderType(id, record, name, nameSpace);
}

void RegisterParameterType(PersistentTypeID id, TypeRecord& record, const char* name, const char* nameSpace)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->RegisterParameterType(id, record, name, nameSpace);
}

const TypeRecord* FindTypeByName(const char* name, int32_t mode)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->FindTypeByName(name, mode) : nullptr;
}

const TypeRecord* FindTypeByPersistentID(PersistentTypeID id)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->FindTypeByPersistentID(id) : nullptr;
}

// Can answer null, unlike the method, when there is no registry.
const TypeRecord* GetOrCreateUnregisteredType(PersistentTypeID id)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->GetOrCreateUnregisteredType(id) : nullptr;
}

void FindDerivedTypes(const TypeRecord& type, dynamic_array<const TypeRecord*>& types, bool onlyConcrete)
{
    if (g_TypeRegistry != nullptr)
        g_TypeRegistry->FindDerivedTypes(type, types, onlyConcrete);
}

const TypeRecord* GetTypeByRuntimeIndex(RuntimeTypeIndex index)
{
    return g_TypeRegistry != nullptr ? g_TypeRegistry->GetTypeByRuntimeIndex(index) : nullptr;
}
