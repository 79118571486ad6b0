/*
 * Hands out descriptor sets from a growing list of Vulkan pools, counting the sets and descriptors
 * taken from each. Single allocations use the current pool and move to a new, larger one when the
 * counts or the driver refuse; batches name their pool and never grow the list. The public methods
 * take the mutex, while AddPool, Fits and AllocateFrom rely on their caller holding it.
 */
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorPoolSet.h"

#include <algorithm>
#include <tuple>

namespace
{
// The pool sizes a pool is created with, in this order, each with the floor of its grown size.
struct PoolSizeRow
{
    VkDescriptorType type;
    uint32_t defaultCount;
    uint32_t grownFloor;
};
constexpr PoolSizeRow kPoolSizeRows[] = {
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024, 256},
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024, 256},
    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 512, 128},
    {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32, 8},
    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 32, 8},
};
constexpr uint32_t kPoolSizeRowCount = sizeof(kPoolSizeRows) / sizeof(kPoolSizeRows[0]);
// Floor for the set count of a grown pool, which keeps a barely used predecessor from producing a
// tiny one.
constexpr uint32_t kGrownMaxSetsFloor = 64;
// Count arrays are indexed by the VkDescriptorType value itself, so every request pointer must
// reach this many entries.
constexpr uint32_t kTypeCount = std::tuple_size_v<VKDescriptorCounts>;

// One and a half times, in integers with the fraction dropped.
uint32_t OneAndAHalfTimes(uint64_t value)
{
    // The 64-bit input keeps the tripling from wrapping, and the result is clamped before
    // narrowing. An input of 5 gives 7.
    return static_cast<uint32_t>(std::min<uint64_t>((3 * value) / 2, UINT32_MAX));
}
} // namespace

// Types without a row stay at zero.
VKDescriptorCounts VKDescriptorPoolSet::DefaultCounts()
{
    VKDescriptorCounts counts = {};
    for (const PoolSizeRow& row : kPoolSizeRows)
        counts[row.type] = row.defaultCount;
    return counts;
}

// A null device leaves the list empty, and AllocateSet then returns a null handle.
VKDescriptorPoolSet::VKDescriptorPoolSet(VkDevice device) : m_Device(device), m_Pools(kMemGfxDevice)
{
    if (device != VK_NULL_HANDLE)
    {
        MutexAutoLock lock(m_Mutex);
        AddPool(nullptr, nullptr, 1);
    }
}

// Destroying a pool frees its sets too, so none may still be in use by the GPU.
VKDescriptorPoolSet::~VKDescriptorPoolSet()
{
    MutexAutoLock lock(m_Mutex);
    for (const VKDescriptorPoolRecord& pool : m_Pools)
    {
        if (pool.pool != VK_NULL_HANDLE)
            vkDestroyDescriptorPool(m_Device, pool.pool, nullptr);
    }
    m_Pools.clear();
}

// Without `full` the pool gets the default sizes and `request` is ignored. Otherwise each size
// grows from what `full` has used plus the request: 1000 used and 4 requested give 1506, while 100
// and 4 give 156, raised to a floor of 256.
void VKDescriptorPoolSet::AddPool(const VKDescriptorPoolRecord* full, const uint32_t* request, uint32_t count)
{
    VKDescriptorPoolRecord record;
    VkDescriptorPoolSize sizes[kPoolSizeRowCount];
    for (uint32_t i = 0; i < kPoolSizeRowCount; ++i)
    {
        const PoolSizeRow& row = kPoolSizeRows[i];
        uint32_t size = row.defaultCount;
        if (full != nullptr)
        {
            const uint64_t requested = request != nullptr ? uint64_t(request[row.type]) * count : 0;
            size = std::max(row.grownFloor, OneAndAHalfTimes(uint64_t(full->used[row.type]) + requested));
        }
        sizes[i] = {row.type, size};
        record.capacity[row.type] = size;
    }
    record.maxSets = full != nullptr ? std::max(kGrownMaxSetsFloor, OneAndAHalfTimes(uint64_t(full->setsUsed) + count))
                                     : kDefaultMaxSets;

    VkDescriptorPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Without the free-descriptor-set flag, sets cannot be freed one by one; they go back only
    // through a reset of the whole pool.
    info.flags = 0;
    info.maxSets = record.maxSets;
    info.poolSizeCount = kPoolSizeRowCount;
    info.pPoolSizes = sizes;
    if (vkCreateDescriptorPool(m_Device, &info, nullptr, &record.pool) != VK_SUCCESS)
        record.pool = VK_NULL_HANDLE;
    // A failed creation is recorded too, with a null handle that Fits rejects. The push may move
    // the array, so `full` and any other reference into m_Pools must not be used after it.
    m_Pools.push_back(record);
}

// `request` is the need of one set and is multiplied by `count`. The sums are 64-bit so that a
// large request cannot wrap and appear to fit.
bool VKDescriptorPoolSet::Fits(const VKDescriptorPoolRecord& pool, const uint32_t* request, uint32_t count)
{
    // A pool holds at most maxSets - 1 sets.
    if (pool.pool == VK_NULL_HANDLE || uint64_t(pool.setsUsed) + count >= pool.maxSets)
        return false;
    for (uint32_t type = 0; type < kTypeCount; ++type)
    {
        if (uint64_t(pool.used[type]) + uint64_t(request[type]) * count > pool.capacity[type])
            return false;
    }
    return true;
}

