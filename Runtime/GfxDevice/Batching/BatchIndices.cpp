#include "Runtime/GfxDevice/Batching/BatchIndices.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"

namespace
{
constexpr int kBatchChannelColor = 2;
constexpr int kBatchChannelTangent = 7;
// Bits 2-6: colour and the four texture coordinates.
constexpr uint32_t kBatchCopiedChannelBits = 0x7Cu;
} // namespace

uint32_t CopyIndicesWithBaseVertex(uint16_t* destination, const void* source, size_t sourceByteOffset, uint32_t count,
    uint32_t firstVertex, uint32_t baseVertex, bool strips, bool firstInBatch)
{
    if (count == 0)
        return 0;
    const uint16_t* from = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source) + sourceByteOffset);
    const int32_t shift = static_cast<int32_t>(baseVertex) - static_cast<int32_t>(firstVertex);
    uint16_t* out = destination;
    if (strips && !firstInBatch)
    {
        out[0] = destination[-1];
        out[1] = static_cast<uint16_t>(from[0] + shift);
        out += 2;
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint16_t>(from[i] + shift);
    out += count;
    if (strips && (count & 1u) != 0)
    {
        out[0] = out[-1];
        ++out;
    }
    return static_cast<uint32_t>(out - destination);
}

uint32_t AppendStripIndices(uint16_t* indices, uint32_t runningCount, const uint16_t* source, uint32_t count,
    bool joinStrips)
{
    if (count == 0)
        return runningCount;
    if (joinStrips && runningCount != 0)
    {
        indices[runningCount] = indices[runningCount - 1];
        indices[runningCount + 1] = source[0];
        runningCount += 2;
    }
    std::memcpy(indices + runningCount, source, count * sizeof(uint16_t));
    runningCount += count;
    if (joinStrips && (count & 1u) != 0)
    {
        indices[runningCount] = indices[runningCount - 1];
        ++runningCount;
    }
    return runningCount;
}

uint32_t ConvertQuadIndicesToTriangles(uint16_t* destination, const uint16_t* source, uint32_t count)
{
    const uint32_t quads = count / 4;
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t* quad = source + 4 * q;
        uint16_t* out = destination + 6 * q;
        out[0] = quad[0];
        out[1] = quad[1];
        out[2] = quad[2];
        out[3] = quad[0];
        out[4] = quad[2];
        out[5] = quad[3];
    }
    return quads * 6;
}

uint32_t GetBatchedIndexCount(int32_t topology, uint32_t indexCount, bool firstInBatch)
{
    if (topology == kMeshTopologyQuads)
        return indexCount / 4 * 6;
    if (topology == kMeshTopologyTriangleStrip)
        return indexCount == 0 ? 0u : indexCount + (indexCount & 1u) + (firstInBatch ? 0u : 2u);
    return indexCount;
}

uint32_t FillChannelMaskGaps(uint32_t mask)
{
    const uint32_t copied = mask & kBatchCopiedChannelBits;
    if (copied == 0)
        return mask;
    const int lowest = std::countr_zero(copied);
    const int highest = 31 - std::countl_zero(copied);
    const uint32_t span = ((1u << (highest + 1)) - 1u) & ~((1u << lowest) - 1u);
    return mask | span;
}

void GetChannelFormats(const MeshVertexDataInfo& vertexData, BatchChannelFormats& out)
{
    for (int i = 0; i < 5; ++i)
    {
        const ChannelInfo& channel = vertexData.m_Channels.channels[kBatchChannelColor + i];
        out.m_Formats[i] = {channel.format, channel.dimension};
    }
}

bool AreChannelFormatsCompatible(uint32_t mask, const MeshVertexDataInfo& vertexData, const BatchChannelFormats& formats)
{
    for (int i = 0; i < 5; ++i)
    {
        if ((mask & (1u << (kBatchChannelColor + i))) == 0)
            continue;
        const ChannelInfo& channel = vertexData.m_Channels.channels[kBatchChannelColor + i];
        if (BatchChannelFormat{channel.format, channel.dimension} != formats.m_Formats[i])
            return false;
    }
    return true;
}

uint32_t GetVertexFormatSize(uint8_t format)
{
    // The mesh format codes: float, half, colour, unorm8, snorm8, unorm16, snorm16, uint8, sint8,
    // uint16, sint16, uint32, sint32.
    static constexpr uint8_t kSizes[] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
    return format < sizeof(kSizes) ? kSizes[format] : 0;
}

bool IsDynamicBatchingLayout(const MeshVertexDataInfo& vertexData)
{
    const ChannelInfo* channels = vertexData.m_Channels.channels;
    for (int channel : {0, 1, kBatchChannelTangent})
        if (channels[channel].dimension != 0 && channels[channel].format != 0)
            return false;
    uint32_t texCoordBytes = 0;
    for (int channel = 3; channel <= 6; ++channel)
        texCoordBytes += GetVertexFormatSize(channels[channel].format) * channels[channel].dimension;
    return texCoordBytes % 4 == 0;
}
