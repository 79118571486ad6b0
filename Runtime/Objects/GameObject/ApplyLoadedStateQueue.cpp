#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"

#include <algorithm>

#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// A whole scene's objects are looked up by ID in queue order, and the IDs' buckets lie scattered
// over the map: asking for the bucket of the item a few places ahead keeps the lookups from each
// waiting for memory.
void PrefetchAhead(const InstanceIDMap* map, const dynamic_array<ApplyLoadedStateQueue::Item>& items, size_t index)
{
    if (map != nullptr && index + kInstanceIDPrefetchDistance < items.size())
        map->Prefetch(items[index + kInstanceIDPrefetchDistance].instanceID);
}

constinit SeamSlot<ClassLoadBucketHook> s_ClassLoadBucketHook;
constinit SeamSlot<ExecutionOrderHook> s_ExecutionOrderHook;

/// One rule of the fixed bucket choice: the class (exactly, or it and its descendants) and its bucket.
struct LoadBucketRule
{
    PersistentTypeID classID;
    bool includesDerived;
    int32_t bucket;
};

// Evaluated in order; the first rule that applies wins; anything else goes to bucket 7.
constexpr LoadBucketRule kLoadBucketRules[] = {
    {4, true, 2},            // Transform and its family
    {114, false, 17},        // MonoBehaviour
    {1, false, 1},           // GameObject
    {156, false, 6},         // TerrainData
    {95, false, 15},         // Animator
    {54, false, 11},         // Rigidbody
    {50, false, 11},         // Rigidbody2D
    {66, false, 12},         // CompositeCollider2D
    {53, true, 13},          // Collider2D and derived
    {223, false, 8},         // Canvas
    {210, false, 16},        // SortingGroup
    {156049354, false, 9},   // Grid
    {1839735485, false, 10}, // Tilemap
    {2, true, 14},           // other components
    {9, true, 0},            // managers
    {21, false, 5},          // Material
    {48, false, 4},          // Shader
    {27, true, 3},           // Texture and derived
};
constexpr int32_t kOtherAssetsBucket = 7;

bool RuleApplies(const LoadBucketRule& rule, const TypeRecord& type)
{
    const TypeRecord* ruleType = GetClassCatalogueRecord(rule.classID);
    if (ruleType == nullptr)
        return false;
    if (!rule.includesDerived)
        return &type == ruleType || type.persistentTypeID == rule.classID;
    return ruleType->HasRuntimeIndex() && type.HasRuntimeIndex() && type.IsDerivedFrom(*ruleType);
}

int32_t ExecutionOrderOf(const ApplyLoadedStateQueue::Item& item)
{
    ExecutionOrderHook hook = s_ExecutionOrderHook.Get();
    return hook != nullptr && item.type != nullptr ? hook(item.instanceID, *item.type) : 0;
}
}

void SetClassLoadBucketHook(ClassLoadBucketHook hook)
{
    s_ClassLoadBucketHook.Set(hook);
}

void SetExecutionOrderHook(ExecutionOrderHook hook)
{
    s_ExecutionOrderHook.Set(hook);
}

ExecutionOrderHook GetExecutionOrderHook()
{
    return s_ExecutionOrderHook.Get();
}

ApplyLoadedStateQueue::ApplyLoadedStateQueue(MemLabelIdentifier label)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket = dynamic_array<Item>(label);
}

ApplyLoadedStateQueue::~ApplyLoadedStateQueue() = default;

void ApplyLoadedStateQueue::Init(MemLabelIdentifier label)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket = dynamic_array<Item>(label);
}

int32_t ApplyLoadedStateQueue::GetBucketForClass(const TypeRecord& type)
{
    if (ClassLoadBucketHook hook = s_ClassLoadBucketHook.Get())
    {
        const int32_t chosen = hook(type);
        if (chosen >= 0 && chosen < kBucketCount)
            return chosen;
    }
    for (const LoadBucketRule& rule : kLoadBucketRules)
    {
        if (RuleApplies(rule, type))
            return rule.bucket;
    }
    return kOtherAssetsBucket;
}

void ApplyLoadedStateQueue::Reserve(size_t count)
{
    for (int32_t bucket = 1; bucket < kBucketCount; ++bucket)
        m_Buckets[bucket].reserve(count);
}

