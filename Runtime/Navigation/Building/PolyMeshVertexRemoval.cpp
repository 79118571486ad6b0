/*
 * Takes one vertex out of a mesh and patches the gap it leaves. The test only reads the mesh,
 * counting the edges around the vertex; the removal does not repeat it, so it belongs first.
 * Removal collects the outer edges of the polygons that hold the vertex, deletes those polygons
 * and the vertex, renumbers the rest and chains the edges into a ring. The ring goes through
 * triangulation and merging, and the results are appended to the mesh. Neighbour entries are not
 * kept up, so linking has to follow the last removal.
 */
#include <cstring>
#include <utility>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/PolyMeshSteps.h"

namespace NavBuild
{
namespace
{
// Working blocks of one removal, freed however it ends.
template <int32_t kCount>
struct RemovalBlocks
{
    // Slots start null because the destructor hands over every one, filled or not. Each slot may
    // be taken once, as a second take would lose the first block, and the record must not be
    // copied, or both copies would free the same blocks.
    void* blocks[kCount] = {};
    ~RemovalBlocks()
    {
        for (void* block : blocks)
            BuildFree(block);
    }
    template <typename T>
    T* Take(int32_t slot, size_t count)
    {
        // An empty request still asks for one element, so a null result means failure and not a
        // count of zero.
        blocks[slot] = BuildAlloc((count > 0 ? count : 1) * sizeof(T), kBuildAllocTemporary);
        return static_cast<T*>(blocks[slot]);
    }
};

// Inserts at the front of the three parallel hole arrays.
void PushHoleFront(int32_t* hole, int32_t* regions, int32_t* areas, int32_t& count, int32_t v, int32_t region, int32_t area)
{
    for (int32_t i = count; i > 0; --i)
    {
        hole[i] = hole[i - 1];
        regions[i] = regions[i - 1];
        areas[i] = areas[i - 1];
    }
    hole[0] = v;
    regions[0] = region;
    areas[0] = area;
    ++count;
}

void PushHoleBack(int32_t* hole, int32_t* regions, int32_t* areas, int32_t& count, int32_t v, int32_t region, int32_t area)
{
    hole[count] = v;
    regions[count] = region;
    areas[count] = area;
    ++count;
}
} // namespace

// Counts first the edges that would survive around the hole, then the open edges at v. Running out
// of memory also answers false, so the vertex then simply stays.
bool canRemoveVertex(BuildContext* context, const PolyMesh& mesh, uint16_t v)
{
    const int32_t nvp = mesh.vertsPerPoly;
    int32_t touched = 0;
    int32_t remainingEdges = 0;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        const uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        const int32_t nv = CountPolygonVertices(p, nvp);
        int32_t removed = 0;
        for (int32_t j = 0; j < nv; ++j)
            if (p[j] == v)
            {
                ++touched;
                ++removed;
            }
        // A polygon holding v once loses the two edges that meet there. Four quads around v leave
        // 4 × 2 = 8 edges, while two triangles leave only 2 and are refused.
        if (removed > 0)
            remainingEdges += nv - (removed + 1);
    }
    // Fewer than three edges left cannot close the hole with a polygon.
    if (remainingEdges <= 2)
        return false;

    RemovalBlocks<1> blocks;
    // Each occurrence of v brings two edges, and an entry takes three ints: v, the far end and how
    // often that edge was met.
    int32_t* edges = blocks.Take<int32_t>(0, size_t(touched) * 2 * 3);
    if (edges == nullptr)
    {
        logMessage(context, kBuildLogWarning, "canRemoveVertex: Out of memory 'edges' (%d).", touched * 6);
        return false;
    }
    int32_t edgeCount = 0;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        const uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        const int32_t nv = CountPolygonVertices(p, nvp);
        for (int32_t j = 0, k = nv - 1; j < nv; k = j++)
        {
            if (p[j] != v && p[k] != v)
                continue;
            int32_t a = p[j], b = p[k];
            // With v moved into a, the far end alone identifies the edge, whichever way its
            // polygon runs.
            if (b == v)
                std::swap(a, b);
            bool found = false;
            for (int32_t m = 0; m < edgeCount; ++m)
                if (edges[m * 3 + 1] == b)
                {
                    ++edges[m * 3 + 2];
                    found = true;
                }
            if (!found)
            {
                edges[edgeCount * 3] = a;
                edges[edgeCount * 3 + 1] = b;
                edges[edgeCount * 3 + 2] = 1;
                ++edgeCount;
            }
        }
    }
    // Edges met once are open: more than two means the vertex joins two separate boundaries.
    int32_t openEdges = 0;
    for (int32_t m = 0; m < edgeCount; ++m)
        if (edges[m * 3 + 2] < 2)
            ++openEdges;
    // Inside four quads, each of the four edges at v is met twice and none is open. On a border
    // between two quads, two are open, which is allowed. Two quads that touch only at v give four,
    // and the vertex must stay.
    return openEdges <= 2;
}

