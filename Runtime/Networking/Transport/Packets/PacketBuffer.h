#pragma once
// A datagram's bytes with their peer address and a reference count: a received packet stays alive
// while any message parsed from it does, and a queued packet while the output queue holds it.
// Buffers come from a PacketBufferPool of a fixed count, or, for a reassembled fragmented message,
// from the memory manager under "Znet". The count is atomic; the pool itself is one thread's.
#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator;
class PacketBufferPool;

/// Where a buffer came from.
enum PacketBufferKind : uint32_t
{
    kPacketBufferPooled = 0,
    /// A fragmented message put back together: freed, not pooled.
    kPacketBufferAssembled = 1,
};

struct PacketBuffer
{
    /// The bytes follow the record.
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }

    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last returns the buffer to its pool (or frees it).
    void Release();

    /// An assembled buffer of `capacity` bytes from `allocator` (null: the heap, "Znet"), or null
    /// when memory is short.
    static PacketBuffer* AllocateAssembled(uint32_t capacity, BaseAllocator* allocator = nullptr);
    /// Tests: with false, AllocateAssembled fails as when memory is short. Any thread.
    static void SetAssembledMayAllocate(bool mayAllocate);

    std::atomic<int32_t> m_References{0};
    PacketBufferKind m_Kind = kPacketBufferPooled;
    PacketBufferPool* m_Pool = nullptr;
    /// An assembled buffer's allocator; null for the heap.
    BaseAllocator* m_Allocator = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Length = 0;
    int32_t m_HostId = -1;
    /// The generation of the host's slot when the datagram was read: a worker drops it when the
    /// slot has since been given to another host.
    uint8_t m_HostGeneration = 0;
    uint32_t m_ReceiveTime = 0;
    uint32_t m_AddressLength = 0;
    /// A socket address record (sockaddr_in or sockaddr_in6).
    alignas(8) uint8_t m_Address[128] = {};
};

/// Safe to take from and return to on any thread: the reactor takes received datagrams' buffers
/// while workers and the script thread release them.
class PacketBufferPool
{
public:
    /// At most `limit` buffers of `capacity` bytes each at once ("Znet").
    PacketBufferPool(uint32_t capacity, uint32_t limit);
    ~PacketBufferPool();
    PacketBufferPool(const PacketBufferPool&) = delete;
    PacketBufferPool& operator=(const PacketBufferPool&) = delete;

    /// A buffer holding one reference, empty, or null when the limit is reached or memory is short.
    PacketBuffer* Take();
    /// Makes every buffer of the limit now, so that taking them later allocates nothing; false
    /// when memory is short. An unlimited pool stays empty. Before the pool is shared.
    bool Prefill();
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetInUse() const { return m_InUse.load(std::memory_order_acquire); }
    uint32_t GetLimit() const { return m_Limit; }
    /// Tests: with true, Take gives nothing, as when other threads take every buffer the moment
    /// it comes back. Any thread.
    void SetTakeRefused(bool refused) { m_TakeRefused.store(refused, std::memory_order_relaxed); }

private:
    friend struct PacketBuffer;
    void Return(PacketBuffer* buffer);

    uint32_t m_Capacity;
    uint32_t m_Limit;
    /// Reserved before the block is taken, so no two threads pass the limit together.
    std::atomic<uint32_t> m_InUse{0};
    std::atomic<bool> m_TakeRefused{false};
    struct Storage;
    Storage* m_Storage;
};
