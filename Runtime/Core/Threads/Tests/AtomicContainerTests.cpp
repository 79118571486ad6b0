/*
 * Exercises three lock-free containers that link caller-supplied AtomicNode objects: a stack, a
 * queue and a tagged list. Single-threaded cases fix the exact results, node order and tag
 * arithmetic. The concurrent cases then run many threads through RunOnAtomicTestThreads and check
 * totals that hold for any interleaving, such as no node lost and none handed out twice. Worker
 * threads record problems in atomic counters, and the test body compares these once the helper has
 * joined its threads. The data words of a node carry test values or ownership marks, so a
 * misplaced node can be recognised.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Core/Threads/AtomicList.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// Turns a small integer into the pointer-sized value that a node's data word holds. The result is
// only compared or cast back, never dereferenced.
void* AtomicTestWord(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

// Runs `body(threadIndex)` on `count` engine threads at once and waits for all of them.
void RunOnAtomicTestThreads(int count, const std::function<void(int)>& body)
{
    // The thread entry takes a single void*, so the shared body and the thread's own index travel
    // together in one record.
    struct Start
    {
        const std::function<void(int)>* body;
        int index;
    };
    // Sized once up front: each thread keeps a pointer to its element, and growing the vector
    // later would move the elements under running threads.
    std::vector<Start> starts(count);
    std::unique_ptr<Thread[]> threads(new Thread[count]);
    for (int i = 0; i < count; ++i)
    {
        starts[i] = {&body, i};
        // The lambda captures nothing, so that it can convert to a plain function pointer; what it
        // needs arrives through `data`.
        ASSERT_TRUE(threads[i].Run(
            [](void* data) -> void* {
                Start* start = static_cast<Start*>(data);
                (*start->body)(start->index);
                return nullptr;
            },
            &starts[i]));
    }
    // The join must come before returning, because the threads still use `starts` and the caller's
    // `body` by address.
    for (int i = 0; i < count; ++i)
        threads[i].WaitForExit(false);
}

// Three linked-up nodes for the single-threaded cases.
class AtomicStackFixture : public testing::Test
{
protected:
    AtomicStack m_Stack;
    AtomicNode m_Nodes[3] = {};
};
} // namespace

TEST_F(AtomicStackFixture, PushedNodesPopInReverseOrderAndEachChangeAdvancesTheTag)
{
    for (AtomicNode& node : m_Nodes)
        m_Stack.Push(&node);
    // Each successful change adds one to the tag: three pushes give 3, and the three pops below
    // bring it to 6.
    EXPECT_EQ(m_Stack.GetTag(), 3u);
    EXPECT_FALSE(m_Stack.IsEmpty());
    EXPECT_EQ(m_Stack.Pop(), &m_Nodes[2]);
    EXPECT_EQ(m_Stack.Pop(), &m_Nodes[1]);
    EXPECT_EQ(m_Stack.Pop(), &m_Nodes[0]);
    EXPECT_EQ(m_Stack.GetTag(), 6u);
    EXPECT_TRUE(m_Stack.IsEmpty());
}

TEST_F(AtomicStackFixture, PopAndPopAllOnAnEmptyStackReturnNullAndLeaveTheTag)
{
    // One row per removing method, held as a member pointer, so both go through the same checks on
    // an empty stack.
    struct Row
    {
        const char* name;
        AtomicNode* (AtomicStack::*take)();
    };
    const Row rows[] = {
        {"Pop", &AtomicStack::Pop},
        {"PopAll", &AtomicStack::PopAll},
    };
    // A used stack, so an unchanged tag is not merely the initial zero.
    m_Stack.Push(&m_Nodes[0]);
    ASSERT_EQ(m_Stack.Pop(), &m_Nodes[0]);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((m_Stack.*row.take)(), nullptr);
        // The push and the pop above account for the 2; taking from an empty stack must not add to
        // it, whichever method is tried.
        EXPECT_EQ(m_Stack.GetTag(), 2u);
        EXPECT_TRUE(m_Stack.IsEmpty());
    }
}

TEST_F(AtomicStackFixture, PushAllPutsAChainOnInOneStepAndPopAllTakesItBackInStackOrder)
{
    m_Stack.Push(&m_Nodes[2]);
    // The caller links the inside of the chain itself. PushAll gets the first and last node and
    // joins the last one to the former top, which is checked below as node 1 leading to node 2.
    m_Nodes[0].m_Next = &m_Nodes[1];
    m_Stack.PushAll(&m_Nodes[0], &m_Nodes[1]);
    // One Push and one PushAll make 2: a chain counts as a single change however many nodes it
    // has.
    EXPECT_EQ(m_Stack.GetTag(), 2u);

    AtomicNode* chain = m_Stack.PopAll();
    EXPECT_EQ(m_Stack.GetTag(), 3u);
    EXPECT_TRUE(m_Stack.IsEmpty());
    ASSERT_EQ(chain, &m_Nodes[0]);
    ASSERT_EQ(chain->m_Next, &m_Nodes[1]);
    ASSERT_EQ(chain->m_Next->m_Next, &m_Nodes[2]);
    // The bottom node was pushed onto an empty stack, so its link is null and ends the chain that
    // PopAll returns.
    EXPECT_EQ(chain->m_Next->m_Next->m_Next, nullptr);
}

TEST_F(AtomicStackFixture, PopChainTakesUpToTheAskedNumberFromTheTopInOneStep)
{
    for (AtomicNode& node : m_Nodes)
        m_Stack.Push(&node);
    uint32_t count = 0;
    AtomicNode* chain = m_Stack.PopChain(2, count);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(chain, &m_Nodes[2]);
    EXPECT_EQ(chain->m_Next, &m_Nodes[1]);
    // Three pushes and one PopChain give 4; the two nodes taken count as one change.
    EXPECT_EQ(m_Stack.GetTag(), 4u);
    // More asked than there are: the rest, and the stack is empty.
    chain = m_Stack.PopChain(8, count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(chain, &m_Nodes[0]);
    EXPECT_TRUE(m_Stack.IsEmpty());
    EXPECT_EQ(m_Stack.GetTag(), 5u);
    // Preset to a wrong value, so the zero below proves that PopChain writes the count even when
    // it returns null.
    count = 7;
    EXPECT_EQ(m_Stack.PopChain(3, count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_Stack.GetTag(), 5u);
}

TEST(AtomicStack, CreatedStacksAreEmptyAlignedAndDestroyable)
{
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetTag(), 0u);
    EXPECT_EQ(stack->Pop(), nullptr);
    DestroyAtomicStack(stack);
}

// Each node's first data word serves as an ownership mark: null while the node is on the stack,
// the holder's number while a thread has it. A thread that pops a node already marked has been
// given one that somebody else still holds.
TEST(AtomicStackConcurrency, PushAndPopNeitherLoseNorShareNodes)
{
    constexpr int kThreads = 4;
    constexpr int kNodes = 100000;
    constexpr int kRoundsPerThread = 50000;
    std::vector<AtomicNode> nodes(kNodes);
    AtomicStack stack;
    for (AtomicNode& node : nodes)
    {
        node.m_Data[0] = nullptr;
        stack.Push(&node);
    }

    std::atomic<int> sharedNodes{0};
    RunOnAtomicTestThreads(kThreads, [&](int threadIndex) {
        // Offset by one because thread 0 would otherwise mark its nodes with null, which means
        // unowned.
        void* const mine = AtomicTestWord(threadIndex + 1);
        AtomicNode* held[4];
        for (int round = 0; round < kRoundsPerThread; ++round)
        {
            // Hold a few nodes at once so others' pops interleave with ours (the ABA window).
            const int count = 1 + round % 4;
            int got = 0;
            // Every fifth round takes its nodes as one chain, whose walk races with the others.
            uint32_t chained = 0;
            // `chained` receives how many nodes were really taken, which can be fewer than `count`
            // when the stack runs short.
            AtomicNode* chain = round % 5 == 0 ? stack.PopChain(static_cast<uint32_t>(count), chained) : nullptr;
            for (; got < count; ++got)
            {
                if (round % 5 == 0)
                {
                    // The walk is bounded by the returned count and not by a null link, so it does
                    // not depend on where the last node's link points.
                    held[got] = got < static_cast<int>(chained) ? chain : nullptr;
                    if (held[got] != nullptr)
                        chain = chain->m_Next;
                }
                else
                {
                    held[got] = stack.Pop();
                }
                if (held[got] == nullptr)
                    break;
                // The claim succeeds only from null to `mine`. If the word already holds another
                // mark, the exchange fails and the node is counted as shared.
                void* expected = nullptr;
                if (!__atomic_compare_exchange_n(&held[got]->m_Data[0], &expected, mine, false, __ATOMIC_ACQ_REL,
                        __ATOMIC_ACQUIRE))
                    sharedNodes.fetch_add(1);
            }
            // Marks are cleared before any node goes back. Once pushed, a node can be popped by
            // another thread at once, and a mark still on it would be counted as a shared node.
            for (int i = 0; i < got; ++i)
                __atomic_store_n(&held[i]->m_Data[0], nullptr, __ATOMIC_RELEASE);
            // Every third round returns its nodes as one chain if it has at least two, so PushAll
            // competes with single pushes and pops.
            if (got >= 2 && round % 3 == 0)
            {
                // Links the nodes in held order, leaving the last link to PushAll. The stores are
                // atomic because another thread's pop may still be reading the link of a node that
                // it saw on top earlier.
                for (int i = 0; i + 1 < got; ++i)
                    __atomic_store_n(&held[i]->m_Next, held[i + 1], __ATOMIC_RELAXED);
                stack.PushAll(held[0], held[got - 1]);
            }
            else
            {
                for (int i = 0; i < got; ++i)
                    stack.Push(held[i]);
            }
        }
    });
    EXPECT_EQ(sharedNodes.load(), 0);

    // All threads have been joined, so the stack can be taken whole and its nodes checked off one
    // by one.
    std::vector<char> seen(kNodes, 0);
    int walked = 0;
    // The bound on `walked` ends the loop even if the links form a cycle: it stops at kNodes + 1,
    // which then fails the final count.
    for (AtomicNode* node = stack.PopAll(); node != nullptr && walked <= kNodes; node = node->m_Next, ++walked)
    {
        const ptrdiff_t index = node - nodes.data();
        ASSERT_TRUE(index >= 0 && index < kNodes);
        EXPECT_EQ(seen[index], 0) << "node " << index << " is on the stack twice";
        seen[index] = 1;
    }
    // With no duplicates, fewer than kNodes steps would mean that nodes were lost.
    EXPECT_EQ(walked, kNodes);
}

TEST(AtomicQueue, ADequeuedEntryComesBackAsTheFormerDummyCarryingItsDataWords)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetLabel(), kMemThread);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    AtomicNode entry = {nullptr, {AtomicTestWord(11), AtomicTestWord(22), AtomicTestWord(33)}};
    queue->Enqueue(&entry);
    EXPECT_FALSE(queue->IsEmpty());
    AtomicNode* received = queue->Dequeue();
    ASSERT_NE(received, nullptr);
    // Dequeue hands out the node that was the dummy, with the entry's data words copied into it,
    // while the entry's own node stays behind as the new dummy. Callers must therefore identify an
    // entry by its data and not by its address.
    EXPECT_NE(received, &entry);
    EXPECT_EQ(received->m_Data[0], AtomicTestWord(11));
    EXPECT_EQ(received->m_Data[1], AtomicTestWord(22));
    EXPECT_EQ(received->m_Data[2], AtomicTestWord(33));
    // The entry's node is now the dummy: nothing more to dequeue.
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    // Give the queue its own node back as the dummy, so destruction frees what it allocated.
    queue->Enqueue(received);
    // The queue now runs from `entry`, the dummy, to `received`. This dequeue returns `entry` and
    // leaves the queue's own allocated node inside, so the local variable is out of the queue
    // before it is destroyed.
    AtomicNode* entryNode = queue->Dequeue();
    EXPECT_EQ(entryNode, &entry);
    DestroyAtomicQueue(queue, kMemThread);
}

TEST(AtomicQueue, EntriesComeOutInTheOrderTheyWentInIncludingChains)
{
    // Here the caller supplies the first dummy instead of having CreateAtomicQueue provide one.
    AtomicNode dummy = {};
    AtomicQueue queue(&dummy, kMemThread);
    AtomicNode nodes[4] = {};
    for (uintptr_t i = 0; i < 4; ++i)
        nodes[i].m_Data[0] = AtomicTestWord(i + 1);
    queue.Enqueue(&nodes[0]);
    nodes[1].m_Next = &nodes[2];
    // Nodes 1 and 2 enter as one linked chain between two single entries, so the loop below must
    // see the values 1, 2, 3, 4 without a break at either joint.
    queue.EnqueueAll(&nodes[1], &nodes[2]);
    queue.Enqueue(&nodes[3]);
    for (uintptr_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        AtomicNode* node = queue.Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_Data[0], AtomicTestWord(i + 1));
    }
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

// Entries carry their producer, their sequence number and its complement. From these a consumer
// can tell a damaged entry, a repeated one and one that overtook an earlier entry of the same
// producer.
TEST(AtomicQueueConcurrency, ProducersAndConsumersSeeEachEntryOnceAndEachProducerInOrder)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 25000;
    constexpr int kTotal = kProducers * kPerProducer;
    std::vector<AtomicNode> nodes(kTotal);
    // The dequeues hand out this dummy and all but one of the entry nodes; the remaining node ends
    // up as the queue's dummy.
    AtomicNode dummy = {};
    AtomicQueue queue(&dummy, kMemThread);
    std::unique_ptr<std::atomic<char>[]> seen(new std::atomic<char>[kTotal]);
    for (int i = 0; i < kTotal; ++i)
        seen[i].store(0);
    std::atomic<int> dequeued{0};
    std::atomic<int> duplicates{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<int> corrupt{0};

    RunOnAtomicTestThreads(kProducers + kConsumers, [&](int threadIndex) {
        if (threadIndex < kProducers)
        {
            for (int sequence = 0; sequence < kPerProducer; ++sequence)
            {
                // Each producer owns its own block of nodes, for example producer 2 with sequence
                // 5 uses index 2 * 25000 + 5 = 50005, so no two producers fill the same node.
                AtomicNode& node = nodes[threadIndex * kPerProducer + sequence];
                node.m_Data[0] = AtomicTestWord(threadIndex);
                node.m_Data[1] = AtomicTestWord(sequence);
                // The complement lets a consumer detect data words that come from two different
                // entries.
                node.m_Data[2] = AtomicTestWord(~uintptr_t(sequence));
                queue.Enqueue(&node);
            }
            return;
        }
        int lastSequence[kProducers];
        // Starts below the first sequence number, so that 0 counts as in order.
        for (int& last : lastSequence)
            last = -1;
        // The count is shared by all consumers, so each one stops when the entries are used up, no
        // matter who took them.
        while (dequeued.load(std::memory_order_relaxed) < kTotal)
        {
            AtomicNode* node = queue.Dequeue();
            // Null only means that nothing was available at this moment; producers may still be
            // adding, so the consumer tries again.
            if (node == nullptr)
                continue;
            // Counted before the checks, so a corrupt entry still brings the loop towards its end.
            dequeued.fetch_add(1);
            const uintptr_t producer = reinterpret_cast<uintptr_t>(node->m_Data[0]);
            const uintptr_t sequence = reinterpret_cast<uintptr_t>(node->m_Data[1]);
            // This also guards the indexing below: both `seen` and `lastSequence` are addressed
            // with values read from the node.
            if (producer >= kProducers || sequence >= kPerProducer ||
                reinterpret_cast<uintptr_t>(node->m_Data[2]) != ~sequence)
            {
                corrupt.fetch_add(1);
                continue;
            }
            if (seen[producer * kPerProducer + sequence].exchange(1) != 0)
                duplicates.fetch_add(1);
            // Gaps are fine because other consumers take the entries between. One consumer must
            // still see a producer's numbers strictly rise: 3 then 7 passes, 7 then 3 does not.
            if (int(sequence) <= lastSequence[producer])
                outOfOrder.fetch_add(1);
            lastSequence[producer] = int(sequence);
        }
    });

    EXPECT_EQ(dequeued.load(), kTotal);
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(duplicates.load(), 0);
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(queue.Dequeue(), nullptr);
}

namespace
{
// Starts each test with a list of nodes 0 and 1 under tag 6; nodes 2 and 3 are free for adding.
class AtomicListFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Nodes[0].m_Next = &m_Nodes[1];
        m_Nodes[1].m_Next = nullptr;
        m_List.Init(&m_Nodes[0], 6);
    }

    // Returns the head and writes the tag that was loaded with it to `tag`.
    AtomicNode* Head(uint64_t& tag) const { return m_List.Load(tag); }

    AtomicList m_List;
    AtomicNode m_Nodes[4] = {};
};
} // namespace

TEST_F(AtomicListFixture, LoadAndLoadTagReturnWhatInitAndExchangeStored)
{
    uint64_t tag = 0;
    EXPECT_EQ(Head(tag), &m_Nodes[0]);
    EXPECT_EQ(tag, 6u);
    EXPECT_EQ(m_List.LoadTag(), 6u);
    m_List.Exchange(9);
    EXPECT_EQ(m_List.LoadTag(), 9u);
}

TEST_F(AtomicListFixture, TakeIfTagTakesTheChainOnlyWhenHeadAndTagBothMatch)
{
    struct Row
    {
        const char* name;
        int expectedHeadIndex; // -1: null
        uint64_t tag;
        bool taken;
    };
    // The order matters, since all rows share one list: the refused rows leave it unchanged, and
    // the successful one comes last because it empties the list.
    const Row rows[] = {
        {"stale tag", 0, 5, false},
        {"other head", 1, 6, false},
        {"null head", -1, 6, false},
        {"both match", 0, 6, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AtomicNode* expectedHead = row.expectedHeadIndex < 0 ? nullptr : &m_Nodes[row.expectedHeadIndex];
        AtomicNode* result = m_List.TakeIfTag(expectedHead, row.tag);
        uint64_t tag = 0;
        AtomicNode* head = Head(tag);
        if (row.taken)
        {
            EXPECT_EQ(result, &m_Nodes[0]);
            EXPECT_EQ(result->m_Next, &m_Nodes[1]);
            EXPECT_EQ(head, nullptr);
            // A successful take advances the tag from 6 to 7, so a second attempt with the old tag
            // would be refused.
            EXPECT_EQ(tag, 7u);
        }
        else
        {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(head, &m_Nodes[0]);
            EXPECT_EQ(tag, 6u);
        }
    }
}

TEST_F(AtomicListFixture, AddIfTagWithAStaleTagReturnsFalseWithoutTouchingTheList)
{
    m_Nodes[2].m_Next = &m_Nodes[3];
    m_Nodes[3].m_Next = nullptr;
    EXPECT_FALSE(m_List.AddIfTag(&m_Nodes[2], &m_Nodes[3], 5));
    uint64_t tag = 0;
    EXPECT_EQ(Head(tag), &m_Nodes[0]);
    EXPECT_EQ(tag, 6u);
    // A refused add must not have linked the chain's end to the list's head, so the caller can
    // still use its chain as it was.
    EXPECT_EQ(m_Nodes[3].m_Next, nullptr);
}

TEST_F(AtomicListFixture, AddIfTagWithTheCurrentTagPrependsTheChainAndKeepsTheTag)
{
    m_Nodes[2].m_Next = &m_Nodes[3];
    EXPECT_TRUE(m_List.AddIfTag(&m_Nodes[2], &m_Nodes[3], 6));
    uint64_t tag = 0;
    AtomicNode* head = Head(tag);
    // Unlike a take, an add leaves the tag alone, so several adds can succeed under the same tag.
    EXPECT_EQ(tag, 6u);
    ASSERT_EQ(head, &m_Nodes[2]);
    EXPECT_EQ(m_Nodes[3].m_Next, &m_Nodes[0]);
}

TEST_F(AtomicListFixture, ExchangeEmptiesTheListUnderTheNewTagAndReturnsTheOldChain)
{
    EXPECT_EQ(m_List.Exchange(9), &m_Nodes[0]);
    uint64_t tag = 0;
    EXPECT_EQ(Head(tag), nullptr);
    EXPECT_EQ(tag, 9u);
    // Both calls still use tag 6 from before the exchange and must be refused, even though the
    // take names the former head.
    EXPECT_FALSE(m_List.AddIfTag(&m_Nodes[2], &m_Nodes[2], 6));
    EXPECT_EQ(m_List.TakeIfTag(&m_Nodes[0], 6), nullptr);
}

// Four threads add nodes under tag 1 while a fifth replaces the list under tag 2 about halfway. An
// add either lands before the exchange and is in the returned chain, or is refused.
TEST(AtomicListConcurrency, AddsUnderOneTagAllLandAndStopOnceTheTagMoves)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::vector<AtomicNode> nodes(kThreads * kPerThread);
    AtomicList list;
    list.Init(nullptr, 1);
    std::atomic<int> added{0};
    std::atomic<int> refused{0};
    std::atomic<AtomicNode*> exchanged{nullptr};
    RunOnAtomicTestThreads(kThreads + 1, [&](int threadIndex) {
        // The extra thread has the index after the last adder. Its wait ends because adds under
        // tag 1 succeed until it makes the exchange, so the count reaches the halfway mark of
        // 40000.
        if (threadIndex == kThreads)
        {
            // Move the list to a new version while the others are adding.
            while (added.load() < kThreads * kPerThread / 2)
                Thread::Sleep(0);
            exchanged.store(list.Exchange(2));
            return;
        }
        for (int i = 0; i < kPerThread; ++i)
        {
            AtomicNode* node = &nodes[threadIndex * kPerThread + i];
            // A single node is passed as both the first and the last of its chain.
            if (list.AddIfTag(node, node, 1))
                added.fetch_add(1);
            else
                refused.fetch_add(1);
        }
    });
    EXPECT_EQ(added.load() + refused.load(), kThreads * kPerThread);
    uint64_t tag = 0;
    // Nothing may land after the exchange, so the list stays empty under tag 2.
    EXPECT_EQ(list.Load(tag), nullptr);
    EXPECT_EQ(tag, 2u);
    int walked = 0;
    for (AtomicNode* node = exchanged.load(); node != nullptr && walked <= kThreads * kPerThread;
         node = node->m_Next)
        ++walked;
    // The returned chain must hold exactly the adds that reported success: a longer one means that
    // a refused node got in, a shorter one that an accepted node was lost.
    EXPECT_EQ(walked, added.load());
}
