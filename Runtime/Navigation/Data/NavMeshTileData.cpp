/*
 * Works on stored tiles: one function brings a blob of the other byte order into native order in
 * place, the other applies a rebuild's removals and additions to a tile list.
 */
#include "Runtime/Navigation/Data/NavMeshTileData.h"

#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Navigation/Data/NavMeshTileDataTransfer.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"

void ConvertStoredTileByteOrder(dynamic_array<uint8_t>& data)
{
    // The header swap reads a whole header: a shorter blob is refused as that step would refuse it.
    if (data.size() < sizeof(TileHeader) || !NavMeshHeaderSwapEndian(data.data()))
    {
        ReportError("!NavMeshHeaderSwapEndian(&data[0])");
        return;
    }
    if (!NavMeshDataSwapEndian(data.data(), data.size()))
        ReportError("!NavMeshDataSwapEndian(&data[0], data.size())");
}

void UpdateNavMeshTiles(dynamic_array<NavMeshTileData>& tiles, const dynamic_array<int32_t>& removals,
    dynamic_array<NavMeshTileData>& added, dynamic_array<int32_t>& outIndices)
{
    outIndices.clear();
    dynamic_array<NavMeshTileData> previous(tiles.GetMemoryLabel());
    // The removal indices refer to the old list, so nothing is compacted until all of them have
    // been handled. Removing 1 and 2 from four filled tiles keeps the old tiles 0 and 3.
    previous.swap(tiles);
    for (const int32_t index : removals)
    {
        if (index < 0 || size_t(index) >= previous.size())
            continue;
        // An empty blob is the mark for removal that the loop below acts on, so a repeated index
        // does no harm.
        previous[size_t(index)].m_MeshData = dynamic_array<uint8_t>(previous[size_t(index)].m_MeshData.GetMemoryLabel());
        previous[size_t(index)].m_Hash = Hash128();
    }
    tiles.reserve(previous.size() + added.size());
    for (NavMeshTileData& tile : previous)
    {
        if (!tile.m_MeshData.empty())
            tiles.push_back(std::move(tile));
    }
    for (NavMeshTileData& tile : added)
    {
        // The size before the push is the new tile's position: after three kept tiles, two added
        // ones report 3 and 4.
        outIndices.push_back(int32_t(tiles.size()));
        tiles.push_back(std::move(tile));
    }
    added.clear();
}
