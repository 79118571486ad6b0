#pragma once
// Interning of the four fixed-function render-state kinds. Equal descriptors give the same object
// for the life of the cache, so callers compare and keep state handles as pointers:
//
//     DeviceStateCacheSet caches;
//     const DeviceBlendState* state = caches.blend.FindOrCreate(blendDescriptor);
//
// The key is the descriptor's bytes with every padding byte zero, so two descriptors that differ
// only in padding are one state. Lookups of known descriptors share the lock as readers; an
// insertion takes it alone. An interned object lives apart from the map, so its address survives
// the map's growth; only Clear (and the cache's destruction) frees it. Any thread.
#include <cstddef>

#include "Runtime/Core/Threads/PackedReaderWriterLock.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"

/// One kind's cache: a dense hash map from zero-filled descriptor bytes to the interned object.
template <typename Descriptor, typename Object>
class DeviceStateCache
{
public:
    /// An empty cache of 32 buckets.
    DeviceStateCache();
    /// Frees every interned object and the map.
    ~DeviceStateCache();
    DeviceStateCache(const DeviceStateCache&) = delete;
    DeviceStateCache& operator=(const DeviceStateCache&) = delete;

    /// The object interned for the descriptor, made on first sight. Never fails. Any thread.
    const Object* FindOrCreate(const Descriptor& descriptor);
    /// Frees every interned object and starts again from 32 empty buckets. No handle given out
    /// before may be used afterwards. Any thread.
    void Clear();

    /// Buckets of the current map (32, 64, ...). Any thread.
    size_t GetBucketCount() const;
    /// Interned objects. Any thread.
    size_t GetSize() const;

private:
    friend class DeviceStateCacheSet;
    struct Map;

    // Frees every interned object and the map, leaving no map; again, it does nothing. The caller
    // holds the lock or is the only user left.
    void FreeObjectsAndMap();

    Map* m_Map;
    mutable PackedReaderWriterLock m_Lock;
};

using BlendStateCache = DeviceStateCache<GfxBlendState, DeviceBlendState>;
using DepthStateCache = DeviceStateCache<GfxDepthState, DeviceDepthState>;
using StencilStateCache = DeviceStateCache<GfxStencilState, DeviceStencilState>;
using RasterStateCache = DeviceStateCache<GfxRasterState, DeviceRasterState>;

extern template class DeviceStateCache<GfxBlendState, DeviceBlendState>;
extern template class DeviceStateCache<GfxDepthState, DeviceDepthState>;
extern template class DeviceStateCache<GfxStencilState, DeviceStencilState>;
extern template class DeviceStateCache<GfxRasterState, DeviceRasterState>;

/// The four caches a device owns, made before its first state and destroyed with it.
class DeviceStateCacheSet
{
public:
    DeviceStateCacheSet() = default;
    /// Frees the blend, depth, stencil and raster objects and maps in that order; the locks then
    /// go from raster back to blend.
    ~DeviceStateCacheSet();
    DeviceStateCacheSet(const DeviceStateCacheSet&) = delete;
    DeviceStateCacheSet& operator=(const DeviceStateCacheSet&) = delete;

    BlendStateCache blend;
    DepthStateCache depth;
    StencilStateCache stencil;
    RasterStateCache raster;
};
