#pragma once
// A single-producer, single-consumer byte ring: one writer thread writes items and submits them,
// one reader thread reads the same items in the same order and releases them.
//
//     // writer thread                          // reader thread
//     Command* c = ring.WriteValueType<Command>();   const Command* c = ring.ReadValueType<Command>();
//     *c = ...;                                  Execute(*c);
//     ring.SubmitData();                         ring.ReleaseReadData();
//
// Both sides must make the same sequence of requests (same sizes, same alignments): that is what
// lets each side decide on its own where the ring wraps. A side that runs out spins, then sleeps
// until the other side publishes. The writer owns the ring's lifetime; destroy it after both sides
// have stopped.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class Semaphore;

/// The single-producer, single-consumer byte ring (see the file comment).
class BlockingRingBuffer
{
public:
    /// How the buffer behaves when a side runs out.
    enum Mode : uint32_t
    {
        /// A ring: each side waits for the other.
        kModeBlockingRing = 0,
        /// A block that is already fully written; nothing ever waits.
        kModeFixedBlock = 1,
        /// A recording buffer that grows on the writer side and never wraps.
        kModeGrowingBuffer = 2,
        /// A chain of separately allocated blocks (ChainedRingBuffer only).
        kModeChainedBlocks = 3,
    };

    /// Called with true before a side sleeps and with false after it wakes.
    using BlockingHook = void (*)(bool blocking);
    /// Called while the reader spins; true means it did useful work and the spin starts over.
    using IdleCallback = bool (*)();

    /// A buffer of `size` bytes under `label` (no buffer when size is 0). Writer's thread.
    BlockingRingBuffer(Mode mode, uint32_t size, MemLabelIdentifier label);
    /// A fixed block reading `size` bytes of existing data; it allocates and owns nothing.
    BlockingRingBuffer(const void* data, uint32_t size);
    /// Frees the owned buffer and the semaphores; both sides must have stopped.
    virtual ~BlockingRingBuffer();
    BlockingRingBuffer(const BlockingRingBuffer&) = delete;
    BlockingRingBuffer& operator=(const BlockingRingBuffer&) = delete;

    /// Restarts the buffer empty in `mode`, reallocating it to `size` bytes when size > 0. Neither side active.
    void Create(Mode mode, uint32_t size);
    /// Forgets the buffer (without freeing it) and every hook; the mode becomes fixed block. Neither side active.
    virtual void ClearState();

