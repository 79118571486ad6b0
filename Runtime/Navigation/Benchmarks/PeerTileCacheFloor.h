/*
 * Rasterizes two floor triangles tile by tile with Recast, stores each tile's layers in a
 * dtTileCache and has the cache build the dtNavMesh from them. The constructor does all of this,
 * and callers check built before they use cache or navMesh. Afterwards they queue obstacle changes
 * on the cache and call UpdateUntilDone, which rebuilds the touched mesh tiles from the stored
 * layers. The cache calls back into the compressor and the mesh process held beside it, both while
 * building and on every later rebuild.
 */
#pragma once
// A flat floor from the origin built into the navigation peer's tile cache and its mesh, for the
// benchmarks that time the peer's obstacles against carving. Header only: benchmark programs are
// the only users.
#include <cmath>
#include <cstring>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

// The tile cache needs a compressor and a mesh process; the benchmarks store layers as they are
// and make every polygon walkable.
struct PeerPassThroughCompressor : dtTileCacheCompressor
{
    // The cache sizes a layer's block from this answer, so storing bytes unchanged needs exactly
    // the input size.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
        const int maxCompressedSize, int* compressedSize) override
    {
        if (bufferSize > maxCompressedSize)
            return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    // Runs on every tile rebuild, not only at setup, so its cost is part of any timed obstacle
    // update.
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
        const int maxBufferSize, int* bufferSize) override
    {
        if (compressedSize > maxBufferSize)
            return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

struct PeerWalkableProcess : dtTileCacheMeshProcess
{
    // Called for each tile just before its mesh data is made. The flags must be non-zero: the
    // default query filter rejects a polygon whose flags share no bit with its include mask.
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override
    {
        for (int i = 0; i < params->polyCount; ++i)
        {
            // Area ids index the query filter's cost table, so walkable ground becomes area 0;
            // other ids are kept.
            if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA)
                polyAreas[i] = 0;
            polyFlags[i] = 1;
        }
    }
};

/// The floor's square edge and the peer's tiles (at most 255 cells a side with their border).
struct PeerTileCacheFloorSettings
{
    float edge = 64.0f;
    // With the defaults a tile is 128 * 0.25 = 32 m wide, so the 64 m floor takes 2 x 2 tiles.
    int tileCells = 128;
    float cellSize = 0.25f;
    float cellHeight = 0.125f;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentClimb = 0.4f;
    int maxObstacles = 64;
    // Must hold every tile of the floor: a 40 m edge in 4 m tiles needs 100, hence 128. Tile and
    // polygon counts share the bits of a polygon reference; with 32-bit references they may use 22
    // together, and the defaults use 4 + 14 = 18.
    int maxTiles = 16;   // of the mesh: a power of two
    int maxPolys = 16384; // a tile's, a power of two
};

// Owns the cache and the mesh. The cache keeps pointers to allocator, compressor and process, so
// these must outlive it and the object must stay where it was built.
struct PeerTileCacheFloor
{
    PeerTileCacheFloorSettings settings;
    PeerPassThroughCompressor compressor;
    PeerWalkableProcess process;
    dtTileCacheAlloc allocator;
    dtTileCache* cache = nullptr;
    dtNavMesh* navMesh = nullptr;
    bool built = false;

