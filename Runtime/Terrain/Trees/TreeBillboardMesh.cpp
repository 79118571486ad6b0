/*
 * Turns a list of tree instances into one mesh of billboards, four vertices a tree, with tint,
 * atlas range and corner offsets stored per vertex. The four vertices of a tree share its world
 * position, and the offsets that spread them into a rectangle travel in the second texture
 * coordinate. Triangles are written on request; otherwise the caller adds them, relying on tree j
 * owning vertices 4j to 4j + 3.
 */
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Terrain/Trees/TreeBillboardCell.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

namespace
{
// The sRGB curve up to 1, with a plain 2.2 power above it. The tint code passes products of two
// values in 0 to 1, so it stays on the first three branches.
float TreeTintGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// A null base means the mesh has no such channel, and the write is skipped. Copying bytes makes no
// demand on the alignment of the vertex data.
void StoreTreeVertexBytes(uint8_t* base, uint32_t stride, int32_t vertex, const void* value, size_t bytes)
{
    if (base != nullptr)
        std::memcpy(base + size_t(vertex) * stride, value, bytes);
}
} // namespace

// Colours are multiplied before the conversion to linear, and alpha is not converted. White times
// a lightmap value of 128 gives 128 as it is, but about 0.216 and so 55 when linear.
void ComputeTreeBillboardTint(const ColorRGBA32& color, const ColorRGBA32& lightmapColor, bool linear, uint8_t out[4])
{
    const uint8_t a[4] = {color.r, color.g, color.b, color.a};
    const uint8_t b[4] = {lightmapColor.r, lightmapColor.g, lightmapColor.b, lightmapColor.a};
    for (int k = 0; k < 4; ++k)
    {
        float c = (float(a[k]) / 255.0f) * (float(b[k]) / 255.0f);
        if (linear && k < 3)
            c = TreeTintGammaToLinear(c);
        c = std::clamp(c, 0.0f, 1.0f);
        out[k] = uint8_t(c * 255.0f + 0.5f);
    }
}

