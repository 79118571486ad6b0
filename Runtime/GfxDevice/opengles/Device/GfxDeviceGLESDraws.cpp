// The GL device's draws from vertex and index buffers and its procedural draws, the frame
// statistics they add, and the dynamic vertex buffer the device makes for transient geometry.
#include <climits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/PooledTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/VertexAttributeBindingGLES.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"

namespace
{
constexpr int32_t kDrawTopologyPoints = 5;
constexpr uint32_t kDynamicVBOVertexChunkSize = 0x100000;
constexpr uint32_t kDynamicVBOIndexChunkSize = 0x10000;
// {count, instances, first, base instance}; indexed draws add the base vertex.
constexpr size_t kDrawArraysIndirectBytes = 16;
constexpr size_t kDrawElementsIndirectBytes = 20;

// A geometry stage reads one primitive kind: another one draws garbage, so it is said (once).
void CheckGeometryStageTopologyGLES(const DeviceStateGLES& state, int32_t topology)
{
    const auto* program = static_cast<const GpuProgramGLES*>(state.m_ProgramState.m_Program);
    if (program == nullptr || !program->m_HasGeometry || program->m_GeometryInputPrimitive == topology)
        return;
    LogOnce("The given primitive topology does not match with the topology expected by the geometry shader", kLogModeError, 0);
}

void RecordBufferUseGLES(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->m_Buffer)
        data->RecordUse();
}

// The GL buffer holding an indirect draw's arguments, null (nothing to draw) for an id without a
// buffer, a buffer without GL storage, or a record that does not lie within it. GL would refuse
// the last with an error; here it is said what was skipped.
DataBufferGLES* FindIndirectArgumentsGLES(const ComputeBufferGLES* record, uint32_t offset, size_t recordBytes)
{
    if (record == nullptr || record->m_Owner == nullptr || record->m_Owner->m_Buffer == nullptr)
        return nullptr;
    DataBufferGLES* arguments = record->m_Owner->m_Buffer;
    const size_t size = record->m_Owner->GetSize();
    if (offset % 4 != 0 || offset > size || recordBytes > size - offset)
    {
        ReportError(FormatString("OPENGL: indirect draw arguments of %zu bytes at offset %u do not lie within the %zu-byte arguments buffer; nothing is drawn",
            recordBytes, offset, size).c_str());
        return nullptr;
    }
    return arguments;
}
} // namespace

