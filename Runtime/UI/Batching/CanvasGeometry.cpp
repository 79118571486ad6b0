/*
 * Packs the items' mesh ranges one after another into a single interleaved vertex buffer and a
 * 16-bit index buffer, applying each item's matrix and tint on the way. WriteCanvasGeometry checks
 * an item's ranges and has FindChannel check each channel before the vertex loop, so the
 * per-vertex readers do no bounds checks. Its write order and sizes must match
 * GetCanvasVertexStride, or every vertex after the first lands in the wrong place. Source data
 * that fails a check still takes up its full space, which keeps later items where they belong.
 */
#include "Runtime/UI/Batching/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"

namespace
{
enum CanvasVertexChannel
{
    kPositionChannel = 0,
    kNormalChannel = 1,
    kColorChannel = 2,
    kTexCoord0Channel = 3,
    kTangentChannel = 7,
};

// Where one channel of a mesh's vertices lies, checked once against the vertex data.
struct SourceChannel
{
    const uint8_t* m_First = nullptr;
    uint32_t m_Stride = 0;
    uint8_t m_Format = 0;
    uint8_t m_Dimension = 0;
};

SourceChannel FindChannel(const VertexData& data, int channel, uint32_t firstVertex, uint32_t vertexCount)
{
    SourceChannel source;
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.dimension == 0 || data.GetDataPtr() == nullptr || info.stream >= kMaxVertexStreams)
        return source;
    // Formats other than these get size 0 and count as a missing channel.
    const uint32_t componentSize = info.format == kVertexFormatFloat ? 4u
        : (info.format == kVertexFormatColor || info.format == kVertexFormatUNorm8) ? 1u : 0u;
    if (componentSize == 0)
        return source;
    const StreamInfo& stream = data.GetStream(info.stream);
    // With a stride of 24, a channel offset of 12, first vertex 2 and 3 vertices of three floats,
    // start is 12 + 48 = 60 and end is 60 + 48 + 12 = 120. The last vertex needs only its own
    // components, not a whole stride. The sums are 64-bit so that large offsets do not wrap.
    const uint64_t start = uint64_t(stream.offset) + info.offset + uint64_t(firstVertex) * stream.stride;
    const uint64_t end = start + uint64_t(vertexCount - 1) * stream.stride + uint64_t(componentSize) * info.dimension;
    // For a count of 0 the subtraction above wraps, and this test discards the result.
    if (vertexCount == 0 || end > data.GetDataSize())
        return source;
    source.m_First = data.GetDataPtr() + start;
    source.m_Stride = stream.stride;
    source.m_Format = info.format;
    source.m_Dimension = info.dimension;
    return source;
}

// Up to four float components of vertex `index` over `fallback`.
void ReadFloats(const SourceChannel& channel, uint32_t index, float* out, int components)
{
    if (channel.m_First == nullptr || channel.m_Format != kVertexFormatFloat)
        return;
    // Components the mesh lacks keep what the caller put in `out`: a two-component position leaves
    // z at 0. A byte-format channel leaves the whole fallback in place.
    const int count = std::min<int>(components, channel.m_Dimension);
    std::memcpy(out, channel.m_First + size_t(index) * channel.m_Stride, sizeof(float) * size_t(count));
}

uint8_t QuantizeByte(float value)
{
    // std::clamp would pass NaN through, and converting that to a byte is undefined, so NaN
    // becomes 0 first. Adding a half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
    // 255.
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return uint8_t(clamped * 255.0f + 0.5f);
}

void ReadColorBytes(const SourceChannel& channel, uint32_t index, uint8_t out[4])
{
    // Opaque white is the neutral colour: a mesh without a four-component colour channel shows the
    // item's tint alone.
    out[0] = out[1] = out[2] = out[3] = 255;
    if (channel.m_First == nullptr || channel.m_Dimension < 4)
        return;
    const uint8_t* source = channel.m_First + size_t(index) * channel.m_Stride;
    if (channel.m_Format == kVertexFormatFloat)
    {
        float values[4];
        std::memcpy(values, source, sizeof(values));
        for (int i = 0; i < 4; ++i)
            out[i] = QuantizeByte(values[i]);
        return;
    }
    std::memcpy(out, source, 4);
}

void WriteFloats(uint8_t*& out, const float* values, int count)
{
    std::memcpy(out, values, sizeof(float) * size_t(count));
    out += sizeof(float) * size_t(count);
}
} // namespace

