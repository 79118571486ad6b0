/*
 * Checks point and triangle descriptions and writes the result as one header followed by packed
 * arrays. Both cook methods take the kit lock, validate, build their arrays in temporary memory
 * and write only at the end through WriteCooked, so refused input leaves the stream untouched. The
 * convex path goes through ComputeHull, which may run Bullet's hull builder twice to meet the
 * vertex limit. The triangle path keeps the given points and filters the triangles.
 * CreateTriangleMesh chains that path to mesh creation through a temporary stream.
 */
#include "Runtime/Physics/Kit/KitCooking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <LinearMath/btConvexHullComputer.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitBullet.h"
#include "Runtime/Physics/Kit/KitMemoryStream.h"
#include "Runtime/Physics/Kit/KitMeshes.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
// The file and line reported are this helper's own, so the message has to name the method that
// refused. Without a physics object the report is dropped and the caller's false is the only sign.
void ReportCookingError(const char* message)
{
    if (KitPhysics* physics = KitPhysics::Get())
        physics->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
}

// A coordinate of exactly 1e18 still passes; its square, 1e36, stays below the largest float,
// about 3.4e38. A count of zero gives true, so callers test the count themselves.
bool AllFinite(const Vector3f* points, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!IsFiniteVector(points[i]) || std::fabs(points[i].x) > 1e18f || std::fabs(points[i].y) > 1e18f ||
            std::fabs(points[i].z) > 1e18f)
            return false;
    return true;
}

// The order is header, vertices, indices, sources. Eight vertices and twelve triangles with
// sources take 96, 72 and 48 bytes after the header. The first short write ends the chain and
// gives false.
bool WriteCooked(KitMemoryStream& stream, const KitCookedMeshHeader& header, const void* vertices, const void* indices,
    const void* sources)
{
    const uint32_t vertexBytes = header.vertexCount * 12u;
    const uint32_t indexBytes = header.triangleCount * 6u;
    const uint32_t sourceBytes = sources != nullptr ? header.triangleCount * 4u : 0u;
    return stream.Write(&header, sizeof(header)) == sizeof(header) && stream.Write(vertices, vertexBytes) == vertexBytes &&
           (indexBytes == 0 || stream.Write(indices, indexBytes) == indexBytes) &&
           (sourceBytes == 0 || stream.Write(sources, sourceBytes) == sourceBytes);
}

// Directions spread evenly over the sphere (a spiral of equal-area bands), the same every run.
Vector3f SpreadDirection(uint32_t index, uint32_t count)
{
    const float golden = 2.3999632f;
    // With a count of 4 the heights are 0.75, 0.25, -0.25 and -0.75: the centres of the bands, so
    // neither pole is hit.
    const float z = 1.0f - (2.0f * float(index) + 1.0f) / float(count);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float angle = golden * float(index);
    return Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}

// The hull's vertices; with more than `limit`, the extreme vertex along each of `limit` spread
// directions, and the hull of those.
bool ComputeHull(const Vector3f* points, uint32_t count, uint32_t limit, dynamic_array<Vector3f>& out)
{
    btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(Vector3f), static_cast<int>(count), 0.0f, 0.0f);
    if (hull.vertices.size() > static_cast<int>(limit))
    {
        dynamic_array<Vector3f> extremes(kMemTempAlloc);
        dynamic_array<uint8_t> taken(kMemTempAlloc);
        taken.resize_initialized(static_cast<size_t>(hull.vertices.size()), 0);
        // Each direction adds at most one vertex and `taken` stops a repeat, so the result can
        // hold fewer than `limit` vertices. On a tie the lower index wins.
        for (uint32_t d = 0; d < limit; ++d)
        {
            const btVector3 direction = ToBullet(SpreadDirection(d, limit));
            int best = 0;
            for (int v = 1; v < hull.vertices.size(); ++v)
                if (hull.vertices[v].dot(direction) > hull.vertices[best].dot(direction))
                    best = v;
            if (taken[best] == 0)
            {
                taken[best] = 1;
                extremes.push_back(FromBullet(hull.vertices[best]));
            }
        }
        btConvexHullComputer reduced;
        reduced.compute(&extremes[0].x, sizeof(Vector3f), static_cast<int>(extremes.size()), 0.0f, 0.0f);
        // Only vertices and faces are replaced. The edges still belong to the first hull, so they
        // must not be read after this.
        hull.vertices = reduced.vertices;
        hull.faces = reduced.faces;
    }
    // A flat or empty hull has no inside.
    if (hull.vertices.size() < 4 || hull.faces.size() < 4)
        return false;
    out.resize_uninitialized(static_cast<size_t>(hull.vertices.size()));
    for (int v = 0; v < hull.vertices.size(); ++v)
        out[v] = FromBullet(hull.vertices[v]);
    return true;
}

