/*
 * Builds immediate-mode geometry by copying the current vertex into a transient chunk each time a
 * position arrives. Begin takes a chunk, Vertex fills it and, when it is full, draws it and takes
 * the next, and End draws what is left. A non-null cursor is what marks a batch as open: without
 * one, Vertex and Draw do nothing, so a failed chunk request drops the vertices that follow until
 * a later Begin succeeds.
 */
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"

namespace
{
constexpr uint8_t kImmediateFloatFormat = 0;
constexpr int32_t kImmediateVertexStage = 0;
} // namespace

uint32_t GetImmediatePrimitiveCount(int32_t mode, uint32_t vertexCount)
{
    switch (mode)
    {
    case kImmediateTriangles: return vertexCount / 3;
    // Five strip vertices make three triangles; the guard keeps the unsigned subtraction from
    // wrapping at zero or one vertex.
    case kImmediateTriangleStrip: return vertexCount >= 2 ? vertexCount - 2 : 0;
    case kImmediateQuads: return vertexCount / 4;
    case kImmediateLines: return vertexCount / 2;
    case kImmediateLineStrip: return vertexCount >= 1 ? vertexCount - 1 : 0;
    case kImmediatePoints: return vertexCount;
    default: return 0;
    }
}

const VertexChannelLayout& GetImmediateVertexLayout()
{
    // Built once on first use. Offsets follow ImmediateVertexData's floats: colour starts at 24
    // and takes 16 bytes, so the first texture coordinate is at 40, and the last ends at 76 + 12 =
    // 88.
    static const VertexChannelLayout layout = [] {
        VertexChannelLayout made;
        made.channels[0] = {0, 0, kImmediateFloatFormat, 3};
        made.channels[1] = {0, 12, kImmediateFloatFormat, 3};
        made.channels[2] = {0, 24, kImmediateFloatFormat, 4};
        made.channels[3] = {0, 40, kImmediateFloatFormat, 3};
        made.channels[4] = {0, 52, kImmediateFloatFormat, 3};
        made.channels[5] = {0, 64, kImmediateFloatFormat, 3};
        made.channels[6] = {0, 76, kImmediateFloatFormat, 3};
        return made;
    }();
    return layout;
}

ImmediateModeState::ImmediateModeState(GfxDevice& device) : m_Device(device)
{
    ResetCurrentVertex();
}

void ImmediateModeState::ResetCurrentVertex()
{
    m_Current = ImmediateVertexData {};
    for (float& component : m_Current.color)
        component = 1.0f;
}

void ImmediateModeState::TakeChunk()
{
    // Cleared first, so a missing buffer or a refused chunk leaves the batch closed.
    m_Chunk = TransientGeometryChunk();
    m_Cursor = nullptr;
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(m_Device);
    if (buffer != nullptr && buffer->GetChunk(kImmediateVertexStride, kMaxImmediateVerticesPerChunk, 0, m_Mode, m_Chunk))
        m_Cursor = static_cast<uint8_t*>(m_Chunk.m_Vertices);
}

void ImmediateModeState::Begin(int32_t mode, int32_t channelMask)
{
    // A Begin inside an open batch is ignored: the mode, mask and vertices so far stay.
    if (m_Cursor != nullptr)
        return;
    m_Mode = mode;
    m_ChannelMask = channelMask == -1 ? kImmediateAllChannels : uint32_t(channelMask);
    m_VertexCount = 0;
    TakeChunk();
    ResetCurrentVertex();
}

void ImmediateModeState::Vertex(float x, float y, float z)
{
    if (m_Cursor == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    std::memcpy(m_Cursor, &m_Current, kImmediateVertexStride);
    m_Cursor += kImmediateVertexStride;
    ++m_VertexCount;
    // Remembers vertex 767, the last but one of a full chunk; vertex 768 is still in m_Current
    // when the chunk is drawn.
    if (m_Mode == kImmediateTriangleStrip && m_VertexCount == kMaxImmediateVerticesPerChunk - 1)
        m_Saved = m_Current;
    if (m_VertexCount < kMaxImmediateVerticesPerChunk)
        return;
    // Draw resets the cursor and count before the next chunk is taken. 768 divides by 2, 3 and 4,
    // so line, triangle and quad lists split between whole primitives.
    Draw();
    TakeChunk();
    if (m_Cursor != nullptr && m_Mode == kImmediateTriangleStrip)
    {
        // The two carried vertices let the strip's next triangle join on. An even 768 vertices
        // came before, so the alternating winding order continues unchanged.
        std::memcpy(m_Cursor, &m_Saved, kImmediateVertexStride);
        std::memcpy(m_Cursor + kImmediateVertexStride, &m_Current, kImmediateVertexStride);
        m_Cursor += 2 * kImmediateVertexStride;
        // The count includes the carried pair; if no vertex follows, 2 - 2 gives no primitives and
        // nothing is drawn twice.
        m_VertexCount = 2;
    }
}

void ImmediateModeState::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeState::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeState::TexCoordAll(float x, float y, float z)
{
    for (float* coordinate : m_Current.texCoords)
    {
        coordinate[0] = x;
        coordinate[1] = y;
        coordinate[2] = z;
    }
}

void ImmediateModeState::TexCoord(int32_t unit, float x, float y, float z)
{
    // Units outside 0 to 3 are ignored, which keeps the write inside texCoords.
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void ImmediateModeState::End()
{
    Draw();
}

// Draws the open chunk and closes it: the cursor, the chunk and the count are cleared.
void ImmediateModeState::Draw()
{
    if (m_Cursor == nullptr)
        return;
    const uint32_t primitives = GetImmediatePrimitiveCount(m_Mode, m_VertexCount);
    const bool canDraw = m_Device.IsShaderActive(kImmediateVertexStage);
    if (!canDraw)
        ReportError("GL.End requires material.SetPass before!");
    TransientGeometryBuffer* buffer = m_Device.GetTransientGeometryBufferIfCreated();
    if (buffer != nullptr)
    {
        // The chunk is handed back with the count actually written, even when nothing can be
        // drawn, and before DrawChunk uses it.
        buffer->ReleaseChunk(m_Chunk, m_VertexCount, 0);
        if (primitives > 0 && canDraw)
        {
            // The declaration covers the channels the draw uses.
            VertexChannelLayout used = GetImmediateVertexLayout();
            // Mask 5, for example, keeps channels 0 and 2, position and colour; the others become
            // empty records. The vertices in the chunk keep their full 88-byte stride.
            for (int channel = 0; channel < VertexChannelLayout::kChannelCount; ++channel)
                if ((m_ChannelMask & (1u << channel)) == 0)
                    used.channels[channel] = ChannelInfo {};
            VertexDeclaration* declaration = m_Device.GetVertexDeclaration(used);
            buffer->DrawChunk(m_Chunk, m_ChannelMask, GetImmediateVertexLayout().ChannelMask(), declaration, nullptr, 0);
        }
    }
    // Closing the batch here is what lets the next Begin open a new one.
    m_Chunk = TransientGeometryChunk();
    m_Cursor = nullptr;
    m_VertexCount = 0;
}
