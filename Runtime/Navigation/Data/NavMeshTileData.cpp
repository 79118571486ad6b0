#include "Runtime/Navigation/Data/NavMeshTileData.h"

#include <utility>

void UpdateNavMeshTiles(dynamic_array<NavMeshTileData>& tiles, const dynamic_array<int32_t>& removals,
    dynamic_array<NavMeshTileData>& added, dynamic_array<int32_t>& outIndices)
{
    outIndices.clear();
    dynamic_array<NavMeshTileData> previous(tiles.GetMemoryLabel());
    previous.swap(tiles);
    for (const int32_t index : removals)
    {
        if (index < 0 || size_t(index) >= previous.size())
            continue;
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
        outIndices.push_back(int32_t(tiles.size()));
        tiles.push_back(std::move(tile));
    }
    added.clear();
}