    // Any failure returns early with built still false; the destructor then frees what was
    // allocated.
    explicit PeerTileCacheFloor(const PeerTileCacheFloorSettings& floorSettings) : settings(floorSettings)
    {
        const float tileEdge = float(settings.tileCells) * settings.cellSize;
        const int tilesPerSide = int(std::ceil(settings.edge / tileEdge));
        // Height and radius round up and climb rounds down, so the cell counts never favour the
        // agent: the defaults give 16, 2 and 3 cells (0.4 / 0.125 = 3.2).
        const int walkableHeight = int(std::ceil(settings.agentHeight / settings.cellHeight));
        const int walkableClimb = int(std::floor(settings.agentClimb / settings.cellHeight));
        const int walkableRadius = int(std::ceil(settings.agentRadius / settings.cellSize));
        // Extra cells around each tile, 2 + 3 = 5 by default, so that erosion from the
        // heightfield's edge stays outside the tile and neighbours still meet.
        const int border = walkableRadius + 3;
        dtTileCacheParams params = {};
        params.orig[1] = -1.0f;
        params.cs = settings.cellSize;
        params.ch = settings.cellHeight;
        params.width = settings.tileCells;
        params.height = settings.tileCells;
        // The cache takes agent sizes in world units, while the Recast calls below take the cell
        // counts.
        params.walkableHeight = settings.agentHeight;
        params.walkableRadius = settings.agentRadius;
        params.walkableClimb = settings.agentClimb;
        params.maxSimplificationError = 1.3f;
        // Room for four layers at each tile position.
        params.maxTiles = tilesPerSide * tilesPerSide * 4;
        params.maxObstacles = settings.maxObstacles;
        cache = dtAllocTileCache();
        if (cache == nullptr || dtStatusFailed(cache->init(&params, &allocator, &compressor, &process)))
            return;
        // Origin and tile size must match the cache's, or its tiles would land elsewhere in the
        // mesh.
        dtNavMeshParams meshParams = {};
        meshParams.orig[1] = -1.0f;
        meshParams.tileWidth = tileEdge;
        meshParams.tileHeight = tileEdge;
        meshParams.maxTiles = settings.maxTiles;
        meshParams.maxPolys = settings.maxPolys;
        navMesh = dtAllocNavMesh();
        if (navMesh == nullptr || dtStatusFailed(navMesh->init(&meshParams)))
            return;

        const float edge = settings.edge;
        const float verts[] = {0, 0, 0, 0, 0, edge, edge, 0, edge, edge, 0, 0};
        // This winding makes both normals point up; reversed, the slope test would leave the floor
        // unwalkable.
        const int tris[] = {0, 1, 2, 0, 2, 3};
        rcContext context(false);
        for (int ty = 0; ty < tilesPerSide; ++ty)
        {
            for (int tx = 0; tx < tilesPerSide; ++tx)
            {
                const float pad = float(border) * settings.cellSize;
                const float bmin[3] = {float(tx) * tileEdge - pad, -1.0f, float(ty) * tileEdge - pad};
                const float bmax[3] = {float(tx + 1) * tileEdge + pad, 5.0f, float(ty + 1) * tileEdge + pad};
                // 128 + 2 * 5 = 138 cells by default; building the layers trims the border again,
                // back to 128.
                const int cells = settings.tileCells + 2 * border;
                rcHeightfield* heightfield = rcAllocHeightfield();
                rcCompactHeightfield* compact = rcAllocCompactHeightfield();
                rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
                unsigned char areas[2] = {0, 0};
                // From here ok carries the first failure past the later steps to the frees below.
                bool ok = rcCreateHeightfield(&context, *heightfield, cells, cells, bmin, bmax, settings.cellSize,
                    settings.cellHeight);
                rcMarkWalkableTriangles(&context, 45.0f, verts, 4, tris, 2, areas);
                ok = ok && rcRasterizeTriangles(&context, verts, 4, tris, areas, 2, *heightfield, walkableClimb);
                rcFilterLowHangingWalkableObstacles(&context, walkableClimb, *heightfield);
                rcFilterLedgeSpans(&context, walkableHeight, walkableClimb, *heightfield);
                rcFilterWalkableLowHeightSpans(&context, walkableHeight, *heightfield);
                ok = ok && rcBuildCompactHeightfield(&context, walkableHeight, walkableClimb, *heightfield, *compact);
                ok = ok && rcErodeWalkableArea(&context, walkableRadius, *compact);
                ok = ok && rcBuildHeightfieldLayers(&context, *compact, border, walkableHeight, *layers);
                for (int i = 0; ok && i < layers->nlayers; ++i)
                {
                    const rcHeightfieldLayer& layer = layers->layers[i];
                    dtTileCacheLayerHeader header = {};
                    header.magic = DT_TILECACHE_MAGIC;
                    header.version = DT_TILECACHE_VERSION;
                    header.tx = tx;
                    header.ty = ty;
                    header.tlayer = i;
                    std::memcpy(header.bmin, layer.bmin, sizeof(header.bmin));
                    std::memcpy(header.bmax, layer.bmax, sizeof(header.bmax));
                    header.width = (unsigned char)layer.width;
                    header.height = (unsigned char)layer.height;
                    header.minx = (unsigned char)layer.minx;
                    header.maxx = (unsigned char)layer.maxx;
                    header.miny = (unsigned char)layer.miny;
                    header.maxy = (unsigned char)layer.maxy;
                    header.hmin = (unsigned short)layer.hmin;
                    header.hmax = (unsigned short)layer.hmax;
                    unsigned char* data = nullptr;
                    int size = 0;
                    // The areas need no translation, as Recast and the tile cache use the same
                    // walkable value. Once added, the block belongs to the cache, which frees it.
                    ok = dtStatusSucceed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons,
                             &data, &size)) &&
                         dtStatusSucceed(cache->addTile(data, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr));
                }
                rcFreeHeightfieldLayerSet(layers);
                rcFreeCompactHeightfield(compact);
                rcFreeHeightField(heightfield);
                // Builds the mesh tile from the layers just added, so it must follow the loop
                // above.
                if (!ok || dtStatusFailed(cache->buildNavMeshTilesAt(tx, ty, navMesh)))
                    return;
            }
        }
        built = true;
    }

    ~PeerTileCacheFloor()
    {
        // Runs before the members are destroyed, so the cache still has its allocator while it
        // frees its tiles.
        dtFreeTileCache(cache);
        dtFreeNavMesh(navMesh);
    }

    // A copy would free the same cache and mesh twice.
    PeerTileCacheFloor(const PeerTileCacheFloor&) = delete;
    PeerTileCacheFloor& operator=(const PeerTileCacheFloor&) = delete;

    // One cache update rebuilds at most one tile, so a box across several tiles takes several
    // calls. With nothing queued the first call ends the loop.
    void UpdateUntilDone()
    {
        bool upToDate = false;
        while (!upToDate)
        {
            // A failure ends the loop instead of being retried.
            if (dtStatusFailed(cache->update(0.0f, navMesh, &upToDate)))
                break;
        }
    }
};
