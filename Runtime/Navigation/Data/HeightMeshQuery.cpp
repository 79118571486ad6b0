/*
 * Finds the height of the ground under a position from the detailed height meshes and the terrains
 * registered for each surface. AddSurface checks the meshes once and stores pointers to them;
 * GetHeight then asks both sources and takes the nearer answer. A height mesh is searched through
 * a flat tree of boxes, and each triangle reached is clipped to a small square around the
 * position, whose highest point counts. BuildHeightMeshTree produces that tree and reorders the
 * triangles to match it, so nodes and indices belong together.
 */
#include "Runtime/Navigation/Data/HeightMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The least half side of the sample square, used when the cell size is smaller. A square without
// any size would clip triangles down to a point or a line, which gives no height.
constexpr float kMinimumSampleHalfSize = 0.001f;
// Clipping a convex polygon by one plane adds at most one point, so a triangle cut by the four
// sides of the square has at most 3 + 4 = 7.
constexpr int kClipCapacity = 8;

// A triangle touching the square along an edge or at a corner clips to repeated points (a
// crossing at t 0 or 1 repeats its vertex); merged, they leave fewer than 3 and give no height.
constexpr float kCoincidentFraction = 1e-6f;

// Works in place and compares x and z only. Points above each other, as on a vertical triangle,
// become one that keeps the greater y, because the highest point is what is wanted. Only
// neighbours in the outline are compared.
int MergeCoincidentPoints(Vector3f* points, int count, float tolerance)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (kept > 0 && std::fabs(points[i].x - points[kept - 1].x) <= tolerance &&
            std::fabs(points[i].z - points[kept - 1].z) <= tolerance)
        {
            points[kept - 1].y = std::max(points[kept - 1].y, points[i].y);
            continue;
        }
        points[kept++] = points[i];
    }
    // The outline is closed, so its last point can coincide with its first as well.
    while (kept > 1 && std::fabs(points[kept - 1].x - points[0].x) <= tolerance &&
           std::fabs(points[kept - 1].z - points[0].z) <= tolerance)
    {
        points[0].y = std::max(points[0].y, points[kept - 1].y);
        --kept;
    }
    return kept;
}

// Sorting moves these items and not the indices; the triangle number leads back to the three
// source indices when a leaf is written.
struct TreeBuildItem
{
    Vector3f min;
    Vector3f max;
    int32_t triangle;
};

Vector3f Min3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3f Max3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Tries every triangle from `first` on, `count` of them; best rises to the highest height below top.
void TryTriangles(const HeightMeshData& mesh, int32_t first, int32_t count, const Vector3f& centre, float s, float top,
    float& best)
{
    // Indices are used unchecked here, so the mesh must have passed IsHeightMeshWalkable first.
    const Vector3f* vertices = mesh.m_Vertices.data();
    const int32_t* indices = mesh.m_Indices.data();
    for (int32_t t = first; t < first + count; ++t)
    {
        const size_t base = size_t(t) * 3;
        float h = 0.0f;
        if (HighestPointInSquare(h, centre, vertices[indices[base]], vertices[indices[base + 1]],
                vertices[indices[base + 2]], s) &&
            best < h && h < top)
            best = h;
    }
}

// Writes the subtree for items [begin, end) depth first: the node, its first half, its second
// half. The range must not be empty and leafSize must be at least 1, as a single item could
// otherwise never become a leaf.
void SubdivideHeightMeshTree(TreeBuildItem* items, int begin, int end, int leafSize, const int32_t* sourceIndices,
    dynamic_array<int32_t>& indices, dynamic_array<HeightMeshBVNode>& nodes)
{
    // Kept as an index because the recursion appends to nodes and may move them. An inner node
    // gets a negative i: a root at 0 with two leaves leaves 3 nodes, so i = 0 - 3 = -3, and a miss
    // continues at 0 - (-3) = 3, past its subtree.
    const size_t nodeIndex = nodes.size();
    HeightMeshBVNode node;
    node.min = items[begin].min;
    node.max = items[begin].max;
    for (int k = begin + 1; k < end; ++k)
    {
        node.min = Min3(node.min, items[k].min);
        node.max = Max3(node.max, items[k].max);
    }
    nodes.push_back(node);
    const int count = end - begin;
    if (count > leafSize)
    {
        const Vector3f extent = node.max - node.min;
        // Splits along the longest side of the box. Equal sides prefer x, then y.
        int axis = 0;
        if (std::max(extent.x, extent.y) < extent.z)
            axis = 2;
        else if (extent.y > extent.x)
            axis = 1;
        std::sort(items + begin, items + end, [axis](const TreeBuildItem& a, const TreeBuildItem& b) {
            return (a.min[axis] + a.max[axis]) * 0.5f < (b.min[axis] + b.max[axis]) * 0.5f;
        });
        // Splits by count and not by position, so neither half is empty even when the centres
        // coincide, and the depth stays logarithmic.
        const int middle = begin + count / 2;
        SubdivideHeightMeshTree(items, begin, middle, leafSize, sourceIndices, indices, nodes);
        SubdivideHeightMeshTree(items, middle, end, leafSize, sourceIndices, indices, nodes);
        // The skip over this node's subtree, as the query reads it: the next node is at k - i.
        nodes[nodeIndex].i = int32_t(nodeIndex) - int32_t(nodes.size());
        return;
    }
    // A leaf's i is its first triangle in the reordered list, so it is never negative. The number
    // of triangles already written is that position, as leaves are filled in the order they are
    // reached.
    nodes[nodeIndex].i = int32_t(indices.size() / 3);
    nodes[nodeIndex].n = count;
    for (int k = begin; k < end; ++k)
    {
        const size_t source = size_t(items[k].triangle) * 3;
        indices.push_back(sourceIndices[source]);
        indices.push_back(sourceIndices[source + 1]);
        indices.push_back(sourceIndices[source + 2]);
    }
}
} // namespace

