/*
 * Follows requests through PathQueue, from Request through repeated Update calls with a limited
 * budget to GetResult. The queue holds one request at a time: a finished result stays until it is
 * fetched, goes out of date or is cleared, and then the next request is accepted. The stamp that
 * comes with a result tells whether the path may still be relied on, 0 meaning it may not.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Navigation/Crowd/PathQueue.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

class PathQueueTest : public NavQueryWorldTest
{
protected:
    void SetUp() override
    {
        NavQueryWorldTest::SetUp();
        m_Tile = Attach(MakeGridTile(m_Grid), Surface());
    }
    void TearDown() override
    {
        // The queue was initialised with the store's address, so it goes before the base class
        // tears its world down. Left to the destructor, it would outlive that step.
        m_Queue.reset();
        NavQueryWorldTest::TearDown();
    }
    NavRef Q(int x, int z) const { return Quad(m_Tile, m_Grid, x, z); }
    Vector3f C(int x, int z) const { return QuadCentre(m_Grid, x, z); }
    // Created on first use so that a test can choose the node limit; on later calls maxNodes is
    // ignored.
    PathQueue& Queue(int maxNodes = 256)
    {
        if (!m_Queue)
        {
            m_Queue = std::make_unique<PathQueue>();
            EXPECT_TRUE(m_Queue->Init(32, maxNodes, &Store()));
        }
        return *m_Queue;
    }

    NavTestGrid m_Grid;
    NavRef m_Tile = 0;
    std::unique_ptr<PathQueue> m_Queue;
    NavAreaFilter m_Filter;
};

TEST_F(PathQueueTest, OneRequestAtATimeFromRequestToResult)
{
    PathQueue& queue = Queue();
    const PathQueueRequestId id = queue.Request(Q(0, 0), Q(3, 3), C(0, 0), C(3, 3), m_Filter);
    EXPECT_EQ(id, 1u);
    // Request answers 0 when it is refused, so 0 can never be a valid id.
    EXPECT_EQ(queue.Request(Q(0, 0), Q(1, 1), C(0, 0), C(1, 1), m_Filter), 0u) << "busy";
    EXPECT_EQ(queue.GetStatus(id), 0u) << "not begun";
    EXPECT_EQ(queue.GetStatus(id + 1), kNavFailed);
    // Two steps begin the search without finishing it, which makes the running state visible.
    EXPECT_GT(queue.Update(2), 0);
    EXPECT_NE(queue.GetStatus(id) & kNavRunning, 0u);
    while ((queue.GetStatus(id) & kNavRunning) != 0)
        queue.Update(2);
    EXPECT_EQ(queue.GetStatus(id), kNavSucceeded);
    // From (0, 0) to (3, 3) takes three steps in x and three in z, and the starting quad makes
    // seven.
    EXPECT_EQ(queue.GetPathCount(id), 7);
    NavRef path[8] = {};
    int count = 0;
    Vector3f end;
    uint32_t stamp = 7;
    EXPECT_EQ(queue.GetResult(id, path, 8, count, end, stamp), kNavSucceeded);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(path[0], Q(0, 0));
    EXPECT_EQ(path[6], Q(3, 3));
    EXPECT_EQ(end, C(3, 3));
    EXPECT_EQ(stamp, Store().ChangeStamp());
    EXPECT_EQ(queue.GetResult(id, path, 8, count, end, stamp), kNavFailed) << "fetched once";
    // The fetch freed the queue. The id is 2, so the refused request above used up none.
    EXPECT_EQ(queue.Request(Q(0, 0), Q(1, 1), C(0, 0), C(1, 1), m_Filter), 2u);
}

TEST_F(PathQueueTest, AnUnfetchedResultIsDroppedByTheThirdUpdateAfterItFinished)
{
    PathQueue& queue = Queue();
    const PathQueueRequestId id = queue.Request(Q(0, 0), Q(1, 0), C(0, 0), C(1, 0), m_Filter);
    // This update finishes the search. The result then survives two more updates and is dropped by
    // the third, so an owner that never fetches cannot block the queue for good.
    queue.Update(100);
    ASSERT_EQ(queue.GetStatus(id), kNavSucceeded);
    queue.Update(100);
    queue.Update(100);
    EXPECT_EQ(queue.HeldRequest(), id) << "still held after two";
    queue.Update(100);
    EXPECT_EQ(queue.HeldRequest(), 0u);
    EXPECT_EQ(queue.GetStatus(id), kNavFailed);
}

TEST_F(PathQueueTest, AResultOfASearchThatRanOutOfNodesIsStaleAtOnce)
{
    // Four nodes are too few for a way of seven quads. The search still succeeds with what it has
    // found, marked by kNavNodesExhausted, and stamp 0 makes a corridor treat that path as stale.
    PathQueue& queue = Queue(4);
    const PathQueueRequestId id = queue.Request(Q(0, 0), Q(3, 3), C(0, 0), C(3, 3), m_Filter);
    while ((queue.GetStatus(id) & (kNavSucceeded | kNavFailed)) == 0)
        queue.Update(100);
    EXPECT_NE(queue.GetStatus(id) & kNavNodesExhausted, 0u);
    NavRef path[8];
    int count = 0;
    Vector3f end;
    uint32_t stamp = 7;
    EXPECT_EQ(queue.GetResult(id, path, 8, count, end, stamp), kNavSucceeded);
    EXPECT_EQ(stamp, 0u);
}

TEST_F(PathQueueTest, AStampInvalidatedWhileSearchingComesBackZero)
{
    PathQueue& queue = Queue();
    const PathQueueRequestId id = queue.Request(Q(0, 0), Q(3, 3), C(0, 0), C(3, 3), m_Filter);
    // One step only, because the stamp has to be invalidated while the search is still running.
    queue.Update(1);
    ASSERT_NE(queue.GetStatus(id) & kNavRunning, 0u);
    queue.InvalidateStamp(id);
    while ((queue.GetStatus(id) & kNavRunning) != 0)
        queue.Update(100);
    NavRef path[8];
    int count = 0;
    Vector3f end;
    uint32_t stamp = 7;
    queue.GetResult(id, path, 8, count, end, stamp);
    EXPECT_EQ(stamp, 0u);
    // Accepted because the fetch freed the queue; this request is never updated, so Clear drops
    // one that has not begun.
    const PathQueueRequestId next = queue.Request(Q(0, 0), Q(0, 0), C(0, 0), C(0, 0), m_Filter);
    queue.Clear();
    EXPECT_EQ(queue.GetStatus(next), kNavFailed) << "cleared";
}

TEST(PathQueueIds, IdsWrapPastZeroToOne)
{
    // Ids increase by one, and after the largest 32-bit value the next is 1, since 0 is the answer
    // for a refused request.
    EXPECT_EQ(NextPathQueueRequestId(1), 2u);
    EXPECT_EQ(NextPathQueueRequestId(0xFFFFFFFEu), 0xFFFFFFFFu);
    EXPECT_EQ(NextPathQueueRequestId(0xFFFFFFFFu), 1u);
}
