#pragma once
// The true ground height under a point of the navigation mesh, from the height meshes and terrain
// heightmaps of the surfaces' data assets. The manager registers each surface's height data when
// it loads the surface and drops it before the asset can go; the arrays stay the asset's. Each
// height mesh is checked when its surface is added (the files are not trusted) and one with a
// malformed tree or index list is left out with a warning, so queries fall back to the polygons'
// own heights there. GetHeight reads only: the crowd's jobs call it at once; AddSurface and
// RemoveSurface run on the main thread while no job runs.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Navigation/Data/NavMeshDataRecords.h"

class HeightMeshQuery
{
public:
    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    /// Registers (or replaces) the surface's height data; with neither height meshes nor
    /// heightmaps nothing is stored. Sampling half-size = cellSize, at least 0.001.
    void AddSurface(int32_t surfaceId, const dynamic_array<HeightMeshData>* heightMeshes,
        const dynamic_array<HeightmapData>* heightmaps, float cellSize, float agentClimb);
    void RemoveSurface(int32_t surfaceId);
    int SurfaceCount() const { return int(m_Entries.size()); }

    /// On true position.y is the ground height under x, z (the nearer of the height-mesh and the
    /// terrain heights, the terrain on a tie); on false the position is unchanged.
    bool GetHeight(Vector3f& position) const;
    /// The highest height-mesh point in the sampled square strictly below y + climb.
    bool GetHeightMeshHeight(const Vector3f& position, float& outHeight) const;
    /// The highest terrain height strictly below y; false without the terrain module.
    bool GetTerrainHeight(const Vector3f& position, float& outHeight) const;

private:
    struct Entry
    {
        const dynamic_array<HeightMeshData>* heightMeshes;
        const dynamic_array<HeightmapData>* heightmaps;
        float sampleHalfSize;
        float climbAllowance;
        /// Per height mesh: 1 when it passed the checks.
        std::vector<uint8_t, stl_allocator<uint8_t, kMemAI>> usable;
    };

    /// By surface ID: queries try the surfaces in ascending order.
    std::map<int32_t, Entry, std::less<int32_t>, stl_allocator<std::pair<const int32_t, Entry>, kMemAI>> m_Entries;
};

/// Clips a convex polygon (at most 8 points) to n . p + d >= 0, keeping its winding; at most
/// count + 1 points come out. count <= 0 gives 0.
int ClipPolygonToHalfSpace(const Vector3f* points, int count, Vector3f* outPoints, const Vector3f& n, float d);
/// The largest y of the triangle clipped to the x-z square of half-size s around centre; false
/// when less than a polygon (an edge or a corner contact) is left.
bool HighestPointInSquare(float& outHeight, const Vector3f& centre, const Vector3f& a, const Vector3f& b,
    const Vector3f& c, float s);
/// Rebuilds a height mesh's tree: depth first, leaves of at most leafSize triangles, the index
/// list reordered leaf by leaf (a last partial triple is dropped).
bool BuildHeightMeshTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices,
    dynamic_array<HeightMeshBVNode>& nodes, int leafSize);
/// Whether a height mesh read from a file can be walked: every index names a vertex, every leaf's
/// triangles exist and every inner node's skip stays within the node array.
bool IsHeightMeshWalkable(const HeightMeshData& mesh);
