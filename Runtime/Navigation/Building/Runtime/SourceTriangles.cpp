/*
 * Turns one prepared source into the vertex and index arrays a tile job reads.
 * CollectSourceTriangles empties the caller's arrays, picks an appender by the source's kind, then
 * moves the appended vertices through the source's matrix in place. The appenders work in the
 * source's own space and number their vertices from zero, so each relies on finding the arrays
 * empty. The shapes are wound outward, while mesh triangles keep the corner order their indices
 * give.
 */
#include "Runtime/Navigation/Building/Runtime/SourceTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/MeshTriangulation.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace NavBuild
{
namespace
{
constexpr float kSourcePi = 3.14159265358979323846f;
constexpr int32_t kRingVertices = 20;
constexpr int32_t kRings = 10;

void PushVertex(dynamic_array<float>& vertices, float x, float y, float z)
{
    vertices.push_back(x);
    vertices.push_back(y);
    vertices.push_back(z);
}

void PushTriangle(dynamic_array<int32_t>& triangles, int32_t a, int32_t b, int32_t c)
{
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
}

void AppendBox(const float* size, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles)
{
    const float hx = std::fabs(size[0]) * 0.5f, hy = std::fabs(size[1]) * 0.5f, hz = std::fabs(size[2]) * 0.5f;
    // Each bit of i flips one axis to its negative side: vertex 0 is (hx, hy, hz), vertex 5 is
    // (-hx, hy, -hz) and vertex 7 is the all-negative corner. The index table below depends on
    // this numbering.
    for (int32_t i = 0; i < 8; ++i)
        PushVertex(vertices, (i & 1) ? -hx : hx, (i & 2) ? -hy : hy, (i & 4) ? -hz : hz);
    // For corners a, b, c the cross product (b - a) x (c - a) points out of the box. The top face,
    // for example, is 5, 1, 4 and 4, 1, 0, whose normals both point to +y.
    static const int32_t kBoxTriangles[12 * 3] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0, 7, 3, 1, 7, 1, 5, 5, 4, 7,
        7, 4, 6, 7, 2, 3, 7, 6, 2};
    for (int32_t i = 0; i < 12; ++i)
        PushTriangle(triangles, kBoxTriangles[i * 3], kBoxTriangles[i * 3 + 1], kBoxTriangles[i * 3 + 2]);
}

// Ten rings of twenty vertices joined by 360 triangles; ringRadius and ringHeight give each ring.
template <typename Ring>
void AppendRings(Ring ring, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles)
{
    for (int32_t i = 0; i < kRings; ++i)
    {
        float radius, height;
        ring(i, radius, height);
        for (int32_t j = 0; j < kRingVertices; ++j)
        {
            // The j - 1 only shifts the start: vertex 0 lies at -18 degrees and vertex 1 at 0, and
            // the twenty steps still close the circle.
            const float phi = 2.0f * kSourcePi * float(j - 1) / float(kRingVertices);
            PushVertex(vertices, radius * std::cos(phi), height, radius * std::sin(phi));
        }
    }
    for (int32_t i = 0; i < kRings - 1; ++i)
        for (int32_t j = 0; j < kRingVertices; ++j)
        {
            const int32_t a = kRingVertices * i + j;
            // The modulo joins the last vertex of a ring to its first: for j = 19 the neighbour is
            // 0, not the first vertex of the next ring.
            const int32_t b = kRingVertices * i + (j + 1) % kRingVertices;
            const int32_t c = kRingVertices * (i + 1) + (j + 1) % kRingVertices;
            const int32_t d = kRingVertices * (i + 1) + j;
            // This winding faces outward only if the rings run from top to bottom, as both callers
            // give them. Where a ring has shrunk to a pole, one of the two triangles has no area.
            PushTriangle(triangles, a, b, c);
            PushTriangle(triangles, a, c, d);
        }
}

void AppendSphere(const float* size, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles)
{
    // The largest of the three sizes is the diameter, so uneven sizes still give a round sphere.
    // With r = 1, ring 3 lies at 60 degrees from the top: radius 0.87, height 0.5.
    const float r = std::max(std::fabs(size[0]), std::max(std::fabs(size[1]), std::fabs(size[2]))) * 0.5f;
    AppendRings([r](int32_t i, float& radius, float& height) {
        const float theta = kSourcePi * float(i) / 9.0f;
        radius = r * std::sin(theta);
        height = r * std::cos(theta);
    }, vertices, triangles);
}

void AppendCapsule(const float* size, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles)
{
    const float r = std::max(std::fabs(size[0]), std::fabs(size[2])) * 0.5f;
    // h is half the length of the straight part. Size (1, 2, 1) gives r = 0.5 and h = 0.5, so the
    // rings run from height 1 down to -1. A height below the diameter clamps h to 0 and leaves a
    // sphere.
    const float h = std::max(0.0f, std::fabs(size[1]) * 0.5f - r);
    AppendRings([r, h](int32_t i, float& radius, float& height) {
        // Rings 0..4 close the top half at k = 0..4, rings 5..9 the bottom half at k = 4..8.
        const int32_t k = i < 5 ? i : i - 1;
        const float theta = kSourcePi * float(k) / 8.0f;
        radius = r * std::sin(theta);
        height = r * std::cos(theta) + (i < 5 ? h : -h);
    }, vertices, triangles);
}

void AppendMesh(const SharedMeshGeometry& geometry, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles)
{
    if (FindLoadedGeometryFault(geometry) != nullptr)
        return;
    VertexData& vertexData = const_cast<VertexData&>(geometry.m_VertexData);
    const uint32_t vertexCount = vertexData.GetVertexCount();
    const uint8_t* positions = vertexData.GetChannelDataPtr(kVertexChannelVertex);
    const ChannelInfo& channel = vertexData.GetChannel(kVertexChannelVertex);
    if (vertexCount == 0 || positions == nullptr || channel.format != kVertexFormatFloat || channel.dimension < 3)
        return;
    const uint32_t stride = vertexData.GetChannelStride(kVertexChannelVertex);
    vertices.reserve(size_t(vertexCount) * 3);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        float p[3];
        // Positions may be interleaved with other channels, so each vertex is found by the stride,
        // and the copy makes no demand on alignment.
        std::memcpy(p, positions + size_t(i) * stride, sizeof(p));
        PushVertex(vertices, p[0], p[1], p[2]);
    }

    // Strips and quads become triangle lists in a copy of the indices, as the upload makes them.
    const size_t indexCount = geometry.m_IndexBuffer.size() / sizeof(uint16_t);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (!indices.resize_uninitialized(indexCount))
        return;
    if (indexCount > 0)
        std::memcpy(indices.data(), geometry.m_IndexBuffer.data(), indexCount * sizeof(uint16_t));
    // The geometry is shared between threads, so the triangle ranges are written to copies of the
    // sub-meshes, never to the originals.
    dynamic_array<SubMesh> subMeshes(kMemTempAlloc);
    if (!subMeshes.resize_uninitialized(geometry.m_SubMeshes.size()))
        return;
    std::copy(geometry.m_SubMeshes.begin(), geometry.m_SubMeshes.end(), subMeshes.begin());
    // The stored copies' ranges name the device's upload buffer, not this copy.
    for (SubMesh& subMesh : subMeshes)
        subMesh.trianglesFirstByte = subMesh.trianglesIndexCount = 0;
    TriangulateSubMeshes(indices, subMeshes.data(), subMeshes.size());
    for (const SubMesh& subMesh : subMeshes)
    {
        uint32_t firstByte = subMesh.firstByte, count = subMesh.indexCount;
        if (subMesh.topology == kPrimitiveTriangleStrip || subMesh.topology == kPrimitiveQuads)
        {
            firstByte = subMesh.trianglesFirstByte;
            count = subMesh.trianglesIndexCount;
        }
        else if (subMesh.topology != kPrimitiveTriangles)
        {
            continue;
        }
        const size_t first = firstByte / sizeof(uint16_t);
        // The start is tested first so that the subtraction cannot wrap around. A sub-mesh
        // reaching past the indices is dropped whole.
        if (first > indices.size() || count > indices.size() - first)
            continue;
        // One or two indices left over at the end form no triangle and are ignored.
        for (uint32_t t = 0; t + 2 < count; t += 3)
        {
            const uint16_t* tri = indices.data() + first + t;
            // An index beyond the vertices costs only its own triangle; the rest of the sub-mesh
            // is still taken.
            if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
                continue;
            PushTriangle(triangles, tri[0], tri[1], tri[2]);
        }
    }
}
} // namespace

