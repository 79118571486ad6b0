#pragma once
// One direction of a buffered socket stream: a chain of blocks holding at most a maximum number
// of bytes, written by one producer thread and read by one consumer thread without a lock. The
// chain starts with one block of 1024 bytes; a producer that fills the newest block appends one
// as large as the whole chain (so the capacity doubles) while the maximum allows, and the
// consumer frees a block it has drained once a newer one follows. Steady traffic therefore
// allocates nothing, and the socket reads into and writes from block memory directly.
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Sockets/WakeEvent.h"

class StreamRing
{
public:
    static constexpr uint32_t kFirstBlockSize = 1024;

    explicit StreamRing(uint32_t maximumSize);
    ~StreamRing();
    StreamRing(const StreamRing&) = delete;
    StreamRing& operator=(const StreamRing&) = delete;

    // The producer.

    /// Where the next bytes go and how many may go there contiguously (at most `length`).
    uint32_t GetWriteSpan(uint8_t*& span, uint32_t length);
    /// `count` bytes of the span were filled: they become readable; a full block grows the chain.
    void CommitWrite(uint32_t count);
    /// Copies as many bytes as fit in one span; the count copied.
    uint32_t Write(const void* data, uint32_t length);

    // The consumer.

    /// The oldest bytes and how many of them lie contiguously (at most `length`).
    uint32_t GetReadSpan(const uint8_t*& span, uint32_t length);
    /// `count` bytes of the span were taken; a drained block with a successor is freed.
    void CommitRead(uint32_t count);
    /// Copies out as many bytes as one span holds; the count copied.
    uint32_t Read(void* buffer, uint32_t length);

    uint32_t GetStoredBytes() const { return m_StoredBytes.load(); }
    uint32_t GetCapacity() const { return m_Capacity.load(); }
    uint32_t GetMaximumSize() const { return m_MaximumSize; }
    bool IsEmpty() const { return GetStoredBytes() == 0; }
    bool IsFull() const { return GetStoredBytes() >= m_MaximumSize; }

    /// Woken when bytes arrive (a consumer waits on it) and when room is made (a producer).
    WakeEvent& GetDataEvent() { return m_DataEvent; }
    WakeEvent& GetSpaceEvent() { return m_SpaceEvent; }

private:
    struct Block
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // Free-running: the index into the block is the position modulo the size.
        std::atomic<uint32_t> readPosition{0};
        std::atomic<uint32_t> writePosition{0};
        std::atomic<Block*> next{nullptr};
    };

    static Block* MakeBlock(uint32_t size);
    static void FreeBlock(Block* block);

    const uint32_t m_MaximumSize;
    std::atomic<uint32_t> m_StoredBytes{0};
    std::atomic<uint32_t> m_Capacity{0};
    // The consumer's and the producer's ends of the chain.
    Block* m_ReadBlock = nullptr;
    Block* m_WriteBlock = nullptr;
    WakeEvent m_DataEvent;
    WakeEvent m_SpaceEvent;
};
