/*
 * Records draws and released chunks while the normal tracing and buffer code still runs. Each
 * override pairs its own note with a call of the base class, so the trace stays complete. The
 * constructor installs the device and the destructor removes it, so two of these must not overlap
 * on a thread.
 */
#include "Runtime/GfxDevice/Tests/BatchingTestDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"

void RememberingTransientGeometryBuffer::ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount,
    uint32_t indexCount)
{
    // Copied first, because the base gets the chunk by non-const reference and may change it.
    m_Released.push_back({chunk, vertexCount, indexCount});
    SystemMemoryTransientGeometryBuffer::ReleaseChunk(chunk, vertexCount, indexCount);
}

BatchingTestDevice::BatchingTestDevice()
{
    AdvanceMainThreadFrame();
    SetGfxDevice(this);
}

BatchingTestDevice::~BatchingTestDevice()
{
    SetGfxDevice(nullptr);
    DestroyDynamicVBO();
}

void BatchingTestDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    TracingGfxDevice::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration, channelMask);
    // The ranges are copied, as the caller's array may not outlive the call.
    m_Draws.push_back({indexBuffer, streamCount, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration,
        channelMask});
}

TransientGeometryBuffer* BatchingTestDevice::CreateDynamicVBO()
{
    // Called for its log entry; its result is not used.
    TracingGfxDevice::CreateDynamicVBO();
    return new RememberingTransientGeometryBuffer(*this);
}

RememberingTransientGeometryBuffer& BatchingTestDevice::GetTransientBuffer()
{
    // The cast relies on CreateDynamicVBO above making this type.
    return *static_cast<RememberingTransientGeometryBuffer*>(GetDeviceTransientGeometryBuffer(*this));
}