// The first four blocks are taken before the mesh is changed, so a failure there leaves it as it
// was. A later failure returns false with v and its polygons already gone.
bool removeVertex(BuildContext* context, PolyMesh& mesh, uint16_t v, int32_t polygonLimit)
{
    const int32_t nvp = mesh.vertsPerPoly;
    int32_t removedCount = 0;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        const uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        const int32_t nv = CountPolygonVertices(p, nvp);
        for (int32_t j = 0; j < nv; ++j)
            if (p[j] == v)
                ++removedCount;
    }

    RemovalBlocks<10> blocks;
    // The chain begins with one vertex and grows by one for each edge used, hence the extra entry.
    const size_t ringCapacity = size_t(removedCount) * nvp + 1;
    int32_t* edges = blocks.Take<int32_t>(0, size_t(removedCount) * nvp * 4);
    if (edges == nullptr)
    {
        logMessage(context, kBuildLogWarning, "removeVertex: Out of memory 'edges' (%d).", removedCount * nvp * 4);
        return false;
    }
    int32_t* hole = blocks.Take<int32_t>(1, ringCapacity);
    if (hole == nullptr)
    {
        logMessage(context, kBuildLogWarning, "removeVertex: Out of memory 'hole' (%d).", removedCount * nvp);
        return false;
    }
    int32_t* holeRegions = blocks.Take<int32_t>(2, ringCapacity);
    if (holeRegions == nullptr)
    {
        logMessage(context, kBuildLogWarning, "removeVertex: Out of memory 'hreg' (%d).", removedCount * nvp);
        return false;
    }
    int32_t* holeAreas = blocks.Take<int32_t>(3, ringCapacity);
    if (holeAreas == nullptr)
    {
        logMessage(context, kBuildLogWarning, "removeVertex: Out of memory 'harea' (%d).", removedCount * nvp);
        return false;
    }

    int32_t edgeCount = 0;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        const int32_t nv = CountPolygonVertices(p, nvp);
        bool holds = false;
        for (int32_t j = 0; j < nv; ++j)
            holds = holds || p[j] == v;
        if (!holds)
            continue;
        for (int32_t j = 0, k = nv - 1; j < nv; k = j++)
            if (p[j] != v && p[k] != v)
            {
                // Edges must be saved before the polygon is overwritten below. They keep the
                // polygon's direction, so the ring winds the same way as the polygons it replaces,
                // and each carries the region and area of its source.
                int32_t* e = edges + edgeCount * 4;
                e[0] = p[k];
                e[1] = p[j];
                e[2] = mesh.regs[i];
                e[3] = mesh.areas[i];
                ++edgeCount;
            }
        const int32_t last = mesh.polyCount - 1;
        uint16_t* lastPolygon = mesh.polys + size_t(last) * nvp * 2;
        // Copying a row onto itself with memcpy is undefined, so the last polygon is left in
        // place.
        if (p != lastPolygon)
            std::memcpy(p, lastPolygon, size_t(nvp) * sizeof(uint16_t));
        // The moved polygon's neighbour half is cleared rather than copied.
        std::memset(p + nvp, 0xFF, size_t(nvp) * sizeof(uint16_t));
        mesh.regs[i] = mesh.regs[last];
        mesh.areas[i] = mesh.areas[last];
        --mesh.polyCount;
        // The polygon moved into this place has not been looked at yet and may hold v too.
        --i;
    }

    // Closes the gap in the vertex list, so numbers above v drop by one: removing 7 turns 8 into 7
    // and leaves 5 alone. An array the caller keeps per vertex has to drop entry v in the same
    // way.
    for (int32_t i = v; i < mesh.vertCount - 1; ++i)
        std::memcpy(mesh.verts + i * 3, mesh.verts + (i + 1) * 3, 3 * sizeof(uint16_t));
    --mesh.vertCount;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        const int32_t nv = CountPolygonVertices(p, nvp);
        for (int32_t j = 0; j < nv; ++j)
            if (p[j] > v)
                --p[j];
    }
    for (int32_t i = 0; i < edgeCount; ++i)
    {
        // The saved edges index the shortened vertex list later, so they need the same shift.
        // Neither end can equal v, as edges touching it were not saved.
        if (edges[i * 4] > v)
            --edges[i * 4];
        if (edges[i * 4 + 1] > v)
            --edges[i * 4 + 1];
    }
    // No polygon used v, so dropping it from the list was all there was to do.
    if (edgeCount == 0)
        return true;

    int32_t holeCount = 0;
    PushHoleBack(hole, holeRegions, holeAreas, holeCount, edges[0], edges[2], edges[3]);
    while (edgeCount > 0)
    {
        bool matched = false;
        // Edges come in polygon order, not ring order, so the list is swept until one pass adds
        // nothing. An edge joins at the front if it ends where the chain starts, or at the back if
        // it starts where the chain ends.
        for (int32_t i = 0; i < edgeCount && size_t(holeCount) < ringCapacity; ++i)
        {
            const int32_t* e = edges + i * 4;
            bool used = false;
            if (hole[0] == e[1])
            {
                PushHoleFront(hole, holeRegions, holeAreas, holeCount, e[0], e[2], e[3]);
                used = true;
            }
            else if (hole[holeCount - 1] == e[0])
            {
                PushHoleBack(hole, holeRegions, holeAreas, holeCount, e[1], e[2], e[3]);
                used = true;
            }
            if (used)
            {
                // The last edge takes the place of the used one, and stepping back makes the loop
                // test it next.
                std::memcpy(edges + i * 4, edges + (edgeCount - 1) * 4, 4 * sizeof(int32_t));
                --edgeCount;
                matched = true;
                --i;
            }
        }
        if (!matched)
            break;
    }

    int32_t* tris = blocks.Take<int32_t>(4, size_t(holeCount) * 3);
    if (tris == nullptr)
    {
        logMessage(context, kBuildLogWarning, "removeVertex: Out of memory 'tris' (%d).", holeCount * 3);
        return false;
    }
    int32_t* ringVerts = blocks.Take<int32_t>(5, size_t(holeCount) * 4);
    if (ringVerts == nullptr)
    {
        logMessage(context, kBuildLogWarning, "removeVertex: Out of memory 'tverts' (%d).", holeCount * 4);
        return false;
    }
    int32_t* ringIndices = blocks.Take<int32_t>(6, size_t(holeCount));
    if (ringIndices == nullptr)
        return false;
    for (int32_t i = 0; i < holeCount; ++i)
    {
        const uint16_t* vertex = mesh.verts + hole[i] * 3;
        // Triangulation wants four ints per vertex, so the ring is copied out. Its order entries
        // are ring positions, not mesh vertex numbers, which lets a triangle corner look up the
        // hole vertex, region and area alike.
        ringVerts[i * 4] = vertex[0];
        ringVerts[i * 4 + 1] = vertex[1];
        ringVerts[i * 4 + 2] = vertex[2];
        ringVerts[i * 4 + 3] = 0;
        ringIndices[i] = i;
    }
    int32_t triangleCount = holeCount >= 3 ? triangulate(holeCount, ringVerts, ringIndices, tris) : 0;
    if (triangleCount < 0)
    {
        // The triangles cut before the failure are still used, so the hole is filled in part.
        triangleCount = -triangleCount;
        logMessage(context, kBuildLogWarning, "removeVertex: triangulate() returned bad results.");
    }

    // One row more than there are triangles: the spare last row is the scratch space for merging.
    uint16_t* polys = blocks.Take<uint16_t>(7, size_t(triangleCount + 1) * nvp);
    if (polys == nullptr)
    {
        logMessage(context, kBuildLogError, "removeVertex: Out of memory 'polys' (%d).", (triangleCount + 1) * nvp);
        return false;
    }
    uint16_t* regions = blocks.Take<uint16_t>(8, size_t(triangleCount));
    if (regions == nullptr)
    {
        logMessage(context, kBuildLogError, "removeVertex: Out of memory 'pregs' (%d).", triangleCount);
        return false;
    }
    uint8_t* areas = blocks.Take<uint8_t>(9, size_t(triangleCount));
    if (areas == nullptr)
        return false;
    uint16_t* scratch = polys + size_t(triangleCount) * nvp;
    // Bytes of 0xFF make every 16-bit slot kMeshNullIndex, which ends each row after its three
    // corners.
    std::memset(polys, 0xFF, size_t(triangleCount + 1) * nvp * sizeof(uint16_t));
    int32_t count = 0;
    for (int32_t t = 0; t < triangleCount; ++t)
    {
        const int32_t* tri = tris + t * 3;
        if (tri[0] == tri[1] || tri[0] == tri[2] || tri[1] == tri[2])
            continue;
        uint16_t* p = polys + size_t(count) * nvp;
        p[0] = uint16_t(hole[tri[0]]);
        p[1] = uint16_t(hole[tri[1]]);
        p[2] = uint16_t(hole[tri[2]]);
        // A triangle takes region and area from its first corner, which has them from the edge
        // that added it to the chain.
        regions[count] = uint16_t(holeRegions[tri[0]]);
        areas[count] = uint8_t(holeAreas[tri[0]]);
        ++count;
    }
    if (count == 0)
        return true;
    // With three slots no merge can fit, since two triangles already make 3 + 3 - 2 = 4 vertices.
    if (nvp > 3)
        MergePolygonSet(polys, count, mesh.verts, nvp, scratch, regions, areas);
    // The refill can hold more polygons than were removed. Those beyond the limit are dropped and
    // the result is still true, so polygonLimit must not exceed the capacity of the mesh arrays.
    for (int32_t i = 0; i < count && mesh.polyCount < polygonLimit; ++i)
    {
        uint16_t* p = mesh.polys + size_t(mesh.polyCount) * nvp * 2;
        std::memset(p, 0xFF, size_t(nvp) * 2 * sizeof(uint16_t));
        std::memcpy(p, polys + size_t(i) * nvp, size_t(nvp) * sizeof(uint16_t));
        mesh.regs[mesh.polyCount] = regions[i];
        mesh.areas[mesh.polyCount] = areas[i];
        ++mesh.polyCount;
    }
    return true;
}
} // namespace NavBuild
