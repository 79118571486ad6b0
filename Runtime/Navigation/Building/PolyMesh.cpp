/*
 * Turns contours into a mesh of polygons with 16-bit indices, and merges or copies such meshes. A
 * build triangulates each contour, joins the triangles into larger polygons, removes border
 * vertices, links neighbours and finally marks portal edges. Each polygon takes twice vertsPerPoly
 * entries: its corners, padded with kMeshNullIndex, then one neighbour entry per edge. Building
 * and merging share the vertex table and LinkPolygonNeighbours, which must run once the corners
 * are final. Result arrays are persistent and belong to the mesh, while working blocks are
 * temporary and go when the function returns.
 */
#include "Runtime/Navigation/Building/PolyMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/PolyMeshSteps.h"

namespace NavBuild
{
// The record is zeroed, so arrays that a build never reached stay null and the counts read 0.
PolyMesh* AllocPolyMesh()
{
    PolyMesh* mesh = static_cast<PolyMesh*>(BuildAlloc(sizeof(PolyMesh), kBuildAllocPersistent));
    if (mesh != nullptr)
        std::memset(mesh, 0, sizeof(PolyMesh));
    return mesh;
}

// The record itself is freed too, so it must be a block from AllocPolyMesh, not a local or a
// member.
void FreePolyMesh(PolyMesh* mesh)
{
    if (mesh == nullptr)
        return;
    BuildFree(mesh->verts);
    BuildFree(mesh->polys);
    BuildFree(mesh->regs);
    BuildFree(mesh->flags);
    BuildFree(mesh->areas);
    BuildFree(mesh);
}

namespace
{
// AddMeshVertex gets the bucket table without its size, so its hash has to stay within this same
// count.
constexpr int32_t kVertexBuckets = 4096;
// The most vertices or polygons a finished mesh's 16-bit indices hold.
constexpr int32_t kMaxMeshIndex = 0xFFFF;

// A block of count elements (at least one, so that an empty mesh still has its arrays).
template <typename T>
T* AllocMeshArray(size_t count, BuildAllocHint hint)
{
    return static_cast<T*>(BuildAlloc((count > 0 ? count : 1) * sizeof(T), hint));
}

// The working blocks of one build, freed however it ends.
struct MeshBuildWork
{
    // 1 for a mesh vertex that came from a contour corner with kBorderVertexFlag, which makes it a
    // candidate for removal.
    uint8_t* vertexFlags = nullptr;
    // Chains the vertices that share a bucket; firstVert holds the head of each chain, or -1.
    int32_t* nextVert = nullptr;
    int32_t* firstVert = nullptr;
    // Holds contour positions for triangulate first, then the mesh vertex index of each contour
    // corner.
    int32_t* indices = nullptr;
    // Three contour positions per triangle, not mesh indices.
    int32_t* tris = nullptr;
    // The polygons of one contour, corners only, with one extra polygon at the end as merge
    // scratch.
    uint16_t* polys = nullptr;
    // Used by the merge only: input vertex number to merged vertex number, refilled for each
    // input.
    uint16_t* vertexRemap = nullptr;
    ~MeshBuildWork()
    {
        BuildFree(vertexFlags);
        BuildFree(nextVert);
        BuildFree(firstVert);
        BuildFree(indices);
        BuildFree(tris);
        BuildFree(polys);
        BuildFree(vertexRemap);
    }
};

// Returns false in every case, so that a caller can log and fail in one statement.
bool ReportMeshOutOfMemory(BuildContext* context, const char* text, int32_t value)
{
    logMessage(context, kBuildLogError, text, value);
    return false;
}

// Marks open edges that lie on a side of the grid, with the side number in the low bits: 0 for x =
// 0, 1 for z = height, 2 for x = width, 3 for z = 0. It must run after the neighbours are linked,
// because an edge that still has no neighbour is what it looks for. rcMergePolyMeshes decodes the
// same numbers.
void MarkPortals(PolyMesh& mesh, int32_t width, int32_t height)
{
    const int32_t nvp = mesh.vertsPerPoly;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        uint16_t* p = mesh.polys + size_t(i) * nvp * 2;
        for (int32_t j = 0; j < nvp; ++j)
        {
            if (p[j] == kMeshNullIndex)
                break;
            if (p[nvp + j] != kMeshNullIndex)
                continue;
            // The last corner closes the polygon. With four corners and nvp = 6, the edge at j = 3
            // finds an empty slot at 4 and runs back to corner 0.
            const int32_t next = (j + 1 >= nvp || p[j + 1] == kMeshNullIndex) ? 0 : j + 1;
            const uint16_t* va = mesh.verts + p[j] * 3;
            const uint16_t* vb = mesh.verts + p[next] * 3;
            // Both ends must lie on the same side. An edge from (0, 5) to (0, 9) becomes a portal
            // of side 0; one from (0, 5) to (3, 5) merely touches the side and stays open.
            if (va[0] == 0 && vb[0] == 0)
                p[nvp + j] = kPortalEdgeFlag | 0;
            else if (va[2] == height && vb[2] == height)
                p[nvp + j] = kPortalEdgeFlag | 1;
            else if (va[0] == width && vb[0] == width)
                p[nvp + j] = kPortalEdgeFlag | 2;
            else if (va[2] == 0 && vb[2] == 0)
                p[nvp + j] = kPortalEdgeFlag | 3;
        }
    }
}

bool CheckMeshLimits(BuildContext* context, const PolyMesh& mesh, const char* function)
{
    // 65535 vertices use the indices 0 to 65534, which leaves 0xFFFF free to mean an empty slot.
    if (mesh.vertCount > kMaxMeshIndex)
    {
        logMessage(context, kBuildLogError, "%s: The resulting mesh has too many vertices %d (max %d).", function,
            mesh.vertCount, kMaxMeshIndex);
        return false;
    }
    if (mesh.polyCount > kMaxMeshPolygons)
    {
        logMessage(context, kBuildLogError, "%s: The resulting mesh has too many polygons %d (max %d).", function,
            mesh.polyCount, kMaxMeshPolygons);
        return false;
    }
    return true;
}
} // namespace