// Twice the triangle's area is below this: no area.
bool HasArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product is twice the area long: corners (0,0,0), (2,0,0) and (0,2,0) give (0,0,4),
    // squared length 16. Two equal corners give zero.
    const btVector3 normal = (ToBullet(b) - ToBullet(a)).cross(ToBullet(c) - ToBullet(a));
    return normal.length2() > 0.0f;
}
} // namespace

bool KitCooking::CookConvexMesh(const KitConvexMeshDesc& desc, KitMemoryStream& stream) const
{
    MutexAutoLock lock(KitLock());
    // The null and count tests stand before AllFinite because it reads every point. A description
    // without the hull flag is refused here as well.
    if (desc.points == nullptr || desc.pointCount < 4 || !AllFinite(desc.points, desc.pointCount) || (desc.flags & kKitConvexComputeHull) == 0)
    {
        ReportCookingError("KitCooking::CookConvexMesh: the hull needs at least four finite points");
        return false;
    }
    // A limit of 0 to 3 is raised to 4, the fewest vertices that can enclose a volume.
    const uint32_t limit = std::clamp<uint32_t>(desc.vertexLimit, 4, kKitMaxHullVertices);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    if (!ComputeHull(desc.points, desc.pointCount, limit, vertices))
    {
        ReportCookingError("KitCooking::CookConvexMesh: the points span no volume");
        return false;
    }
    // Zero triangles make the index size zero in WriteCooked, so the null indices are never read.
    KitCookedMeshHeader header{kKitCookedMeshMagic, kKitCookedMeshVersion, kKitCookedConvex,
        static_cast<uint32_t>(vertices.size()), 0, 0.0f};
    // The vertices are written without the growth, which is only recorded in the header. A skin
    // width that is zero, negative or not finite leaves the hull uninflated, and cooking still
    // succeeds.
    if ((desc.flags & kKitConvexInflate) != 0 && std::isfinite(m_Params.skinWidth) && m_Params.skinWidth > 0.0f)
    {
        header.flags |= kKitCookedInflated;
        header.inflation = m_Params.skinWidth;
    }
    return WriteCooked(stream, header, vertices.data(), nullptr, nullptr);
}

bool KitCooking::CookTriangleMesh(const KitTriangleMeshDesc& desc, KitMemoryStream& stream) const
{
    MutexAutoLock lock(KitLock());
    if (desc.points == nullptr || desc.pointCount < 3 || desc.pointCount > kKitMaxMeshVertices ||
        !AllFinite(desc.points, desc.pointCount) || desc.triangles == nullptr || desc.triangleCount == 0)
    {
        ReportCookingError("KitCooking::CookTriangleMesh: the mesh needs finite points and triangles");
        return false;
    }
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> sources(kMemTempAlloc);
    for (uint32_t t = 0; t < desc.triangleCount; ++t)
    {
        const uint16_t* triangle = desc.triangles + size_t(t) * 3;
        // Must come before HasArea, which reads the points through these indices. One bad index
        // refuses the whole mesh.
        if (triangle[0] >= desc.pointCount || triangle[1] >= desc.pointCount || triangle[2] >= desc.pointCount)
        {
            ReportCookingError("KitCooking::CookTriangleMesh: an index is not below the point count");
            return false;
        }
        if (!HasArea(desc.points[triangle[0]], desc.points[triangle[1]], desc.points[triangle[2]]))
            continue;
        indices.push_back(triangle[0]);
        indices.push_back(triangle[1]);
        indices.push_back(triangle[2]);
        // Pushed together with three indices, so source i belongs to indices 3i to 3i+2. If
        // triangle 1 of 0, 1 and 2 has no area, the sources are 0 and 2.
        sources.push_back(t);
    }
    if (sources.empty())
    {
        ReportCookingError("KitCooking::CookTriangleMesh: no triangle has an area");
        return false;
    }
    // All points are written, even those no kept triangle uses, so the indices need no
    // renumbering. Flipping is only a header flag; the winding stays as given.
    KitCookedMeshHeader header{kKitCookedMeshMagic, kKitCookedMeshVersion,
        (desc.flags & kKitMeshFlipNormals) != 0 ? uint32_t(kKitCookedFlipped) : 0u, desc.pointCount,
        static_cast<uint32_t>(sources.size()), 0.0f};
    return WriteCooked(stream, header, desc.points, indices.data(), sources.data());
}

// The kit lock is taken inside CookTriangleMesh and released again before the mesh is created.
KitTriangleMesh* KitCooking::CreateTriangleMesh(const KitTriangleMeshDesc& desc) const
{
    KitMemoryStream stream(nullptr, 0, kMemTempAlloc);
    if (!CookTriangleMesh(desc, stream))
        return nullptr;
    return KitCreateTriangleMesh(stream);
}