uint32_t GetCanvasChannelMask(int32_t channelFlags)
{
    uint32_t mask = VertexChannelBit(kPositionChannel) | VertexChannelBit(kColorChannel) | VertexChannelBit(kTexCoord0Channel);
    // This relies on the flags of the second to fourth texture coordinates being adjacent bits.
    // They map to channels 4, 5 and 6, just below the tangent's 7.
    for (int i = 0; i < 3; ++i)
        mask |= (channelFlags & (kCanvasChannelTexCoord1 << i)) != 0 ? VertexChannelBit(kTexCoord0Channel + 1 + i) : 0u;
    mask |= (channelFlags & kCanvasChannelNormal) != 0 ? VertexChannelBit(kNormalChannel) : 0u;
    mask |= (channelFlags & kCanvasChannelTangent) != 0 ? VertexChannelBit(kTangentChannel) : 0u;
    return mask;
}

uint32_t GetCanvasVertexStride(int32_t channelFlags)
{
    // Position (12), colour (4) and the first texture coordinate (8) are present whatever the
    // flags. With every optional channel the stride is 24 + 12 + 24 + 16 = 76.
    uint32_t stride = 24;
    stride += (channelFlags & kCanvasChannelNormal) != 0 ? 12u : 0u;
    for (int i = 0; i < 3; ++i)
        stride += (channelFlags & (kCanvasChannelTexCoord1 << i)) != 0 ? 8u : 0u;
    stride += (channelFlags & kCanvasChannelTangent) != 0 ? 16u : 0u;
    return stride;
}