// Fills the neighbour half of each polygon. Two polygons of the same winding run along a shared
// edge in opposite directions, so the first pass records edges that go from a lower to a higher
// vertex and the second matches those that go back. If polygon 0 has 4→9 and polygon 1 has 9→4,
// the record {4, 9} is filed under vertex 4, found from there by polygon 1, and each receives the
// other's number. False means that a working block could not be allocated, and polys is then
// unchanged.
bool LinkPolygonNeighbours(uint16_t* polys, int32_t polyCount, int32_t vertCount, int32_t vertsPerPoly)
{
    // vert holds the lower index first. poly and polyEdge give the polygon and edge position on
    // both sides; equal poly entries mean that the second side has not been found.
    struct Edge
    {
        int32_t vert[2];
        int32_t polyEdge[2];
        int32_t poly[2];
    };
    const int32_t maxEdges = polyCount * vertsPerPoly;
    // 32-bit links: a mesh of many polygons has more edge slots than 16 bits number.
    int32_t* firstEdge = AllocMeshArray<int32_t>(size_t(vertCount) + size_t(maxEdges), kBuildAllocTemporary);
    if (firstEdge == nullptr)
        return false;
    // Shares the block of firstEdge, so the single BuildFree of firstEdge releases both tables.
    int32_t* nextEdge = firstEdge + vertCount;
    Edge* edges = AllocMeshArray<Edge>(size_t(maxEdges), kBuildAllocTemporary);
    if (edges == nullptr)
    {
        BuildFree(firstEdge);
        return false;
    }
    for (int32_t i = 0; i < vertCount; ++i)
        firstEdge[i] = -1;
    int32_t edgeCount = 0;
    for (int32_t i = 0; i < polyCount; ++i)
    {
        const uint16_t* t = polys + size_t(i) * vertsPerPoly * 2;
        for (int32_t j = 0; j < vertsPerPoly; ++j)
        {
            if (t[j] == kMeshNullIndex)
                break;
            const int32_t v0 = t[j];
            const int32_t v1 = (j + 1 >= vertsPerPoly || t[j + 1] == kMeshNullIndex) ? t[0] : t[j + 1];
            if (v0 < v1)
            {
                // Naming polygon i on both sides marks the edge as open. The record then becomes
                // the head of the chain of its lower vertex.
                edges[edgeCount] = Edge{{v0, v1}, {j, 0}, {i, i}};
                nextEdge[edgeCount] = firstEdge[v0];
                firstEdge[v0] = edgeCount;
                ++edgeCount;
            }
        }
    }
    for (int32_t i = 0; i < polyCount; ++i)
    {
        const uint16_t* t = polys + size_t(i) * vertsPerPoly * 2;
        for (int32_t j = 0; j < vertsPerPoly; ++j)
        {
            if (t[j] == kMeshNullIndex)
                break;
            const int32_t v0 = t[j];
            const int32_t v1 = (j + 1 >= vertsPerPoly || t[j + 1] == kMeshNullIndex) ? t[0] : t[j + 1];
            if (v0 <= v1)
                continue;
            for (int32_t e = firstEdge[v1]; e != -1; e = nextEdge[e])
            {
                Edge& edge = edges[e];
                // A record that already has two polygons is passed over, so a further polygon on
                // the same two vertices can only pair with another open record.
                if (edge.vert[1] == v0 && edge.poly[0] == edge.poly[1])
                {
                    edge.poly[1] = i;
                    edge.polyEdge[1] = j;
                    break;
                }
            }
        }
    }
    for (int32_t i = 0; i < edgeCount; ++i)
    {
        const Edge& e = edges[i];
        // Open edges keep whatever entry they had. This is how portal codes copied by
        // rcMergePolyMeshes survive the linking.
        if (e.poly[0] == e.poly[1])
            continue;
        // The stride is two halves and the neighbours sit in the second. With six vertices per
        // polygon, edge 3 of polygon 2 is entry 2 * 12 + 6 + 3 = 33.
        polys[size_t(e.poly[0]) * vertsPerPoly * 2 + vertsPerPoly + e.polyEdge[0]] = uint16_t(e.poly[1]);
        polys[size_t(e.poly[1]) * vertsPerPoly * 2 + vertsPerPoly + e.polyEdge[1]] = uint16_t(e.poly[0]);
    }
    BuildFree(edges);
    BuildFree(firstEdge);
    return true;
}

