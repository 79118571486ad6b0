/*
 * Carves one tile with three obstacles on four threads at once and requires the bytes that a
 * single call on the main thread gave beforehand. The calls share the source tile and the obstacle
 * list, while blob, size and status go to a slot of their own. A result that depended on shared
 * scratch state or on timing would show up as a differing status, size or byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

namespace
{
ObstacleCarveData ConcurrencyBox(const Vector3f& centre, const Vector3f& extents)
{
    ObstacleCarveData box = {};
    box.kind = kObstacleCarveBox;
    box.centre = centre;
    box.extents = extents;
    box.axisX = Vector3f(1, 0, 0);
    box.axisY = Vector3f(0, 1, 0);
    box.axisZ = Vector3f(0, 0, 1);
    box.boundsMin = centre - extents;
    box.boundsMax = centre + extents;
    return box;
}
} // namespace

// Carve jobs run one tile per call on job workers, several at once, reading one baked blob.
TEST(CarvedTileBuilderConcurrency, CallsOnSeveralThreadsGiveTheSameTileAsOneOnTheMainThread)
{
    NavTestGrid grid;
    grid.quadsPerSide = 8;
    grid.cellsPerTile = 64;
    grid.cellSize = 0.5f;
    const dynamic_array<uint8_t> tile = MakeGridTile(grid);
    ObstacleCarveData capsule = ConcurrencyBox(Vector3f(20, 1.5f, 8), Vector3f(0.6f, 1.5f, 0.6f));
    capsule.kind = kObstacleCarveCapsule;
    const std::vector<ObstacleCarveData> obstacles = {ConcurrencyBox(Vector3f(8, 1, 8), Vector3f(1, 1, 2)),
        ConcurrencyBox(Vector3f(16, 1, 24), Vector3f(2.5f, 1, 0.5f)), capsule};
    const auto carve = [&](uint8_t*& blob, uint32_t& size) {
        return BuildCarvedTile(blob, size, tile.data(), tile.size(), obstacles.data(), int(obstacles.size()), 2.0f, 0.5f,
            0.5f / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    };
    uint8_t* expected = nullptr;
    uint32_t expectedSize = 0;
    ASSERT_EQ(carve(expected, expectedSize), CarveStatus::Carved);

    constexpr int kThreads = 4;
    constexpr int kRounds = 8;
    // Sized before the threads start, so no element moves while they write.
    std::vector<uint8_t*> blobs(kThreads * kRounds, nullptr);
    std::vector<uint32_t> sizes(kThreads * kRounds, 0);
    std::vector<CarveStatus> statuses(kThreads * kRounds, CarveStatus::NotBuilt);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
            {
                // Thread 2 in round 3 writes slot 19; no two calls share a slot, so no lock is
                // needed.
                const int slot = t * kRounds + r;
                statuses[size_t(slot)] = carve(blobs[size_t(slot)], sizes[size_t(slot)]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        EXPECT_EQ(statuses[i], CarveStatus::Carved);
        // The sizes must match before memcmp reads expectedSize bytes from the blob.
        ASSERT_EQ(sizes[i], expectedSize);
        EXPECT_EQ(std::memcmp(blobs[i], expected, expectedSize), 0) << "call " << i;
        // The caller owns the blob of a carved result and frees it under kMemAI.
        FreeMemory(blobs[i], kMemAI);
    }
    FreeMemory(expected, kMemAI);
}
