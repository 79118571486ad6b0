#pragma once
// Objects that become live together (a file's objects just read, a subtree that became active, a
// copied group) receive ApplyLoadedState in an order fixed by class: managers, GameObjects, then
// Transforms, assets, other components, with scripts last. The queue collects them into 18
// buckets by class and then visits the buckets in order 0 to 17. After a load (ApplyAll) every
// bucket is visited in ascending instance-ID order, which is the order of the objects in their
// file; for an activation or a copy (ApplyAllWithMode) each bucket keeps the order its items were
// added, except bucket 17, sorted by execution order.
//
// Items are resolved by instance ID when applied, so an object destroyed after it was added is
// skipped. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class Object;
struct TypeRecord;

/// The bucket a class asks for (0 to 17), or kNoLoadBucketPreference to leave it to the queue's
/// fixed rule. Installed by the scripting layer with its per-class table.
using ClassLoadBucketHook = int32_t (*)(const TypeRecord& type);
/// The execution order of an object (its script's for a script component, else its class's
/// default), by instance ID and class. Installed by the scripting layer.
using ExecutionOrderHook = int32_t (*)(int32_t instanceID, const TypeRecord& type);

void SetClassLoadBucketHook(ClassLoadBucketHook hook);
void SetExecutionOrderHook(ExecutionOrderHook hook);
/// The installed execution-order hook, or null (every order 0). The shutdown orders the end-of-life
/// calls of script components by it.
ExecutionOrderHook GetExecutionOrderHook();

class ApplyLoadedStateQueue
{
public:
    static constexpr int32_t kBucketCount = 18;
    /// The answer of a ClassLoadBucketHook that leaves the class to the fixed rule.
    static constexpr int32_t kNoLoadBucketPreference = 18;
    /// The bucket sorted by execution order before it is visited (scripts).
    static constexpr int32_t kSortedBucket = 17;
    /// The bucket of GameObjects, applied after a load under the loading destroy restriction.
    static constexpr int32_t kGameObjectBucket = 1;
    /// ApplyLoadedState's mode after a load.
    static constexpr int32_t kAfterLoadMode = 3;

    struct Item
    {
        Object* object;
        int32_t instanceID;
        /// The object's class, by its runtime type index.
        const TypeRecord* type;
    };

    /// 18 empty buckets under `label`.
    explicit ApplyLoadedStateQueue(MemLabelIdentifier label);
    /// Releases every bucket.
    ~ApplyLoadedStateQueue();
    ApplyLoadedStateQueue(const ApplyLoadedStateQueue&) = delete;
    ApplyLoadedStateQueue& operator=(const ApplyLoadedStateQueue&) = delete;

    /// Empties all 18 buckets (releasing their storage) and puts them under `label`.
    void Init(MemLabelIdentifier label);
    /// Room for `count` items in every bucket but bucket 0.
    void Reserve(size_t count);
    /// Appends the object (with its instance ID and class) to the bucket of its class.
    void Add(Object& object);
    /// Registers every item's object in the instance-ID map (its type index updated), bucket 0
    /// first and each bucket in item order, under one hold of the registry lock: another thread
    /// that looks the objects up sees none or all of them.
    void RegisterAll();
    /// After a load: for buckets 0 to 17, sorts the bucket by instance ID, ascending, and calls
    /// ApplyLoadedState(kAfterLoadMode) on every item whose instance ID still names an object;
    /// bucket 1 (GameObjects) runs with the destroy restriction of loading (4) as the only flag.
    void ApplyAll();
    /// For buckets 0 to 17: calls ApplyLoadedState(mode) on every item whose instance ID still
    /// names an object (registered, else loaded); bucket 17 is first sorted by execution order,
    /// ascending, equal orders by instance ID, descending.
    void ApplyAllWithMode(int32_t mode);
    /// For objects just read from files, before ApplyAllWithMode: the repairs of CheckConsistency
    /// on every item whose instance ID still names an object, in the buckets' order (bucket 17 as
    /// added), with the destroy restriction of loading (4) set. The loaded states that follow may
    /// then rely on repaired links (a Transform tree without a loop of fathers, say).
    void CheckConsistencyOfAll();
    /// Releases the storage of every bucket and empties them.
    void Clear();
    /// One object's ApplyLoadedState with `mode`, for objects the loader integrates alone.
    static void ApplyLoadedStateForObject(Object& object, int32_t mode);

    const dynamic_array<Item>& GetBucket(int32_t bucket) const { return m_Buckets[bucket]; }

    /// The bucket of a class: the hook's choice when it makes one, else the fixed rule
    /// (Transform family 2, script components 17, GameObjects 1, ... other components 14,
    /// managers 0, other assets 7).
    static int32_t GetBucketForClass(const TypeRecord& type);

private:
    static void ApplyBucket(const dynamic_array<Item>& items, int32_t mode);

    dynamic_array<Item> m_Buckets[kBucketCount];
};
