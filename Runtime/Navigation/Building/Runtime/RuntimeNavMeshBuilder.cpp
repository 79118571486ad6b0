/*
 * Rebuilds only the tiles of a navigation asset whose inputs changed. PrepareSources turns the
 * caller's sources into records holding geometry references, then BuildNavMeshData moves them into
 * the asset's space, hashes each grid tile and compares the hashes with those stored. Tiles with a
 * new hash go to jobs, stored tiles whose hash no longer turns up go on a removal list, and
 * ApplyBuildResults hands both to the asset and the apply target. The steps share one
 * NavMeshBuildState, whose tile fence has to be synced before results are read or the state is
 * freed.
 */
#include "Runtime/Navigation/Building/Runtime/RuntimeNavMeshBuilder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Building/Runtime/BuildGrid.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshTileData.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace NavBuild
{
namespace
{
// The settings as 56 bytes with zero padding, so that equal settings hash equal.
void CopySettingsZeroPadded(const NavMeshBuildSettings& from, NavMeshBuildSettings& to)
{
    // Member assignment need not write the padding bytes, so they are zeroed first. A field added
    // to the settings has to be copied here too, or it stays zero and changes no tile hash.
    std::memset(static_cast<void*>(&to), 0, sizeof(to));
    to.agentTypeID = from.agentTypeID;
    to.agentRadius = from.agentRadius;
    to.agentHeight = from.agentHeight;
    to.agentSlope = from.agentSlope;
    to.agentClimb = from.agentClimb;
    to.ledgeDropHeight = from.ledgeDropHeight;
    to.maxJumpAcrossDistance = from.maxJumpAcrossDistance;
    to.minRegionArea = from.minRegionArea;
    to.manualCellSize = from.manualCellSize;
    to.cellSize = from.cellSize;
    to.manualTileSize = from.manualTileSize;
    to.tileSize = from.tileSize;
    to.accuratePlacement = from.accuratePlacement;
    to.debug = from.debug;
}

struct HashChain
{
    uint64_t word0 = 0;
    uint64_t word1 = 0;
    // The words left by one call seed the next, so the result depends on the order of the feeds as
    // well as on their bytes.
    void Feed(const void* data, size_t length) { SpookyHash128(data, length, &word0, &word1); }
};

void HashTile(NavMeshBuildState& state, uint32_t index)
{
    Hash128& hash = state.results[index].hash;
    // Both early returns leave the default hash, which BuildNavMeshData filters out as a tile with
    // nothing to build. A cancel during this pass can therefore put stored tiles on the removal
    // list, which is why ApplyBuildResults checks the cancel flag before using that list.
    hash = Hash128();
    if (state.cancel.load(std::memory_order_acquire) != 0)
        return;
    const TileCoordinate coordinate = state.tiles[index];
    BuildConfig tile;
    if (!ClipBuildConfigToTile(state.config, coordinate.x, coordinate.z, tile))
        return;
    static_assert(sizeof(NavMeshBuildSettings) == 56, "the settings hash as their 56 bytes");
    HashChain chain;
    chain.Feed(&state.settings, sizeof(NavMeshBuildSettings));
    // With the coordinate in the hash, two tiles of identical content at different places still
    // hash differently, so a hash match alone identifies a stored tile.
    chain.Feed(&coordinate.x, 4);
    chain.Feed(&coordinate.z, 4);
    chain.Feed(tile.boundsMin, 12);
    chain.Feed(tile.boundsMax, 12);
    const MinMaxAABB tileBox(Vector3f(tile.boundsMin[0], tile.boundsMin[1], tile.boundsMin[2]),
        Vector3f(tile.boundsMax[0], tile.boundsMax[1], tile.boundsMax[2]));
    bool any = false;
    for (uint32_t k = state.tileSourceStarts[index]; k < state.tileSourceStarts[index + 1]; ++k)
    {
        const PreparedSource& source = state.sources[state.tileSources[k]];
        const MinMaxAABB box(Vector3f(source.boundsMin[0], source.boundsMin[1], source.boundsMin[2]),
            Vector3f(source.boundsMax[0], source.boundsMax[1], source.boundsMax[2]));
        // The candidate list is generous, so this exact test decides. Without it a source just
        // outside the tile would alter the hash and force a needless rebuild.
        if (!IntersectMinMaxAABBTest(box, tileBox))
            continue;
        any = true;
        // Sources are fed in list order, so the same sources in another order give another hash.
        // The matrix is already relative to the asset here.
        chain.Feed(source.matrix.m_Data, 64);
        chain.Feed(&source.area, 1);
        chain.Feed(&source.kind, 1);
        if (source.kind != kPreparedSourceMesh)
        {
            chain.Feed(source.size, 12);
            continue;
        }
        if (source.geometry == nullptr)
            continue;
        VertexData& vertices = source.geometry->m_VertexData;
        const uint8_t* positions = vertices.GetChannelDataPtr(kVertexChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kVertexChannelVertex);
        // Positions may be interleaved with other channels, so 12 bytes are taken per stride.
        // Changes to normals or other channels leave the hash alone.
        for (uint32_t v = 0; positions != nullptr && v < vertices.GetVertexCount(); ++v)
            chain.Feed(positions + size_t(v) * stride, 12);
        chain.Feed(source.geometry->m_IndexBuffer.data(), source.geometry->m_IndexBuffer.size());
    }
    // A tile touched by no source keeps the default hash: it is not built, and a tile stored for
    // that place earlier loses its match and is removed.
    if (!any)
        return;
    hash.hashData.u64[0] = chain.word0;
    hash.hashData.u64[1] = chain.word1;
}

// The listed tiles, along one axis of the grid, whose bordered boxes a source spanning low..high
// on that axis may reach. Tile t's box spans at most (t × tileCells - border) to ((t + 1) ×
// tileCells + border) cells; a cell more on each side keeps rounding from dropping a tile (the hash
// tests each candidate exactly). Non-finite spans reach every tile.
struct TileSpan
{
    // Both ends are inclusive; a span whose last is below its first covers no tile.
    int32_t first;
    int32_t last;
};

TileSpan CandidateTileSpan(float low, float high, double tileCells, double border, double cellSize, int32_t first, int32_t last)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        return TileSpan{first, last};
    // With 64 cells a tile, a border of 4 and cells of 0.5, a source from 40 to 50 spans cells 80
    // to 100. The first tile is ceil(75 / 64 - 1) = 1 and the last floor(105 / 64) = 1, so only
    // tile 1 is a candidate.
    const double from = std::ceil((double(low) / cellSize - border - 1.0) / tileCells - 1.0);
    const double to = std::floor((double(high) / cellSize + border + 1.0) / tileCells);
    TileSpan span{first, last};
    // The limits are compared as doubles before the cast, because converting a value outside the
    // int32_t range is undefined. A source wholly beyond the grid ends up with an empty span, and
    // the loops over it do not run.
    if (from > double(first))
        span.first = from > double(last) ? last + 1 : int32_t(from);
    if (to < double(last))
        span.last = to < double(first) ? first - 1 : int32_t(to);
    return span;
}

// Each tile's candidate sources, found per source from its box rather than by testing every source
// for every tile, so the hash pass grows with the sources near each tile. The tiles are listed
// row by row (z outer, x inner) over the grid's rectangle.
void ListTileSources(NavMeshBuildState& state)
{
    const size_t tileCount = state.tiles.size();
    state.tileSourceStarts.clear();
    // The extra entry lets tile k's range end at entry k + 1 for the last tile as well.
    state.tileSourceStarts.resize_initialized(tileCount + 1, 0);
    state.tileSources.clear();
    if (tileCount == 0)
        return;
    // The first and last entries are opposite corners of the rectangle, which holds only while the
    // list is a full row-by-row grid. It therefore has to run before BuildNavMeshData compacts the
    // tile list.
    const TileCoordinate first = state.tiles[0], last = state.tiles[tileCount - 1];
    const size_t columns = size_t(last.x - first.x + 1);
    const double tileCells = double(state.config.tileSize), border = double(state.config.borderSize);
    const double cellSize = double(state.config.cellSize);
    dynamic_array<TileSpan> spans(kMemTempAlloc);
    spans.resize_uninitialized(state.sources.size() * 2);
    for (size_t s = 0; s < state.sources.size(); ++s)
    {
        const PreparedSource& source = state.sources[s];
        spans[2 * s] = CandidateTileSpan(source.boundsMin[0], source.boundsMax[0], tileCells, border, cellSize, first.x, last.x);
        spans[2 * s + 1] = CandidateTileSpan(source.boundsMin[2], source.boundsMax[2], tileCells, border, cellSize, first.z, last.z);
        // Each count goes one entry late, so that the running sum below turns counts into starts.
        // Counts of 2, 0 and 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5.
        for (int32_t z = spans[2 * s + 1].first; z <= spans[2 * s + 1].last; ++z)
            for (int32_t x = spans[2 * s].first; x <= spans[2 * s].last; ++x)
                ++state.tileSourceStarts[size_t(z - first.z) * columns + size_t(x - first.x) + 1];
    }
    for (size_t k = 0; k < tileCount; ++k)
        state.tileSourceStarts[k + 1] += state.tileSourceStarts[k];
    state.tileSources.resize_uninitialized(state.tileSourceStarts[tileCount]);
    // Filled in source order; each tile's start moves on to the next tile's and is moved back after.
    for (size_t s = 0; s < state.sources.size(); ++s)
        for (int32_t z = spans[2 * s + 1].first; z <= spans[2 * s + 1].last; ++z)
            for (int32_t x = spans[2 * s].first; x <= spans[2 * s].last; ++x)
                state.tileSources[state.tileSourceStarts[size_t(z - first.z) * columns + size_t(x - first.x)]++] = uint32_t(s);
    // Filling has advanced the starts 0, 2, 2, 5 to 2, 2, 5, 5. Shifting them up by one entry
    // restores them, and going from the end down keeps each value from being overwritten before it
    // is read.
    for (size_t k = tileCount; k > 0; --k)
        state.tileSourceStarts[k] = state.tileSourceStarts[k - 1];
    state.tileSourceStarts[0] = 0;
}

void HashTileJob(void* data, uint32_t index)
{
    HashTile(*static_cast<NavMeshBuildState*>(data), index);
}

void BuildTileJob(void* data, uint32_t index)
{
    NavMeshBuildState* state = static_cast<NavMeshBuildState*>(data);
    BuildNavMeshTile(state, index);
    // A tile left without a blob is not counted, so the count can stay below the number of
    // results. Relaxed order is enough because the count publishes no data; the blobs are read
    // after the tile fence is synced.
    if (!state->results[index].blob.empty())
        state->builtTiles.fetch_add(1, std::memory_order_relaxed);
}

// Passed along with the tile jobs so that geometry references are dropped once the tiles no longer
// need them, rather than when the state is freed. A later ReleaseSources on the same state finds
// an empty list.
void ReleaseSourcesJob(void* data)
{
    ReleaseSources(*static_cast<NavMeshBuildState*>(data));
}

bool HoldsHash(const dynamic_array<NavMeshTileData>& tiles, const Hash128& hash)
{
    for (const NavMeshTileData& tile : tiles)
        if (tile.m_Hash == hash)
            return true;
    return false;
}

bool ResultsHoldHash(const NavMeshBuildState& state, const Hash128& hash)
{
    for (const TileBuildResult& result : state.results)
        if (result.hash == hash)
            return true;
    return false;
}
} // namespace

