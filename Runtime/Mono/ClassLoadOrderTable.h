#pragma once
// Per native class, the bucket its objects take when loaded objects are applied together
// (ApplyLoadedStateQueue) and the default sort key inside that bucket; script components sort by
// their script's execution order instead. Created at start-up, when it also becomes the queue's
// bucket and execution-order hooks, and destroyed at shutdown. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;
struct TypeRecord;

class ClassLoadOrderTable
{
public:
    /// The bucket of a class no module configured: the queue picks by its own rule.
    static constexpr int32_t kNoBucket = 18;

    struct Entry
    {
        int32_t bucket = kNoBucket;
        int32_t sortKey = 0;
    };

    /// One entry per runtime type index of the type registry, each {18, 0}.
    explicit ClassLoadOrderTable(size_t classCount);

    void Set(const TypeRecord& type, int32_t bucket, int32_t sortKey);
    /// The class's entry; {18, 0} for a class outside the table.
    Entry Get(const TypeRecord& type) const;

private:
    dynamic_array<Entry> m_Entries;
};

/// Creates the table for the registered classes and installs the queue's hooks; again replaces it.
void CreateClassLoadOrderTable();
/// Withdraws the hooks and frees the table.
void DestroyClassLoadOrderTable();
/// The table, or null outside its lifetime.
ClassLoadOrderTable* GetClassLoadOrderTable();

/// Modules configure their classes at initialisation. Nothing without a table.
void SetClassLoadOrder(const TypeRecord& type, int32_t bucket, int32_t sortKey);
/// The class's bucket (18 without a table).
int32_t GetClassLoadBucket(const TypeRecord& type);
/// A script component's execution order, found by its instance ID (loaded when needed), else the
/// class's sort key.
int32_t GetLoadOrderKey(int32_t instanceID, const TypeRecord& type);
/// key(a) < key(b): the execution order of a script component, the class's sort key of another
/// object, 0 for 0 or an ID that names nothing. Sort with a stable sort.
bool CompareByLoadOrder(int32_t firstInstanceID, int32_t secondInstanceID);

/// How the execution order of a script component is read (the component class installs it);
/// without one every script component orders as 0.
void SetBehaviourExecutionOrderFunction(int32_t (*executionOrder)(const Object& behaviour));
