#pragma once
// A store and a query over tiles the test writes, with the blobs the test keeps alive; "AI" must
// be back where it was when the test ends.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

inline void ExpectNavPoint(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

/// The corridor of a whole path search under the default filter: begun, stepped until it ends,
/// sealed and taken (at most 64 polygons).
inline std::vector<NavRef> SearchCorridor(NavQuery& query, NavRef start, NavRef end, const Vector3f& startPos,
    const Vector3f& endPos)
{
    const NavAreaFilter filter;
    NavStatus status = query.BeginPathSearch(start, end, startPos, endPos, filter);
    while ((status & kNavRunning) != 0)
        status = query.StepPathSearch(1000);
    int count = 0;
    query.SealPathSearch(&count);
    std::vector<NavRef> path(64);
    query.TakeCorridor(path.data(), &count, 64);
    path.resize(size_t(count));
    return path;
}

class NavQueryWorldTest : public testing::Test
{
protected:
    void SetUp() override { m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI); }

    void TearDown() override
    {
        for (NavQuery* query : m_Queries)
            delete query;
        m_Queries.clear();
        delete m_Store;
        m_Store = nullptr;
        m_Blobs.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }

    NavMeshTileStore& Store()
    {
        if (m_Store == nullptr)
            m_Store = new NavMeshTileStore();
        return *m_Store;
    }

    /// A fresh query object of its own (its pools start empty).
    NavQuery& NewQuery(int maxNodes = 2048)
    {
        m_Queries.push_back(new NavQuery(&Store(), maxNodes));
        return *m_Queries.back();
    }

    /// Grid tiles of NavTestGrid's default size: 4 m tiles, 1 m quads.
    int32_t Surface(const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        NavMeshBuildSettings settings;
        settings.cellSize = 0.5f;
        settings.tileSize = 8;
        return Store().CreateSurface(4, settings, position, rotation);
    }

    NavRef Attach(dynamic_array<uint8_t> blob, int32_t surface)
    {
        m_Blobs.emplace_back(std::move(blob));
        NavRef ref = 0;
        EXPECT_EQ(Store().AttachTile(m_Blobs.back().data(), int32_t(m_Blobs.back().size()), 0, surface, &ref),
            kNavSucceeded);
        return ref;
    }

    /// The reference of quad (x, z) of a grid attached as `tile`.
    static NavRef Quad(NavRef tile, const NavTestGrid& grid, int x, int z)
    {
        return tile | NavRef(GridPolygonIndex(grid, x, z));
    }

    /// The centre of quad (x, z) of a grid at the surface's origin, on its floor.
    static Vector3f QuadCentre(const NavTestGrid& grid, int x, int z)
    {
        const float edge = float(grid.cellsPerTile) * grid.cellSize;
        const float quad = edge / float(grid.quadsPerSide);
        return Vector3f(float(grid.tileX) * edge + (float(x) + 0.5f) * quad, grid.baseHeight,
            float(grid.tileY) * edge + (float(z) + 0.5f) * quad);
    }

    int64_t m_AIAtStart = 0;
    NavMeshTileStore* m_Store = nullptr;
    std::vector<NavQuery*> m_Queries;
    std::vector<dynamic_array<uint8_t>> m_Blobs;
};