int64_t GfxDeviceGLES::CountDrawPrimitives(int32_t topology, int64_t count)
{
    switch (topology)
    {
        case 0: return count / 3;
        case 1: return count > 2 ? count - 2 : 0;
        case 2: return (count / 4) * 2;
        case 3: return count / 2;
        case 4: return count > 1 ? count - 1 : 0;
        case 5: return count;
        default: return 0;
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const VertexChannelLayout& layout = VertexDeclarationCacheGLES::GetRecord(declaration)->m_Layout;
    const GpuCapabilitiesGLES& gles = GetGpuCapabilities().gles;
    // Default streams must reach every vertex the draws read: a range's vertices start at its base
    // vertex and first vertex, whether the draw adds them or the streams are bound there.
    uint32_t maxVertexCount = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const uint64_t reach = uint64_t(std::max(range.m_BaseVertex, 0)) + uint64_t(std::max(range.m_FirstVertex, 0)) +
            uint64_t(std::max(range.m_VertexCount, 0));
        maxVertexCount = static_cast<uint32_t>(std::max<uint64_t>(maxVertexCount, std::min<uint64_t>(reach, UINT32_MAX)));
    }
    if (gles.hasBaseVertex)
        BindVertexAttributes(m_GLApi, *this, channelMask, layout, vertexStreams, 0, streamCount, maxVertexCount);
    const uint32_t indexName = indexBuffer != nullptr ? static_cast<BufferGLES*>(indexBuffer)->GetGLName() : 0;
    // A new element buffer makes the matrices due again: bound before the preparation sends them,
    // the next draw of the same geometry finds nothing due.
    if (indexBuffer != nullptr)
        m_GLApi.BindElementArrayBuffer(indexName);
    BeforeDrawCall();
    // Recorded before the draws, which read nothing of it: after a draw the driver has pushed the
    // buffers' lines out of the cache, here they were just read for their names (and the
    // preparation has made the constant buffers it renames current).
    RecordBufferUseGLES(indexBuffer);
    for (int32_t s = 0; s < streamCount && vertexStreams != nullptr; ++s)
        RecordBufferUseGLES(vertexStreams[s].m_Buffer);
    m_State.m_ConstantBuffers.RecordBoundBufferUse();

    int64_t boundBaseVertex = INT64_MIN;
    GfxDeviceStats& stats = m_FrameStats;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        int32_t baseVertex = range.m_BaseVertex;
        if (!gles.hasBaseVertex)
        {
            if (boundBaseVertex != baseVertex)
            {
                BindVertexAttributes(m_GLApi, *this, channelMask, layout, vertexStreams, static_cast<uint32_t>(baseVertex),
                    streamCount, maxVertexCount);
                boundBaseVertex = baseVertex;
            }
            baseVertex = 0;
        }
        CheckGeometryStageTopologyGLES(m_State, range.m_Topology);
        const bool programPointSize = range.m_Topology == kDrawTopologyPoints && gles.usesProgramPointSize;
        if (programPointSize)
            m_GLApi.Enable(kGLProgramPointSize);
        const uint32_t instances = static_cast<uint32_t>(std::max(range.m_InstanceCount, 0));
        if (indexBuffer != nullptr)
        {
            m_GLApi.BindElementArrayBuffer(indexName);
            m_GLApi.DrawElements(range.m_Topology, static_cast<uintptr_t>(std::max(range.m_FirstIndexByte, 0)),
                static_cast<uint32_t>(std::max(range.m_IndexCount, 0)), baseVertex, instances);
        }
        else
            m_GLApi.DrawArrays(range.m_Topology, static_cast<uint32_t>(std::max(range.m_FirstVertex, 0)),
                static_cast<uint32_t>(std::max(range.m_VertexCount, 0)), instances);
        if (programPointSize)
            m_GLApi.Disable(kGLProgramPointSize);

        if (stats.IsTiming())
        {
            GfxDeviceStatCounters& counters = stats.GetCounters();
            const int64_t count = indexBuffer != nullptr ? range.m_IndexCount : range.m_VertexCount;
            const int64_t instanceCount = instances == 0 ? 1 : instances;
            counters.m_Batches += 1;
            counters.m_Triangles += instanceCount * CountDrawPrimitives(range.m_Topology, count);
            counters.m_Vertices += instanceCount * range.m_VertexCount;
            if (i == 0)
                counters.m_DrawCalls += 1;
        }
    }

    AfterDrawCall();
}

void GfxDeviceGLES::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    BeforeDrawCall();
    m_GLApi.DrawArrays(topology, 0, static_cast<uint32_t>(std::max(vertexCount, 0)), static_cast<uint32_t>(std::max(instanceCount, 0)));
    m_State.m_ConstantBuffers.RecordBoundBufferUse();
}

