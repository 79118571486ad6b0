#pragma once
// The device state objects of one render-state key, and the cache of them a pass state keeps.
// Rendering jobs read the cache while the main thread may append to it, so it takes no lock: the
// entries live in a block that is only ever appended to and published with release ordering; a
// full block is copied into one twice its size, the copy published and the old block kept until
// the cache is destroyed, so a reader still searching it stays safe. Entries are never changed
// or removed once published. Appending: main thread only. Reading: any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

/// The four interned device objects made for one key; the device owns them.
struct DeviceStateSet
{
    int32_t m_Key = 0;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
};

class DeviceStateCache
{
public:
    DeviceStateCache() = default;
    ~DeviceStateCache();
    DeviceStateCache(const DeviceStateCache&) = delete;
    DeviceStateCache& operator=(const DeviceStateCache&) = delete;

    /// The entry of `key` (linear search, first match), or null. Any thread.
    const DeviceStateSet* Find(int32_t key) const;
    /// The first entry appended (the key-0 entry of a built pass), or null while empty. Any thread.
    const DeviceStateSet* GetFirst() const;
    /// Published entries. Any thread.
    size_t GetCount() const;
    /// Entry `index` < GetCount(). Any thread.
    const DeviceStateSet& GetAt(size_t index) const;
    /// Publishes a copy of `entry` after the others (doubling the block when full, at least 1
    /// entry). Main thread.
    void Append(const DeviceStateSet& entry);

    /// The storage: a head followed by the entries (defined in the source).
    struct Block;

private:
    std::atomic<Block*> m_Current {nullptr};
    /// Blocks replaced by a larger copy, newest first; freed with the cache.
    Block* m_Retired = nullptr;
};
