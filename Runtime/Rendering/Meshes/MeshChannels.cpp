// The mesh's channel readers, the device's colour order and the vertex formats the device reads.
#include <cstring>
#include <utility>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexDataConversion.h"

// Wraps the caller's buffer in a one-channel view of the wanted format and lets CopyVertexChannels
// convert into it, so the typed getters below share one path. `out` needs room for one element per
// vertex; with no vertices or no block it is left untouched.
void Mesh::CopyChannelOut(int channel, uint8_t format, uint8_t dimension, void* out) const
{
    const VertexData& source = GetVertexData();
    if (source.GetVertexCount() == 0 || source.GetDataPtr() == nullptr)
        return;
    VertexData view;
    view.AttachExternalChannel(out, source.GetVertexCount(), channel, format, dimension);
    CopyVertexChannels(source.GetVertexCount(), VertexChannelBit(channel), source, view);
}

void Mesh::GetVertices(Vector3f* out) const
{
    CopyChannelOut(kVertexChannelVertex, kVertexFormatFloat, 3, out);
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    CopyChannelOut(kVertexChannelColor, kVertexFormatColor, 4, out);
    const ChannelInfo& colour = GetVertexData().GetChannel(kVertexChannelColor);
    // Red and blue are exchanged only if the copy read byte colours held in device order; an
    // absent or float colour channel is left as it was converted.
    if ((m_Flags & kMeshColorsSwizzled) == 0 || colour.format != kVertexFormatColor || colour.dimension < 4)
        return;
    for (uint32_t v = 0; v < GetVertexCount(); ++v)
        std::swap(out[v].r, out[v].b);
}

void Mesh::GetColors(float* out) const
{
    CopyChannelOut(kVertexChannelColor, kVertexFormatFloat, 4, out);
    const ChannelInfo& colour = GetVertexData().GetChannel(kVertexChannelColor);
    if ((m_Flags & kMeshColorsSwizzled) == 0 || colour.format != kVertexFormatColor || colour.dimension < 4)
        return;
    // Floats 0 and 2 of each group of four are red and blue: for vertex 2 those are out[8] and
    // out[10].
    for (uint32_t v = 0; v < GetVertexCount(); ++v)
        std::swap(out[size_t(v) * 4], out[size_t(v) * 4 + 2]);
}

void Mesh::GetUVs(int set, float* out, uint8_t dimension) const
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > 4)
        return;
    CopyChannelOut(kVertexChannelTexCoord0 + set, kVertexFormatFloat, dimension, out);
}

// A null pointer comes with stride 1 when there is no vertex block and with 0 when the colours are
// not four-component bytes. Otherwise the pointer leads into the mesh's own bytes, in whichever
// order the flag records.
MeshChannelIterator Mesh::GetColor32Iterator()
{
    VertexData& vertices = m_Geometry->m_VertexData;
    if (vertices.GetDataPtr() == nullptr)
        return {nullptr, 1};
    const ChannelInfo& colour = vertices.GetChannel(kVertexChannelColor);
    if (colour.format != kVertexFormatColor || colour.dimension < 4)
        return {nullptr, 0};
    return {vertices.GetChannelDataPtr(kVertexChannelColor), vertices.GetChannelStride(kVertexChannelColor)};
}

void Mesh::SetColorOrderForDevice(bool convert)
{
    const bool deviceOrder = GetGpuCapabilities().swapRedBlueInColors;
    const bool current = (m_Flags & kMeshColorsSwizzled) != 0;
    if (deviceOrder != current && convert)
    {
        // The swap works in place, so geometry shared with another mesh has to be split off first.
        UnshareGeometry();
        SwapColorBytes();
    }
    // The flag ends at the device's order even when `convert` is false and the bytes were left
    // alone.
    if (deviceOrder)
        m_Flags |= kMeshColorsSwizzled;
    else
        m_Flags &= uint8_t(~kMeshColorsSwizzled);
}

void Mesh::ConvertVertexFormatsForDevice()
{
    const VertexData& vertices = GetVertexData();
    VertexChannelFormats formats = vertices.GetChannelFormats();
    const uint32_t* supported = GetGpuCapabilities().vertexFormatDimensionMasks;
    uint32_t reformat = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        VertexChannelFormat& entry = formats.channels[channel];
        if (entry.dimension == 0 || entry.format == kVertexFormatFloat || entry.format >= kVertexFormatCount)
            continue;
        // Bit dimension - 1 stands for a dimension: four components test bit 3, the value 8.
        if ((supported[entry.format] & (1u << (entry.dimension - 1))) != 0)
            continue;
        entry.format = kVertexFormatFloat;
        if (channel == kVertexChannelNormal)
            entry.dimension = 3;
        reformat |= VertexChannelBit(channel);
    }
    if (reformat != 0)
    {
        // Colours leave the byte order the device wanted when they become floats.
        if ((reformat & VertexChannelBit(kVertexChannelColor)) != 0 && (m_Flags & kMeshColorsSwizzled) != 0)
            RestoreColorOrder(true);
        UnshareGeometry();
        uint32_t streams[kMaxVertexStreams];
        GetStreamsLayout(streams);
        m_Geometry->m_VertexData.Resize(GetVertexCount(), reformat, 0, streams, formats);
        m_Flags |= kMeshVertexDataChanged;
    }
    // Fetched again, because `vertices` was taken before the geometry was unshared and resized.
    const ChannelInfo& colour = GetVertexData().GetChannel(kVertexChannelColor);
    if (colour.dimension != 0 && colour.format == kVertexFormatColor)
        SetColorOrderForDevice(true);
    else
        m_Flags &= uint8_t(~kMeshColorsSwizzled);
}
