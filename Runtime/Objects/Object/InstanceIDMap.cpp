#include "Runtime/Objects/Object/InstanceIDMap.h"

#include <atomic>
#include <new>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/OpenAddressingMap.inl"

template class OpenAddressingMap<Int32MapKeyTraits, Object>;

// Raised before each erase (release) and read with acquire: a reader that sees the old count read
// it before the erase began.
std::atomic<uint64_t> g_InstanceIDMapEraseCount {0};

namespace
{
std::atomic<InstanceIDMap*> g_InstanceIDMap{nullptr};

void ReclaimWhenOnMainThread(InstanceIDMap& map)
{
    // The main thread is the only one that reads without the lock; while it is here it is not
    // inside such a read, so no reader can hold a retired array.
    if (map.GetRetiredArrayCount() != 0 && CurrentThread::IsMainThread())
        map.ReclaimRetiredBuckets();
}
} // namespace

InstanceIDMap* GetInstanceIDMap()
{
    return g_InstanceIDMap.load(std::memory_order_acquire);
}

void CreateInstanceIDMap()
{
    void* block = AllocateMemory(sizeof(InstanceIDMap), 16, kMemBaseObject);
    InstanceIDMap* map = new (block) InstanceIDMap(kMemSTL, kInitialInstanceIDMapBucketCount, true);
    g_InstanceIDMap.store(map, std::memory_order_release);
}

void DestroyInstanceIDMap()
{
    InstanceIDMap* map = g_InstanceIDMap.exchange(nullptr, std::memory_order_acq_rel);
    if (map == nullptr)
        return;
    // Every entry goes with it.
    g_InstanceIDMapEraseCount.fetch_add(1, std::memory_order_release);
    map->~InstanceIDMap();
    FreeMemory(map, kMemBaseObject);
}

InstanceIDMapPosition FindInstanceID(const InstanceIDMap& map, int32_t id)
{
    return map.Find(id);
}

bool InsertInstanceIDLocked(InstanceIDMap& map, int32_t id, Object* object)
{
    ReclaimWhenOnMainThread(map);
    return map.Insert(id, object);
}

void ReserveInstanceIDsLocked(InstanceIDMap& map, uint32_t additional)
{
    ReclaimWhenOnMainThread(map);
    map.Reserve(additional);
}

void EraseInstanceIDLocked(InstanceIDMap& map, InstanceIDMapPosition position)
{
    ReclaimWhenOnMainThread(map);
    g_InstanceIDMapEraseCount.fetch_add(1, std::memory_order_release);
    map.Erase(position);
}

void ReclaimRetiredInstanceIDMapBuckets()
{
    if (InstanceIDMap* map = GetInstanceIDMap())
        map->ReclaimRetiredBuckets();
}