// Keeps the part of a convex polygon where Dot(n, p) + d >= 0; points on the plane count as
// inside. Returns the number of points written. outPoints needs room for kClipCapacity points and
// must not be the input array, which is still read while writing. Input points beyond that
// capacity are ignored.
int ClipPolygonToHalfSpace(const Vector3f* points, int count, Vector3f* outPoints, const Vector3f& n, float d)
{
    if (count <= 0)
        return 0;
    float distances[kClipCapacity];
    const int used = std::min(count, kClipCapacity);
    for (int i = 0; i < used; ++i)
        distances[i] = Dot(n, points[i]) + d;
    int out = 0;
    // Starts with the last point as previous, so the closing edge is clipped too.
    for (int i = 0, previous = used - 1; i < used; previous = i++)
    {
        const bool previousInside = distances[previous] >= 0.0f;
        const bool inside = distances[i] >= 0.0f;
        if (previousInside != inside && out < kClipCapacity)
        {
            // The two distances lie on different sides, so the divisor cannot be zero. Distances 3
            // and -1 give t = 3 / 4, three quarters of the way to the current point.
            const float t = distances[previous] / (distances[previous] - distances[i]);
            outPoints[out++] = points[previous] + (points[i] - points[previous]) * t;
        }
        if (inside && out < kClipCapacity)
            outPoints[out++] = points[i];
    }
    return out;
}

// Cuts the triangle down to the square of half side s around centre, seen from above, and takes
// the greatest y of what remains. The triangle is flat, so that maximum lies at a corner of the
// clipped outline. Returns false, leaving outHeight alone, when less than an area is left.
bool HighestPointInSquare(float& outHeight, const Vector3f& centre, const Vector3f& a, const Vector3f& b,
    const Vector3f& c, float s)
{
    Vector3f first[kClipCapacity] = {a, b, c};
    Vector3f second[kClipCapacity];
    const Vector3f normals[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    // Each offset goes with the normal at the same place. For centre.x = 2 and s = 0.5 the first
    // two are -1.5 and 2.5, which keep x >= 1.5 and x <= 2.5.
    const float offsets[4] = {-(centre.x - s), centre.x + s, -(centre.z - s), centre.z + s};
    Vector3f* from = first;
    Vector3f* to = second;
    int count = 3;
    for (int plane = 0; plane < 4; ++plane)
    {
        count = ClipPolygonToHalfSpace(from, count, to, normals[plane], offsets[plane]);
        count = MergeCoincidentPoints(to, count, s * kCoincidentFraction);
        if (count < 3)
            return false;
        // The result becomes the input of the next plane, and after the last one from holds the
        // final outline.
        std::swap(from, to);
    }
    float highest = from[0].y;
    for (int i = 1; i < count; ++i)
        highest = std::max(highest, from[i].y);
    outHeight = highest;
    return true;
}

// Makes sure that a query can walk the mesh without reading outside its arrays. Vertex indices
// must be in range, a leaf's triangles must exist, and an inner node may skip at most to the end
// of the nodes. Since that skip is at least 1, the walk also must end. Whether the boxes enclose
// their triangles is not checked.
bool IsHeightMeshWalkable(const HeightMeshData& mesh)
{
    const int64_t vertexCount = int64_t(mesh.m_Vertices.size());
    for (const int32_t index : mesh.m_Indices)
    {
        if (index < 0 || index >= vertexCount)
            return false;
    }
    const int64_t triangleCount = int64_t(mesh.m_Indices.size() / 3);
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t k = 0; k < nodeCount; ++k)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[size_t(k)];
        if (node.i >= 0)
        {
            // Added in 64 bits, so a large i and n cannot overflow and slip under the limit.
            if (node.n < 0 || int64_t(node.i) + node.n > triangleCount)
                return false;
        }
        else if (k - int64_t(node.i) > nodeCount)
        {
            return false;
        }
    }
    return true;
}