void CollectSourceTriangles(const PreparedSource& source, dynamic_array<float>& vertices, dynamic_array<int32_t>& triangles)
{
    vertices.clear();
    triangles.clear();
    // The callers reuse the arrays for every source of a tile: room for the largest primitive up
    // front keeps them from growing a step at a time through the first sphere or capsule.
    if (source.kind != kPreparedSourceMesh)
    {
        vertices.reserve(size_t(3 * kRings * kRingVertices));
        triangles.reserve(size_t(6 * (kRings - 1) * kRingVertices));
    }
    switch (source.kind)
    {
    case kPreparedSourceMesh:
        if (source.geometry != nullptr)
            AppendMesh(*source.geometry, vertices, triangles);
        break;
    case kPreparedSourceBox: AppendBox(source.size, vertices, triangles); break;
    case kPreparedSourceSphere: AppendSphere(source.size, vertices, triangles); break;
    case kPreparedSourceCapsule: AppendCapsule(source.size, vertices, triangles); break;
    default: return;
    }
    // The matrix is stored by columns, with the translation in elements 12 to 14; the bottom row
    // is not used.
    const float* m = source.matrix.m_Data;
    for (size_t i = 0; i < vertices.size(); i += 3)
    {
        const float x = vertices[i], y = vertices[i + 1], z = vertices[i + 2];
        vertices[i] = m[0] * x + m[4] * y + m[8] * z + m[12];
        vertices[i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        vertices[i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
    // A mirroring matrix turns every triangle over: swapping two corners keeps its up side up.
    if (source.matrix.GetDeterminant() < 0.0f)
        for (size_t i = 0; i < triangles.size(); i += 3)
            std::swap(triangles[i], triangles[i + 1]);
}
} // namespace NavBuild
