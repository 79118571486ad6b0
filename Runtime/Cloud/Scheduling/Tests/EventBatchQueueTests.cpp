/*
 * Drives a real batch queue on a real scheduler worker, with both clocks faked and a scratch
 * folder as its root. The tests post lines from the main thread or from producers, move the fake
 * time and call Tick themselves, so no test waits for a real time-out. Work on the batches happens
 * later, on the worker, so a test calls Drain before it looks at the result. The listener copies
 * the texts of each batch handed on, and those copies, the folders on disk and the slot flags are
 * what the tests compare.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Scheduling/EventBatchQueue.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"

namespace
{
// Atomic because the test moves the time while other threads may be reading it.
std::atomic<double> s_QueueTestNow{0.0};
double ReadQueueTestNow()
{
    return s_QueueTestNow.load();
}
// A constant wall clock: batches opened one after another all see the same time, so their folder
// names cannot differ by it.
uint64_t ReadQueueTestWallClock()
{
    return 1700000000000u;
}

// Records the texts of every batch handed on, and may keep batches as the dispatcher does.
class RecordingBatchListener final : public EventBatchListener
{
public:
    void OnBatchArchived(ArchivedSession& session) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Archived.push_back(session.m_SlotIndex);
    }
    // Runs on the worker. The texts are copied because the queue may reuse the record once this
    // returns, unless the held flag is set here. Setting it keeps the slot busy until a test
    // resets it.
    void OnBatchReady(ArchivedSession& session) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<std::string> texts;
        for (size_t index = 0; index < session.m_Events.size(); ++index)
            texts.emplace_back(session.m_Events[index].m_Text.c_str(), session.m_Events[index].m_Text.size());
        m_Batches.push_back(texts);
        m_Folders.emplace_back(session.m_FolderName.c_str());
        if (m_Hold)
            session.m_HeldByDispatcher = 1;
    }
    // Returns a copy made under the lock, so a caller can go through it while the worker adds
    // further batches.
    std::vector<std::vector<std::string>> Batches()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Batches;
    }

    std::mutex m_Lock;
    std::vector<std::vector<std::string>> m_Batches;
    std::vector<std::string> m_Folders;
    std::vector<int> m_Archived;
    bool m_Hold = false;
};

// A started scheduler, a queue on a scratch root, the fake clocks and a recording listener.
class EventBatchQueueTest : public ::testing::Test
{
protected:
    // The clocks are replaced before the scheduler starts, so no job can see the real ones. The
    // queue comes after the scheduler because Init needs it, and it stays in the ready state: each
    // test calls Start with its own limits.
    void SetUp() override
    {
        m_FileSystem.Make();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/quelt-cloud-queue-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        m_PreviousServices = &GetApplicationServices();
        m_Services = *m_PreviousServices;
        m_Services.m_GetTimeSinceStartup = &ReadQueueTestNow;
        SetApplicationServices(&m_Services);
        s_QueueTestNow.store(100.0);
        SetCloudWallClockReading(&ReadQueueTestWallClock);
        ASSERT_TRUE(m_Scheduler.Start());
        ASSERT_TRUE(m_Queue.Init(core::string(m_Root.c_str()), m_Scheduler));
        m_Queue.SetListener(&m_Listener);
    }
    // The order matters. The queue shuts down while the worker still exists, and Stop then runs
    // the jobs that are left. After that no worker can touch the slots, so the main thread may
    // reset them, including any the listener still held. The fake clocks and the folder go last
    // because those jobs may use them.
    void TearDown() override
    {
        m_Queue.Shutdown();
        m_Scheduler.Stop();
        for (int index = 0; index < EventBatchQueue::kSlotCount; ++index)
            m_Queue.GetSlot(index).Reset();
        SetCloudWallClockReading(nullptr);
        SetApplicationServices(m_PreviousServices);
        std::filesystem::remove_all(m_Root);
        m_FileSystem.Release();
    }

    // Posts a line of the text and waits until the worker has run everything queued.
    void Post(const std::string& text, uint32_t flags = 0, uint32_t format = 0, const char* endpoint = "")
    {
        // The format and the endpoint are set before Post, since the worker may read the line from
        // then on. The queue takes its own reference, so the one from Create is released here in
        // either case.
        EventLine* line = EventLine::Create(text.c_str(), text.size(), flags);
        line->m_RequestFormat = format;
        line->m_Endpoint = endpoint;
        EXPECT_TRUE(m_Queue.Post(*line));
        line->Release();
    }
    // Runs a job behind everything queued and waits for it.
    void Drain()
    {
        // The flag lives on this stack frame, so the function must not return before the job has
        // stored to it. One worker runs jobs in order, so once the flag is set everything queued
        // earlier is done.
        std::atomic<bool> ran{false};
        m_Scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran);
        while (!ran.load())
            std::this_thread::yield();
    }
    std::vector<std::string> Folders() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_Root))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no particular order.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestFileSystem m_FileSystem;
    std::string m_Root;
    const ApplicationServices* m_PreviousServices = nullptr;
    ApplicationServices m_Services;
    CloudJobScheduler m_Scheduler;
    EventBatchQueue m_Queue;
    RecordingBatchListener m_Listener;
};

// An alias of the fixture that gives these tests a suite name of their own.
class EventBatchQueueConcurrency : public EventBatchQueueTest
{
};

std::string Numbered(int number)
{
    return "{\"n\":" + std::to_string(number) + "}";
}
}

TEST_F(EventBatchQueueConcurrency, FullBatchesAreHandedOnAndArchivedAndTheRestWaitsForItsTimeOut)
{
    ASSERT_TRUE(m_Queue.Start(core::string("{\"appid\":\"a\"}"), 3, 30));
    for (int number = 0; number < 7; ++number)
        Post(Numbered(number));
    Drain();
    const auto batches = m_Listener.Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], (std::vector<std::string>{Numbered(0), Numbered(1), Numbered(2)}));
    EXPECT_EQ(batches[1], (std::vector<std::string>{Numbered(3), Numbered(4), Numbered(5)}));
    // Delivered batches leave their folders for the dispatcher: two of them, named by id and hash.
    const std::vector<std::string> folders = Folders();
    ASSERT_EQ(folders.size(), 2u);
    for (const std::string& folder : folders)
    {
        // Fifteen characters, a dot and eight more: 24 in all.
        EXPECT_EQ(folder.size(), std::string("170000000000000.").size() + 8) << folder;
        EXPECT_TRUE(std::filesystem::exists(m_Root + "/" + folder + "/e"));
        EXPECT_TRUE(std::filesystem::exists(m_Root + "/" + folder + "/s"));
    }

    // The open batch of one times out at the configured seconds of the clock Tick reads.
    m_Queue.Tick();
    // With the clock at 100 when the batch opened, 129.9 is 29.9 seconds later and flushes
    // nothing, while 130.0 is exactly 30 and does. The time-out is reached at equality.
    s_QueueTestNow.store(129.9);
    m_Queue.Tick();
    Drain();
    EXPECT_EQ(m_Listener.Batches().size(), 2u);
    s_QueueTestNow.store(130.0);
    m_Queue.Tick();
    Drain();
    ASSERT_EQ(m_Listener.Batches().size(), 3u);
    EXPECT_EQ(m_Listener.Batches()[2], (std::vector<std::string>{Numbered(6)}));
}

TEST_F(EventBatchQueueConcurrency, FlagsSelectorsAndStopEndBatches)
{
    // A maximum of 100 and a clock that stands still, so neither the count nor the time-out can
    // end a batch here.
    ASSERT_TRUE(m_Queue.Start(core::string("{}"), 100, 30));
    Post(Numbered(0));
    Post(Numbered(1), kCloudEventFlushBatch);
    Post(Numbered(2), kCloudEventArchiveBatch);
    Drain();
    ASSERT_EQ(m_Listener.Batches().size(), 1u);
    EXPECT_EQ(m_Listener.Batches()[0], (std::vector<std::string>{Numbered(0), Numbered(1)}));
    // The archive flag wrote the batch it opened and told the listener.
    EXPECT_EQ(m_Listener.m_Archived.size(), 1u);
    // Another selector, and every format-3 event, starts a batch of its own.
    Post(Numbered(3), 0, 2);
    Post(Numbered(4), 0, 3, "https://a");
    Post(Numbered(5), 0, 3, "https://a");
    Drain();
    const auto batches = m_Listener.Batches();
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[1], (std::vector<std::string>{Numbered(2)}));
    EXPECT_EQ(batches[2], (std::vector<std::string>{Numbered(3)}));
    EXPECT_EQ(batches[3], (std::vector<std::string>{Numbered(4)}));

    // Stop flushes the open batch on the worker: to disk only, not handed on.
    EXPECT_TRUE(m_Queue.Stop());
    Drain();
    EXPECT_EQ(m_Listener.Batches().size(), 4u);
    // The sum is zero only if no slot is in use, whichever slots the batches went through.
    EXPECT_EQ(m_Queue.GetSlot(0).m_InUse + m_Queue.GetSlot(1).m_InUse + m_Queue.GetSlot(2).m_InUse + m_Queue.GetSlot(3).m_InUse, 0);
    // The batches were 0-1, 2, 3, 4 and, written by Stop, 5: five folders for four deliveries.
    EXPECT_EQ(Folders().size(), 5u);
    // A stopped queue refuses lines and leaves them to their owner.
    EventLine* refused = EventLine::Create("{}", 2, 0);
    EXPECT_FALSE(m_Queue.Post(*refused));
    EXPECT_EQ(refused->GetReferenceCount(), 1u);
    refused->Release();
}

TEST_F(EventBatchQueueConcurrency, LinesWaitWhileTheDispatcherHoldsEverySlot)
{
    m_Listener.m_Hold = true;
    ASSERT_TRUE(m_Queue.Start(core::string("{}"), 1, 30));
    for (int number = 0; number < 6; ++number)
        Post(Numbered(number));
    Drain();
    // Four batches held; the last two lines wait instead of being dropped.
    EXPECT_EQ(m_Listener.Batches().size(), 4u);
    EXPECT_EQ(m_Queue.GetDroppedEventCount(), 0u);
    // The dispatcher frees two slots; the next flush lets the waiting lines in, in order.
    m_Listener.m_Hold = false;
    std::atomic<bool> freed{false};
    // Carries both pointers through the job's single data argument, as a lambda that captures
    // nothing is needed for the function pointer. It lives on the stack until the Drain below has
    // seen the job finish.
    struct Free
    {
        EventBatchQueue* m_Queue;
        std::atomic<bool>* m_Done;
    } release{&m_Queue, &freed};
    // The slots are reset on the worker, the thread that makes all other changes to batches, so
    // the reset cannot cross a running job.
    m_Scheduler.ScheduleJob(
        [](void* data) {
            Free& free = *static_cast<Free*>(data);
            for (int index = 0; index < 2; ++index)
                free.m_Queue->GetSlot(index).Reset();
            free.m_Done->store(true);
        },
        &release);
    Drain();
    EXPECT_TRUE(m_Queue.RequestFlush());
    Drain();
    const auto batches = m_Listener.Batches();
    ASSERT_EQ(batches.size(), 6u);
    EXPECT_EQ(batches[4], (std::vector<std::string>{Numbered(4)}));
    EXPECT_EQ(batches[5], (std::vector<std::string>{Numbered(5)}));
}

TEST_F(EventBatchQueueConcurrency, EveryEventOfFourProducersLandsInExactlyOneBatchInOrder)
{
    constexpr int kProducers = 4;
    constexpr int kEach = 2500;
    // Small limits on purpose: 50 events and 2 seconds make full batches, time-outs and flush
    // flags end batches side by side.
    ASSERT_TRUE(m_Queue.Start(core::string("{}"), 50, 2));
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer)
        producers.emplace_back([&, producer] {
            for (int index = 0; index < kEach; ++index)
            {
                const std::string text = "{\"p\":" + std::to_string(producer) + ",\"i\":" + std::to_string(index) + "}";
                // Indices 0, 97, 194 and so on up to 2425 carry the flag, 26 for each producer.
                EventLine* line = EventLine::Create(text.c_str(), text.size(), index % 97 == 0 ? uint32_t(kCloudEventFlushBatch) : 0u);
                EXPECT_TRUE(m_Queue.Post(*line));
                line->Release();
            }
            running.fetch_sub(1);
        });
    // The main thread ticks with the clock advancing a second a frame.
    while (running.load() != 0)
    {
        // Load and store need not be one step, because no other thread writes the clock.
        s_QueueTestNow.store(s_QueueTestNow.load() + 1.0);
        m_Queue.Tick();
        std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();
    Drain();
    // Hands on the last batch, which may be open with fewer than 50 events.
    m_Queue.RequestFlush();
    Drain();
    std::map<int, int> next;
    size_t total = 0;
    for (const auto& batch : m_Listener.Batches())
    {
        EXPECT_LE(batch.size(), 50u);
        for (const std::string& text : batch)
        {
            // Skips the five characters before the producer number; atoi stops at the comma after
            // it.
            const int producer = std::atoi(text.c_str() + 5);
            const int index = std::atoi(text.c_str() + text.find("\"i\":") + 4);
            // A producer's expected index starts at 0, the map's default, so a gap, a repeat or a
            // swap within one producer fails here. How the producers interleave is left open.
            EXPECT_EQ(index, next[producer]) << text;
            next[producer] = index + 1;
            ++total;
        }
    }
    // Catches lines lost at a producer's end, which leave no gap to notice: 4 * 2500 = 10000.
    EXPECT_EQ(total, static_cast<size_t>(kProducers * kEach));
    EXPECT_EQ(m_Queue.GetDroppedEventCount(), 0u);
}