    /// Space for an item of `size` bytes at `alignment` (a power of two); waits for it. Null when
    /// a growing or chained buffer is refused the memory for it, and when a ring's item needs more
    /// space than the reader could ever release: an item larger than the ring, or one that moves
    /// to the next lap and is larger than all the writer wrote in this one. Such an item is
    /// reported and refused instead of waited for. A writer that wants every item of up to half
    /// the ring to pass keeps its records within half the ring. Writer thread.
    [[gnu::always_inline]] void* GetWriteDataPointer(uint32_t size, uint32_t alignment)
    {
        uint32_t start = AlignPosition(m_Writer.position, alignment);
        uint32_t end = start + size;
        if (end > m_Writer.availableEnd)
            return GetWriteDataPointerSlow(start, end);
        m_Writer.position = end;
        return m_Writer.buffer + start;
    }
    /// The next item of `size` bytes at `alignment`, as written; waits for it. Reader thread.
    /// Both item paths are always inlined: their callers are the command streams' large
    /// functions of one case per command, where the compiler stops inlining on its own.
    [[gnu::always_inline]] const void* GetReadDataPointer(uint32_t size, uint32_t alignment)
    {
        const uint32_t start = AlignPosition(m_Reader.position, alignment);
        const uint32_t end = start + size;
        if (end > m_Reader.availableEnd)
            return GetReadDataPointerSlow(start, end);
        m_Reader.position = end;
        return m_Reader.buffer + start;
    }
    /// The reader's buffer, position and readable end, for a reader that keeps its own copy in
    /// registers: it reads the items that lie inside the copy's readable end with TryReadItem,
    /// hands the copy to ReadItemFar for the others, and stores its position back with
    /// SetReaderPosition before any other reader-side call of this buffer. A growing buffer's copy
    /// has no readable bytes, since its writer may move the buffer: every read asks the buffer.
    struct ReaderCursor
    {
        const uint8_t* buffer;
        uint32_t position;
        uint32_t availableEnd;
    };
    ReaderCursor GetReaderCursor() const
    {
        return {m_Reader.buffer, m_Reader.position, m_Mode == kModeGrowingBuffer ? 0 : m_Reader.availableEnd};
    }
    void SetReaderPosition(uint32_t position) { m_Reader.position = position; }
    /// The next item of `size` bytes at `alignment` when it lies wholly inside the bytes the
    /// reader's copy knows to be readable (advancing the copy); null otherwise, and then nothing is
    /// consumed. Such an item passes CanReadItem in every mode (those bytes lie inside the reader's
    /// buffer), so a reader of untrusted bytes asks CanReadItem (ReadItemFar) only when this
    /// answers null. Reader thread.
    [[gnu::always_inline]] static const void* TryReadItem(ReaderCursor& cursor, uint64_t size, uint32_t alignment)
    {
        const uint32_t start = AlignPosition(cursor.position, alignment);
        const uint32_t limit = cursor.availableEnd;
        if (start > limit || size > limit - start)
            return nullptr;
        cursor.position = start + uint32_t(size);
        return cursor.buffer + start;
    }
    /// The next item of `size` bytes from `cursor`'s position when TryReadItem answered null:
    /// waits for it and answers the copy after it (the item ends at its position). An item that
    /// fails CanReadItem is not waited for: the answer then has a null buffer and nothing is
    /// consumed. Taken and answered by value, so the caller's copy stays in registers. Reader thread.
    ReaderCursor ReadItemFar(ReaderCursor cursor, uint64_t size, uint32_t alignment);
    /// Space for one T. Writer thread.
    template<typename T>
    T* WriteValueType() { return static_cast<T*>(GetWriteDataPointer(sizeof(T), alignof(T))); }
    /// The next T. Reader thread.
    template<typename T>
    const T* ReadValueType() { return static_cast<const T*>(GetReadDataPointer(sizeof(T), alignof(T))); }

    /// Publishes everything written so far and wakes a sleeping reader. Writer thread.
    void SubmitData();
    /// Hands everything read so far back to the writer and wakes a sleeping writer. Reader thread.
    void ReleaseReadData();
    /// Marks everything read so far as consumed without releasing it yet: when the reader of a
    /// ring must wait for data, it first releases up to the mark. A reader that holds in-place
    /// items of a record it has not finished marks where the record starts, so a writer waiting
    /// for space to finish that record is not left waiting for bytes the reader no longer needs.
    /// Reader thread.
    void MarkReadConsumed()
    {
        m_ReaderConsumedTotal = m_Reader.position + m_Reader.base;
        m_ReaderHasConsumedMark = true;
    }

