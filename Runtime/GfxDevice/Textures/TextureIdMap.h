#pragma once
// The process-wide table from a texture's id (the value of its TextureID) to the device's own
// object for that texture. It is created with the device (CreateGfxDevice) and destroyed at device
// shutdown; the base device's native-texture registration and the OpenGL and Vulkan devices'
// texture lookups are its users.
//
// Any thread: the main thread, render jobs and the graphics worker share it. Lookups take no lock
// and write only a record of their own thread; changes are serialised by a lock and never free a
// table a lookup may still be reading (TextureIdMap.cpp says how). A lookup is inline: every
// draw's textures are found through it.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/AsymmetricFence.h"


/// Creates the empty table; a table that exists already is kept. Main thread, before the device.
void CreateTextureIdMap();
/// Frees the table and forgets it; lookups then answer null. Main thread, after the device is gone.
void DestroyTextureIdMap();

namespace TextureIdMap
{
namespace Detail
{
constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
// Refused as the empty key is: no texture id reaches either.
constexpr uint32_t kReservedKey = 0xFFFFFFFEu;

struct Slot
{
    std::atomic<uint32_t> key;
    std::atomic<void*> value;
};

struct Table
{
    uint32_t mask;
    uint32_t taken; // slots with a key, erased ones included (writer only)
    uint32_t live;  // slots with a key and an object (writer only)
    Slot slots[1];
};

struct alignas(64) ReaderRecord
{
    // The table the owning thread is reading, null between lookups; written by that thread only.
    std::atomic<const Table*> reading{nullptr};
    std::atomic<bool> owned{false};
};

extern std::atomic<Table*> g_Table;
// The calling thread's record when the kernel's fence is in use (AsymmetricFence), else null.
extern thread_local constinit ReaderRecord* t_Reader;

/// A lookup by a thread without a record for the inline path: it claims one, reads with a full
/// fence of its own where the kernel's fence is missing, or reads under the writers' lock.
void* FindWithoutReaderRecord(uint32_t id);

// Ids are handed out in sequence. Multiplied by an odd constant, ids that differ below the slot
// count land in distinct slots, spread apart so a probe for an erased id soon meets a free one; a
// mixing hash would cost more than the rest of the lookup.
inline uint32_t Home(uint32_t mask, uint32_t id)
{
    return (id * 0x9E3779B1u) & mask;
}

inline void* FindInTable(const Table& table, uint32_t id)
{
    const Slot* slots = table.slots;
    const uint32_t mask = table.mask;
    uint32_t index = Home(mask, id);
    uint32_t key = slots[index].key.load(std::memory_order_acquire);
    while (__builtin_expect(key != id, 0))
    {
        if (key == kEmptyKey)
            return nullptr;
        index = (index + 1) & mask;
        key = slots[index].key.load(std::memory_order_acquire);
    }
    return slots[index].value.load(std::memory_order_acquire);
}

/// Looks the id up in the published table with the calling thread's record announcing it; Fence
/// orders the announcement before the table pointer's second load.
template <void (*Fence)()>
inline void* FindAnnounced(ReaderRecord& reader, uint32_t id)
{
    const Table* table = g_Table.load(std::memory_order_acquire);
    reader.reading.store(table, std::memory_order_relaxed);
    Fence();
    // Changed in between (a rebuild): announce the newer one; rare, so out of the straight path.
    for (const Table* current = g_Table.load(std::memory_order_acquire); __builtin_expect(current != table, 0);
         current = g_Table.load(std::memory_order_acquire))
    {
        table = current;
        reader.reading.store(table, std::memory_order_relaxed);
        Fence();
    }
    void* found = table != nullptr ? FindInTable(*table, id) : nullptr;
    reader.reading.store(nullptr, std::memory_order_release);
    return found;
}
} // namespace Detail

/// The object registered for the id; null when none is or there is no table.
inline void* Find(uint32_t id)
{
    // The reserved keys are never stored; the empty one would match every free slot.
    if (id >= Detail::kReservedKey)
        return nullptr;
    // A record here means the kernel's fence is in use, so the announcement needs only the
    // compiler's ordering.
    Detail::ReaderRecord* reader = Detail::t_Reader;
    if (reader == nullptr)
        return Detail::FindWithoutReaderRecord(id);
    return Detail::FindAnnounced<&AsymmetricFence::LightFence>(*reader, id);
}

/// Registers the object for the id, replacing an object registered before. False (and nothing
/// stored) when there is no table or the id is one of the table's two reserved values, 0xFFFFFFFF
/// and 0xFFFFFFFE, which no texture id reaches.
bool Insert(uint32_t id, void* object);
/// Forgets the id; an id that is not registered is ignored.
void Erase(uint32_t id);
} // namespace TextureIdMap
