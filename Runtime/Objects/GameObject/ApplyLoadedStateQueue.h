#pragma once
// Objects that become live together (a subtree that became active, a copied group) receive
// ApplyLoadedState in an order fixed by class: GameObjects, then Transforms, assets, other
// components, with scripts last in their execution order. The queue collects them into 18
// buckets by class and then visits the buckets in order 0 to 17, each in the order its items were
// added, except bucket 17, which is sorted just before it is visited.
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

    /// Room for `count` items in every bucket but bucket 0.
    void Reserve(size_t count);
    /// Appends the object (with its instance ID and class) to the bucket of its class.
    void Add(Object& object);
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

    const dynamic_array<Item>& GetBucket(int32_t bucket) const { return m_Buckets[bucket]; }

    /// The bucket of a class: the hook's choice when it makes one, else the fixed rule
    /// (Transform family 2, script components 17, GameObjects 1, ... other components 14,
    /// managers 0, other assets 7).
    static int32_t GetBucketForClass(const TypeRecord& type);

private:
    dynamic_array<Item> m_Buckets[kBucketCount];
};
