/*
 * Pairs a real scratch allocator with the flusher it needs, and turns recorder calls into vectors
 * a test can read. The buffer under test takes memory from the ring and reports to the recorder.
 * It first asks for default attribute buffers, whose invented handles and strides then come back
 * in the draw. Entries pile up until a test clears the vectors.
 */
#pragma once
// Test support for the Vulkan transient geometry buffer: the vertex-and-index upload ring as the
// device makes it, and a recorder that keeps every draw and default-attribute request instead of
// recording commands.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/vulkan/Memory/TransientGeometryBufferVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"

/// The device's vertex-and-index scratch allocator: vertex and index usage, no mirror, mode 0.
class TransientGeometryTestRing
{
public:
    TransientGeometryTestRing(VkDevice device, VKBufferAllocator& allocator, uint32_t firstChunkSize)
        : m_Flusher(std::make_unique<VKMappedRangeFlusher>(0, device)),
          m_Ring(std::make_unique<VKScratchBufferAllocator>(allocator,
              VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, firstChunkSize, false, 16, 0, *m_Flusher))
    {
    }
    ~TransientGeometryTestRing()
    {
        // The ring was built with a reference to the flusher, so it has to go first.
        m_Ring.reset();
        m_Flusher.reset();
    }
    VKScratchBufferAllocator& Ring() { return *m_Ring; }

private:
    // Declared before the ring because members are initialised in declaration order and the ring's
    // constructor dereferences this pointer.
    std::unique_ptr<VKMappedRangeFlusher> m_Flusher;
    std::unique_ptr<VKScratchBufferAllocator> m_Ring;
};

// Needs no command buffer: every call is stored in order, and nothing is sent to Vulkan.
class CapturingTransientRecorder final : public VKTransientGeometryRecorder
{
public:
    struct Draw
    {
        VkBuffer indexBuffer;
        uint64_t indexOffset;
        std::vector<VkBuffer> buffers;
        std::vector<uint64_t> offsets;
        std::vector<uint32_t> strides;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration;
        uint32_t channelMask;
    };
    struct DefaultRequest
    {
        int32_t kind;
        uint32_t vertexCount;
    };

    /// A made-up handle per kind: the recorder never hands it to Vulkan.
    static VkBuffer DefaultBufferOfKind(int32_t kind) { return reinterpret_cast<VkBuffer>(uintptr_t(0x1000 + kind)); }

    VkBuffer GetDefaultAttributeBuffer(int32_t kind, uint32_t vertexCount, uint32_t& stride) override
    {
        defaultRequests.push_back({kind, vertexCount});
        // Kind 2 reports 28 bytes and other kinds 8, so a test can check that the draw uses the
        // stride returned here.
        stride = kind == 2 ? 28 : 8;
        return DefaultBufferOfKind(kind);
    }
    void DrawBufferRanges(const VKTransientDraw& draw) override
    {
        Draw copy;
        copy.indexBuffer = draw.indexBuffer;
        copy.indexOffset = draw.indexOffset;
        // The draw only points at the caller's arrays, so their elements are copied for reading
        // after the call. The three stream arrays share one length, streamCount.
        copy.buffers.assign(draw.vertexBuffers, draw.vertexBuffers + draw.streamCount);
        copy.offsets.assign(draw.vertexOffsets, draw.vertexOffsets + draw.streamCount);
        copy.strides.assign(draw.vertexStrides, draw.vertexStrides + draw.streamCount);
        copy.ranges.assign(draw.ranges, draw.ranges + draw.rangeCount);
        // Only the pointer is kept; the recorder does not own the declaration.
        copy.declaration = draw.declaration;
        copy.channelMask = draw.channelMask;
        draws.push_back(copy);
    }
    // Returns the live object, so the upload counts the buffer adds are what the tests read from
    // stats.
    GfxDeviceStats& GetTransientGeometryStats() override { return stats; }

    std::vector<Draw> draws;
    std::vector<DefaultRequest> defaultRequests;
    GfxDeviceStats stats;
};
