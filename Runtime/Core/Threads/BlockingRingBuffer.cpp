#include "Runtime/Core/Threads/BlockingRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Memory/Allocation.h"

// Why no wake-up is lost: a side that runs out first announces its sleep (an atomic increment of
// its sleeping counter), then re-checks the other side's count. The other side publishes its
// count between two full fences and only then tests the counter. Whoever of the two turns the
// counter from 1 back to 0 posts the sleeper's semaphore, so exactly one post follows each sleep
// that needs one: the sleeper's own post covers the race where the other side published between
// the first check and the announcement.

namespace
{
constexpr int kRingSpinsBeforeSleep = 10000;
constexpr uint32_t kGrowingBufferMinimumSize = 4096;
constexpr size_t kRingBufferAlignment = 64;

uint32_t AlignRingPosition(uint32_t position, uint32_t alignment)
{
    QUELT_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0, "ring alignments are powers of two");
    return (position + alignment - 1) & ~(alignment - 1);
}

// Bytes of the current lap the other side has made available: the difference of two absolute
// 32-bit counts (so wrap-around of the counts is harmless), limited to the lap.
uint32_t ClampedAvailable(uint32_t difference, uint32_t size)
{
    const int32_t signedDifference = int32_t(difference);
    if (signedDifference <= 0)
        return 0;
    return std::min(uint32_t(signedDifference), size);
}

void FullFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Whether this side turned the sleeping counter from 1 to 0, and so owes the sleeper its post. A
// counter read as anything but 1 is left without the compare-and-swap, which would fail on it:
// publishing pays for the locked instruction only when the other side sleeps. Every caller has
// passed a full fence since it published, so a sleep announced too late to be read here re-checks
// and finds what was published.
bool TakeSleeper(std::atomic<int32_t>& counter)
{
    if (counter.load(std::memory_order_relaxed) != 1)
        return false;
    int32_t expected = 1;
    return counter.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
}
} // namespace

BlockingRingBuffer::BlockingRingBuffer(Mode mode, uint32_t size, MemLabelIdentifier label) : m_Label(label)
{
    Create(mode, size);
}

BlockingRingBuffer::BlockingRingBuffer(const void* data, uint32_t size)
{
    m_Mode = kModeFixedBlock;
    // The reader only reads; the cast lets one state type serve both sides.
    m_Reader.buffer = static_cast<uint8_t*>(const_cast<void*>(data));
    m_Reader.availableEnd = size;
    m_Reader.size = size;
    m_WrittenCount.store(size, std::memory_order_relaxed);
}

BlockingRingBuffer::~BlockingRingBuffer()
{
    FreeMemory(m_OwnedBuffer, m_Label);
    DestroyHeapSemaphore(m_WriterSemaphore);
    DestroyHeapSemaphore(m_ReaderSemaphore);
}

void BlockingRingBuffer::ResetCountsAndStates()
{
    m_ReleasedCount.store(0, std::memory_order_relaxed);
    m_WrittenCount.store(0, std::memory_order_relaxed);
    m_ReaderConsumedTotal = 0;
    m_ReaderHasConsumedMark = false;
    for (SideState* side : {&m_Reader, &m_Writer})
    {
        side->buffer = nullptr;
        side->position = 0;
        side->availableEnd = 0;
        side->size = 0;
        side->base = 0;
        side->otherSleeping.store(0, std::memory_order_relaxed);
    }
}

void BlockingRingBuffer::CreateRingSemaphores()
{
    if (m_WriterSemaphore == nullptr)
        m_WriterSemaphore = CreateHeapSemaphore();
    if (m_ReaderSemaphore == nullptr)
        m_ReaderSemaphore = CreateHeapSemaphore();
}

void BlockingRingBuffer::Create(Mode mode, uint32_t size)
{
    m_Mode = mode;
    ResetCountsAndStates();
    if (size > 0)
    {
        void* buffer = ReallocateMemory(m_OwnedBuffer, size, kRingBufferAlignment, m_Label,
            kAllocateOptionNone, __FILE__, __LINE__);
        // On failure the manager has reported and the old block is still ours; run without a buffer.
        if (buffer == nullptr)
        {
            FreeMemory(m_OwnedBuffer, m_Label);
            size = 0;
        }
        m_OwnedBuffer = static_cast<uint8_t*>(buffer);
        m_Reader.buffer = m_OwnedBuffer;
        m_Writer.buffer = m_OwnedBuffer;
    }
    else
    {
        m_Reader.buffer = m_OwnedBuffer;
        m_Writer.buffer = m_OwnedBuffer;
    }
    m_Reader.size = size;
    m_Writer.size = size;
    m_Writer.availableEnd = size;
    if (mode == kModeBlockingRing)
    {
        CreateRingSemaphores();
        // The writer walks the whole ring before it first wraps. Its pages are touched here,
        // once: otherwise that first lap shows as resident memory growing frame after frame for
        // thousands of frames, which hides any real per-frame growth behind it.
        if (m_OwnedBuffer != nullptr)
            std::memset(m_OwnedBuffer, 0, size);
    }
}

