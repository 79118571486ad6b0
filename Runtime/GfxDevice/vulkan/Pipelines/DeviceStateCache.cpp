#include "Runtime/GfxDevice/vulkan/Pipelines/DeviceStateCache.h"

#include <sparsehash/dense_hash_map>
#include <xxhash.h>

#include <cstring>
#include <new>

#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"
#include "Runtime/Memory/Allocation.h"

// Named, not anonymous: the map type of the class template is built from these.
namespace DeviceStateCacheDetail
{
constexpr uint32_t kStateHashSeed = 0x8f37154b;
constexpr size_t kStateAlignment = 16;

template <size_t Length>
struct StateKey
{
    unsigned char bytes[Length];
};

template <size_t Length>
StateKey<Length> FilledStateKey(unsigned char value)
{
    StateKey<Length> key;
    std::memset(key.bytes, value, Length);
    return key;
}

template <size_t Length>
struct StateKeyHash
{
    size_t operator()(const StateKey<Length>& key) const { return XXH32(key.bytes, Length, kStateHashSeed); }
};

template <size_t Length>
struct StateKeyEqual
{
    bool operator()(const StateKey<Length>& a, const StateKey<Length>& b) const
    {
        return std::memcmp(a.bytes, b.bytes, Length) == 0;
    }
};

// A descriptor's fields written into zeroed storage of its own layout: a plain copy of the struct
// may carry whatever its padding held.
template <typename Descriptor>
Descriptor& ZeroedDescriptorAt(unsigned char* key)
{
    std::memset(key, 0, sizeof(Descriptor));
    return *reinterpret_cast<Descriptor*>(key);
}

void MakeStateKey(const GfxBlendState& descriptor, unsigned char* key)
{
    static_assert(sizeof(GfxBlendState) == 68, "a blend descriptor is 8 target records and the flags");
    GfxBlendState& out = ZeroedDescriptorAt<GfxBlendState>(key);
    for (int i = 0; i < 8; ++i)
    {
        const GfxBlendTargetState& from = descriptor.renderTarget[i];
        GfxBlendTargetState& to = out.renderTarget[i];
        to.writeMask = from.writeMask;
        to.sourceBlend = from.sourceBlend;
        to.destinationBlend = from.destinationBlend;
        to.sourceBlendAlpha = from.sourceBlendAlpha;
        to.destinationBlendAlpha = from.destinationBlendAlpha;
        to.blendOperation = from.blendOperation;
        to.blendOperationAlpha = from.blendOperationAlpha;
        to.reserved = from.reserved;
    }
    out.flags = descriptor.flags;
}

void MakeStateKey(const GfxDepthState& descriptor, unsigned char* key)
{
    GfxDepthState& out = ZeroedDescriptorAt<GfxDepthState>(key);
    out.depthWrite = descriptor.depthWrite;
    out.depthFunction = descriptor.depthFunction;
}

void MakeStateKey(const GfxStencilState& descriptor, unsigned char* key)
{
    GfxStencilState& out = ZeroedDescriptorAt<GfxStencilState>(key);
    out.stencilEnable = descriptor.stencilEnable;
    out.readMask = descriptor.readMask;
    out.writeMask = descriptor.writeMask;
    out.front = descriptor.front;
    out.back = descriptor.back;
}

void MakeStateKey(const GfxRasterState& descriptor, unsigned char* key)
{
    GfxRasterState& out = ZeroedDescriptorAt<GfxRasterState>(key);
    out.cullMode = descriptor.cullMode;
    out.depthBias = descriptor.depthBias;
    out.slopeScaledDepthBias = descriptor.slopeScaledDepthBias;
    out.depthClip = descriptor.depthClip;
}
} // namespace DeviceStateCacheDetail

// The dense hash map holds keys of all 0xFE bytes in its free buckets and all 0xFF in erased ones;
// no valid descriptor is either (its fields are small enumerations and flags). It starts at 32
// buckets, grows when an insertion would fill more than half and would shrink below a fifth (these
// caches never erase, so never do).
template <typename Descriptor, typename Object>
struct DeviceStateCache<Descriptor, Object>::Map
{
    static constexpr size_t kLength = sizeof(Descriptor);
    using Key = DeviceStateCacheDetail::StateKey<kLength>;
    using Table = google::dense_hash_map<Key, Object*, DeviceStateCacheDetail::StateKeyHash<kLength>,
        DeviceStateCacheDetail::StateKeyEqual<kLength>,
        DenseHashMapAllocator<std::pair<const Key, Object*>, kMemGfxDevice, DeviceStateCacheDetail::kStateAlignment>>;