void ApplyLoadedStateQueue::Add(Object& object)
{
    const TypeRecord* type = GetTypeByRuntimeIndex(object.GetRuntimeTypeIndex());
    if (type == nullptr)
        type = object.GetTypeRecord();
    const int32_t bucket = type != nullptr ? GetBucketForClass(*type) : kOtherAssetsBucket;
    m_Buckets[bucket].push_back(Item{&object, object.GetInstanceID(), type});
}

void ApplyLoadedStateQueue::RegisterAll()
{
    size_t count = 0;
    for (const dynamic_array<Item>& items : m_Buckets)
        count += items.size();
    ObjectRegistryAutoLock registryLock;
    // One rebuild of the map for the whole batch instead of one per doubling on the way.
    ObjectRegistry::ReserveLocked(count);
    const InstanceIDMap* map = GetInstanceIDMap();
    for (const dynamic_array<Item>& items : m_Buckets)
    {
        for (size_t index = 0; index < items.size(); ++index)
        {
            PrefetchAhead(map, items, index);
            if (items[index].object != nullptr)
                items[index].object->SetTypeIndexAndRegister();
        }
    }
}

void ApplyLoadedStateQueue::ApplyBucket(const dynamic_array<Item>& items, int32_t mode)
{
    // By index: an object's ApplyLoadedState may queue nothing here, but it may destroy others,
    // which the lookup by instance ID then skips.
    const InstanceIDMap* map = GetInstanceIDMap();
    for (size_t index = 0; index < items.size(); ++index)
    {
        PrefetchAhead(map, items, index);
        const int32_t instanceID = items[index].instanceID;
        if (instanceID == 0)
            continue;
        if (Object* object = ResolveInstanceID(instanceID))
            object->ApplyLoadedState(mode);
    }
}

void ApplyLoadedStateQueue::ApplyAll()
{
    for (int32_t bucket = 0; bucket < kBucketCount; ++bucket)
    {
        dynamic_array<Item>& items = m_Buckets[bucket];
        // A loader usually adds in this order already; instance IDs are unique, so the order is total.
        const auto byInstanceID = [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; };
        if (!std::is_sorted(items.begin(), items.end(), byInstanceID))
            std::sort(items.begin(), items.end(), byInstanceID);
        if (bucket == kGameObjectBucket)
        {
            const uint32_t saved = SetDestroyRestrictionFlags(kDestroyRestrictedApplyingLoadedState);
            ApplyBucket(items, kAfterLoadMode);
            SetDestroyRestrictionFlags(saved);
        }
        else
            ApplyBucket(items, kAfterLoadMode);
    }
}

void ApplyLoadedStateQueue::ApplyLoadedStateForObject(Object& object, int32_t mode)
{
    object.ApplyLoadedState(mode);
}

void ApplyLoadedStateQueue::ApplyAllWithMode(int32_t mode)
{
    for (int32_t bucket = 0; bucket < kBucketCount; ++bucket)
    {
        dynamic_array<Item>& items = m_Buckets[bucket];
        if (bucket == kSortedBucket)
        {
            // Instance IDs are unique, so the order is total and a plain sort gives the same result.
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                const int32_t orderA = ExecutionOrderOf(a);
                const int32_t orderB = ExecutionOrderOf(b);
                if (orderA != orderB)
                    return orderA < orderB;
                return a.instanceID > b.instanceID;
            });
        }
        ApplyBucket(items, mode);
    }
}

void ApplyLoadedStateQueue::CheckConsistencyOfAll()
{
    const uint32_t saved = SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kDestroyRestrictedApplyingLoadedState);
    for (const dynamic_array<Item>& items : m_Buckets)
    {
        // By index: a repair may destroy other objects, which the lookup by instance ID then skips.
        const InstanceIDMap* map = GetInstanceIDMap();
        for (size_t index = 0; index < items.size(); ++index)
        {
            PrefetchAhead(map, items, index);
            const int32_t instanceID = items[index].instanceID;
            if (instanceID == 0)
                continue;
            if (Object* object = ResolveInstanceID(instanceID))
                object->CheckConsistency();
        }
    }
    SetDestroyRestrictionFlags(saved);
}

void ApplyLoadedStateQueue::Clear()
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket = dynamic_array<Item>(bucket.GetMemoryLabel());
}