void BlockingRingBuffer::ClearState()
{
    // The buffer may now belong to someone else, so it is only forgotten. The semaphores stay:
    // they are this object's own and are freed by the destructor.
    m_Mode = kModeFixedBlock;
    m_OwnedBuffer = nullptr;
    ResetCountsAndStates();
    m_ReaderBlockingHook = nullptr;
    m_WriterBlockingHook = nullptr;
    m_ReaderIdleCallback = nullptr;
}

void* BlockingRingBuffer::GetWriteDataPointerSlow(uint32_t start, uint32_t end)
{
    if (m_Mode == kModeBlockingRing)
    {
        // Past the end of the lap the item needs the reader to release as many bytes of this lap
        // as it is long, and the reader cannot release more than was written in it.
        const uint32_t size = end - start;
        if (size > m_Writer.size || (end > m_Writer.size && size > m_Writer.position))
        {
            ReportFixedPlace("A ring buffer item needs more space than the reader can release; it is refused",
                kLogModeError);
            return nullptr;
        }
    }
    WaitForSpace(start, end);
    // The space could not be had (a growing buffer or a chained block that was refused
    // memory): the item is refused and the position stays, so nothing is written out of bounds.
    if (end > m_Writer.availableEnd)
        return nullptr;
    m_Writer.position = end;
    return m_Writer.buffer + start;
}

const void* BlockingRingBuffer::GetReadDataPointerSlow(uint32_t start, uint32_t end)
{
    WaitForData(start, end);
    m_Reader.position = end;
    return m_Reader.buffer + start;
}

BlockingRingBuffer::ReaderCursor BlockingRingBuffer::ReadItemFar(ReaderCursor cursor, uint64_t size, uint32_t alignment)
{
    m_Reader.position = cursor.position;
    if (size > UINT32_MAX || !CanReadItem(size, alignment))
        return {nullptr, cursor.position, cursor.availableEnd};
    GetReadDataPointer(uint32_t(size), alignment);
    return GetReaderCursor();
}

void BlockingRingBuffer::SubmitData()
{
    // The release store alone publishes the data written before it; the fence after it is the
    // sleep handshake's (the store must be seen before the sleeper is read). A second fence
    // ahead of the store drained the store buffer twice for every command.
    m_WrittenCount.store(m_Writer.position + m_Writer.base, std::memory_order_release);
    FullFence();
    if (TakeSleeper(m_Writer.otherSleeping) && m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
}

void BlockingRingBuffer::ReleaseReadData()
{
    PublishReleasedCount(m_Reader.position + m_Reader.base);
}

void BlockingRingBuffer::PublishReleasedCount(uint32_t total)
{
    // As for the written count: the release store orders the reads of the data before it.
    m_ReleasedCount.store(total, std::memory_order_release);
    FullFence();
    if (TakeSleeper(m_Reader.otherSleeping) && m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
}

void BlockingRingBuffer::ReleaseToConsumedMark()
{
    // Only this side stores the released count, so reading it back needs no ordering.
    if (m_ReaderHasConsumedMark &&
        int32_t(m_ReaderConsumedTotal - m_ReleasedCount.load(std::memory_order_relaxed)) > 0)
        PublishReleasedCount(m_ReaderConsumedTotal);
}

void BlockingRingBuffer::WriteStreamingData(const void* source, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    uint32_t* sizeSlot = static_cast<uint32_t*>(GetWriteDataPointer(sizeof(uint32_t), alignof(uint32_t)));
    if (sizeSlot == nullptr)
        return;
    *sizeSlot = size;
    const uint32_t granule = std::max<uint32_t>(4, alignment);
    const uint32_t chunkAlignment = alignment > 4 ? alignment : 1;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    for (uint32_t offset = 0; offset < size;)
    {
        const uint32_t length = std::min(chunkSize, size - offset);
        void* chunk = GetWriteDataPointer(AlignRingPosition(length, granule), chunkAlignment);
        if (chunk == nullptr)
            break; // refused space: what was written is still published below
        memcpy(chunk, bytes + offset, length);
        SubmitData();
        offset += length;
    }
    SubmitData();
}

void BlockingRingBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    // The size slot is only skipped: the reader already knows the size.
    GetReadDataPointer(sizeof(uint32_t), alignof(uint32_t));
    const uint32_t granule = std::max<uint32_t>(4, alignment);
    const uint32_t chunkAlignment = alignment > 4 ? alignment : 1;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (uint32_t offset = 0; offset < size;)
    {
        const uint32_t length = std::min(chunkSize, size - offset);
        const void* chunk = GetReadDataPointer(AlignRingPosition(length, granule), chunkAlignment);
        if (bytes != nullptr)
            memcpy(bytes + offset, chunk, length);
        ReleaseReadData();
        offset += length;
    }
}

bool BlockingRingBuffer::HasData() const
{
    FullFence();
    const uint32_t written = m_WrittenCount.load(std::memory_order_acquire);
    return int32_t(written - m_Reader.position - m_Reader.base) > 0;
}

uint32_t BlockingRingBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowingBuffer ? m_Writer.position : m_Writer.size;
}