    /// Moves `size` bytes of any size through the buffer in chunks of at most `chunkSize`. In a ring
    /// a chunk's space must not exceed (ring size - alignment) / 2: a chunk that wraps lands on the
    /// bytes the reader released in the lap before, and only that much is sure to be released
    /// when the reader has caught up. A chunk refused its space ends the block there. Writer thread.
    void WriteStreamingData(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    /// Receives a block sent by WriteStreamingData with the same arguments; a null
    /// `destination` skips it. Reader thread.
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    /// True when submitted data waits to be read. Reader thread.
    bool HasData() const;
    /// Bytes recorded so far in a growing buffer, the buffer size otherwise. Writer thread.
    uint32_t GetCurrentSize() const;
    /// Half the writer's buffer size: items this large are streamed, not written inline. Writer thread.
    uint32_t GetHalfCapacity() const { return m_Writer.size / 2; }
    /// Empties a growing buffer for a new recording, keeping its memory. Writer thread.
    void ResetGrowing();
    /// The buffer the reader reads from. Reader thread.
    const uint8_t* GetReadBuffer() const { return m_Reader.buffer; }
    /// The mode the buffer runs in.
    Mode GetMode() const { return m_Mode; }
    /// Whether an item of `size` bytes at `alignment` can ever be read: a ring holds no item
    /// larger than itself, a fixed block or growing buffer none past its end. A reader of
    /// untrusted bytes asks before reading, since such an item would wait forever. Reader thread.
    [[gnu::always_inline]] bool CanReadItem(uint64_t size, uint32_t alignment) const
    {
        switch (m_Mode)
        {
        case kModeBlockingRing:
            return size <= m_Reader.size;
        case kModeChainedBlocks:
            // The writer chains a block as large as any item it writes.
            return size <= UINT32_MAX / 2;
        default:
            // Compared without the sum, which a hostile size could wrap.
            return size <= m_Reader.size && AlignPosition(m_Reader.position, alignment) <= m_Reader.size - size;
        }
    }

    /// Installs the reader's blocking hook; set before the reader starts.
    void SetReaderBlockingHook(BlockingHook hook) { m_ReaderBlockingHook = hook; }
    /// Installs the writer's blocking hook; set before the writer starts.
    void SetWriterBlockingHook(BlockingHook hook) { m_WriterBlockingHook = hook; }
    /// Installs the reader's idle callback; set before the reader starts.
    void SetReaderIdleCallback(IdleCallback callback) { m_ReaderIdleCallback = callback; }

protected:
    /// `position` rounded up to `alignment` (a power of two).
    [[gnu::always_inline]] static uint32_t AlignPosition(uint32_t position, uint32_t alignment) { return (position + alignment - 1) & ~(alignment - 1); }
    /// The writer's wait for space and its refusal, out of the inline path.
    void* GetWriteDataPointerSlow(uint32_t start, uint32_t end);
    /// The reader's wait for data, out of the inline path: taking the range by value keeps the
    /// inline path's start and end in registers.
    const void* GetReadDataPointerSlow(uint32_t start, uint32_t end);

    /// Makes [start, end) of the current lap readable, moving to the next lap when it does not fit. Reader thread.
    virtual void WaitForData(uint32_t& start, uint32_t& end);
    /// Makes [start, end) of the current lap writable, moving to the next lap when it does not fit. Writer thread.
    virtual void WaitForSpace(uint32_t& start, uint32_t& end);

    /// Zeroes both counts and both sides' states.
    void ResetCountsAndStates();
    /// Creates the reader's and the writer's semaphores unless they exist.
    void CreateRingSemaphores();
    /// The reader's sleep: announce, re-check, wake the writer if it sleeps, wait.
    void SleepReader(uint32_t seenWrittenCount);
    /// The writer's sleep, the mirror of SleepReader.
    void SleepWriter(uint32_t seenReleasedCount);
    /// Releases up to the reader's consumed mark when that lies past the last release.
    void ReleaseToConsumedMark();
    /// Stores the released count and wakes a sleeping writer.
    void PublishReleasedCount(uint32_t total);

    /// One side's view of the buffer; changed only by that side.
    struct SideState
    {
        uint8_t* buffer = nullptr;
        uint32_t position = 0;
        uint32_t availableEnd = 0;
        uint32_t size = 0;
        /// Absolute byte offset of the start of the current lap (or block).
        uint32_t base = 0;
        /// The other side's sleeping counter; tested by this side after it publishes.
        std::atomic<int32_t> otherSleeping{0};
    };

    Mode m_Mode = kModeFixedBlock;
    uint8_t* m_OwnedBuffer = nullptr;
    MemLabelIdentifier m_Label = kMemDefault;
    Semaphore* m_WriterSemaphore = nullptr;
    Semaphore* m_ReaderSemaphore = nullptr;

    // Each group of fields that one side changes often gets its own cache line, so the two
    // threads do not pull the same line back and forth.
    /// Absolute count of bytes the reader has released.
    alignas(64) std::atomic<uint32_t> m_ReleasedCount{0};
    /// Absolute count of bytes the writer has submitted.
    alignas(64) std::atomic<uint32_t> m_WrittenCount{0};
    /// The reader's state; its otherSleeping is the writer-sleeping counter.
    alignas(64) SideState m_Reader;
    /// The writer's state; its otherSleeping is the reader-sleeping counter.
    alignas(64) SideState m_Writer;
    /// The reader's consumed mark (absolute), valid once set; the reader's alone.
    alignas(64) uint32_t m_ReaderConsumedTotal = 0;
    bool m_ReaderHasConsumedMark = false;

    alignas(64) BlockingHook m_ReaderBlockingHook = nullptr;
    BlockingHook m_WriterBlockingHook = nullptr;
    IdleCallback m_ReaderIdleCallback = nullptr;
};
