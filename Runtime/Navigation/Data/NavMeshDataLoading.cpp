/*
 * Brings a navigation data asset into the tile store in two passes: the tiles first, then the
 * generated links. The load creates the surface, fills one tile reference per record and undoes
 * its own work when a tile is refused. The surface id reaches the output only at the very end, so
 * after a failed load it is still 0.
 */
#include "Runtime/Navigation/Data/NavMeshDataLoading.h"

#include <cstdint>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// The format bits are tested before the memory bit, so a status that carries both is reported as a
// wrong format. The tile index appears only in the fallback message.
void ReportRefusedTile(NavStatus status, int32_t tileIndex)
{
    if ((status & (kNavBadMagic | kNavBadVersion)) != 0)
        ReportError("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
    else if ((status & kNavNoMemory) != 0)
        ReportError("Loading NavMesh failed - out of memory.");
    else
        ReportError(FormatString("Loading NavMesh tile #%d failed. Error code: %x", tileIndex, status).c_str());
}
} // namespace

bool LoadNavMeshDataIntoStore(NavMeshTileStore& store, NavMeshData& data, const Vector3f& position,
    const Quaternionf& rotation, LoadedNavMeshData& out)
{
    out.surfaceId = 0;
    out.tileRefs.clear();
    out.linkRefs.clear();
    const NavMeshBuildSettings& settings = data.GetBuildSettings();
    dynamic_array<NavMeshTileData>& tiles = data.GetTiles();
    const int32_t surfaceId = store.CreateSurface(int(tiles.size()), settings, position, rotation);
    // The zeros let the undo loop tell attached tiles from empty records. The array needs its full
    // size before the tile loop, because AttachTile is given pointers to its elements.
    if (!out.tileRefs.resize_initialized(tiles.size(), 0))
    {
        ReportRefusedTile(kNavFailed | kNavNoMemory, 0);
        store.DeleteSurface(surfaceId);
        return false;
    }

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
        if (blob.empty())
            continue;
        // AttachTile measures sizes in int32: a larger blob cannot be a valid tile.
        const NavStatus status = blob.size() > size_t(INT32_MAX)
            ? NavStatus(kNavFailed | kNavBadArgument)
            : store.AttachTile(blob.data(), int32_t(blob.size()), 0, surfaceId, &out.tileRefs[i]);
        if (NavFailed(status))
        {
            ReportRefusedTile(status, int32_t(i));
            // Half an asset is no navigation mesh, and tiles without a surface record would point
            // into the data's blobs after the data is gone.
            for (size_t k = 0; k < i; ++k)
                if (out.tileRefs[k] != 0)
                    store.DetachTile(out.tileRefs[k], surfaceId, nullptr, nullptr);
            store.DeleteSurface(surfaceId);
            out.tileRefs.clear();
            return false;
        }
    }

    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        // Shifting a 32-bit 1 by 32 or more is undefined, so this check must come before the flags
        // are computed. Area 2 gives flags 4, and area 31 gives the top bit.
        if (link.m_Area >= 32)
            continue;
        NavLinkParams params;
        params.start = link.m_Start;
        params.end = link.m_End;
        params.up = Vector3f(0.0f, 1.0f, 0.0f);
        params.width = 0.0f;
        params.costOverride = -1.0f;
        params.linkDirection = link.m_LinkDirection;
        params.flags = 1u << link.m_Area;
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        params.owner = 0;
        params.agentTypeID = data.GetAgentTypeID();
        const NavRef linkRef = store.CreateNavLink(params, settings.agentRadius, settings.agentClimb);
        // A link that gets no reference is left out without failing the load, so positions in
        // linkRefs need not match the data's link indices.
        if (linkRef != 0)
            out.linkRefs.push_back(linkRef);
    }
    out.surfaceId = surfaceId;
    return true;
}
