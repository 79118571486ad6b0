/*
 * Checks a declaration cache through a subclass that stands in for a device: creation hands out
 * heap records disguised as declarations, and destruction only notes which record was passed.
 * Lookups before and after CommitPending must give the same pointer, DestroyAll must reach both
 * kinds of entry in byte order, and the creation counter shows whether a layout was built twice.
 * The last two tests share one cache between threads: one races for a new layout, the other parks
 * a creation through the onCreate hook while a committed layout is looked up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

namespace
{
// The declaration record of the test cache: a copy of its layout and the order of its creation.
struct TestDeclaration
{
    VertexChannelLayout layout;
    int serial = 0;
};

VertexChannelLayout MakeLayout(uint8_t positionFormat, uint8_t uvDimension)
{
    // The default member initialisers zero the six channels not set below, so two layouts made
    // from the same arguments are equal byte for byte, which memcmp needs.
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, positionFormat, 3};
    layout.channels[3] = {0, 12, 0, uvDimension};
    return layout;
}

// Counts creations and records destructions; a gate lets a test hold a creation half-way.
class TestDeclarationCache : public VertexDeclarationCache
{
public:
    ~TestDeclarationCache() override
    {
        // Records are freed here and not when the cache destroys them, so pointers in destroyed
        // stay readable and no later record can reuse an address that a test still compares
        // against.
        for (TestDeclaration* declaration : m_Owned)
            delete declaration;
    }

    std::atomic<int> created{0};
    std::vector<const TestDeclaration*> destroyed;
    std::function<void()> onCreate;

    static const TestDeclaration* Record(VertexDeclaration* declaration)
    {
        // The pointer began as a TestDeclaration in CreateVertexDeclaration, so the cast back
        // holds only for declarations made by this test cache.
        return reinterpret_cast<const TestDeclaration*>(declaration);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Calling an empty std::function throws, and tests without a gate leave the hook unset.
        if (onCreate)
            onCreate();
        TestDeclaration* declaration = new TestDeclaration{layout, ++created};
        // The vector has no lock of its own, so it relies on the cache running one creation at a
        // time.
        m_Owned.push_back(declaration);
        return reinterpret_cast<VertexDeclaration*>(declaration);
    }

    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { destroyed.push_back(Record(declaration)); }

private:
    std::vector<TestDeclaration*> m_Owned;
};

TEST(VertexDeclarationCacheTest, EachLayoutGetsOneDeclarationBeforeAndAfterCommitting)
{
    TestDeclarationCache cache;
    const VertexChannelLayout a = MakeLayout(0, 2);
    const VertexChannelLayout b = MakeLayout(0, 4);
    VertexDeclaration* first = cache.GetVertexDeclaration(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(&TestDeclarationCache::Record(first)->layout, &a, sizeof(a)), 0);
    EXPECT_EQ(cache.GetVertexDeclaration(a), first);           // found pending
    VertexDeclaration* second = cache.GetVertexDeclaration(b);
    EXPECT_NE(second, first);
    EXPECT_EQ(cache.created, 2);

    cache.CommitPending();
    EXPECT_EQ(cache.GetVertexDeclaration(a), first);           // found committed
    EXPECT_EQ(cache.GetVertexDeclaration(b), second);
    cache.CommitPending();                                     // nothing pending: nothing changes
    EXPECT_EQ(cache.GetVertexDeclaration(a), first);
    EXPECT_EQ(cache.created, 2);
    EXPECT_TRUE(cache.destroyed.empty());
}

TEST(VertexDeclarationCacheTest, LayoutsDifferingInAnyByteAreDifferentKeys)
{
    TestDeclarationCache cache;
    const VertexChannelLayout base = MakeLayout(0, 2);
    VertexDeclaration* baseDeclaration = cache.GetVertexDeclaration(base);
    for (size_t byte = 0; byte < sizeof(VertexChannelLayout); ++byte)
    {
        SCOPED_TRACE(byte);
        VertexChannelLayout changed = base;
        // The XOR flips the top bit, so the byte differs from the base whatever value it had.
        reinterpret_cast<uint8_t*>(&changed)[byte] ^= 0x80;
        EXPECT_NE(cache.GetVertexDeclaration(changed), baseDeclaration);
    }
    // One base layout plus 32 variants, one per byte. The count also shows that the variants are
    // distinct from one another, which comparing each with the base would not.
    EXPECT_EQ(cache.created, 33);
}

TEST(VertexDeclarationCacheTest, DestroyAllDestroysCommittedAndPendingDeclarationsOnceInLayoutOrder)
{
    TestDeclarationCache cache;
    // Asked in an order other than the layout order, half of them committed.
    VertexDeclaration* high = cache.GetVertexDeclaration(MakeLayout(9, 1));
    // The position format is the first byte in which the three layouts differ, so 1, 5 and 9 fix
    // their order as low, middle, high.
    VertexDeclaration* low = cache.GetVertexDeclaration(MakeLayout(1, 1));
    cache.CommitPending();
    VertexDeclaration* middle = cache.GetVertexDeclaration(MakeLayout(5, 1));

    cache.DestroyAll();
    // A fatal check, because the indexing below would run past the vector if fewer were recorded.
    ASSERT_EQ(cache.destroyed.size(), 3u);
    EXPECT_EQ(cache.destroyed[0], TestDeclarationCache::Record(low));
    EXPECT_EQ(cache.destroyed[1], TestDeclarationCache::Record(middle));
    EXPECT_EQ(cache.destroyed[2], TestDeclarationCache::Record(high));

    // The cache is empty afterwards: the layout is created anew.
    VertexDeclaration* again = cache.GetVertexDeclaration(MakeLayout(9, 1));
    EXPECT_NE(again, high);
    EXPECT_EQ(cache.created, 4);
    cache.DestroyAll();
    EXPECT_EQ(cache.destroyed.size(), 4u);
}

// Runs on the ThreadSanitizer build (suites named *Concurrency).
TEST(VertexDeclarationCacheConcurrency, ThreadsAskingForOneNewLayoutGetOneDeclarationCreatedOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        TestDeclarationCache cache;
        const VertexChannelLayout layout = MakeLayout(uint8_t(round), 2);
        std::atomic<int> ready{0};
        std::vector<VertexDeclaration*> answers(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // A spinning barrier: no thread looks the layout up until all eight have started,
                // which makes the lookups likely to collide.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // Each thread writes its own element of a vector that is not resized, so the
                // answers need no lock.
                answers[t] = cache.GetVertexDeclaration(layout);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(cache.created, 1);
        for (VertexDeclaration* answer : answers)
            EXPECT_EQ(answer, answers[0]);
        cache.CommitPending();
        EXPECT_EQ(cache.GetVertexDeclaration(layout), answers[0]);
    }
}

TEST(VertexDeclarationCacheConcurrency, CommittedLookupsDoNotWaitForACreationInProgress)
{
    TestDeclarationCache cache;
    const VertexChannelLayout committed = MakeLayout(1, 2);
    VertexDeclaration* committedDeclaration = cache.GetVertexDeclaration(committed);
    cache.CommitPending();

    // A render job's creation of a new layout is held inside the cache's mutex.
    std::mutex gate;
    std::condition_variable changed;
    bool creating = false;
    bool release = false;
    // Set only after the first layout was created and committed, so the gate stops just the job's
    // creation.
    cache.onCreate = [&] {
        std::unique_lock<std::mutex> lock(gate);
        creating = true;
        changed.notify_all();
        // The predicate covers spurious wake-ups and a release that was set before the wait began.
        changed.wait(lock, [&] { return release; });
    };
    std::thread job([&] { cache.GetVertexDeclaration(MakeLayout(2, 2)); });
    {
        // Without this wait the lookup below could run before the job reached its creation and
        // would prove nothing.
        std::unique_lock<std::mutex> lock(gate);
        changed.wait(lock, [&] { return creating; });
    }
    // The committed layout is answered while the mutex is held; a pending lookup would hang here.
    EXPECT_EQ(cache.GetVertexDeclaration(committed), committedDeclaration);
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    // The job uses the gate, the flags and the cache by reference, so it must end before they go
    // out of scope.
    job.join();
    EXPECT_EQ(cache.created, 2);
}
} // namespace