void GfxDeviceGLES::DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
    int32_t startIndex)
{
    if (indexBuffer == nullptr)
        return;
    BeforeDrawCall();
    m_GLApi.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
    m_GLApi.DrawElements(topology, static_cast<uintptr_t>(std::max(startIndex, 0)) * 2, static_cast<uint32_t>(std::max(indexCount, 0)), 0,
        static_cast<uint32_t>(std::max(instanceCount, 0)));
    RecordBufferUseGLES(indexBuffer);
    m_State.m_ConstantBuffers.RecordBoundBufferUse();
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset, VertexDeclaration* declaration, uint32_t channelMask)
{
    // A draw that does not happen leaves the barrier mask and the pending bits as they were: the
    // next draw or dispatch would otherwise issue the command barrier this one needed.
    if (declaration == nullptr)
        return;
    DataBufferGLES* arguments = FindIndirectArgumentsGLES(FindComputeBuffer(argumentBuffer), argumentOffset,
        indexBuffer != nullptr ? kDrawElementsIndirectBytes : kDrawArraysIndirectBytes);
    if (arguments == nullptr)
        return;
    // Arguments a kernel wrote must be read after that write.
    SetMemoryBarrierPendingIfNeeded(m_State, FindComputeBuffer(argumentBuffer)->m_LastWrite, kBarrierCommand);
    m_State.m_BarrierMask = kIndirectDrawBarrierMask;
    // The streams are bound from their first vertex on every context: the arguments' base vertex
    // (indexed) or first vertex applies in GL, also where direct draws lack base-vertex calls.
    const VertexChannelLayout& layout = VertexDeclarationCacheGLES::GetRecord(declaration)->m_Layout;
    BindVertexAttributes(m_GLApi, *this, channelMask, layout, vertexStreams, 0, streamCount, 0);
    BeforeDrawCall();
    CheckGeometryStageTopologyGLES(m_State, topology);
    const bool programPointSize = topology == kDrawTopologyPoints && GetGpuCapabilities().gles.usesProgramPointSize;
    if (programPointSize)
        m_GLApi.Enable(kGLProgramPointSize);
    if (indexBuffer != nullptr)
    {
        m_GLApi.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
        m_GLApi.DrawElementsIndirect(topology, arguments->GetName(), argumentOffset);
    }
    else
        m_GLApi.DrawArraysIndirect(topology, arguments->GetName(), argumentOffset);
    if (programPointSize)
        m_GLApi.Disable(kGLProgramPointSize);

    arguments->RecordUse();
    RecordBufferUseGLES(indexBuffer);
    m_State.m_ConstantBuffers.RecordBoundBufferUse();
    for (int32_t s = 0; s < streamCount && vertexStreams != nullptr; ++s)
        RecordBufferUseGLES(vertexStreams[s].m_Buffer);
    AfterDrawCall();
}

void GfxDeviceGLES::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    DataBufferGLES* arguments = FindIndirectArgumentsGLES(FindComputeBuffer(argumentBuffer), argumentOffset, kDrawArraysIndirectBytes);
    if (arguments == nullptr)
        return;
    // Arguments a kernel wrote must be read after that write.
    SetMemoryBarrierPendingIfNeeded(m_State, FindComputeBuffer(argumentBuffer)->m_LastWrite, kBarrierCommand);
    m_State.m_BarrierMask = kIndirectDrawBarrierMask;
    BeforeDrawCall();
    m_GLApi.DrawArraysIndirect(topology, arguments->GetName(), argumentOffset);
    arguments->RecordUse();
    m_State.m_ConstantBuffers.RecordBoundBufferUse();
}

void GfxDeviceGLES::DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer,
    uint32_t argumentOffset)
{
    if (indexBuffer == nullptr)
        return;
    DataBufferGLES* arguments = FindIndirectArgumentsGLES(FindComputeBuffer(argumentBuffer), argumentOffset, kDrawElementsIndirectBytes);
    if (arguments == nullptr)
        return;
    // Arguments a kernel wrote must be read after that write.
    SetMemoryBarrierPendingIfNeeded(m_State, FindComputeBuffer(argumentBuffer)->m_LastWrite, kBarrierCommand);
    m_State.m_BarrierMask = kIndirectDrawBarrierMask;
    BeforeDrawCall();
    m_GLApi.BindElementArrayBuffer(static_cast<BufferGLES*>(indexBuffer)->GetGLName());
    m_GLApi.DrawElementsIndirect(topology, arguments->GetName(), argumentOffset);
    arguments->RecordUse();
    RecordBufferUseGLES(indexBuffer);
    m_State.m_ConstantBuffers.RecordBoundBufferUse();
}

TransientGeometryBuffer* GfxDeviceGLES::CreateDynamicVBO()
{
    if (GetGpuCapabilities().gles.hasMapBufferRangeForUpdates)
        return new PooledTransientGeometryBuffer(*this, PooledTransientGeometryBuffer::kModePacked, kDynamicVBOVertexChunkSize,
            kDynamicVBOIndexChunkSize);
    return new PooledTransientGeometryBuffer(*this, PooledTransientGeometryBuffer::kModePerAllocation, 0, 0);
}
