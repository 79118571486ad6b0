/*
 * Turns a build's prepared sources into the blob of one tile. Source triangles fill a voxel
 * heightfield, whose walkable spans are filtered, compacted, marked and eroded, then split into
 * regions, traced as contours and made into polygons with a detail mesh for the blob writer. Each
 * step reads what the one before left, so their order is fixed. When a step fails or leaves
 * nothing, the tile becomes a bare header. Tiles of one build write their own result entries and
 * share only the scratch slots and the overflow flag, both claimed through atomics.
 */
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Building/AreaMarking.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/DetailMesh.h"
#include "Runtime/Navigation/Building/Heightfield.h"
#include "Runtime/Navigation/Building/HeightfieldFilters.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/Rasterization.h"
#include "Runtime/Navigation/Building/Regions.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/SourceTriangles.h"
#include "Runtime/Navigation/Building/WalkableAreaFilters.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

namespace NavBuild
{
// Writes a header with all its counts at 0, so that a tile with nothing in it still reads as a
// valid one. Anything a half-finished build left in `out` is dropped.
void WriteEmptyTileBlob(int32_t tileX, int32_t tileZ, int32_t agentTypeID, dynamic_array<uint8_t>& out)
{
    out.clear();
    out.resize_initialized(sizeof(TileHeader), 0);
    TileHeader header = {};
    header.magic = kNavTileMagic;
    header.version = kNavTileVersion;
    header.tileX = tileX;
    header.tileY = tileZ;
    header.agentTypeID = agentTypeID;
    std::memcpy(out.data(), &header, sizeof(header));
}

namespace
{
// The records of one tile's chain, released however it ends.
struct TileRecords
{
    // Null until their step is reached. The destructor hands all five to their Free functions
    // however far the chain came, nulls included.
    Heightfield* heightfield = nullptr;
    CompactHeightfield* compact = nullptr;
    ContourSet* contours = nullptr;
    PolyMesh* mesh = nullptr;
    PolyMeshDetail* detail = nullptr;
    ~TileRecords()
    {
        FreeHeightfield(heightfield);
        FreePolyMesh(mesh);
        FreePolyMeshDetail(detail);
        FreeCompactHeightfield(compact);
        FreeContourSet(contours);
    }
};

// Compares x and z only, with both ends included: a source that just touches the tile's edge is
// kept. Height does not matter, as a tile is a cell of a flat grid.
bool OverlapsTileInPlan(const PreparedSource& source, const BuildConfig& tile)
{
    return tile.boundsMin[0] <= source.boundsMax[0] && tile.boundsMin[2] <= source.boundsMax[2]
        && source.boundsMin[0] <= tile.boundsMax[0] && source.boundsMin[2] <= tile.boundsMax[2];
}

// A source's area index as the tile's area values hold it: outside 0..31 it counts as 0.
int32_t SourceAreaIndex(const PreparedSource& source)
{
    return source.area <= 31 ? int32_t(source.area) : 0;
}

// A free scratch slot of the build for one tile, given back when the tile is done; with every slot
// taken, arrays of its own.
class TileScratchLease
{
public:
    // Takes the first free slot, so tiles built one after another reuse the same grown arrays.
    explicit TileScratchLease(NavMeshBuildState& state)
    {
        for (TileBuildScratch& slot : state.tileScratch)
        {
            // Set anew for each slot, because a failed exchange overwrites it with the value it
            // found.
            uint8_t free = 0;
            // The plain load passes over taken slots cheaply; the exchange decides when two tiles
            // want the same one. Its acquire pairs with the release in the destructor, so the
            // arrays are seen as the last holder left them.
            if (slot.taken.load(std::memory_order_relaxed) == 0
                && slot.taken.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
            {
                m_Slot = &slot;
                return;
            }
        }
        m_Slot = &m_Own;
    }
    ~TileScratchLease()
    {
        // Only a borrowed slot is given back; the lease's own arrays go with the lease.
        if (m_Slot != &m_Own)
            m_Slot->taken.store(0, std::memory_order_release);
    }
    // A copy would give the same slot back twice, or point into another lease's own arrays.
    TileScratchLease(const TileScratchLease&) = delete;
    TileScratchLease& operator=(const TileScratchLease&) = delete;
    TileBuildScratch& operator*() const { return *m_Slot; }

private:
    TileBuildScratch* m_Slot = nullptr;
    TileBuildScratch m_Own;
};

// Voxelizes each source that overlaps the tile, one at a time through the same three scratch
// arrays. False as soon as one source cannot be rasterized.
bool RasterizeSources(BuildContext& context, const NavMeshBuildState& state, const BuildConfig& tile, Heightfield& heightfield,
    TileBuildScratch& scratch)
{
    dynamic_array<float>& vertices = scratch.vertices;
    dynamic_array<int32_t>& triangles = scratch.triangles;
    dynamic_array<uint8_t>& areas = scratch.areas;
    for (const PreparedSource& source : state.sources)
    {
        // Modifier boxes have no surface; MarkModifierBoxes applies them once the heightfield is
        // compacted.
        if (source.kind == kPreparedSourceModifierBox || !OverlapsTileInPlan(source, tile))
            continue;
        // The counts below are taken from the whole arrays, so they must hold this source's
        // triangles alone.
        CollectSourceTriangles(source, vertices, triangles);
        const int32_t triangleCount = int32_t(triangles.size() / 3);
        if (triangleCount == 0)
            continue;
        const int32_t vertexCount = int32_t(vertices.size() / 3);
        const int32_t area = SourceAreaIndex(source);
        areas.resize_initialized(size_t(triangleCount), 0);
        if (area == kNotWalkableAreaIndex)
        {
            // A value of its own, and not the 0 of a steep triangle, lets ClearExcludedSpans find
            // these spans later.
            std::memset(areas.data(), kExcludedArea, areas.size());
        }
        else
        {
            // Zero first, so that triangles too steep for the slope test stay unwalkable.
            std::memset(areas.data(), 0, areas.size());
            MarkWalkableBySlope(&context, tile.walkableSlopeAngle, vertices.data(), vertexCount, triangles.data(), triangleCount,
                areas.data());
            // Walkable triangles carry the area as an offset: area 5 becomes kWalkableArea + 5,
            // which BuildTileBlob turns back into 5.
            for (uint8_t& value : areas)
                if (value == kWalkableArea)
                    value = uint8_t(kWalkableArea + area);
        }
        if (!RasterizeIndexedTriangles(&context, vertices.data(), vertexCount, triangles.data(), areas.data(), triangleCount,
                heightfield, tile.walkableClimb))
            return false;
    }
    return true;
}

// Counts spans of any area, walkable or not, by following each column's list.
int32_t CountSpans(const Heightfield& heightfield)
{
    int32_t count = 0;
    for (int32_t i = 0; i < heightfield.width * heightfield.height; ++i)
        for (const HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
            ++count;
    return count;
}

// Gives the cells inside each modifier box its area. A box is described by six planes, two for
// each of its axes, so that it may be turned freely.
void MarkModifierBoxes(BuildContext& context, const NavMeshBuildState& state, const BuildConfig& tile, CompactHeightfield& compact)
{
    for (const PreparedSource& source : state.sources)
    {
        if (source.kind != kPreparedSourceModifierBox || !OverlapsTileInPlan(source, tile))
            continue;
        const float* m = source.matrix.m_Data;
        const float t[3] = {m[12], m[13], m[14]};
        float planes[6 * 4];
        for (int32_t k = 0; k < 3; ++k)
        {
            // Row k of the array is the box's local axis k in world space.
            const float a[3] = {m[k * 4], m[k * 4 + 1], m[k * 4 + 2]};
            // The absolute value keeps a negative size from turning the planes inside out.
            const float h = std::fabs(source.size[k]) * 0.5f;
            // The centre's position along this axis. A point inside the box gives at most 0 on all
            // six planes. For an axis along x, centre 5 and size 6, the planes end in -8 and 2,
            // which bounds x to 2..8.
            const float at = a[0] * t[0] + a[1] * t[1] + a[2] * t[2];
            float* plus = planes + k * 8;
            float* minus = plus + 4;
            plus[0] = a[0];
            plus[1] = a[1];
            plus[2] = a[2];
            plus[3] = -at - h;
            minus[0] = -a[0];
            minus[1] = -a[1];
            minus[2] = -a[2];
            minus[3] = at - h;
        }
        const int32_t area = SourceAreaIndex(source);
        // Not-walkable boxes write 0 directly, since ClearExcludedSpans has already run by this
        // point.
        const uint8_t value = area == kNotWalkableAreaIndex ? uint8_t(0) : uint8_t(kWalkableArea + area);
        MarkAreaInConvexVolume(&context, source.boundsMin, source.boundsMax, planes, 6, value, compact);
    }
}

// Steps 3 to 15 of one tile; false for the empty tile.
bool BuildTileBlob(NavMeshBuildState& state, const BuildConfig& tile, int32_t tx, int32_t tz, dynamic_array<uint8_t>& out,
    TileBuildStats& stats)
{
    // Declared first and so released last: the arrays stay leased until the writer has used
    // treeItems.
    const TileScratchLease scratch(state);
    // Messages and timings of runtime builds are not kept.
    BuildContext context;
    TileRecords records;
    records.heightfield = AllocHeightfield();
    records.mesh = AllocPolyMesh();
    records.detail = AllocPolyMeshDetail();
    records.contours = AllocContourSet();
    if (records.heightfield == nullptr || records.mesh == nullptr || records.detail == nullptr || records.contours == nullptr)
        return false;
    if (!InitHeightfield(&context, *records.heightfield, tile.width, tile.height, tile.boundsMin, tile.boundsMax, tile.cellSize,
            tile.cellHeight))
        return false;
    if (!RasterizeSources(context, state, tile, *records.heightfield, *scratch))
        return false;
    // Excluded spans are cleared before the filters look at them. The step filter can make spans
    // walkable again, so the ledge and headroom filters follow it and have the last word.
    ClearExcludedSpans(&context, *records.heightfield);
    PropagateWalkableOverSteps(&context, tile.walkableClimb, *records.heightfield);
    RemoveLedgeSpans(&context, tile.walkableHeight, tile.walkableClimb, *records.heightfield);
    RemoveLowHeadroomSpans(&context, tile.walkableHeight, *records.heightfield);
    stats.spans = CountSpans(*records.heightfield);
    // No source reached the tile, so there is nothing to compact.
    if (stats.spans == 0)
        return false;

    records.compact = AllocCompactHeightfield();
    if (records.compact == nullptr
        || !rcBuildCompactHeightfield(&context, tile.walkableHeight, tile.walkableClimb, *records.heightfield, *records.compact))
        return false;
    stats.compactSpans = records.compact->spanTotal;
    // Marked before the erosion, so that the agent's radius is also kept around not-walkable
    // boxes.
    MarkModifierBoxes(context, state, tile, *records.compact);
    if (!erodeWalkableArea(&context, tile.walkableRadius, *records.compact))
        return false;
    // Merge area 0: a region touching unwalkable space never merges, so tiles do not depend on
    // how large their neighbours' pieces are.
    if (!BuildMonotoneRegionsNoMerge(&context, *records.compact, tile.borderSize, tile.minRegionArea))
        return false;
    stats.regions = records.compact->regionMax;
    if (!rcBuildContours(&context, *records.compact, tile.maxSimplificationError, 0, *records.contours, kContourTessellateWallEdges))
        return false;
    stats.contours = records.contours->contourCount;
    // Spans without walkable ground end here, as for a ramp that is too steep.
    if (records.contours->contourCount == 0)
        return false;
    // At most 6 corners for a polygon.
    if (!rcBuildPolyMesh(&context, *records.contours, 6, *records.mesh))
        return false;
    PolyMesh& mesh = *records.mesh;
    stats.polygons = mesh.polyCount;
    for (int32_t i = 0; i < mesh.polyCount; ++i)
    {
        // Takes off the offset given during rasterization or marking: kWalkableArea + 5 becomes
        // area 5 with flag 32. The mask keeps the shift below 32.
        const uint8_t area = uint8_t((mesh.areas[i] - kWalkableArea) & 31);
        mesh.areas[i] = area;
        mesh.flags[i] = 1u << area;
    }
    if (!rcBuildPolyMeshDetail(&context, mesh, *records.compact, tile.detailSampleDist, tile.detailSampleMaxError, *records.detail))
        return false;

    const PolyMeshDetail& detail = *records.detail;
    stats.detailVertices = detail.vertCount;
    stats.detailTriangles = detail.triCount;
    // The number of detail vertices is known only now, and the writer must not see a mesh that its
    // 16-bit base cannot count.
    if (!DetailVerticesFitTile(mesh, detail))
    {
        ReportDetailOverflowOnce(state, tx, tz);
        return false;
    }
    TileBuildInput input;
    input.meshVertices = mesh.verts;
    input.meshVertexCount = mesh.vertCount;
    input.meshPolygons = mesh.polys;
    input.polygonFlags = mesh.flags;
    input.polygonAreas = mesh.areas;
    input.polygonCount = mesh.polyCount;
    input.slotsPerPolygon = mesh.vertsPerPoly;
    // The writer takes the ranges as plain 32-bit numbers, so DetailSubMesh must consist of
    // nothing else.
    input.detailRanges = reinterpret_cast<const uint32_t*>(detail.meshes);
    input.detailVertices = detail.verts;
    input.detailVertexCount = detail.vertCount;
    input.detailTriangles = reinterpret_cast<const uint8_t*>(detail.tris);
    input.detailTriangleCount = detail.triCount;
    input.agentTypeID = state.settings.agentTypeID;
    input.tileX = tx;
    input.tileY = tz;
    // Taken from the polygon mesh and not from the tile's configuration, because the mesh's
    // vertices are counted from these bounds.
    std::memcpy(input.boundsMin, mesh.boundsMin, sizeof(input.boundsMin));
    std::memcpy(input.boundsMax, mesh.boundsMax, sizeof(input.boundsMax));
    // World units from the settings, not the rounded voxel counts in the configuration.
    input.agentHeight = state.settings.agentHeight;
    input.agentRadius = state.settings.agentRadius;
    input.agentClimb = state.settings.agentClimb;
    input.cellSize = tile.cellSize;
    input.cellHeight = tile.cellHeight;
    input.buildTree = true;
    return WriteTileBlob(input, out, &(*scratch).treeItems);
}
} // namespace

// Sums, over the polygons, the detail vertices beyond their corners. A polygon of 3 corners and 8
// detail vertices adds 5.
bool DetailVerticesFitTile(const PolyMesh& mesh, const PolyMeshDetail& detail)
{
    int64_t extra = 0;
    for (int32_t i = 0; i < mesh.polyCount && i < detail.meshCount; ++i)
    {
        // Each polygon takes twice vertsPerPoly slots, with its corners in the first half.
        const uint16_t* polygon = mesh.polys + size_t(i) * 2 * size_t(mesh.vertsPerPoly);
        int32_t corners = 0;
        // A full polygon has no null slot, so the slot count ends the search as well.
        while (corners < mesh.vertsPerPoly && polygon[corners] != kMeshNullIndex)
            ++corners;
        // Held at 0, so that a polygon with fewer detail vertices than corners cannot make room
        // for another. The 64-bit sum cannot overflow.
        extra += std::max<int64_t>(0, int64_t(detail.meshes[i].vertCount) - corners);
    }
    return extra <= 0xFFFF;
}

void ReportDetailOverflowOnce(NavMeshBuildState& state, int32_t tileX, int32_t tileZ)
{
    // The exchange lets exactly one caller see 0, even when tiles overflow at the same moment.
    // Relaxed order is enough, as the flag guards no other data.
    if (state.detailOverflowReported.exchange(1, std::memory_order_relaxed) != 0)
        return;
    ReportError(FormatString("NavMeshBuilder: tile (%d, %d) has too many detail vertices and was left empty", tileX, tileZ).c_str());
}

void BuildNavMeshTile(NavMeshBuildState* state, uint32_t tileIndex)
{
    BuildNavMeshTileCounted(state, tileIndex, nullptr);
}

// Builds one tile into the result entry of the same index, so `results` must be at least as long
// as `tiles`. `stats` may be null.
void BuildNavMeshTileCounted(NavMeshBuildState* state, uint32_t tileIndex, TileBuildStats* stats)
{
    TileBuildStats counted;
    // Checked once, before anything is written: a cancelled call leaves both the blob and `stats`
    // as they were.
    if (state->cancel.load(std::memory_order_acquire) != 0)
        return;
    const TileCoordinate coordinate = state->tiles[tileIndex];
    dynamic_array<uint8_t>& out = state->results[tileIndex].blob;
    BuildConfig tile;
    // A tile outside the bounds fails the clip and skips the chain; it gets the same header as a
    // tile whose chain gave up.
    if (!ClipBuildConfigToTile(state->config, coordinate.x, coordinate.z, tile)
        || !BuildTileBlob(*state, tile, coordinate.x, coordinate.z, out, counted))
        WriteEmptyTileBlob(coordinate.x, coordinate.z, state->settings.agentTypeID, out);
    // Filled for an empty tile too: the counts reached before the chain stopped show how far it
    // came, and the rest keep their initial values.
    if (stats != nullptr)
        *stats = counted;
}
} // namespace NavBuild
