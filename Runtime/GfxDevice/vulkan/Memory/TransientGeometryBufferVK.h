#pragma once
// The Vulkan device's transient geometry buffer: chunks are written straight into the device's
// upload ring (the vertex-and-index VKScratchBufferAllocator) and drawn from there. For every chunk
// id it keeps a record of where its vertices and indices landed. Records live in three pools shared
// by every buffer of the process: main-thread chunks of even and of odd frames, and chunks numbered
// by a buffer on the render thread. A pool is a growing array of blocks of 64 records that are
// never freed during a run, so a record's address stays valid while the pool grows.
//
// Threads: geometry jobs look chunks up and write them while the device draws, so the pools are
// guarded by one ReadWriteSpinLock: lookups of existing records share it, growth and the frame
// start hold it alone. A record itself belongs to the one chunk that uses its id in a frame.
//
// Drawing goes through the device that records on the calling thread (with native graphics jobs a
// job device), which the buffer finds through the lookup it was made with.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

class GfxDeviceStats;
class VKBufferResource;
class VKScratchBufferAllocator;
struct DrawBuffersRange;
struct VertexDeclaration;

/// One piece of the upload ring holding a chunk's vertices or indices; empty (all null) when the
/// ring could not supply it.
struct VKTransientAllocation
{
    void* data = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0;
    /// The mapped buffer written, which the ring flushes piece by piece when it is not coherent.
    VKBufferResource* upload = nullptr;
};

/// The record of one chunk id.
struct TransientChunkVK
{
    /// The counts, stride and topology the shared buffer writes.
    TransientGeometryChunkRecord m_Record;
    VKTransientAllocation m_Vertices;
    /// 16-bit indices.
    VKTransientAllocation m_Indices;
};

/// Records per pool block.
constexpr uint32_t kTransientChunksPerBlock = 64;
/// Chunk ids per pool: ids are 16-bit slots, and a handle past them names no record.
constexpr uint32_t kTransientChunkSlotCount = 0x10000;

/// A draw from buffers of the upload ring, as the recording device's DrawBufferRanges takes it.
struct VKTransientDraw
{
    /// VK_NULL_HANDLE for a chunk without indices.
    VkBuffer indexBuffer = VK_NULL_HANDLE;
    uint64_t indexOffset = 0;
    /// Stream 0 is the chunk's vertices, then one default-attribute buffer per missing channel.
    const VkBuffer* vertexBuffers = nullptr;
    const uint64_t* vertexOffsets = nullptr;
    const uint32_t* vertexStrides = nullptr;
    int32_t streamCount = 0;
    /// Base and first vertices counted in vertices.
    const DrawBuffersRange* ranges = nullptr;
    int32_t rangeCount = 0;
    VertexDeclaration* declaration = nullptr;
    /// The channels the program reads.
    uint32_t channelMask = 0;
};

/// What the buffer needs of the device that records on the calling thread; the Vulkan recording
/// device supplies it.
class VKTransientGeometryRecorder
{
public:
    /// The device's default-attribute buffer of `kind` (GfxDevice::GetDefaultVertexBuffer) for
    /// `vertexCount` vertices, taken for use with the recorder's command buffer (stamped with its
    /// frame); VK_NULL_HANDLE when there is none. `stride` receives its element size.
    virtual VkBuffer GetDefaultAttributeBuffer(int32_t kind, uint32_t vertexCount, uint32_t& stride) = 0;
    /// Records the draw.
    virtual void DrawBufferRanges(const VKTransientDraw& draw) = 0;
    /// The frame statistics that count the ring's vertex and index uploads.
    virtual GfxDeviceStats& GetTransientGeometryStats() = 0;

protected:
    ~VKTransientGeometryRecorder() = default;
};

/// Finds the recorder of the calling thread; null when no device records there.
using VKTransientRecorderLookup = VKTransientGeometryRecorder* (*)();

class TransientGeometryBufferVK final : public TransientGeometryBuffer
{
public:
    /// `ring` is the device's vertex-and-index scratch allocator, `frameNumber` the device's current
    /// fence value.
    TransientGeometryBufferVK(VKScratchBufferAllocator& ring, uint64_t frameNumber, VKTransientRecorderLookup findRecorder);
    /// Frees every block of the three pools.
    ~TransientGeometryBufferVK() override;

    /// The device's fence value, handed to the ring with every allocation (it stamps a full chunk
    /// with it). The device sets it at every present.
    void SetFrameNumber(uint64_t frameNumber) { m_FrameNumber = frameNumber; }
    uint64_t GetFrameNumber() const { return m_FrameNumber; }

    /// Under the pools' writer lock: the shared frame start, then the record counts of the pool of
    /// `frame`'s parity and of the render-thread pool go back to 0 (their blocks stay).
    void AdvanceFrame(uint32_t frame) override;
    /// The chunk's record: a lookup without `create` never grows a pool (null when the id's block
    /// was never made); with `create` the pool grows, in one writer section, until it holds the id.
    /// Null for an id outside the 16-bit slots.
    TransientGeometryChunkRecord* GetChunkRecord(const TransientGeometryChunk& chunk, bool create) override;
    /// The Vulkan record of the chunk, as GetChunkRecord finds it.
    TransientChunkVK* GetChunkVK(const TransientGeometryChunk& chunk, bool create);

    /// Pool 0 and 1: main-thread chunks of even and odd frames; 2: render-thread chunks. The number
    /// of records in use and of blocks made, for tests.
    static uint32_t GetPoolRecordCount(int32_t pool);
    static uint32_t GetPoolBlockCount(int32_t pool);
    /// How many times a writer took the pools' lock, for tests.
    static uint64_t GetPoolWriterSections();

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void* AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk) override;
    void DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t availableChannels,
        VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride) override;
    /// Hands the written pieces to the ring's flush.
    void ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

private:
    bool Allocate(size_t bytes, VKTransientAllocation& allocation, bool indices);

    VKScratchBufferAllocator& m_Ring;
    uint64_t m_FrameNumber;
    VKTransientRecorderLookup m_FindRecorder;
};