    Map()
    {
        table.set_empty_key(DeviceStateCacheDetail::FilledStateKey<kLength>(0xFE));
        table.set_deleted_key(DeviceStateCacheDetail::FilledStateKey<kLength>(0xFF));
    }

    Table table;
};

namespace
{
template <typename T>
T* NewGfxDeviceObject()
{
    void* block = AllocateMemory(sizeof(T), DeviceStateCacheDetail::kStateAlignment, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    return new (block) T();
}

template <typename T>
void DeleteGfxDeviceObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemGfxDevice);
}
} // namespace

template <typename Descriptor, typename Object>
DeviceStateCache<Descriptor, Object>::DeviceStateCache() : m_Map(NewGfxDeviceObject<Map>())
{
}

template <typename Descriptor, typename Object>
DeviceStateCache<Descriptor, Object>::~DeviceStateCache()
{
    FreeObjectsAndMap();
}

template <typename Descriptor, typename Object>
void DeviceStateCache<Descriptor, Object>::FreeObjectsAndMap()
{
    if (m_Map == nullptr)
        return;
    for (auto& entry : m_Map->table)
        DeleteGfxDeviceObject(entry.second);
    DeleteGfxDeviceObject(m_Map);
    m_Map = nullptr;
}

template <typename Descriptor, typename Object>
const Object* DeviceStateCache<Descriptor, Object>::FindOrCreate(const Descriptor& descriptor)
{
    typename Map::Key key;
    DeviceStateCacheDetail::MakeStateKey(descriptor, key.bytes);
    {
        PackedReadLock read(m_Lock);
        const typename Map::Table& table = m_Map->table;
        if (!table.empty())
        {
            const auto found = table.find(key);
            if (found != table.end() && found->second != nullptr)
                return found->second;
        }
    }
    // Another thread may have interned the same descriptor between the two locks: the second probe
    // under the write lock finds it, so no descriptor is ever interned twice.
    PackedWriteLock write(m_Lock);
    typename Map::Table& table = m_Map->table;
    const auto found = table.find(key);
    if (found != table.end())
        return found->second;
    Object* object = NewGfxDeviceObject<Object>();
    static_assert(sizeof(object->sourceState) == sizeof(Descriptor), "an interned object is its descriptor");
    std::memcpy(static_cast<void*>(&object->sourceState), key.bytes, sizeof(Descriptor));
    table.insert(std::make_pair(key, object));
    return object;
}

template <typename Descriptor, typename Object>
void DeviceStateCache<Descriptor, Object>::Clear()
{
    PackedWriteLock write(m_Lock);
    // A new map rather than the table's own clear, which would shrink below the 32 buckets.
    FreeObjectsAndMap();
    m_Map = NewGfxDeviceObject<Map>();
}

template <typename Descriptor, typename Object>
size_t DeviceStateCache<Descriptor, Object>::GetBucketCount() const
{
    PackedReadLock read(m_Lock);
    return m_Map->table.bucket_count();
}

template <typename Descriptor, typename Object>
size_t DeviceStateCache<Descriptor, Object>::GetSize() const
{
    PackedReadLock read(m_Lock);
    return m_Map->table.size();
}

template class DeviceStateCache<GfxBlendState, DeviceBlendState>;
template class DeviceStateCache<GfxDepthState, DeviceDepthState>;
template class DeviceStateCache<GfxStencilState, DeviceStencilState>;
template class DeviceStateCache<GfxRasterState, DeviceRasterState>;

DeviceStateCacheSet::~DeviceStateCacheSet()
{
    // The members would go from raster back to blend; the objects go in declaration order, and
    // no throwaway map is made on the way out.
    blend.FreeObjectsAndMap();
    depth.FreeObjectsAndMap();
    stencil.FreeObjectsAndMap();
    raster.FreeObjectsAndMap();
}
