#pragma once
// The process-wide pool of the GL device's buffer objects. It counts presented frames (from 4),
// learns from GL fences (polled, never waited on) which frame the GPU has finished, keeps released
// buffers pending while the GPU may still use them, pools them by usage kind and size, hands a
// pooled buffer out again when it fits a request within 1.5 times (or 64 bytes), and every tenth
// frame deletes pooled buffers that went unused for long (small ones after 59 frames, large ones
// sooner).
//
//     DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(256, kDataBufferUniform, false);
//     ...
//     buffer->Release();            // pending while in flight, then pooled
//     AdvanceBufferManagerFrame();  // the platform's present, once per frame
//
// The thread that owns the GL context. No lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BufferManagerGLES
{
public:
    /// Frames start at 4, so that a buffer never used (use frame 0) is never in flight.
    static constexpr uint32_t kFirstFrame = 4;
    /// Pools are purged on frames that are multiples of this.
    static constexpr uint32_t kPurgeInterval = 10;

    BufferManagerGLES();
    /// Frees every record without a GL call (DestroyBufferManagerGLES deletes the GL objects).
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    /// A pooled buffer of the kind whose size is at least `size` and at most the acceptable size
    /// (exactly `size` for compute buffers, else max(64, size * 3 / 2)), else a new one of
    /// max(size, 64) bytes (exactly `size` for compute buffers). `clear` zero-fills the first
    /// `size` bytes. A kind above 10 is refused with a message (null).
    DataBufferGLES* AcquireBuffer(size_t size, uint32_t usage, bool clear);
    /// Pooled at once when not in flight, else pending.
    void ReleaseBuffer(DataBufferGLES* buffer);
    /// Once per presented frame: polls fences, counts the frame, pools pending buffers that are no
    /// longer in flight, purges on every tenth frame.
    void AdvanceFrame();
    /// After a context loss: every pending and pooled record and every fence record freed
    /// without a GL call; records their owners still hold become stale (freed on release).
    void ForgetAllBuffers();
    /// Deletes every pending and pooled GL buffer (context current) and frees its record.
    void DeleteAllBuffers();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    /// Counts ForgetAllBuffers calls: records of an older generation hold names of a lost context.
    uint32_t GetGeneration() const { return m_Generation; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetPooledCount(uint32_t usage) const { return usage < kDataBufferUsageCount ? m_Pools[usage].size() : 0; }
    /// Bytes of GL storage the manager holds (pending and pooled).
    uint64_t GetHeldBytes() const;
    size_t GetFenceCount() const { return m_Fences.size(); }

private:
    friend class DataBufferGLES;
    struct PooledBuffer
    {
        uint64_t size;
        DataBufferGLES* buffer;
    };
    /// By size, the earlier pooled first among equal sizes. An array rather than a tree: buffers
    /// go in and out of the pools every frame, and a tree node each time would be a heap
    /// allocation each time; the array keeps its capacity.
    struct Pool : dynamic_array<PooledBuffer>
    {
        Pool() : dynamic_array<PooledBuffer>(kMemGfxDevice) {}
    };
    struct Fence
    {
        void* sync;
        uint32_t frame;
        /// The context (share group) the fence was made in; another context never sees it.
        uint64_t context;
    };

    bool IsInFlight(uint32_t useFrame) const;
    void PollFences();
    void Purge();
    void FreeRecord(DataBufferGLES* buffer, bool deleteGLObject);
    /// Into its kind's pool; freed with its GL object when the pool cannot grow.
    void AddToPool(DataBufferGLES* buffer);

    uint32_t m_CurrentFrame = kFirstFrame;
    dynamic_array<DataBufferGLES*> m_Pending;
    Pool m_Pools[kDataBufferUsageCount];
    dynamic_array<Fence> m_Fences;
    uint32_t m_CompletedFrame = 0;
    uint32_t m_Generation = 0;
};

/// The manager, made on first call.
BufferManagerGLES& GetBufferManagerGLES();
/// The manager if one exists, else null.
BufferManagerGLES* GetBufferManagerGLESIfCreated();
/// Makes the manager when needed and advances its frame; the platform's GL present calls it.
void AdvanceBufferManagerFrame();
/// Device teardown: every GL buffer the manager holds deleted, the manager freed. A later
/// GetBufferManagerGLES makes a new one.
void DestroyBufferManagerGLES();