void BlockingRingBuffer::ResetGrowing()
{
    m_Writer.position = 0;
    m_WrittenCount.store(0, std::memory_order_release);
}

void BlockingRingBuffer::WaitForData(uint32_t& start, uint32_t& end)
{
    if (end > m_Reader.size)
    {
        end -= start;
        start = 0;
        m_Reader.position = 0;
        m_Reader.base += m_Reader.size;
    }
    int spinCount = 0;
    for (;;)
    {
        const uint32_t written = m_WrittenCount.load(std::memory_order_acquire);
        const uint32_t available = ClampedAvailable(written - m_Reader.base, m_Reader.size);
        m_Reader.availableEnd = available;
        if (end <= available)
            return;
        if (spinCount == 0 && m_Mode == kModeBlockingRing)
            ReleaseToConsumedMark();
        if (m_ReaderIdleCallback != nullptr)
        {
            if (m_ReaderIdleCallback())
            {
                spinCount = 0;
                continue;
            }
            _mm_pause();
        }
        if (spinCount < kRingSpinsBeforeSleep)
        {
            ++spinCount;
            continue;
        }
        // The spin count stays: after a wake-up that brought too little, the next miss sleeps at once.
        SleepReader(written);
    }
}

void BlockingRingBuffer::WaitForSpace(uint32_t& start, uint32_t& end)
{
    if (m_Mode == kModeGrowingBuffer)
    {
        // A recording never wraps: the buffer grows to hold everything.
        const uint32_t newSize = std::max({kGrowingBufferMinimumSize, end, m_Writer.size * 2});
        void* buffer = ReallocateMemory(m_OwnedBuffer, newSize, kRingBufferAlignment, m_Label,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (buffer == nullptr)
            return; // reported by the manager; the caller is refused the item
        m_OwnedBuffer = static_cast<uint8_t*>(buffer);
        m_Reader.buffer = m_OwnedBuffer;
        m_Writer.buffer = m_OwnedBuffer;
        m_Reader.size = newSize;
        m_Writer.size = newSize;
        m_Writer.availableEnd = newSize;
        return;
    }
    if (end > m_Writer.size)
    {
        end -= start;
        start = 0;
        m_Writer.position = 0;
        m_Writer.base += m_Writer.size;
    }
    // The reader can only free space by consuming published bytes: what this writer wrote but
    // has not published yet is published before it waits, or both sides could wait on each other.
    SubmitData();
    int spinCount = 0;
    for (;;)
    {
        // The reader's size equals the writer's in every mode that reaches here; reading our own
        // copy keeps the writer off the reader's cache line.
        const uint32_t released = m_ReleasedCount.load(std::memory_order_acquire);
        const uint32_t available = ClampedAvailable(m_Writer.size + released - m_Writer.base, m_Writer.size);
        m_Writer.availableEnd = available;
        if (end <= available)
            return;
        if (spinCount < kRingSpinsBeforeSleep)
        {
            ++spinCount;
            continue;
        }
        SleepWriter(released);
    }
}

void BlockingRingBuffer::SleepReader(uint32_t seenWrittenCount)
{
    std::atomic<int32_t>& readerSleeping = m_Writer.otherSleeping;
    readerSleeping.fetch_add(1, std::memory_order_seq_cst);
    FullFence();
    if (m_ReaderSemaphore == nullptr)
    {
        // Only a ring has semaphores; a buffer without them is never read past its end.
        readerSleeping.store(0, std::memory_order_relaxed);
        _mm_pause();
        return;
    }
    if (m_WrittenCount.load(std::memory_order_acquire) != seenWrittenCount && TakeSleeper(readerSleeping))
        m_ReaderSemaphore->Signal();
    if (TakeSleeper(m_Reader.otherSleeping) && m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
    if (m_ReaderBlockingHook != nullptr)
        m_ReaderBlockingHook(true);
    m_ReaderSemaphore->WaitForSignal();
    if (m_ReaderBlockingHook != nullptr)
        m_ReaderBlockingHook(false);
}

void BlockingRingBuffer::SleepWriter(uint32_t seenReleasedCount)
{
    std::atomic<int32_t>& writerSleeping = m_Reader.otherSleeping;
    writerSleeping.fetch_add(1, std::memory_order_seq_cst);
    FullFence();
    if (m_WriterSemaphore == nullptr)
    {
        writerSleeping.store(0, std::memory_order_relaxed);
        _mm_pause();
        return;
    }
    if (m_ReleasedCount.load(std::memory_order_acquire) != seenReleasedCount && TakeSleeper(writerSleeping))
        m_WriterSemaphore->Signal();
    if (TakeSleeper(m_Writer.otherSleeping) && m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
    if (m_WriterBlockingHook != nullptr)
        m_WriterBlockingHook(true);
    m_WriterSemaphore->WaitForSignal();
    if (m_WriterBlockingHook != nullptr)
        m_WriterBlockingHook(false);
}
