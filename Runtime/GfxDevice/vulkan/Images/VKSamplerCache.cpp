#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"

#include <sparsehash/dense_hash_map>
#include <xxhash.h>

#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/Allocation.h"

// Named, not anonymous: the map type of the class is built from these.
namespace VKSamplerCacheDetail
{
constexpr const char* kSamplerCacheUnit = "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.cpp";
constexpr uint32_t kSamplerHashSeed = 0x8f37154b;
constexpr size_t kSamplerCacheAlignment = 16;
constexpr uint64_t kSamplerKeyZeroBits = 0xFFFC0000ull;

struct SamplerKeyHash
{
    size_t operator()(uint64_t key) const { return XXH32(&key, sizeof(key), kSamplerHashSeed); }
};
} // namespace VKSamplerCacheDetail

// Free buckets hold all-0xFE keys, erased ones all-0xFF; GetSampler refuses both with every other
// key whose bits 18-31 are not zero.
struct VKSamplerCache::Map
{
    using Table = google::dense_hash_map<uint64_t, VKSampler*, VKSamplerCacheDetail::SamplerKeyHash, std::equal_to<uint64_t>,
        DenseHashMapAllocator<std::pair<const uint64_t, VKSampler*>, kMemGfxDevice, VKSamplerCacheDetail::kSamplerCacheAlignment>>;

    Map()
    {
        table.set_empty_key(0xfefefefefefefefeull);
        table.set_deleted_key(0xffffffffffffffffull);
    }

    Table table;
};

VKSampler::~VKSampler()
{
    if (m_Sampler != VK_NULL_HANDLE)
        vkDestroySampler(m_Device, m_Sampler, nullptr);
}

VKSamplerCache::VKSamplerCache(VkDevice device, VKReleaseQueue* queue) : m_Device(device), m_Queue(queue)
{
    void* block = AllocateMemoryForLabel(sizeof(Map), VKSamplerCacheDetail::kSamplerCacheAlignment, kMemGfxDevice, __FILE__, __LINE__);
    m_Map = new (block) Map();
    m_DefaultSampler = GetSampler(PackSamplerKey(DescribeSamplerBits(kVKDefaultSamplerBits)));
}

VKSamplerCache::~VKSamplerCache()
{
    Shutdown();
}

VKSampler* VKSamplerCache::GetSampler(SamplerKey key)
{
    // A packed description has bits 18-31 clear, so this also keeps the map's two marker keys out
    // of it: stored under one, a sampler would be invisible to lookups and to Shutdown.
    if ((key.bits & VKSamplerCacheDetail::kSamplerKeyZeroBits) != 0)
    {
        PrintConsole("Vulkan: sampler key 0x%016llx is not a sampler description\n", static_cast<unsigned long long>(key.bits));
        return nullptr;
    }
    {
        PackedReadLock read(m_Lock);
        if (m_Map == nullptr)
            return nullptr;
        const Map::Table& table = m_Map->table;
        if (!table.empty())
        {
            const auto found = table.find(key.bits);
            if (found != table.end() && found->second != nullptr)
                return found->second;
        }
    }
    // Another thread may have made the same sampler between the two locks; the second probe finds it.
    PackedWriteLock write(m_Lock);
    if (m_Map == nullptr)
        return nullptr;
    Map::Table& table = m_Map->table;
    const auto found = table.find(key.bits);
    if (found != table.end())
        return found->second;
    VKSampler* sampler = NewReleasable<VKSampler>(m_Queue, m_Device, key);
    const VkSamplerCreateInfo info = BuildSamplerCreateInfo(key);
    const VkResult result = vkCreateSampler(m_Device, &info, nullptr, &sampler->m_Sampler);
    if (result != VK_SUCCESS)
    {
        // A sampler without a handle would be handed out for good; nothing is kept instead.
        ReportVkError(result, VKSamplerCacheDetail::kSamplerCacheUnit, __LINE__);
        sampler->m_Sampler = VK_NULL_HANDLE;
        VKReleasable::Destroy(sampler);
        return nullptr;
    }
    table.insert(std::make_pair(key.bits, sampler));
    return sampler;
}

SamplerDescription VKSamplerCache::DescribeSamplerBits(uint32_t bits)
{
    SamplerDescription description;
    description.filterMode = (bits & 3) == 3 ? kVKSamplerFilterPoint : static_cast<int>(bits & 3);
    description.wrapU = static_cast<int>((bits >> 2) & 3);
    description.wrapV = static_cast<int>((bits >> 4) & 3);
    description.wrapW = static_cast<int>((bits >> 6) & 3);
    description.depthCompareMode = (bits & 0x100) != 0 ? kVKSamplerCompareDepth : kVKSamplerNoCompare;
    description.anisotropy = 1;
    description.mipBias = 0.0f;
    return description;
}

VKSampler* VKSamplerCache::GetSamplerForBits(uint32_t bits)
{
    return GetSampler(PackSamplerKey(DescribeSamplerBits(bits)));
}

VKSampler* VKSamplerCache::GetCachedSampler(uint32_t index)
{
    if (index >= kVKSamplerTableSize)
    {
        PrintConsole("Vulkan: sampler table index %u is outside the table\n", index);
        return nullptr;
    }
    // Racing threads store the same cached object, so the entry needs no lock of its own.
    VKSampler* sampler = __atomic_load_n(&m_Table[index], __ATOMIC_ACQUIRE);
    if (sampler == nullptr)
    {
        sampler = GetSamplerForBits(index);
        __atomic_store_n(&m_Table[index], sampler, __ATOMIC_RELEASE);
    }
    return sampler;
}

size_t VKSamplerCache::GetSize() const
{
    PackedReadLock read(m_Lock);
    return m_Map == nullptr ? 0 : m_Map->table.size();
}

void VKSamplerCache::Shutdown()
{
    PackedWriteLock write(m_Lock);
    if (m_Map == nullptr)
        return;
    for (auto& entry : m_Map->table)
        Release(entry.second, false);
    m_Map->~Map();
    FreeMemory(m_Map, kMemGfxDevice);
    m_Map = nullptr;
    m_DefaultSampler = nullptr;
    for (VKSampler*& sampler : m_Table)
        sampler = nullptr;
}
