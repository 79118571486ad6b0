#include "Runtime/Navigation/Data/NavMeshDataLoading.h"

#include <cstdint>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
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

bool LoadNavMeshDataIntoStore(NavMeshTileStore& store, NavMeshData& data, int32_t& outSurfaceId)
{
    outSurfaceId = 0;
    const NavMeshBuildSettings& settings = data.GetBuildSettings();
    dynamic_array<NavMeshTileData>& tiles = data.GetTiles();
    const int32_t surfaceId = store.CreateSurface(int(tiles.size()), settings, data.GetPosition(), data.GetRotation());

    bool anyStored = false;
    bool anyAttached = false;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        dynamic_array<uint8_t>& blob = tiles[i].m_MeshData;
        if (blob.empty())
            continue;
        anyStored = true;
        // AttachTile measures sizes in int32: a larger blob cannot be a valid tile.
        if (blob.size() > size_t(INT32_MAX))
        {
            ReportRefusedTile(kNavFailed | kNavBadArgument, int32_t(i));
            continue;
        }
        NavRef tileRef = 0;
        const NavStatus status = store.AttachTile(blob.data(), int32_t(blob.size()), 0, surfaceId, &tileRef);
        if (NavFailed(status))
        {
            ReportRefusedTile(status, int32_t(i));
            continue;
        }
        anyAttached = true;
    }
    // Nothing of the data made it into the store: leave no empty surface behind.
    if (anyStored && !anyAttached)
    {
        store.DeleteSurface(surfaceId);
        return false;
    }

    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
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
        store.CreateNavLink(params, settings.agentRadius, settings.agentClimb);
    }
    outSurfaceId = surfaceId;
    return true;
}