void WriteCanvasGeometry(const CanvasGeometryItem* items, int32_t count, const CanvasGeometryWriteSettings& settings,
    void* vertices, uint32_t vertexBytes, void* indices, uint32_t indexBytes)
{
    if (vertices == nullptr || indices == nullptr)
        return;
    const int32_t flags = settings.m_ChannelFlags;
    const uint32_t stride = GetCanvasVertexStride(flags);
    const uint64_t vertexCapacity = vertexBytes / stride;
    const uint64_t indexCapacity = indexBytes / 2;
    uint8_t* vertexOut = static_cast<uint8_t*>(vertices);
    uint8_t* indexOut = static_cast<uint8_t*>(indices);
    uint64_t vertexPosition = 0;
    uint64_t indexPosition = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const CanvasGeometryItem& item = items[i];
        // A skipped item takes no space, so m_BatchFirstVertex has to be counted with the same
        // items left out. An index count of 0 is accepted and writes vertices only.
        if (!item.m_Valid || item.m_SharedGeometry == nullptr || item.m_VertexCount <= 0 || item.m_IndexCount < 0)
            continue;
        const uint32_t vertexCount = uint32_t(item.m_VertexCount);
        const uint32_t indexCount = uint32_t(item.m_IndexCount);
        // Stops instead of trying later, smaller items, which would land at positions their
        // batches do not expect.
        if (vertexPosition + vertexCount > vertexCapacity || indexPosition + indexCount > indexCapacity)
            break;
        const SharedMeshGeometry& geometry = *item.m_SharedGeometry;
        const VertexData& data = geometry.m_VertexData;
        const uint32_t firstVertex = uint32_t(item.m_FirstVertex);
        const bool verticesInMesh = item.m_FirstVertex >= 0 && uint64_t(firstVertex) + vertexCount <= data.GetVertexCount();
        const bool indicesInMesh = item.m_FirstByte >= 0 && uint64_t(item.m_FirstByte) + 2ull * indexCount <= geometry.m_IndexBuffer.size();
        // Indices count from the batch's first vertex, not from the start of the buffer, which
        // lets the buffer hold more vertices than 16 bits can address.
        const int64_t relativeFirst = int64_t(vertexPosition) - item.m_BatchFirstVertex;

        uint8_t* out = vertexOut + vertexPosition * stride;
        const SourceChannel position = verticesInMesh ? FindChannel(data, kPositionChannel, firstVertex, vertexCount) : SourceChannel();
        // Zeroed vertices all sit on one point, so the item's triangles have no area and draw
        // nothing, while its space stays filled with defined data.
        if (!verticesInMesh || position.m_First == nullptr)
            std::memset(out, 0, size_t(vertexCount) * stride);
        else
        {
            const SourceChannel normal = FindChannel(data, kNormalChannel, firstVertex, vertexCount);
            const SourceChannel color = FindChannel(data, kColorChannel, firstVertex, vertexCount);
            SourceChannel texCoords[4];
            for (int t = 0; t < 4; ++t)
                texCoords[t] = FindChannel(data, kTexCoord0Channel + t, firstVertex, vertexCount);
            const SourceChannel tangent = FindChannel(data, kTangentChannel, firstVertex, vertexCount);
            const Matrix4x4f& matrix = item.m_Matrix;
            const ColorRGBAf& tint = item.m_Color;
            // Only the tint is swapped. The mesh's colour bytes stay in the order they are stored,
            // so the swap fits meshes whose first byte is blue.
            const float firstTint = settings.m_SwapRedBlue ? tint.b : tint.r;
            const float thirdTint = settings.m_SwapRedBlue ? tint.r : tint.b;
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                float p[3] = {0.0f, 0.0f, 0.0f};
                ReadFloats(position, v, p, 3);
                const Vector3f world = matrix.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
                const float written[3] = {world.x, world.y, world.z};
                WriteFloats(out, written, 3);
                if ((flags & kCanvasChannelNormal) != 0)
                {
                    float n[3] = {0.0f, 0.0f, -1.0f};
                    ReadFloats(normal, v, n, 3);
                    // The turned normal is not normalized here.
                    const Vector3f turned = matrix.MultiplyVector3(Vector3f(n[0], n[1], n[2]));
                    const float values[3] = {turned.x, turned.y, turned.z};
                    WriteFloats(out, values, 3);
                }
                uint8_t bytes[4];
                ReadColorBytes(color, v, bytes);
                float channels[4] = {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
                if (settings.m_LinearColorSpace)
                {
                    // Alpha is left out of the conversion. The tint is multiplied in afterwards,
                    // just as it was given.
                    for (int c = 0; c < 3; ++c)
                        channels[c] = GammaToLinearSpace(channels[c]);
                }
                // Without the conversion, a byte of 128 under a tint of 0.5 becomes 0.502 * 0.5 =
                // 0.251, which is written as 64.
                out[0] = QuantizeByte(channels[0] * firstTint);
                out[1] = QuantizeByte(channels[1] * tint.g);
                out[2] = QuantizeByte(channels[2] * thirdTint);
                out[3] = QuantizeByte(channels[3] * tint.a);
                out += 4;
                for (int t = 0; t < 4; ++t)
                {
                    if (t > 0 && (flags & (kCanvasChannelTexCoord1 << (t - 1))) == 0)
                        continue;
                    float uv[2] = {0.0f, 0.0f};
                    ReadFloats(texCoords[t], v, uv, 2);
                    WriteFloats(out, uv, 2);
                }
                if ((flags & kCanvasChannelTangent) != 0)
                {
                    float tangentValue[4] = {1.0f, 0.0f, 0.0f, -1.0f};
                    ReadFloats(tangent, v, tangentValue, 4);
                    const Vector3f turned = matrix.MultiplyVector3(Vector3f(tangentValue[0], tangentValue[1], tangentValue[2]));
                    // The fourth component is a handedness sign, not a direction, so it passes
                    // through unturned.
                    const float values[4] = {turned.x, turned.y, turned.z, tangentValue[3]};
                    WriteFloats(out, values, 4);
                }
            }
        }

        uint8_t* indexTarget = indexOut + indexPosition * 2;
        for (uint32_t k = 0; k < indexCount; ++k)
        {
            int64_t local = 0;
            if (indicesInMesh && verticesInMesh)
            {
                uint16_t index = 0;
                std::memcpy(&index, geometry.m_IndexBuffer.data() + size_t(item.m_FirstByte) + 2 * size_t(k), 2);
                // Mesh indices count from the mesh's first vertex. With firstVertex 100, index 105
                // becomes local 5; if the item starts 10 vertices into its batch, 15 is written.
                // An index outside the item's own range falls back to its first vertex, so it
                // cannot pull in a neighbour's.
                local = int64_t(index) - int64_t(firstVertex);
                if (local < 0 || local >= int64_t(vertexCount))
                    local = 0;
            }
            // The cast keeps the low 16 bits, so a batch's vertices must stay within 65536 of its
            // first.
            const uint16_t written = uint16_t(relativeFirst + local);
            std::memcpy(indexTarget + 2 * size_t(k), &written, 2);
        }
        // Both positions advance by the full counts even when the source data was rejected,
        // matching the space reserved for the item.
        vertexPosition += vertexCount;
        indexPosition += indexCount;
    }
}