// Keeps the two pointers and copies nothing, so the arrays must stay in place until RemoveSurface.
// Adding an id again overwrites its entry. A surface with neither meshes nor heightmaps adds no
// entry.
void HeightMeshQuery::AddSurface(int32_t surfaceId, const dynamic_array<HeightMeshData>* heightMeshes,
    const dynamic_array<HeightmapData>* heightmaps, float cellSize, float agentClimb)
{
    const bool hasMeshes = heightMeshes != nullptr && !heightMeshes->empty();
    const bool hasHeightmaps = heightmaps != nullptr && !heightmaps->empty();
    if (!hasMeshes && !hasHeightmaps)
        return;
    Entry& entry = m_Entries[surfaceId];
    entry.heightMeshes = heightMeshes;
    entry.heightmaps = heightmaps;
    entry.sampleHalfSize = cellSize > kMinimumSampleHalfSize ? cellSize : kMinimumSampleHalfSize;
    entry.climbAllowance = agentClimb;
    entry.usable.clear();
    if (!hasMeshes)
        return;
    // The check runs over the whole mesh, so its result is stored here and queries only look it
    // up. A mesh that fails is skipped with a warning while the others stay in use.
    entry.usable.assign(heightMeshes->size(), uint8_t(0));
    for (size_t m = 0; m < heightMeshes->size(); ++m)
    {
        entry.usable[m] = IsHeightMeshWalkable((*heightMeshes)[m]) ? 1 : 0;
        if (entry.usable[m] == 0)
            ReportWarning("Height mesh of NavMesh data ignored: invalid tree");
    }
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceId)
{
    m_Entries.erase(surfaceId);
}

// Looks for the highest mesh point in the square that is still below position.y plus the climb
// allowance: at y = 1 with an allowance of 0.4, a floor at 1.2 counts and one at 1.5 does not.
// best is shared by all surfaces, so each hit lets more boxes be passed over. On failure outHeight
// is position.y.
bool HeightMeshQuery::GetHeightMeshHeight(const Vector3f& position, float& outHeight) const
{
    outHeight = position.y;
    float best = -std::numeric_limits<float>::infinity();
    const float x = position.x;
    const float z = position.z;
    for (const auto& [surfaceId, entry] : m_Entries)
    {
        if (entry.heightMeshes == nullptr)
            continue;
        const float s = entry.sampleHalfSize;
        const float top = position.y + entry.climbAllowance;
        for (size_t m = 0; m < entry.heightMeshes->size(); ++m)
        {
            const HeightMeshData& mesh = (*entry.heightMeshes)[m];
            if (m >= entry.usable.size() || entry.usable[m] == 0)
                continue;
            const Vector3f boundsMin = mesh.m_Bounds.GetMin();
            const Vector3f boundsMax = mesh.m_Bounds.GetMax();
            // Leaves out a mesh that misses the square, begins above the limit, or ends below the
            // best height so far and so cannot improve it.
            if (boundsMax.y < best || x - s > boundsMax.x || boundsMin.x > x + s || boundsMin.y > top ||
                z - s > boundsMax.z || boundsMin.z > z + s)
                continue;
            const int32_t triangleCount = int32_t(mesh.m_Indices.size() / 3);
            if (mesh.m_Nodes.empty())
            {
                TryTriangles(mesh, 0, triangleCount, position, s, top, best);
                continue;
            }
            // The flat depth-first walk: a missed inner node skips its subtree at k - i.
            const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
            int64_t k = 0;
            while (k < nodeCount)
            {
                const HeightMeshBVNode& node = mesh.m_Nodes[size_t(k)];
                const bool overlaps = x - s <= node.max.x && node.min.x <= x + s && node.max.y >= best &&
                                      node.min.y <= top && z - s <= node.max.z && node.min.z <= z + s;
                // A negative i marks an inner node. On a hit the first child is the next node; on
                // a miss at k = 4 with i = -3 the walk goes on at 7. A leaf has no subtree, so it
                // moves on by one either way.
                if (node.i < 0)
                {
                    k = overlaps ? k + 1 : k - int64_t(node.i);
                    continue;
                }
                if (overlaps)
                    TryTriangles(mesh, node.i, node.n, position, s, top, best);
                ++k;
            }
        }
    }
    // True only if best was never raised from minus infinity.
    if (!(best >= -std::numeric_limits<float>::max()))
        return false;
    outHeight = best;
    return true;
}

