#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

// The peer, given a carved tile, walks around the hole as this system's carving left it: the
// 20 x 20 floor with a 2 x 2 x 2 box at its centre, grown by the agent radius 0.5, has its hole
// corners on the 0.5 cell grid, so the repacked tile holds the carved vertices exactly.
TEST(CarvedTilePeer, ThePeerWalksAroundTheCarvedHoleAlongTheShortestWay)
{
    NavTestGrid grid;
    grid.quadsPerSide = 4;
    grid.cellsPerTile = 40;
    grid.cellSize = 0.5f;
    const dynamic_array<uint8_t> floor = MakeGridTile(grid);
    ObstacleCarveData box = {};
    box.kind = kObstacleCarveBox;
    box.centre = Vector3f(10, 1, 10);
    box.extents = Vector3f(1, 1, 1);
    box.axisX = Vector3f(1, 0, 0);
    box.axisY = Vector3f(0, 1, 0);
    box.axisZ = Vector3f(0, 0, 1);
    box.boundsMin = box.centre - box.extents;
    box.boundsMax = box.centre + box.extents;
    uint8_t* carved = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(BuildCarvedTile(carved, size, floor.data(), floor.size(), &box, 1, 2.0f, 0.5f, 0.5f / 64.0f,
                  Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)),
        CarveStatus::Carved);
    {
        PeerNavMesh peer(20.0f, 4, 1024);
        ASSERT_TRUE(peer.AddTile(carved, size, grid.cellSize, grid.cellHeight, 0.4f));
        const std::vector<Vector3f> corners = peer.StraightPath(Vector3f(9.9f, 0, 6), Vector3f(10.1f, 0, 14));
        ASSERT_GE(corners.size(), 4u) << "the straight line crosses the hole";
        float length = 0.0f;
        for (size_t i = 0; i + 1 < corners.size(); ++i)
            length += Magnitude(corners[i + 1] - corners[i]);
        // Start to (8.5, 8.5), along the hole's side, (8.5, 11.5) to the goal, or its mirror image.
        const float expected = std::sqrt(1.4f * 1.4f + 2.5f * 2.5f) + 3.0f + std::sqrt(1.6f * 1.6f + 2.5f * 2.5f);
        EXPECT_NEAR(length, expected, 0.01f * expected);
    }
    FreeMemory(carved, kMemAI);
}