// The caller owns the state and returns it through FreeBuildState, which matches this allocation
// and its label.
NavMeshBuildState* CreateBuildState()
{
    void* memory = AllocateMemory(sizeof(NavMeshBuildState), alignof(NavMeshBuildState), kMemAI);
    NavMeshBuildState* state = new (memory) NavMeshBuildState();
    CopySettingsZeroPadded(NavMeshBuildSettings(), state->settings);
    return state;
}

void FreeBuildState(NavMeshBuildState* state)
{
    if (state == nullptr)
        return;
    // Tile jobs use the state, so they must finish before anything in it goes. The sources hold
    // plain pointers that the destructor would not release, hence the explicit release before it.
    SyncFence(state->tileFence);
    ReleaseSources(*state);
    state->~NavMeshBuildState();
    FreeMemory(state, kMemAI);
}

// Appends to the state's sources, leaving their matrices in world space. The asset's placement is
// stored beside them so that BuildNavMeshData can convert them later without reading the asset.
void PrepareSources(NavMeshBuildState& state, const NavMeshBuildSource* sources, size_t count, const Vector3f& assetPosition,
    const Quaternionf& assetRotation, const AABB& localBounds)
{
    state.sources.reserve(state.sources.size() + count);
    state.assetPosition = assetPosition;
    state.assetRotation = assetRotation;
    dynamic_array<TerrainPatchMeshPiece> pieces(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        PreparedSource prepared;
        prepared.matrix = source.transform;
        // Areas beyond the 32 the masks hold count as the default area.
        prepared.area = uint8_t(source.area >= 0 && source.area < 32 ? source.area : 0);
        std::memcpy(prepared.size, source.size, sizeof(prepared.size));
        if (source.shape == kBuildSourceMesh)
        {
            Object* object = source.sourceObjectID != 0 ? ResolveInstanceID(source.sourceObjectID) : nullptr;
            if (object == nullptr || !object->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
            {
                // A source that cannot be used is reported and skipped while the rest go on. The
                // index is the position in the caller's array, which can differ from the position
                // in the prepared list.
                ReportError(FormatString("RuntimeNavMeshBuilder. Source Mesh missing at index: %i", int32_t(i)).c_str());
                continue;
            }
            Mesh& mesh = *static_cast<Mesh*>(object);
            if (!mesh.IsReadable())
            {
                ReportError(FormatString("RuntimeNavMeshBuilder: Source mesh %s is skipped because it does not allow read access",
                    mesh.GetName()).c_str());
                continue;
            }
            const AABB& bounds = mesh.GetBounds();
            prepared.kind = kPreparedSourceMesh;
            for (int32_t axis = 0; axis < 3; ++axis)
            {
                prepared.geometryCentre[axis] = bounds.m_Center[axis];
                prepared.geometryExtent[axis] = bounds.m_Extent[axis];
            }
            // The acquired reference belongs to the list entry from here on. Copying a
            // PreparedSource counts nothing, so exactly one copy may be kept per reference.
            prepared.geometry = mesh.AcquireSharedGeometry();
            state.sources.push_back(prepared);
        }
        else if (source.shape == kBuildSourceTerrain)
        {
            TerrainModuleInterface& terrains = GetTerrainModuleInterface();
            if (!terrains.IsModulePresent())
                continue;
            Matrix4x4f assetToWorld;
            assetToWorld.SetTR(assetPosition, assetRotation);
            AABB worldBounds;
            // The build bounds are in the asset's space while terrain pieces are collected by a
            // world box. For a rotated asset this box encloses the turned bounds and so can take
            // in pieces beyond them.
            TransformAABBByCorners(localBounds, assetToWorld, worldBounds);
            const Vector3f terrainPosition(source.transform.m_Data[12], source.transform.m_Data[13], source.transform.m_Data[14]);
            // The array is reused between terrains; emptying it keeps pieces whose references were
            // already handed over from being taken twice.
            pieces.clear();
            Object* terrainData = source.sourceObjectID != 0 ? ResolveInstanceID(source.sourceObjectID) : nullptr;
            terrains.CollectTerrainPatchMeshData(terrainData, terrainPosition, worldBounds, pieces);
            for (const TerrainPatchMeshPiece& piece : pieces)
            {
                if (piece.geometry == nullptr)
                    continue;
                PreparedSource patch = prepared;
                patch.kind = kPreparedSourceMesh;
                for (int32_t axis = 0; axis < 3; ++axis)
                {
                    // The matrix adds the terrain's position again, so it is taken off here. With
                    // an unrotated terrain at x = 100, a piece centred at 130 is stored as 30 and
                    // maps back to 130.
                    patch.geometryCentre[axis] = piece.centre[axis] - terrainPosition[axis];
                    patch.geometryExtent[axis] = piece.extent[axis];
                }
                patch.geometry = piece.geometry; // the piece's reference becomes the build's
                state.sources.push_back(patch);
            }
        }
        else
        {
            // Unknown shapes are kept: the build reports them once it computes their bounds.
            prepared.kind = uint8_t(source.shape >= 0 && source.shape <= 0xFF ? source.shape : 0xFF);
            // Shapes that do not fit a byte became 0xFF, since a plain cast would wrap 258 to 2
            // and pass it off as a box.
            state.sources.push_back(prepared);
        }
    }
}

// Returns false only when the grid is refused. On true the tile jobs may still be running, so the
// state has to stay alive until its fence is synced. The source matrices are converted in place,
// so a state goes through here once per preparation; a second pass would apply the asset's inverse
// placement twice.
bool BuildNavMeshData(const dynamic_array<NavMeshTileData>& storedTiles, NavMeshBuildState& state, const NavMeshBuildSettings& settings,
    const float* centre, const float* extent)
{
    CopySettingsZeroPadded(settings, state.settings);
    Matrix4x4f worldToLocal;
    worldToLocal.SetTRInverse(state.assetPosition, state.assetRotation);
    for (PreparedSource& source : state.sources)
    {
        source.matrix = worldToLocal * source.matrix;
        if (!ComputePreparedSourceBounds(source))
        {
            ReportError(FormatString("RuntimeNavMeshBuilder. Unknown source type: %i\n", int32_t(source.kind)).c_str());
            // The unknown source stays in the list with a zero-sized box at the asset's origin, so
            // later steps read defined bounds.
            std::memset(source.boundsMin, 0, sizeof(source.boundsMin));
            std::memset(source.boundsMax, 0, sizeof(source.boundsMax));
        }
    }
    state.removals.clear();
    state.builtTiles.store(0, std::memory_order_relaxed);
    const BuildGridOutcome outcome = PrepareBuildGrid(state, centre, extent);
    if (outcome == BuildGridOutcome::kRefused)
        return false;
    if (outcome == BuildGridOutcome::kNothing)
    {
        // With nothing to build, every stored tile is listed for removal, and applying the results
        // empties the asset of them. No tile job is scheduled on this path, so the fence is
        // cleared.
        for (int32_t i = 0; i < int32_t(storedTiles.size()); ++i)
            state.removals.push_back(i);
        ReleaseSources(state);
        ClearFenceWithoutSync(state.tileFence);
        return true;
    }

    ListTileSources(state);
    JobFence hashFence;
    ScheduleJobForEach(hashFence, &HashTileJob, &state, uint32_t(state.tiles.size()));
    // The comparison below needs all hashes, so the calling thread waits here. Only the tile
    // builds outlast this function.
    SyncFence(hashFence);
    state.tileSourceStarts.clear();
    state.tileSources.clear();

    // This has to come before the compaction below, which overwrites and cuts off the hashes of
    // unchanged tiles. With A, B, C stored and B, C, D computed, A is removed and only D is built;
    // after the compaction B and C would look stale as well.
    for (int32_t i = 0; i < int32_t(storedTiles.size()); ++i)
        if (!ResultsHoldHash(state, storedTiles[size_t(i)].m_Hash))
            state.removals.push_back(i);
    size_t kept = 0;
    for (size_t i = 0; i < state.tiles.size(); ++i)
    {
        const Hash128 hash = state.results[i].hash;
        if (!hash.IsValid() || HoldsHash(storedTiles, hash))
            continue;
        // The write position never passes the read position, so moving entries down loses none
        // that is still to be examined.
        state.tiles[kept] = state.tiles[i];
        state.results[kept].hash = hash;
        ++kept;
    }
    state.tiles.resize_uninitialized(kept);
    state.results.resize_initialized(kept);
    // BuildTileJob takes a non-empty blob as a built tile, so each one has to start empty.
    for (TileBuildResult& result : state.results)
        result.blob.clear();

    if (kept == 0)
    {
        ReleaseSources(state);
        ClearFenceWithoutSync(state.tileFence);
        return true;
    }
    ScheduleJobForEach(state.tileFence, &BuildTileJob, &state, uint32_t(kept), &ReleaseSourcesJob);
    return true;
}

void ApplyBuildResults(NavMeshData& asset, NavMeshBuildState& state, const AABB& localBounds, BuildApplyTarget* target)
{
    SyncFence(state.tileFence);
    // A cancelled build's results are partial: applying them would drop stored tiles for tiles
    // never built.
    if (state.cancel.load(std::memory_order_acquire) != 0)
        return;
    // Nothing changed, so the asset also keeps its previous source bounds and settings.
    if (state.removals.empty() && state.results.empty())
        return;
    dynamic_array<int32_t> handles(kMemTempAlloc);
    // Without a target the handle list stays empty, and neither loop over it touches the null
    // pointer.
    if (target != nullptr)
        target->GetDataHandles(asset, handles);
    // The removals index the asset's current tile list, so the target gets them before UpdateTiles
    // changes it. The new indices exist only after that call, so the additions come last.
    for (int32_t handle : handles)
        target->RemoveDataTiles(handle, state.removals);
    dynamic_array<NavMeshTileData> added(kMemTempAlloc);
    for (TileBuildResult& result : state.results)
    {
        NavMeshTileData tile;
        // The blobs are moved out of the state, so its results can be applied only once.
        tile.m_MeshData = std::move(result.blob);
        tile.m_Hash = result.hash;
        added.push_back(std::move(tile));
    }
    dynamic_array<int32_t> newIndices(kMemTempAlloc);
    asset.UpdateTiles(state.removals, added, newIndices);
    asset.SetSourceBounds(localBounds);
    asset.GetBuildSettings() = state.settings;
    for (int32_t handle : handles)
        target->AddDataTiles(handle, newIndices);
}

// Tile jobs already past their check of the flag run to the end and the others stop early. After
// the wait no tile job uses the state, but it still has to be freed by its owner.
void CancelBuild(NavMeshBuildState* state)
{
    if (state == nullptr)
        return;
    state->cancel.store(1, std::memory_order_release);
    SyncFence(state->tileFence);
}

bool IsBuildDone(const NavMeshBuildState* state)
{
    return state == nullptr || IsFenceDone(state->tileFence);
}

float GetBuildProgress(const NavMeshBuildState* state)
{
    // An empty result list gives 0 and avoids dividing by zero, even for a finished build in which
    // every tile was unchanged. Completion is therefore judged by IsBuildDone; otherwise 3 of 8
    // tiles written gives 0.375.
    if (state == nullptr || state->results.empty())
        return 0.0f;
    const uint32_t written = state->builtTiles.load(std::memory_order_relaxed);
    return float(written) * (1.0f / float(state->results.size()));
}
} // namespace NavBuild