// The mesh must arrive without arrays, as from AllocPolyMesh, because its pointers are overwritten
// and not freed. vertsPerPoly must be at least 3, since each triangle fills three corners. On
// failure, arrays allocated so far stay in the mesh for FreePolyMesh to release.
bool rcBuildPolyMesh(BuildContext* context, const ContourSet& contours, int32_t vertsPerPoly, PolyMesh& mesh)
{
    StartBuildTimer(context, kBuildTimerBuildPolyMesh);
    std::memcpy(mesh.boundsMin, contours.boundsMin, sizeof(mesh.boundsMin));
    std::memcpy(mesh.boundsMax, contours.boundsMax, sizeof(mesh.boundsMax));
    mesh.cellSize = contours.cellSize;
    mesh.cellHeight = contours.cellHeight;
    mesh.borderWidth = contours.borderWidth;
    const int32_t nvp = vertsPerPoly;

    int64_t maxVertices = 0;
    int64_t maxPolys = 0;
    int32_t maxVertsPerContour = 0;
    // Sizes the blocks for the worst case, in which no vertex is shared and no triangles merge; n
    // corners give n - 2 triangles. Contours of 4, 2 and 6 corners give 10 vertices, 2 + 4 = 6
    // polygons and a longest contour of 6, as the one with 2 corners is skipped.
    for (int32_t i = 0; i < contours.contourCount; ++i)
    {
        const int32_t count = contours.contours[i].vertCount;
        if (count < 3)
            continue;
        maxVertices += count;
        maxPolys += count - 2;
        maxVertsPerContour = std::max(maxVertsPerContour, count);
    }
    // The totals are 64-bit, so they can be compared here before anything narrows them to 32 bits.
    if (maxVertices > kMaxMeshContourVertices)
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMesh: Too many vertices %d.", int32_t(std::min<int64_t>(maxVertices, INT32_MAX)));
        return false;
    }

    MeshBuildWork work;
    work.vertexFlags = AllocMeshArray<uint8_t>(size_t(maxVertices), kBuildAllocTemporary);
    if (work.vertexFlags == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'vflags' (%d).", int32_t(maxVertices));
    std::memset(work.vertexFlags, 0, size_t(maxVertices));
    mesh.verts = AllocMeshArray<uint16_t>(size_t(maxVertices) * 3, kBuildAllocPersistent);
    if (mesh.verts == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'mesh.verts' (%d).", int32_t(maxVertices));
    mesh.polys = AllocMeshArray<uint16_t>(size_t(maxPolys) * nvp * 2, kBuildAllocPersistent);
    if (mesh.polys == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'mesh.polys' (%d).", int32_t(maxPolys) * nvp * 2);
    mesh.regs = AllocMeshArray<uint16_t>(size_t(maxPolys), kBuildAllocPersistent);
    if (mesh.regs == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'mesh.regs' (%d).", int32_t(maxPolys));
    mesh.areas = AllocMeshArray<uint8_t>(size_t(maxPolys), kBuildAllocPersistent);
    if (mesh.areas == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'mesh.areas' (%d).", int32_t(maxPolys));
    mesh.vertCount = 0;
    mesh.polyCount = 0;
    mesh.vertsPerPoly = nvp;
    mesh.polyCapacity = int32_t(maxPolys);
    std::memset(mesh.verts, 0, size_t(maxVertices) * 3 * sizeof(uint16_t));
    // Filling with 0xFF empties every corner and neighbour slot. Later loops stop at the first
    // empty corner, and an edge without a neighbour simply keeps this value.
    std::memset(mesh.polys, 0xFF, size_t(maxPolys) * nvp * 2 * sizeof(uint16_t));
    std::memset(mesh.regs, 0, size_t(maxPolys) * sizeof(uint16_t));
    std::memset(mesh.areas, 0, size_t(maxPolys));

    work.nextVert = AllocMeshArray<int32_t>(size_t(maxVertices), kBuildAllocTemporary);
    if (work.nextVert == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'nextVert' (%d).", int32_t(maxVertices));
    std::memset(work.nextVert, 0, size_t(maxVertices) * sizeof(int32_t));
    work.firstVert = AllocMeshArray<int32_t>(kVertexBuckets, kBuildAllocTemporary);
    if (work.firstVert == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'firstVert' (%d).", kVertexBuckets);
    // 0 is a valid vertex index, so an empty bucket needs -1.
    for (int32_t i = 0; i < kVertexBuckets; ++i)
        work.firstVert[i] = -1;
    work.indices = AllocMeshArray<int32_t>(size_t(maxVertsPerContour), kBuildAllocTemporary);
    if (work.indices == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'indices' (%d).", maxVertsPerContour);
    work.tris = AllocMeshArray<int32_t>(size_t(maxVertsPerContour) * 3, kBuildAllocTemporary);
    if (work.tris == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'tris' (%d).", maxVertsPerContour * 3);
    work.polys = AllocMeshArray<uint16_t>(size_t(maxVertsPerContour + 1) * nvp, kBuildAllocTemporary);
    if (work.polys == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'polys' (%d).", maxVertsPerContour * nvp);
    // The spare polygon behind the longest contour's worth; the fill for each contour below does
    // not touch it.
    uint16_t* scratch = work.polys + size_t(maxVertsPerContour) * nvp;

    for (int32_t i = 0; i < contours.contourCount; ++i)
    {
        const Contour& contour = contours.contours[i];
        if (contour.vertCount < 3)
            continue;
        // triangulate works on positions within the contour, so the table is reset here and takes
        // mesh indices only after the triangles are known.
        for (int32_t j = 0; j < contour.vertCount; ++j)
            work.indices[j] = j;
        int32_t triangles = triangulate(contour.vertCount, contour.verts, work.indices, work.tris);
        // A result of zero or less signals trouble, but its magnitude is still the number of
        // triangles written. Those are kept, so a bad contour costs a warning and not the whole
        // build.
        if (triangles <= 0)
        {
            logMessage(context, kBuildLogWarning, "rcBuildPolyMesh: Bad triangulation Contour %d.", i);
            triangles = -triangles;
        }
        for (int32_t j = 0; j < contour.vertCount; ++j)
        {
            const int32_t* v = contour.verts + j * 4;
            // Polygons of different contours can become neighbours only if they use the same
            // indices, so corners go through the shared table instead of being appended.
            work.indices[j] = AddMeshVertex(v[0], v[1], v[2], mesh.verts, work.firstVert, work.nextVert, mesh.vertCount);
            // The mark is only ever set here, so one flagged corner is enough for a vertex that
            // several contours use.
            if ((v[3] & kBorderVertexFlag) != 0)
                work.vertexFlags[work.indices[j]] = 1;
        }
        std::memset(work.polys, 0xFF, size_t(maxVertsPerContour) * nvp * sizeof(uint16_t));
        int32_t count = 0;
        for (int32_t j = 0; j < triangles; ++j)
        {
            const int32_t* t = work.tris + j * 3;
            // A triangle that names a corner twice has no area and would add a false edge to the
            // neighbour search.
            if (t[0] == t[1] || t[0] == t[2] || t[1] == t[2])
                continue;
            uint16_t* p = work.polys + size_t(count) * nvp;
            p[0] = uint16_t(work.indices[t[0]]);
            p[1] = uint16_t(work.indices[t[1]]);
            p[2] = uint16_t(work.indices[t[2]]);
            ++count;
        }
        if (count == 0)
            continue;
        // Joining two triangles needs at least four corners, so with nvp = 3 the triangles stand
        // as they are.
        if (nvp > 3)
            MergePolygonSet(work.polys, count, mesh.verts, nvp, scratch, nullptr, nullptr);
        for (int32_t j = 0; j < count; ++j)
        {
            if (mesh.polyCount >= mesh.polyCapacity)
            {
                logMessage(context, kBuildLogError, "rcBuildPolyMesh: Too many polygons %d (max:%d).", mesh.polyCount + 1,
                    mesh.polyCapacity);
                return false;
            }
            uint16_t* p = mesh.polys + size_t(mesh.polyCount) * nvp * 2;
            // Only the corner half is copied; the neighbour half keeps its empty fill until
            // LinkPolygonNeighbours.
            std::memcpy(p, work.polys + size_t(j) * nvp, size_t(nvp) * sizeof(uint16_t));
            mesh.regs[mesh.polyCount] = contour.region;
            mesh.areas[mesh.polyCount] = contour.area;
            ++mesh.polyCount;
        }
    }

    for (int32_t v = 0; v < mesh.vertCount; ++v)
    {
        // A flagged vertex that canRemoveVertex refuses stays in the mesh, and the build goes on.
        if (!work.vertexFlags[v] || !canRemoveVertex(context, mesh, uint16_t(v)))
            continue;
        // Removal can change the polygons as well as the vertices, and the arrays do not grow, so
        // their capacity is passed as the limit.
        if (!removeVertex(context, mesh, uint16_t(v), mesh.polyCapacity))
        {
            logMessage(context, kBuildLogError, "rcBuildPolyMesh: Failed to remove edge vertex %d.", v);
            return false;
        }
        // The vertices above v moved down one place; their flags follow them.
        for (int32_t j = v; j < mesh.vertCount; ++j)
            work.vertexFlags[j] = work.vertexFlags[j + 1];
        // Looks at the same place again. If vertices 5 and 6 are both flagged, removing 5 moves
        // the old 6 to place 5, and without this step it would be skipped.
        --v;
    }

    // Checked after the removals, which change the counts, and before linking, which stores
    // polygon numbers in 16 bits.
    if (!CheckMeshLimits(context, mesh, "rcBuildPolyMesh"))
        return false;
    if (!LinkPolygonNeighbours(mesh.polys, mesh.polyCount, mesh.vertCount, nvp))
    {
        logMessage(context, kBuildLogError, "rcBuildPolyMesh: Adjacency failed.");
        return false;
    }
    // Side codes are written only for a mesh with a border; otherwise open edges keep the empty
    // value.
    if (mesh.borderWidth > 0)
        MarkPortals(mesh, contours.width, contours.height);

    // Allocated last because the polygon count is final only now; the other arrays are sized for
    // the worst case.
    mesh.flags = AllocMeshArray<uint32_t>(size_t(mesh.polyCount), kBuildAllocPersistent);
    if (mesh.flags == nullptr)
        return ReportMeshOutOfMemory(context, "rcBuildPolyMesh: Out of memory 'mesh.flags' (%d).", mesh.polyCount);
    std::memset(mesh.flags, 0, size_t(std::max(mesh.polyCount, 1)) * sizeof(uint32_t));
    StopBuildTimer(context, kBuildTimerBuildPolyMesh);
    return true;
}

// With no inputs it succeeds and leaves the target untouched. The first input supplies
// vertsPerPoly and the cell sizes for the whole merge, so the others must agree: their polygons
// are read with that stride. As in rcBuildPolyMesh, the target must arrive without arrays and
// keeps those it got when a step fails.
bool rcMergePolyMeshes(BuildContext* context, PolyMesh** meshes, int32_t count, PolyMesh& mesh)
{
    if (count <= 0 || meshes == nullptr)
        return true;
    StartBuildTimer(context, kBuildTimerMergePolyMesh);
    mesh.vertsPerPoly = meshes[0]->vertsPerPoly;
    mesh.cellSize = meshes[0]->cellSize;
    mesh.cellHeight = meshes[0]->cellHeight;
    std::memcpy(mesh.boundsMin, meshes[0]->boundsMin, sizeof(mesh.boundsMin));
    std::memcpy(mesh.boundsMax, meshes[0]->boundsMax, sizeof(mesh.boundsMax));
    int64_t maxVerts = 0, maxPolys = 0;
    int32_t maxVertsPerMesh = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const PolyMesh& input = *meshes[i];
        // The merged bounds must be complete before the copy loop, which measures each input's
        // offset from them.
        for (int axis = 0; axis < 3; ++axis)
        {
            mesh.boundsMin[axis] = std::min(mesh.boundsMin[axis], input.boundsMin[axis]);
            mesh.boundsMax[axis] = std::max(mesh.boundsMax[axis], input.boundsMax[axis]);
        }
        maxVertsPerMesh = std::max(maxVertsPerMesh, input.vertCount);
        maxVerts += input.vertCount;
        maxPolys += input.polyCount;
    }
    const int32_t nvp = mesh.vertsPerPoly;
    // Every vertex must stay addressable by the merged mesh's 16-bit indices.
    if (maxVerts > kMaxMeshIndex || maxPolys > kMaxMeshPolygons)
    {
        // The sums count a vertex on a common seam once for each input. Two meshes of 40000
        // vertices are refused at 80000, even if welding would bring them below the limit.
        logMessage(context, kBuildLogError, "rcMergePolyMeshes: The resulting mesh has too many vertices %d or polygons %d (max %d, %d).",
            int32_t(maxVerts), int32_t(maxPolys), kMaxMeshIndex, kMaxMeshPolygons);
        return false;
    }
    mesh.vertCount = 0;
    mesh.polyCount = 0;
    mesh.verts = AllocMeshArray<uint16_t>(size_t(maxVerts) * 3, kBuildAllocPersistent);
    if (mesh.verts == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'mesh.verts' (%d).", int32_t(maxVerts) * 3);
    mesh.polys = AllocMeshArray<uint16_t>(size_t(maxPolys) * 2 * nvp, kBuildAllocPersistent);
    if (mesh.polys == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'mesh.polys' (%d).", int32_t(maxPolys) * 2 * nvp);
    std::memset(mesh.polys, 0xFF, size_t(maxPolys) * 2 * nvp * sizeof(uint16_t));
    mesh.regs = AllocMeshArray<uint16_t>(size_t(maxPolys), kBuildAllocPersistent);
    if (mesh.regs == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'mesh.regs' (%d).", int32_t(maxPolys));
    std::memset(mesh.regs, 0, size_t(maxPolys) * sizeof(uint16_t));
    mesh.areas = AllocMeshArray<uint8_t>(size_t(maxPolys), kBuildAllocPersistent);
    if (mesh.areas == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'mesh.areas' (%d).", int32_t(maxPolys));
    std::memset(mesh.areas, 0, size_t(maxPolys));
    mesh.flags = AllocMeshArray<uint32_t>(size_t(maxPolys), kBuildAllocPersistent);
    if (mesh.flags == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'mesh.flags' (%d).", int32_t(maxPolys));
    std::memset(mesh.flags, 0, size_t(maxPolys) * sizeof(uint32_t));
    mesh.polyCapacity = int32_t(maxPolys);

    MeshBuildWork work;
    work.nextVert = AllocMeshArray<int32_t>(size_t(maxVerts), kBuildAllocTemporary);
    if (work.nextVert == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'nextVert' (%d).", int32_t(maxVerts));
    std::memset(work.nextVert, 0, size_t(maxVerts) * sizeof(int32_t));
    work.firstVert = AllocMeshArray<int32_t>(kVertexBuckets, kBuildAllocTemporary);
    if (work.firstVert == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'firstVert' (%d).", kVertexBuckets);
    for (int32_t i = 0; i < kVertexBuckets; ++i)
        work.firstVert[i] = -1;
    work.vertexRemap = AllocMeshArray<uint16_t>(size_t(maxVertsPerMesh), kBuildAllocTemporary);
    if (work.vertexRemap == nullptr)
        return ReportMeshOutOfMemory(context, "rcMergePolyMeshes: Out of memory 'vremap' (%d).", maxVertsPerMesh);

    for (int32_t i = 0; i < count; ++i)
    {
        const PolyMesh& input = *meshes[i];
        // The distance between the minimum corners in whole cells. Adding 0.5 before the floor
        // rounds to the nearest: 16 units at a cell size of 0.5 give 32, and a quotient of 31.99
        // caused by float error gives 32 too.
        const uint16_t ox = uint16_t(std::floor((input.boundsMin[0] - mesh.boundsMin[0]) / mesh.cellSize + 0.5f));
        const uint16_t oz = uint16_t(std::floor((input.boundsMin[2] - mesh.boundsMin[2]) / mesh.cellSize + 0.5f));
        // These four tell whether the input reaches each outer side of the merged bounds; only
        // there can its portals still lead out.
        const bool isMinX = ox == 0;
        const bool isMinZ = oz == 0;
        const bool isMaxX = uint16_t(std::floor((mesh.boundsMax[0] - input.boundsMax[0]) / mesh.cellSize + 0.5f)) == 0;
        const bool isMaxZ = uint16_t(std::floor((mesh.boundsMax[2] - input.boundsMax[2]) / mesh.cellSize + 0.5f)) == 0;
        const bool onBorder = isMinX || isMinZ || isMaxX || isMaxZ;
        for (int32_t j = 0; j < input.vertCount; ++j)
        {
            const uint16_t* v = input.verts + j * 3;
            // Moving x and z onto the merged grid gives seam vertices of adjacent inputs equal
            // coordinates, so that they can share an index.
            work.vertexRemap[j] = AddMeshVertex(uint16_t(v[0] + ox), v[1], uint16_t(v[2] + oz), mesh.verts, work.firstVert,
                work.nextVert, mesh.vertCount);
        }
        for (int32_t j = 0; j < input.polyCount; ++j)
        {
            uint16_t* target = mesh.polys + size_t(mesh.polyCount) * 2 * nvp;
            const uint16_t* source = input.polys + size_t(j) * 2 * nvp;
            mesh.regs[mesh.polyCount] = input.regs[j];
            mesh.areas[mesh.polyCount] = input.areas[j];
            // An input may come without flags; its polygons then get 0.
            mesh.flags[mesh.polyCount] = input.flags != nullptr ? input.flags[j] : 0;
            ++mesh.polyCount;
            for (int32_t k = 0; k < nvp; ++k)
            {
                if (source[k] == kMeshNullIndex)
                    break;
                // Neighbour numbers are not carried over, since they count polygons within the
                // input. They are found anew after the loop.
                target[k] = work.vertexRemap[source[k]];
            }
            if (!onBorder)
                continue;
            for (int32_t k = nvp; k < nvp * 2; ++k)
            {
                const uint16_t entry = source[k];
                // The empty value has the portal bit set as well, so it has to be excluded
                // separately.
                if ((entry & kPortalEdgeFlag) == 0 || entry == kMeshNullIndex)
                    continue;
                const int32_t side = entry & 0xF;
                // A portal is kept only on an outer side. With two inputs side by side in x, the
                // left one keeps its side 0 codes but loses those of side 2, where linking can now
                // join it to the right one.
                if ((side == 0 && isMinX) || (side == 1 && isMaxZ) || (side == 2 && isMaxX) || (side == 3 && isMinZ))
                    target[k] = entry;
            }
        }
    }
    if (!LinkPolygonNeighbours(mesh.polys, mesh.polyCount, mesh.vertCount, nvp))
    {
        logMessage(context, kBuildLogError, "rcMergePolyMeshes: Adjacency failed.");
        return false;
    }
    StopBuildTimer(context, kBuildTimerMergePolyMesh);
    return true;
}

// Makes an independent copy with arrays of its own. The neighbour entries come along with polys,
// so no linking is needed. The destination's old pointers are overwritten and not freed, so it
// must arrive without arrays.
bool rcCopyPolyMesh(BuildContext* context, const PolyMesh& source, PolyMesh& destination)
{
    destination.vertCount = source.vertCount;
    destination.polyCount = source.polyCount;
    destination.vertsPerPoly = source.vertsPerPoly;
    std::memcpy(destination.boundsMin, source.boundsMin, sizeof(destination.boundsMin));
    std::memcpy(destination.boundsMax, source.boundsMax, sizeof(destination.boundsMax));
    destination.cellSize = source.cellSize;
    destination.cellHeight = source.cellHeight;
    destination.borderWidth = source.borderWidth;
    // The copy is sized to the polygons in use, whatever spare capacity the source had.
    destination.polyCapacity = source.polyCount;
    const size_t vertexValues = size_t(source.vertCount) * 3;
    const size_t polygonValues = size_t(source.polyCount) * 2 * source.vertsPerPoly;
    const size_t polygons = size_t(source.polyCount);
    destination.verts = AllocMeshArray<uint16_t>(vertexValues, kBuildAllocPersistent);
    if (destination.verts == nullptr)
        return ReportMeshOutOfMemory(context, "rcCopyPolyMesh: Out of memory 'dst.verts' (%d).", int32_t(vertexValues));
    destination.polys = AllocMeshArray<uint16_t>(polygonValues, kBuildAllocPersistent);
    if (destination.polys == nullptr)
        return ReportMeshOutOfMemory(context, "rcCopyPolyMesh: Out of memory 'dst.polys' (%d).", int32_t(polygonValues));
    destination.regs = AllocMeshArray<uint16_t>(polygons, kBuildAllocPersistent);
    if (destination.regs == nullptr)
        return ReportMeshOutOfMemory(context, "rcCopyPolyMesh: Out of memory 'dst.regs' (%d).", int32_t(polygons));
    destination.areas = AllocMeshArray<uint8_t>(polygons, kBuildAllocPersistent);
    if (destination.areas == nullptr)
        return ReportMeshOutOfMemory(context, "rcCopyPolyMesh: Out of memory 'dst.areas' (%d).", int32_t(polygons));
    destination.flags = AllocMeshArray<uint32_t>(polygons, kBuildAllocPersistent);
    if (destination.flags == nullptr)
        return ReportMeshOutOfMemory(context, "rcCopyPolyMesh: Out of memory 'dst.flags' (%d).", int32_t(polygons));
    // An empty source may have null arrays, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (vertexValues > 0)
        std::memcpy(destination.verts, source.verts, vertexValues * sizeof(uint16_t));
    if (polygonValues > 0)
        std::memcpy(destination.polys, source.polys, polygonValues * sizeof(uint16_t));
    if (polygons > 0)
    {
        std::memcpy(destination.regs, source.regs, polygons * sizeof(uint16_t));
        std::memcpy(destination.areas, source.areas, polygons);
        // A source without flags yields a copy whose flags are all 0.
        if (source.flags != nullptr)
            std::memcpy(destination.flags, source.flags, polygons * sizeof(uint32_t));
        else
            std::memset(destination.flags, 0, polygons * sizeof(uint32_t));
    }
    return true;
}
} // namespace NavBuild
