#include "Runtime/Math/Geometry/ShadowVolumePoints.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/ConvexClipping.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
constexpr int kShadowVolumeMaxVertices = 256;
constexpr int kShadowVolumeMaxFaces = 128;
constexpr double kShadowVolumeMaxDistance = 1e30;

// A set of faces stored one after another, with their vertex counts.
struct ShadowVolumeFaces
{
    Vector3f m_Vertices[kShadowVolumeMaxVertices];
    uint8_t m_Counts[kShadowVolumeMaxFaces];
    int m_VertexCount;
    int m_FaceCount;
};

// Where the ray from `start` along `ray` leaves the box, with the entry/exit interval kept over
// t in [0, 1e30]. Slabs are visited min z, max z, min y, max y, min x, max x. Returns false when the
// ray misses or starts outside a slab it runs parallel to.
bool ShadowVolumeTraceExit(const Vector3f& start, const Vector3f& ray, const MinMaxAABB& box, double& outExit)
{
    const int axes[3] = {2, 1, 0};
    double entry = 0.0;
    double exit = kShadowVolumeMaxDistance;
    for (int axis : axes)
    {
        const double origin = start[axis];
        const double component = ray[axis];
        const double bounds[2] = {box.m_Min[axis], box.m_Max[axis]};
        for (int side = 0; side < 2; ++side)
        {
            if (std::fabs(component) <= 1e-10)
            {
                const bool inner = side == 0 ? origin >= bounds[0] : origin <= bounds[1];
                if (!inner)
                    return false;
                continue;
            }
            const double t = (bounds[side] - origin) / component;
            // Moving towards +axis enters through the minimum face and leaves through the maximum one.
            const bool entering = (side == 0) == (component > 0.0);
            if (entering)
            {
                if (t > entry)
                    entry = t;
            }
            else if (t < exit)
            {
                exit = t;
            }
            if (entry > exit || exit < 0.0)
                return false;
        }
    }
    outExit = exit;
    return true;
}
} // namespace

void ClipFrustumByBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& points)
{
    // Two face sets used alternately (each pass reads one and writes the other) and the crossings of
    // the current pass: about 12 KB of stack, no heap.
    ShadowVolumeFaces buffers[2];
    Vector3f crossings[kShadowVolumeMaxVertices];

    static const int kFaceCorners[6][4] = {
        {0, 1, 2, 3}, // near
        {7, 6, 5, 4}, // far
        {0, 3, 7, 4}, // left
        {1, 5, 6, 2}, // right
        {4, 5, 1, 0}, // bottom
        {6, 7, 3, 2}, // top
    };
    ShadowVolumeFaces* current = &buffers[0];
    ShadowVolumeFaces* next = &buffers[1];
    current->m_VertexCount = 0;
    current->m_FaceCount = 6;
    for (int face = 0; face < 6; ++face)
    {
        current->m_Counts[face] = 4;
        for (int k = 0; k < 4; ++k)
            current->m_Vertices[current->m_VertexCount++] = corners[kFaceCorners[face][k]];
    }

    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    const Plane boxPlanes[6] = {
        Plane(0.0f, 1.0f, 0.0f, -lo.y), Plane(0.0f, -1.0f, 0.0f, hi.y), Plane(1.0f, 0.0f, 0.0f, -lo.x),
        Plane(-1.0f, 0.0f, 0.0f, hi.x), Plane(0.0f, 0.0f, 1.0f, -lo.z), Plane(0.0f, 0.0f, -1.0f, hi.z),
    };

    int emittedTotal = 0;
    for (int pass = 0; pass < 6; ++pass)
    {
        int crossingCount = 0;
        next->m_VertexCount = 0;
        next->m_FaceCount = 0;
        int faceStart = 0;
        for (int face = 0; face < current->m_FaceCount; ++face)
        {
            const uint8_t count = current->m_Counts[face];
            // Convex faces grow by at most one vertex per pass; the room check only matters for faces
            // twisted by a degenerate frustum, which are dropped rather than allowed to overrun the buffers.
            const bool fits = next->m_VertexCount + 2 * count <= kShadowVolumeMaxVertices &&
                              crossingCount + count <= kShadowVolumeMaxVertices && next->m_FaceCount < kShadowVolumeMaxFaces &&
                              2 * count <= 255;
            uint8_t clippedCount = 0;
            if (fits && ClipPolygonByPlane(count, current->m_Vertices + faceStart, boxPlanes[pass], clippedCount,
                                           next->m_Vertices + next->m_VertexCount, crossingCount, crossings))
            {
                next->m_Counts[next->m_FaceCount++] = clippedCount;
                next->m_VertexCount += clippedCount;
                emittedTotal += clippedCount;
            }
            faceStart += count;
        }

        // The crossings of a pass outline the cap that the plane cut into the volume; it becomes a face
        // so the later planes clip it too. After the last plane nothing clips it any more, and its points
        // are already vertices of the faces that produced them.
        const bool capFits = next->m_VertexCount + crossingCount <= kShadowVolumeMaxVertices &&
                             next->m_FaceCount < kShadowVolumeMaxFaces && crossingCount <= 255;
        if (pass < 5 && crossingCount > 0 && capFits)
        {
            for (int i = 0; i < crossingCount; ++i)
                next->m_Vertices[next->m_VertexCount + i] = crossings[i];
            next->m_Counts[next->m_FaceCount++] = static_cast<uint8_t>(crossingCount);
            next->m_VertexCount += crossingCount;
        }

        ShadowVolumeFaces* swap = current;
        current = next;
        next = swap;
    }

    if (current->m_FaceCount == 0)
        return;

    points.reserve(points.size() + 2 * static_cast<size_t>(emittedTotal));
    const Vector3f ray = -direction;
    int faceStart = 0;
    for (int face = 0; face < current->m_FaceCount; ++face)
    {
        for (int k = 0; k < current->m_Counts[face]; ++k)
        {
            const Vector3f& vertex = current->m_Vertices[faceStart + k];
            points.push_back(vertex);
            double exit;
            if (ShadowVolumeTraceExit(vertex, ray, box, exit))
            {
                points.push_back(Vector3f(static_cast<float>(vertex.x - direction.x * exit),
                                          static_cast<float>(vertex.y - direction.y * exit),
                                          static_cast<float>(vertex.z - direction.z * exit)));
            }
        }
        faceStart += current->m_Counts[face];
    }
}