size_t BuildTreeBillboardMesh(Mesh& mesh, const TreeCellSource& source, const int64_t* instances, size_t count,
    const dynamic_array<Rectf>& atlasCells, bool writeIndices)
{
    // Four vertices a tree: past 16384 trees the 16-bit indices would wrap.
    const size_t trees = std::min(count, kMaxTreeBillboardsPerMesh);
    const uint32_t vertexCount = uint32_t(trees * 4);
    mesh.ResizeVertices(vertexCount, kTreeBillboardChannels);
    VertexData& data = mesh.GetGeometry().m_VertexData;
    // Pointers and strides are fetched after the resize, which may move the vertex data or change
    // its layout.
    uint8_t* positions = data.GetChannelDataPtr(kVertexChannelVertex);
    uint8_t* colors = data.GetChannelDataPtr(kVertexChannelColor);
    uint8_t* uv0 = data.GetChannelDataPtr(kVertexChannelTexCoord0);
    uint8_t* uv1 = data.GetChannelDataPtr(kVertexChannelTexCoord1);
    const uint32_t positionStride = data.GetChannelStride(kVertexChannelVertex);
    const uint32_t colorStride = data.GetChannelStride(kVertexChannelColor);
    const uint32_t uv0Stride = data.GetChannelStride(kVertexChannelTexCoord0);
    const uint32_t uv1Stride = data.GetChannelStride(kVertexChannelTexCoord1);
    const bool blueFirst = GetGpuCapabilities().swapRedBlueInColors;
    const bool linear = GetActiveColorSpace() == 1;
    Vector3f boundsMin(0.0f, 0.0f, 0.0f), boundsMax(0.0f, 0.0f, 0.0f);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (writeIndices)
        indices.reserve(trees * 6);
    // A cell's trees lie scattered over the instance list: each is asked for a few trees ahead,
    // so that building a cell coming into view does not wait on memory tree by tree.
    constexpr size_t kPrefetchAhead = 8;
    for (size_t j = 0; j < std::min(trees, kPrefetchAhead); ++j)
        __builtin_prefetch(&(*source.instances)[size_t(instances[j])]);
    for (size_t j = 0; j < trees; ++j)
    {
        if (j + kPrefetchAhead < trees)
            __builtin_prefetch(&(*source.instances)[size_t(instances[j + kPrefetchAhead])]);
        const TreeInstance& instance = (*source.instances)[size_t(instances[j])];
        // The prototype index is not checked here; callers pass trees that satisfy IsMeshTree.
        const TreePrototypeData& p = (*source.prototypes)[size_t(instance.index)];
        const float H = p.billboardHeight, T = p.billboardTop, W = p.billboardWidth;
        // The billboard is padded to a square of side S, with E added above and below when it is
        // wider than tall. With H = 10, T = 9, W = 14 and scales of 1, S = 14 and E = 2, so it
        // runs from -3 to 11. When H is the larger, E is 0.
        const float S = std::max(H, W);
        const float E = (S - H) * 0.5f;
        const float ws = instance.widthScale * p.scale.x, hs = instance.heightScale * p.scale.y;
        const float halfWidth = 0.5f * W * ws, V = 0.5f * S * ws;
        const float bottom = (T - H - E) * hs, top = (T + E) * hs;
        // A prototype without an atlas cell takes the whole texture width.
        const Rectf cell = size_t(instance.index) < atlasCells.size() ? atlasCells[size_t(instance.index)] : Rectf(0, 0, 1, 1);
        const Vector3f position = source.WorldPosition(instance);
        uint8_t tint[4];
        ComputeTreeBillboardTint(instance.color, instance.lightmapColor, linear, tint);
        if (blueFirst)
            std::swap(tint[0], tint[2]);
        for (int32_t k = 0; k < 4; ++k)
        {
            const int32_t v = int32_t(j * 4) + k;
            // Bit 0 of k picks the right side and bit 1 the top, so the corners run bottom left,
            // bottom right, top left, top right.
            const bool right = (k & 1) != 0, upper = (k & 2) != 0;
            // Just the horizontal atlas range is stored; the second value is a signed half size in
            // world units, not a texture coordinate.
            const float texcoord0[2] = {right ? cell.x + cell.width : cell.x, upper ? V : -V};
            const float texcoord1[2] = {right ? halfWidth : -halfWidth, upper ? top : bottom};
            StoreTreeVertexBytes(positions, positionStride, v, &position, sizeof(position));
            StoreTreeVertexBytes(colors, colorStride, v, tint, 4);
            StoreTreeVertexBytes(uv0, uv0Stride, v, texcoord0, sizeof(texcoord0));
            StoreTreeVertexBytes(uv1, uv1Stride, v, texcoord1, sizeof(texcoord1));
        }
        // The bounds use the unpadded height: H = 10 and T = 9 give a centre 4 above the position
        // and reach from -1 to 9. Using the half width on both x and z covers the billboard
        // however it turns about the vertical.
        const Vector3f centre(position.x, position.y + (T - H * 0.5f) * hs, position.z);
        const Vector3f extent(halfWidth, H * hs * 0.5f, halfWidth);
        const Vector3f low = centre - extent, high = centre + extent;
        // The first tree replaces the zero start values, which would otherwise stretch the bounds
        // to the world origin.
        if (j == 0)
        {
            boundsMin = low;
            boundsMax = high;
        }
        boundsMin = Vector3f(std::min(boundsMin.x, low.x), std::min(boundsMin.y, low.y), std::min(boundsMin.z, low.z));
        boundsMax = Vector3f(std::max(boundsMax.x, high.x), std::max(boundsMax.y, high.y), std::max(boundsMax.z, high.z));
        if (writeIndices)
        {
            // The last permitted tree, 16383, starts at 65532 and ends at 65535, the largest
            // 16-bit index. The corner order has to match SortBillboards.
            const uint16_t base = uint16_t(j * 4);
            for (uint16_t offset : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(base + offset));
        }
    }
    mesh.SetColorOrderForDevice(false);
    // Set explicitly because the vertex positions are bare tree positions and say nothing of the
    // billboards' size.
    mesh.SetBounds(AABB((boundsMin + boundsMax) * 0.5f, (boundsMax - boundsMin) * 0.5f));
    mesh.MarkDataChanged(kTreeBillboardChannels, false);
    if (writeIndices)
        mesh.SetIndices16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
    // Less than `count` when the per-mesh limit cut the list short.
    return trees;
}