// Takes the highest terrain height strictly below position.y over the surfaces' heightmaps. The
// sample point handed to the terrain module is raised by the climb allowance. Without that module
// there is no terrain height, and outHeight stays position.y.
bool HeightMeshQuery::GetTerrainHeight(const Vector3f& position, float& outHeight) const
{
    outHeight = position.y;
    TerrainModuleInterface& terrain = GetTerrainModuleInterface();
    if (!terrain.IsModulePresent())
        return false;
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& [surfaceId, entry] : m_Entries)
    {
        if (entry.heightmaps == nullptr)
            continue;
        const Vector3f sample(position.x, position.y + entry.climbAllowance, position.z);
        for (const HeightmapData& heightmap : *entry.heightmaps)
        {
            // Only an object already registered: a height query never loads one.
            Object* terrainData = FindRegisteredObject(heightmap.terrainData.m_InstanceID);
            float h = 0.0f;
            if (terrain.SampleTerrainDataHeight(terrainData, heightmap.position, sample, h) && best < h &&
                h < position.y)
                best = h;
        }
    }
    if (!(best >= -std::numeric_limits<float>::max()))
        return false;
    outHeight = best;
    return true;
}

// Changes position.y only, and only when it returns true.
bool HeightMeshQuery::GetHeight(Vector3f& position) const
{
    if (m_Entries.empty())
        return false;
    float meshHeight = 0.0f;
    float terrainHeight = 0.0f;
    const bool meshFound = GetHeightMeshHeight(position, meshHeight);
    const bool terrainFound = GetTerrainHeight(position, terrainHeight);
    if (meshFound && terrainFound)
    {
        // The nearer height wins, whether above or below, and terrain wins a tie. At y = 2 with a
        // mesh at 2.3 and terrain at 1.9 the distances are 0.3 and 0.1, so y becomes 1.9.
        position.y = std::fabs(position.y - terrainHeight) <= std::fabs(position.y - meshHeight) ? terrainHeight : meshHeight;
        return true;
    }
    if (!meshFound && !terrainFound)
        return false;
    position.y = meshFound ? meshHeight : terrainHeight;
    return true;
}

// Rebuilds nodes and reorders indices in place so that a leaf's triangles lie next to each other.
// Data kept per triangle in the old order no longer matches afterwards. Indices left over after
// the last full triangle are dropped, and without triangles nodes ends up empty.
bool BuildHeightMeshTree(const dynamic_array<Vector3f>& vertices, dynamic_array<int32_t>& indices,
    dynamic_array<HeightMeshBVNode>& nodes, int leafSize)
{
    nodes.clear();
    const size_t triangleCount = indices.size() / 3;
    dynamic_array<TreeBuildItem> items(kMemDynamicArray);
    items.reserve(triangleCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        TreeBuildItem item;
        const Vector3f* corners[3] = {nullptr, nullptr, nullptr};
        for (int c = 0; c < 3; ++c)
        {
            const int32_t index = indices[t * 3 + size_t(c)];
            // An index out of range is given the origin for its box, so nothing is read outside
            // vertices. The index itself is copied unchanged, and IsHeightMeshWalkable later
            // refuses a mesh that contains it.
            corners[c] = index >= 0 && size_t(index) < vertices.size() ? &vertices[size_t(index)] : &Vector3f::zero;
        }
        item.min = Min3(Min3(*corners[0], *corners[1]), *corners[2]);
        item.max = Max3(Max3(*corners[0], *corners[1]), *corners[2]);
        item.triangle = int32_t(t);
        items.push_back(item);
    }
    // A copy is needed because the recursion writes the new order into indices while still reading
    // the old one.
    dynamic_array<int32_t> source(kMemDynamicArray);
    source = indices;
    indices.clear();
    // A leaf size below 1 is raised to 1, which the recursion needs in order to end.
    if (!items.empty())
        SubdivideHeightMeshTree(items.data(), 0, int(items.size()), leafSize < 1 ? 1 : leafSize, source.data(), indices,
            nodes);
    return true;
}
