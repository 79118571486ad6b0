/*
 * Keeps a bucket and sort key per native class and answers the ordering questions asked when
 * loaded objects are applied. Creation installs GetClassLoadBucket and GetLoadOrderKey as hooks; a
 * query then goes from a hook through the file's one table pointer to the entry at the type's
 * runtime index. Script components bypass the sort key and go through a separately installed
 * function, which survives the table being destroyed or replaced. The free functions test the
 * pointer, so they also work without a table.
 */
#include "Runtime/Mono/ClassLoadOrderTable.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ScriptComponentClass.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
ClassLoadOrderTable* s_ClassLoadOrderTable = nullptr;
int32_t (*s_BehaviourExecutionOrder)(const Object& behaviour) = nullptr;

// Until the component class says how, a script component orders as 0, as its class would.
int32_t BehaviourExecutionOrder(const Object& behaviour)
{
    return s_BehaviourExecutionOrder != nullptr ? s_BehaviourExecutionOrder(behaviour) : 0;
}

// A script component's execution order, else the class's sort key.
int32_t LoadOrderKeyOf(const Object* object, const TypeRecord& type)
{
    // A null object, such as an ID that resolved to nothing, falls through to the key of the type
    // the caller passed.
    if (object != nullptr && IsScriptComponent(*object))
        return BehaviourExecutionOrder(*object);
    return s_ClassLoadOrderTable != nullptr ? s_ClassLoadOrderTable->Get(type).sortKey : 0;
}

// The key of an object, or 0 when the ID names none.
int32_t LoadOrderKeyOfObject(int32_t instanceID)
{
    Object* object = instanceID != 0 ? ResolveInstanceID(instanceID) : nullptr;
    return object != nullptr ? LoadOrderKeyOf(object, *object->GetTypeRecord()) : 0;
}

void DestroyClassLoadOrderTableAtShutdown(void*)
{
    DestroyClassLoadOrderTable();
}

// The player creates the table at start-up; whoever did, it goes with the engine. (The script
// component services' release member would serve once the scripting layer installs them.)
RegisterRuntimeInitializeAndCleanup s_ClassLoadOrderTableCleanup(nullptr, &DestroyClassLoadOrderTableAtShutdown, 0);
} // namespace

ClassLoadOrderTable::ClassLoadOrderTable(size_t classCount) : m_Entries(kMemBaseObject)
{
    m_Entries.resize_initialized(classCount, Entry{});
}

void ClassLoadOrderTable::Set(const TypeRecord& type, int32_t bucket, int32_t sortKey)
{
    // The entry count is fixed at construction, so with 300 entries a type of index 300 is dropped
    // silently here and reads as {18, 0} in Get.
    if (!type.HasRuntimeIndex() || type.runtimeTypeIndex >= m_Entries.size())
        return;
    m_Entries[type.runtimeTypeIndex] = Entry{bucket, sortKey};
}

ClassLoadOrderTable::Entry ClassLoadOrderTable::Get(const TypeRecord& type) const
{
    if (!type.HasRuntimeIndex() || type.runtimeTypeIndex >= m_Entries.size())
        return Entry{};
    return m_Entries[type.runtimeTypeIndex];
}

void CreateClassLoadOrderTable()
{
    // Replacing the table discards every configured entry, so classes need SetClassLoadOrder again
    // afterwards.
    DestroyClassLoadOrderTable();
    TypeRegistry* registry = GetTypeRegistry();
    // Without a registry the table has no entries: Set stores nothing and Get gives the default.
    const size_t classCount = registry != nullptr ? registry->GetRuntimeTypeCount() : 0;
    // Placement new into engine memory pairs with the explicit destructor call and FreeMemory
    // under the same label in DestroyClassLoadOrderTable.
    void* block = AllocateMemory(sizeof(ClassLoadOrderTable), alignof(ClassLoadOrderTable), kMemBaseObject);
    s_ClassLoadOrderTable = new (block) ClassLoadOrderTable(classCount);
    SetClassLoadBucketHook(&GetClassLoadBucket);
    SetExecutionOrderHook(&GetLoadOrderKey);
}

void DestroyClassLoadOrderTable()
{
    // Makes a second call harmless, as when shutdown follows an explicit destroy.
    if (s_ClassLoadOrderTable == nullptr)
        return;
    SetClassLoadBucketHook(nullptr);
    SetExecutionOrderHook(nullptr);
    s_ClassLoadOrderTable->~ClassLoadOrderTable();
    FreeMemory(s_ClassLoadOrderTable, kMemBaseObject);
    s_ClassLoadOrderTable = nullptr;
}

ClassLoadOrderTable* GetClassLoadOrderTable()
{
    return s_ClassLoadOrderTable;
}

void SetClassLoadOrder(const TypeRecord& type, int32_t bucket, int32_t sortKey)
{
    if (s_ClassLoadOrderTable != nullptr)
        s_ClassLoadOrderTable->Set(type, bucket, sortKey);
}

int32_t GetClassLoadBucket(const TypeRecord& type)
{
    return s_ClassLoadOrderTable != nullptr ? s_ClassLoadOrderTable->Get(type).bucket : ClassLoadOrderTable::kNoBucket;
}

int32_t GetLoadOrderKey(int32_t instanceID, const TypeRecord& type)
{
    // The caller supplies the type, so an ID that resolves to nothing still gets its class's sort
    // key, whereas CompareByLoadOrder gives it 0.
    return LoadOrderKeyOf(instanceID != 0 ? ResolveInstanceID(instanceID) : nullptr, type);
}

bool CompareByLoadOrder(int32_t firstInstanceID, int32_t secondInstanceID)
{
    // Keys -100 and 0 give true, and false when swapped; equal keys give false both ways, which
    // leaves their order to the sort.
    return LoadOrderKeyOfObject(firstInstanceID) < LoadOrderKeyOfObject(secondInstanceID);
}

void SetBehaviourExecutionOrderFunction(int32_t (*executionOrder)(const Object& behaviour))
{
    s_BehaviourExecutionOrder = executionOrder;
}