// The counts change only after the driver succeeds, so a failed attempt leaves the record as it
// was.
VkDescriptorSet VKDescriptorPoolSet::AllocateFrom(VKDescriptorPoolRecord& pool, VkDescriptorSetLayout layout,
    const uint32_t* request)
{
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool.pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(m_Device, &info, &set) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    pool.setsUsed += 1;
    for (uint32_t type = 0; type < kTypeCount; ++type)
        pool.used[type] += request[type];
    return set;
}

VkDescriptorSet VKDescriptorPoolSet::AllocateSet(VkDescriptorSetLayout layout, const uint32_t* request)
{
    MutexAutoLock lock(m_Mutex);
    if (m_Pools.size() == 0)
        return VK_NULL_HANDLE;
    if (!Fits(m_Pools[m_Current], request, 1))
    {
        // Earlier pools are never revisited: they filled up in turn.
        ++m_Current;
        if (m_Current >= m_Pools.size())
            AddPool(&m_Pools[m_Current - 1], request, 1);
        // Checked again because the new pool may have failed to be created.
        if (!Fits(m_Pools[m_Current], request, 1))
            return VK_NULL_HANDLE;
    }
    VkDescriptorSet set = AllocateFrom(m_Pools[m_Current], layout, request);
    if (set != VK_NULL_HANDLE)
        return set;
    // A pool made for such a retry that cannot give even its first set: another would fail alike,
    // and while the failure lasts every draw would add one.
    if (m_Current == m_RetryPool && m_Pools[m_Current].setsUsed == 0)
        return VK_NULL_HANDLE;
    // The driver may run out (or fragment) before the counts say so: one more try in a fresh pool.
    AddPool(&m_Pools[m_Current], request, 1);
    m_Current = static_cast<uint32_t>(m_Pools.size() - 1);
    // Remembers the pool made for a retry, so that the next failure in it, while still empty, ends
    // the attempts instead of adding another.
    m_RetryPool = m_Current;
    if (!Fits(m_Pools[m_Current], request, 1))
        return VK_NULL_HANDLE;
    // Indexed afresh, since AddPool may have moved the records.
    return AllocateFrom(m_Pools[m_Current], layout, request);
}

// Takes all `count` sets from the named pool or reports false. It neither adds a pool nor changes
// the current one; AddPoolFor does that separately. `sets` needs room for `count` handles.
bool VKDescriptorPoolSet::AllocateSets(uint32_t poolIndex, VkDescriptorSetLayout layout, const uint32_t* request,
    uint32_t count, VkDescriptorSet* sets)
{
    MutexAutoLock lock(m_Mutex);
    if (poolIndex >= m_Pools.size() || count == 0 || !Fits(m_Pools[poolIndex], request, count))
        return false;
    VKDescriptorPoolRecord& pool = m_Pools[poolIndex];
    // Vulkan reads one layout per set, so the same handle is repeated `count` times.
    dynamic_array<VkDescriptorSetLayout> layouts(count, layout, kMemTempAlloc);
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool.pool;
    info.descriptorSetCount = count;
    info.pSetLayouts = layouts.data();
    if (vkAllocateDescriptorSets(m_Device, &info, sets) != VK_SUCCESS)
        return false;
    pool.setsUsed += count;
    for (uint32_t type = 0; type < kTypeCount; ++type)
        pool.used[type] += request[type] * count;
    return true;
}

void VKDescriptorPoolSet::AddPoolFor(const uint32_t* request, uint32_t count)
{
    MutexAutoLock lock(m_Mutex);
    if (m_Device == VK_NULL_HANDLE)
        return;
    // Sized from the current pool's use plus the whole batch, or by the defaults when the list is
    // empty.
    AddPool(m_Pools.size() != 0 ? &m_Pools[m_Current] : nullptr, request, count);
    // The new pool becomes current, so later AllocateSet calls draw from it as well.
    m_Current = static_cast<uint32_t>(m_Pools.size() - 1);
}

// Invalidates every set allocated from the pool, so the GPU must have finished with them. The
// current index stays where it is.
void VKDescriptorPoolSet::ResetPool(uint32_t poolIndex)
{
    MutexAutoLock lock(m_Mutex);
    if (poolIndex >= m_Pools.size())
        return;
    VKDescriptorPoolRecord& pool = m_Pools[poolIndex];
    if (pool.pool != VK_NULL_HANDLE)
        vkResetDescriptorPool(m_Device, pool.pool, 0);
    // Cleared along with the driver's pool so that Fits sees it as empty; the capacities still
    // hold.
    pool.setsUsed = 0;
    pool.used = {};
}

// Returns a copy, so the counts are a snapshot that later allocations do not update. An index out
// of range gives a default record.
VKDescriptorPoolRecord VKDescriptorPoolSet::GetPool(uint32_t poolIndex)
{
    MutexAutoLock lock(m_Mutex);
    return poolIndex < m_Pools.size() ? m_Pools[poolIndex] : VKDescriptorPoolRecord();
}

uint32_t VKDescriptorPoolSet::GetPoolCount()
{
    MutexAutoLock lock(m_Mutex);
    return static_cast<uint32_t>(m_Pools.size());
}

uint32_t VKDescriptorPoolSet::GetCurrentPoolIndex()
{
    MutexAutoLock lock(m_Mutex);
    return m_Current;
}
