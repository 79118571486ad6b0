/*
 * Drives the broad phase directly, with no bodies or world, to check its fat boxes, move buffer,
 * pair reports, tree and queries. Proxies carry small integers as user pointers, which the
 * recorder turns back into numbers. Adding a proxy records it as moved, and collecting pairs
 * empties that record, so a test that counts moves must take account of the additions or collect
 * first.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/2D/Solver/Collision/ProxyBroadPhase.h"
#include "Runtime/2D/Solver/Tests/SolverTestFixture.h"

namespace solver2d
{
namespace
{
using BroadPhaseTests = SolverTest;

// Keeps pairs in the order they are reported, duplicates included, so that a test can check both
// order and uniqueness.
struct PairRecorder : b2ProxyPairReceiver
{
    void OnProxyPair(void* a, void* b) override
    {
        pairs.emplace_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(a)),
            static_cast<int32_t>(reinterpret_cast<intptr_t>(b)));
    }
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

// The number itself is stored in the pointer, which points at nothing; Tag(0) is a null pointer
// and still counts as a valid tag here.
void* Tag(int32_t value)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

b2Bounds Box(float x, float y, float half = 0.5f)
{
    return {{x - half, y - half}, {x + half, y + half}};
}

TEST_F(BroadPhaseTests, AProxyInsideItsFatBoxIsNotRecordedMoved)
{
    b2ProxyBroadPhase broadPhase;
    int32_t id = broadPhase.AddProxy(Box(0, 0), Tag(0));
    PairRecorder recorder;
    // Clears the move that adding the proxy recorded, so the count below reflects the update
    // alone.
    broadPhase.CollectPairs(&recorder);
    ASSERT_EQ(broadPhase.GetMoveCount(), 0);
    // The box now spans -0.45 to 0.55, still within the fat box of -0.6 to 0.6, so the stored
    // bounds stay as they were.
    broadPhase.UpdateProxy(id, Box(0.05f, 0.0f), {0.05f, 0.0f});
    EXPECT_EQ(broadPhase.GetMoveCount(), 0);
    EXPECT_FLOAT_EQ(broadPhase.GetFatBounds(id).lowerBound.x, -0.6f);
}

TEST_F(BroadPhaseTests, AMovedProxyIsFattenedAndStretchedAlongItsMotion)
{
    b2ProxyBroadPhase broadPhase;
    int32_t id = broadPhase.AddProxy(Box(0, 0), Tag(0));
    b2Bounds moved = Box(-1.0f, 0.0f);
    broadPhase.UpdateProxy(id, moved, {-1.0f, 0.0f});
    const b2Bounds& fat = broadPhase.GetFatBounds(id);
    // The box's left side is at -1.5. The margin takes 0.1 and the motion of -1 is stretched by
    // two, giving -3.6; the right side gets the margin alone.
    EXPECT_NEAR(fat.lowerBound.x, moved.lowerBound.x - 2.1f, 1e-6f);
    EXPECT_NEAR(fat.upperBound.x, moved.upperBound.x + 0.1f, 1e-6f);
    EXPECT_NEAR(fat.lowerBound.y, moved.lowerBound.y - 0.1f, 1e-6f);
    // One entry from adding the proxy and one from moving it, as no pairs were collected in
    // between.
    EXPECT_EQ(broadPhase.GetMoveCount(), 2);
}

TEST_F(BroadPhaseTests, PairsAreReportedOnceInAscendingOrderAndRemovedProxiesAreSkipped)
{
    b2ProxyBroadPhase broadPhase;
    int32_t a = broadPhase.AddProxy(Box(0, 0), Tag(0));
    int32_t b = broadPhase.AddProxy(Box(0.8f, 0), Tag(1));
    int32_t c = broadPhase.AddProxy(Box(1.6f, 0), Tag(2));
    int32_t gone = broadPhase.AddProxy(Box(0.4f, 0), Tag(3));
    broadPhase.RemoveProxy(gone);
    // Removal overwrites the entry in the move buffer with -1 instead of closing the gap, so a
    // stale id is never searched for. This proxy overlapped the first two and would otherwise show
    // up in the pairs.
    EXPECT_EQ(broadPhase.GetMoveBuffer()[3], -1);
    PairRecorder recorder;
    broadPhase.CollectPairs(&recorder);
    // Both moved proxies of a pair find it; it is reported once, lower id first.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {1, 2}};
    EXPECT_EQ(recorder.pairs, expected);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(broadPhase.GetProxyCount(), 3);
}

TEST_F(BroadPhaseTests, ATreeOfManyProxiesStaysValidAndBalancedThroughMovesAndRemovals)
{
    b2ProxyBroadPhase broadPhase;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 500; ++i)
        ids.push_back(broadPhase.AddProxy(Box(static_cast<float>(i % 25), static_cast<float>(i / 25), 0.3f), Tag(i)));
    EXPECT_TRUE(broadPhase.GetTree().Validate());
    // A tree of 500 leaves needs at least 9 levels; inserting a regular grid without balancing
    // could go far deeper than 16.
    EXPECT_LE(broadPhase.GetTree().GetHeight(), 16);
    // Every third proxy goes into one column at x = 30, spaced 0.3 apart with a width of 0.6, so
    // neighbours overlap. Some of them, such as 9, are also removed below while their move is
    // still recorded.
    for (int32_t i = 0; i < 500; i += 3)
        broadPhase.UpdateProxy(ids[static_cast<size_t>(i)], Box(30.0f, static_cast<float>(i) * 0.1f, 0.3f), {5.0f, 0.0f});
    for (int32_t i = 1; i < 500; i += 4)
        broadPhase.RemoveProxy(ids[static_cast<size_t>(i)]);
    EXPECT_TRUE(broadPhase.GetTree().Validate());
    PairRecorder recorder;
    broadPhase.CollectPairs(&recorder);
    EXPECT_TRUE(std::is_sorted(recorder.pairs.begin(), recorder.pairs.end()));
    // In a sorted list equal pairs lie side by side, so finding no equal neighbours means there
    // are no duplicates at all.
    EXPECT_EQ(std::adjacent_find(recorder.pairs.begin(), recorder.pairs.end()), recorder.pairs.end());
}

TEST_F(BroadPhaseTests, QueriesAndRayCastsVisitWhatTheyMayHit)
{
    b2ProxyBroadPhase broadPhase;
    for (int32_t i = 0; i < 10; ++i)
        broadPhase.AddProxy(Box(static_cast<float>(i) * 2.0f, 0.0f), Tag(i));

    struct Counter
    {
        int32_t count = 0;
        int32_t stopAfter = 100;
        // Returning false ends the query. With stopAfter at 2, the second query stops there
        // although its box covers all ten proxies.
        bool operator()(int32_t)
        {
            ++count;
            return count < stopAfter;
        }
    } counter;
    // A box touching only the fat margin of proxy 0 still finds it.
    broadPhase.Query({{-0.65f, -0.1f}, {-0.55f, 0.1f}}, counter);
    EXPECT_EQ(counter.count, 1);
    counter = {};
    counter.stopAfter = 2;
    broadPhase.Query({{-1, -1}, {30, 1}}, counter);
    EXPECT_EQ(counter.count, 2);

    struct RayCounter
    {
        std::vector<int32_t> visited;
        float answer = -1.0f;
        // The answer steers the cast: -1 ignores the proxy and goes on, so all ten are visited,
        // while 0 ends the cast at the first.
        float operator()(const b2RayCastRequest&, int32_t id)
        {
            visited.push_back(id);
            return answer;
        }
    } ray;
    b2RayCastRequest request = {{-5.0f, 0.0f}, {25.0f, 0.0f}, 1.0f};
    broadPhase.CastRay(request, ray);
    EXPECT_EQ(ray.visited.size(), 10u);
    ray = {};
    ray.answer = 0.0f;
    broadPhase.CastRay(request, ray);
    EXPECT_EQ(ray.visited.size(), 1u);
    // A ray above everything visits nothing.
    ray = {};
    broadPhase.CastRay({{-5.0f, 3.0f}, {25.0f, 3.0f}, 1.0f}, ray);
    EXPECT_TRUE(ray.visited.empty());
}
} // namespace
} // namespace solver2d
