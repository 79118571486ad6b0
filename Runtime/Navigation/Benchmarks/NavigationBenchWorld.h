#pragma once
// The navigation benchmarks that build a scene of GameObjects on the navigation manager's
// singleton: one such scene may stand at a time (another's agents would run in every frame). A
// benchmark claiming the manager first takes down the scene that stands. Header only: benchmark
// programs are the only users.
#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

using NavigationBenchWorldRelease = void (*)();

namespace navigationbenchworld
{
inline NavigationBenchWorldRelease& Current()
{
    static NavigationBenchWorldRelease s_Current = nullptr;
    return s_Current;
}

inline void ReleaseCurrent()
{
    NavigationBenchWorldRelease release = Current();
    Current() = nullptr;
    if (release != nullptr)
        release();
}
} // namespace navigationbenchworld

/// Takes down the standing scene unless it is the caller's (`release`), then records the caller's.
/// The last scene goes at the program's shutdown.
inline void ClaimNavigationBenchWorld(NavigationBenchWorldRelease release)
{
    if (navigationbenchworld::Current() == release)
        return;
    static const bool s_ShutdownAdded = [] {
        AddBenchmarkShutdownStep(&navigationbenchworld::ReleaseCurrent);
        return true;
    }();
    (void)s_ShutdownAdded;
    navigationbenchworld::ReleaseCurrent();
    navigationbenchworld::Current() = release;
}

/// A data asset of `tilesPerSide` x `tilesPerSide` 4 m test tiles from the origin, for the default
/// agent type with the tiles' own cells. The caller destroys it.
inline NavMeshData* MakeNavigationBenchFloor(int tilesPerSide)
{
    auto* data = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
    data->GetBuildSettings().cellSize = NavTestGrid().cellSize;
    data->GetBuildSettings().tileSize = NavTestGrid().cellsPerTile;
    for (int z = 0; z < tilesPerSide; ++z)
        for (int x = 0; x < tilesPerSide; ++x)
        {
            NavTestGrid grid;
            grid.tileX = x;
            grid.tileY = z;
            NavMeshTileData tile;
            tile.m_MeshData = MakeGridTile(grid);
            data->GetTiles().push_back(std::move(tile));
        }
    return data;
}
