// The dispatcher over a scripted request and a scheduler the test runs by hand: what each status
// does to a batch, the headers of a post and its retries, the retry schedule and the pause after
// too many posts, the scan of the archive root (expired, dispatched, live and foreign-URL folders),
// and stopping with a post in flight.
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Cloud/Archive/ArchivedSessionFolder.h"
#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Dispatch/CloudEventDispatcher.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/Transport/CloudWebRequest.h"
#include "Runtime/Cloud/Transport/Tests/ScriptedCloudRequest.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// Jobs wait until the test runs them, so each step of the dispatcher can be watched.
class ManualScheduler final : public JobScheduler
{
public:
    bool Start() override { return true; }
    bool Stop() override { return true; }
    // Only queues. The function never runs inside this call, so a dispatcher method that schedules
    // work returns before that work starts.
    bool ScheduleJob(JobFunction function, void* userData) override
    {
        m_Jobs.emplace_back(function, userData);
        return true;
    }
    // Drains jobs that running jobs add as well, so one call carries a chain of posts to its end.
    // It returns once nothing is queued, which a waiting retry satisfies because its wait is ended
    // by Update.
    void RunAll()
    {
        while (!m_Jobs.empty())
        {
            // The pair is copied and popped before the call, so the entry is already gone if the
            // job queues more work or drains the queue itself.
            auto [function, userData] = m_Jobs.front();
            m_Jobs.pop_front();
            function(userData);
        }
    }

private:
    std::deque<std::pair<JobFunction, void*>> m_Jobs;
};

// At namespace scope because the clock hook takes a plain function pointer with no argument. SetUp
// rewrites it, so no test inherits another's time.
uint64_t s_WallClockMs = 0;
uint64_t ReadWallClock()
{
    return s_WallClockMs;
}
// A second clock, separate from the wall clock: Frame moves this one and so ends retry waits,
// while the ages of stored batches depend only on s_WallClockMs.
double s_SecondsSinceStartup = 0.0;
double ReadSecondsSinceStartup()
{
    return s_SecondsSinceStartup;
}

std::string DispatchText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// With the defaults the exchange completes with the given status. The flags combine with any
// status, so Answer(200, true) is a transfer that fails although a 200 was seen.
ScriptedCloudOutcome Answer(uint32_t status, bool transportError = false, bool neverStarts = false)
{
    ScriptedCloudOutcome outcome;
    outcome.status = status;
    outcome.transportError = transportError;
    outcome.neverStarts = neverStarts;
    return outcome;
}

class CloudEventDispatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/quelt-cloud-dispatch-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        // Milliseconds, and far above the 30-day expiry of 2,592,000,000 ms, so the scan test can
        // step the clock back by that much without the unsigned value wrapping.
        s_WallClockMs = 1700000000000u;
        SetCloudWallClockReading(&ReadWallClock);
        s_SecondsSinceStartup = 100.0;
        m_Services.m_GetTimeSinceStartup = &ReadSecondsSinceStartup;
        SetApplicationServices(&m_Services);
        m_Config.m_EventFormat = 2;
        m_Config.m_GroupSize = 0;
        m_Config.m_EventsUrl = "https://events.example/v1";
        m_Config.m_NewEventsUrl = "https://events.example/v2";
        // Three different values, so a wait shows which entry it came from: 20 after a first
        // failure, 40 from the second on, 10 only after ResetRetry.
        for (int32_t seconds : {10, 20, 40})
            m_Config.m_DispatchRetryInSeconds.push_back(seconds);
        m_Dispatcher = std::make_unique<CloudEventDispatcher>(m_Request);
        // Init leaves the dispatcher ready but not running. Start is left to each test, so that it
        // can first change the config, script answers or put batches on disk.
        ASSERT_TRUE(m_Dispatcher->Init(core::string(m_Root.c_str()), m_ReadBuffer, sizeof(m_ReadBuffer), &m_Scheduler));
    }
    void TearDown() override
    {
        // The dispatcher goes first: it may still hold m_Live as its current batch, and it refers
        // to the request and the scheduler. The clocks and the folder are taken away only after
        // it.
        m_Dispatcher.reset();
        m_Live.Reset();
        SetApplicationServices(nullptr);
        SetCloudWallClockReading(nullptr);
        std::filesystem::remove_all(m_Root);
        m_FileSystem.Release();
    }

    // A batch of the lines archived to its folder, as the queue hands it over.
    ArchivedSession& LiveBatch(const std::vector<std::string>& lines)
    {
        // Every call reuses the one member, so it wipes the batch handed out before. The
        // dispatcher must be done with that batch first, or its current batch would change under
        // it.
        m_Live.Reset();
        m_Live.m_RootFolder = m_Root.c_str();
        m_Live.m_InUse = 1;
        // Comes out as the first line of the body, wrapped as {"common":{"app":"checks"}}. Stored
        // batches use another value, so a body shows where it came from.
        m_Live.m_HeaderText = "{\"app\":\"checks\"}";
        m_Live.m_HeaderDirty = 1;
        for (const std::string& text : lines)
        {
            EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
            m_Live.AddEvent(*line);
            line->Release();
        }
        // EXPECT and not ASSERT, because gtest's fatal assertions only compile in functions
        // returning void. Tests read m_FolderName after this call, when the batch has its folder.
        EXPECT_TRUE(m_Live.Archive());
        return m_Live;
    }
    // A batch left on disk by an earlier run, written at the wall clock's current second.
    std::string StoredBatch(const std::vector<std::string>& lines, const char* selector = "")
    {
        // A local object, so after the return only the folder on disk is left and the dispatcher
        // has to restore the batch from it.
        ArchivedSession stored;
        stored.m_RootFolder = m_Root.c_str();
        stored.m_InUse = 1;
        stored.m_HeaderText = "{\"app\":\"stored\"}";
        stored.m_ProtocolSelector = selector;
        stored.m_HeaderDirty = 1;
        for (const std::string& text : lines)
        {
            EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
            stored.AddEvent(*line);
            line->Release();
        }
        EXPECT_TRUE(stored.Archive());
        // Copied out before Reset clears the session for good.
        const std::string name = DispatchText(stored.m_FolderName);
        stored.Reset();
        return name;
    }
    bool FolderExists(const std::string& name) const { return std::filesystem::exists(m_Root + "/" + name); }
    size_t FolderCount() const
    {
        // Counts directories directly under the root. Loose files there do not count, and nothing
        // inside a batch folder does.
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_Root))
            count += entry.is_directory() ? 1 : 0;
        return count;
    }
    void Start()
    {
        // With folders already in the root, the posts of the scan happen inside this helper, so
        // the request must be scripted before it is called.
        ASSERT_TRUE(m_Dispatcher->Start(&m_Config));
        m_Scheduler.RunAll();
    }
    void Frame(double seconds)
    {
        // Time moves first, so Update compares the wait with the new time; the attempt it starts
        // is then posted by RunAll within the same frame.
        s_SecondsSinceStartup += seconds;
        m_Dispatcher->Update();
        m_Scheduler.RunAll();
    }

    TestFileSystem m_FileSystem;
    std::string m_Root;
    ApplicationServices m_Services;
    DispatchConfig m_Config;
    ScriptedCloudRequest m_Request;
    ManualScheduler m_Scheduler;
    char m_ReadBuffer[2048];
    ArchivedSession m_Live;
    // Declared last and so destroyed first: the config, request, scheduler, read buffer and live
    // batch it points to all outlive it.
    std::unique_ptr<CloudEventDispatcher> m_Dispatcher;
};
} // namespace

TEST_F(CloudEventDispatcherTest, OnlyA2xxDeliversA4xxDropsWithAWarningAndEverythingElseIsRetried)
{
    struct Row
    {
        // For rows that warn, the first three characters must be the status code, since the
        // expected warning text is cut from the name.
        const char* name;
        ScriptedCloudOutcome outcome;
        // True when the batch is finished and its folder removed. That covers the dropped 4xx rows
        // as well as the 2xx ones.
        bool delivered;
        bool warned;
    };
    const Row rows[] = {{"200", Answer(200), true, false}, {"204", Answer(204), true, false},
        {"400", Answer(400), true, true}, {"404", Answer(404), true, true}, {"499", Answer(499), true, true},
        {"302 unfollowed", Answer(302), false, false}, {"304", Answer(304), false, false},
        {"500", Answer(500), false, false}, {"503", Answer(503), false, false}, {"0: no answer", Answer(0, true), false, false},
        {"200 cut off", Answer(200, true), false, false}, {"never starts", Answer(0, false, true), false, false}};
    // One dispatcher serves all the rows, so each row has to end idle. That is why a row whose
    // post failed goes on to deliver its batch before the next begins.
    Start();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Request.Script({row.outcome});
        LogCapture log;
        ArchivedSession& batch = LiveBatch({"{\"n\":1}", "{\"n\":2}"});
        const std::string folder = DispatchText(batch.m_FolderName);
        m_Dispatcher->OnBatchReady(batch);
        m_Scheduler.RunAll();
        EXPECT_EQ(FolderExists(folder), !row.delivered);
        EXPECT_EQ(m_Dispatcher->GetCurrentBatch() == nullptr, row.delivered);
        EXPECT_EQ(m_Dispatcher->IsIdle(), row.delivered);
        EXPECT_EQ(m_Dispatcher->GetWait() != 0, !row.delivered) << "a retry waits";
        // Built for every row and looked for in every row, so the rows that are retried also prove
        // that nothing was reported as dropped.
        const std::string warning = "Cloud events dropped: the server answered " + std::string(row.name).substr(0, 3) +
            " for batch " + m_Request.GetSends().back().Header("data_block_id");
        EXPECT_EQ(log.Contains(warning.c_str()), row.warned);
        if (!row.delivered)
        {
            // The same body again once the wait has passed, and then delivered.
            m_Request.Script({Answer(200)});
            const size_t sends = m_Request.GetSends().size();
            Frame(9.0);
            EXPECT_EQ(m_Request.GetSends().size(), sends) << "the first retry waits the schedule's second entry";
            // 9 + 11 gives exactly the 20 seconds of the wait, so a wait is over when the elapsed
            // time equals it, not only when it is exceeded.
            Frame(11.0);
            ASSERT_EQ(m_Request.GetSends().size(), sends + 1);
            EXPECT_EQ(m_Request.GetSends()[sends].body, m_Request.GetSends()[sends - 1].body);
            // The count starts at 1, so the first retry carries 2. Every retried row sees 2 again,
            // which shows that a finished batch puts the count back.
            EXPECT_EQ(m_Request.GetSends()[sends].Header("data_retry_count"), "2");
            EXPECT_FALSE(FolderExists(folder));
            EXPECT_TRUE(m_Dispatcher->IsIdle());
        }
    }
}

TEST_F(CloudEventDispatcherTest, APostCarriesItsBatchHeadersAndTheHashOfItsBody)
{
    Start();
    m_Request.Script({Answer(200)});
    // The middle line is not JSON: it is left out of the body and out of event_count, which is 2
    // for these three lines.
    m_Dispatcher->OnBatchReady(LiveBatch({"{\"a\":1}", "not json", "{\"b\":2}"}));
    m_Scheduler.RunAll();
    ASSERT_EQ(m_Request.GetSends().size(), 1u);
    const ScriptedCloudSend& sent = m_Request.GetSends()[0];
    EXPECT_EQ(sent.method, "POST");
    // With event format 2 and no address of its own, the batch goes to m_NewEventsUrl and not to
    // m_EventsUrl.
    EXPECT_EQ(sent.url, "https://events.example/v2");
    EXPECT_EQ(sent.body, "{\"common\":{\"app\":\"checks\"}}\n{\"a\":1}\n{\"b\":2}\n");
    Hash128 hash;
    // The id is the hash of the whole body, common line and last newline included, so a retry with
    // the same bytes carries the same id.
    SpookyHash128(sent.body.data(), sent.body.size(), &hash.hashData.u64[0], &hash.hashData.u64[1]);
    const std::vector<std::pair<std::string, std::string>> expected = {{"Accept", "*/*"},
        {"Content-Type", "application/json"}, {"event_count", "2"}, {"data_block_id", DispatchText(Hash128ToString(hash))},
        {"expired_session_dropped", "0"}, {"data_retry_count", "1"}, {"continuous_request", "1"}};
    // Compares an ordered list, so a header that is added, missing or moved fails here, not just a
    // wrong value.
    EXPECT_EQ(sent.headers, expected);
}

TEST_F(CloudEventDispatcherTest, GroupsSplitABatchAndUnusableLinesAreSkipped)
{
    m_Config.m_GroupSize = 2;
    Start();
    // The groups of two are x and y, then 1 and 2, then 3. The first yields nothing to send, so
    // only two posts go out, and the one answer serves both.
    m_Request.Script({Answer(200)});
    m_Dispatcher->OnBatchReady(LiveBatch({"x", "y", "{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}));
    m_Scheduler.RunAll();
    // The first two lines are both unusable: dropped, and the batch prepared again after them.
    ASSERT_EQ(m_Request.GetSends().size(), 2u);
    EXPECT_EQ(m_Request.GetSends()[0].Header("event_count"), "2");
    EXPECT_EQ(m_Request.GetSends()[1].Header("event_count"), "1");
    // Groups of one batch count as posts in a row, just as separate batches of one scan do.
    EXPECT_EQ(m_Request.GetSends()[1].Header("continuous_request"), "2");
    EXPECT_TRUE(m_Dispatcher->IsIdle());
    EXPECT_EQ(FolderCount(), 0u);

    // An empty batch is not posted: its folder goes and the dispatcher is idle again.
    ArchivedSession& empty = LiveBatch({});
    m_Dispatcher->OnBatchReady(empty);
    m_Scheduler.RunAll();
    // Still the two posts from before, so the empty batch added none.
    EXPECT_EQ(m_Request.GetSends().size(), 2u);
    EXPECT_TRUE(m_Dispatcher->IsIdle());
}

TEST_F(CloudEventDispatcherTest, TheRetryScheduleClimbsToItsLastEntryAndAnEmptyOneWaitsAMinute)
{
    Start();
    // The one scripted answer repeats, so every attempt in this test fails.
    m_Request.Script({Answer(503)});
    m_Dispatcher->OnBatchReady(LiveBatch({"{\"n\":1}"}));
    m_Scheduler.RunAll();
    std::vector<int32_t> waits;
    for (int i = 0; i < 4; ++i)
    {
        waits.push_back(m_Dispatcher->GetWait());
        // Advances by exactly the wait just read: the next attempt is posted, fails, and leaves
        // the wait that the next turn reads.
        Frame(double(waits.back()));
    }
    // The first failure moves from entry 0 to entry 1, giving 20, the second to entry 2, giving
    // 40, and there it stays.
    EXPECT_EQ(waits, (std::vector<int32_t>{20, 40, 40, 40}));
    // One first post and four retries, one for each turn of the loop.
    EXPECT_EQ(m_Request.GetSends().back().Header("data_retry_count"), "5");
    m_Dispatcher->ResetRetry();
    EXPECT_EQ(m_Dispatcher->GetWait(), 10) << "a pending wait becomes the schedule's first entry";

    // The dispatcher keeps a pointer to this config, so the change shows at the next failure; the
    // pending wait of 10 is already set and still applies.
    m_Config.m_DispatchRetryInSeconds.clear();
    Frame(10.0);
    // Only six posts have been made, so this 60 comes from the empty schedule and not from the
    // pause after twenty posts.
    EXPECT_EQ(m_Dispatcher->GetWait(), 60);
}

TEST_F(CloudEventDispatcherTest, TheTwentyFirstPostInARowWaitsThePauseAndTheCountRestarts)
{
    // One line to a post, so a single batch gives 21 posts.
    m_Config.m_GroupSize = 1;
    std::vector<std::string> lines;
    for (int i = 0; i < 21; ++i)
        lines.push_back("{\"n\":" + std::to_string(i) + "}");
    Start();
    m_Request.Script({Answer(200)});
    m_Dispatcher->OnBatchReady(LiveBatch(lines));
    m_Scheduler.RunAll();
    ASSERT_EQ(m_Request.GetSends().size(), 20u);
    EXPECT_EQ(m_Request.GetSends()[19].Header("continuous_request"), "20");
    // Every answer was 200, so this wait is the pause and not a retry.
    EXPECT_EQ(m_Dispatcher->GetWait(), 60);
    Frame(59.0);
    EXPECT_EQ(m_Request.GetSends().size(), 20u);
    Frame(1.0);
    ASSERT_EQ(m_Request.GetSends().size(), 21u);
    EXPECT_EQ(m_Request.GetSends()[20].Header("continuous_request"), "1");
    // The pause is no failed attempt: the 21st post is still the first try for its group.
    EXPECT_EQ(m_Request.GetSends()[20].Header("data_retry_count"), "1");
}

TEST_F(CloudEventDispatcherTest, TheScanSendsStoredBatchesAndDropsExpiredDispatchedAndForeignOnes)
{
    const std::string kept = StoredBatch({"{\"kept\":1}"});
    // The selector names an address after the bar, here the same as m_EventsUrl, so the batch is
    // allowed to go there. Its body below is the bare line, without common line or newline.
    const std::string configured = StoredBatch({"{\"third\":1}"}, "3|https://events.example/v1");
    // This address matches neither configured endpoint, so the batch is removed without a post and
    // its line must not show up among the bodies.
    const std::string foreign = StoredBatch({"{\"stolen\":1}"}, "3|https://elsewhere.example/collect");
    const std::string dispatched = StoredBatch({"{\"done\":1}"});
    // Leaves a folder that is marked as sent but still on disk; the scan must remove it without
    // posting it again.
    SetFolderDispatched(core::string(m_Root.c_str()), core::string(dispatched.c_str()));
    // One batch older than the expiry of 30 days.
    s_WallClockMs -= uint64_t(m_Config.m_ArchivedSessionExpiryInSeconds) * 1000u + 1000u;
    const std::string expired = StoredBatch({"{\"old\":1}"});
    // Back to the present, which makes the batch one second older than the limit. The
    // multiplication is widened first because 2,592,000 * 1000 does not fit a signed 32-bit
    // integer.
    s_WallClockMs += uint64_t(m_Config.m_ArchivedSessionExpiryInSeconds) * 1000u + 1000u;

    m_Request.Script({Answer(200)});
    Start();
    std::vector<std::string> bodies;
    for (const ScriptedCloudSend& sent : m_Request.GetSends())
        bodies.push_back(sent.body);
    // The order of a directory listing is not specified, so the bodies are sorted before they are
    // compared.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"common\":{\"app\":\"stored\"}}\n{\"kept\":1}\n", "{\"third\":1}"}));
    for (const ScriptedCloudSend& sent : m_Request.GetSends())
    {
        if (sent.body == "{\"third\":1}")
        {
            EXPECT_EQ(sent.url, "https://events.example/v1");
        }
    }
    EXPECT_EQ(FolderCount(), 0u) << "sent, foreign, dispatched and expired folders are all gone";
    // The expired batch is counted once, in the first post prepared after the scan met it (a
    // live batch sent afterwards carries it when the scan met it last).
    m_Dispatcher->OnBatchReady(LiveBatch({"{\"live\":1}"}));
    m_Scheduler.RunAll();
    int reported = 0;
    for (const ScriptedCloudSend& sent : m_Request.GetSends())
        reported += std::stoi(sent.Header("expired_session_dropped"));
    // Summed over all posts, since which one carries the 1 depends on the listing order. A second
    // report of the same batch would make it 2.
    EXPECT_EQ(reported, 1);
}

TEST_F(CloudEventDispatcherTest, AScanEndsAtTheLiveBatchsFolder)
{
    ArchivedSession& live = LiveBatch({"{\"live\":1}"});
    // Told before Start, so the first scan already knows which folder belongs to the queue.
    m_Dispatcher->OnBatchArchived(live);
    const std::string liveFolder = DispatchText(live.m_FolderName);
    std::vector<std::string> stored;
    for (int i = 0; i < 4; ++i)
    {
        s_WallClockMs += 1000;
        stored.push_back(StoredBatch({"{\"stored\":" + std::to_string(i) + "}"}));
    }
    // The folders the listing gives before the live one are sent; the scan stops at it.
    size_t before = 0;
    // The position can be anything from 0 to 4, so it is measured, and before Start, because the
    // run removes folders as it goes.
    for (const auto& entry : std::filesystem::directory_iterator(m_Root))
    {
        if (entry.path().filename() == liveFolder)
            break;
        ++before;
    }
    m_Request.Script({Answer(200)});
    Start();
    EXPECT_EQ(m_Request.GetSends().size(), before);
    // Four stored folders and the live one make five. If two are listed before the live one, two
    // are posted and three remain.
    EXPECT_EQ(FolderCount(), 5u - before);
    EXPECT_TRUE(FolderExists(liveFolder));
    for (const ScriptedCloudSend& sent : m_Request.GetSends())
        EXPECT_EQ(sent.body.find("live"), std::string::npos) << "the live batch is the queue's";

    // Once the queue hands it over it is sent, and the next scan finds the rest.
    m_Dispatcher->OnBatchReady(live);
    m_Scheduler.RunAll();
    // The posts before the live folder, the live batch itself and the stored ones after it always
    // add up to five.
    EXPECT_EQ(m_Request.GetSends().size(), 5u);
    EXPECT_EQ(FolderCount(), 0u);
}

TEST_F(CloudEventDispatcherTest, ARestartMidBatchFindsTheFolderAndPostsItOnce)
{
    // The first run takes a stored batch and never gets an answer before it ends.
    const std::string name = StoredBatch({"{\"a\":1}", "{\"b\":2}"});
    // The attempt is still recorded as a send, so its body and headers can be compared with those
    // of the next run.
    m_Request.Script({Answer(0, false, true)});
    Start();
    ASSERT_EQ(m_Request.GetSends().size(), 1u);
    m_Dispatcher->Stop();
    m_Dispatcher->Shutdown();
    // Destroyed before the second dispatcher is made, which takes over the same read buffer and
    // scheduler. The folder has to survive Stop, Shutdown and the destructor.
    m_Dispatcher.reset();
    EXPECT_TRUE(FolderExists(name));

    // The next run finds it and posts it once.
    ScriptedCloudRequest next;
    next.Script({Answer(200)});
    // Uses its own request, so the posts of the two runs are recorded apart.
    CloudEventDispatcher restarted(next);
    ASSERT_TRUE(restarted.Init(core::string(m_Root.c_str()), m_ReadBuffer, sizeof(m_ReadBuffer), &m_Scheduler));
    ASSERT_TRUE(restarted.Start(&m_Config));
    m_Scheduler.RunAll();
    ASSERT_EQ(next.GetSends().size(), 1u);
    EXPECT_EQ(next.GetSends()[0].body, m_Request.GetSends()[0].body);
    // The id depends only on the body, so it stays the same across a restart.
    EXPECT_EQ(next.GetSends()[0].Header("data_block_id"), m_Request.GetSends()[0].Header("data_block_id"));
    EXPECT_FALSE(FolderExists(name));
    restarted.ScheduleDispatch();
    m_Scheduler.RunAll();
    EXPECT_EQ(next.GetSends().size(), 1u) << "nothing is posted twice";
    restarted.Shutdown();
}

TEST_F(CloudEventDispatcherTest, AfterStopAPostThatEndsSendsNothingMore)
{
    Start();
    m_Request.Script({Answer(0, true, true)});
    ArchivedSession& batch = LiveBatch({"{\"n\":1}", "{\"n\":2}"});
    const std::string folder = DispatchText(batch.m_FolderName);
    m_Dispatcher->OnBatchReady(batch);
    m_Scheduler.RunAll();
    ASSERT_TRUE(m_Dispatcher->Stop());
    // Stop succeeds only on a running dispatcher, so the second call reports false and changes
    // nothing.
    EXPECT_FALSE(m_Dispatcher->Stop());
    m_Request.Script({Answer(200)});
    // Longer than the longest wait of 40 seconds, and a 200 is ready, so a retry that was still
    // alive would post and remove the folder.
    Frame(100.0);
    EXPECT_EQ(m_Request.GetSends().size(), 1u);
    EXPECT_TRUE(FolderExists(folder));
    // Stop does not let go of the batch, so the session has to stay valid after it.
    EXPECT_NE(m_Dispatcher->GetCurrentBatch(), nullptr);
    EXPECT_TRUE(m_Dispatcher->Shutdown());
    EXPECT_FALSE(m_Dispatcher->Start(&m_Config)) << "a shut-down dispatcher must be initialised again";
}

namespace
{
// Does the work of the fixture's StoredBatch for the test below, which has no fixture and passes
// in its own root.
std::string StoreBatchIn(const std::string& root, const std::string& text)
{
    ArchivedSession stored;
    stored.m_RootFolder = root.c_str();
    stored.m_InUse = 1;
    stored.m_HeaderText = "{\"app\":\"stored\"}";
    stored.m_HeaderDirty = 1;
    EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
    stored.AddEvent(*line);
    line->Release();
    EXPECT_TRUE(stored.Archive());
    const std::string name = DispatchText(stored.m_FolderName);
    stored.Reset();
    return name;
}
} // namespace

// The dispatcher as the service runs it: its own scheduler thread, the cloud request over the web
// layer, and the local server answering 200 to the first address and 503 to the second.
TEST(CloudEventDispatcherConcurrency, StoredBatchesReachTheServerOneByOneAndA503KeepsItsBatch)
{
    // The local server is reached over plain HTTP, so this has to be on before the first post. It
    // is turned off again at the end so later tests do not inherit it.
    SetCloudLoopbackHttpAllowed(true);
    LocalHttpServer server;
    ASSERT_TRUE(server.Start()) << server.GetStartError();
    char folder[] = "/tmp/quelt-cloud-delivery-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    {
        // The block ends the web scope, scheduler, request and dispatcher before the root folder
        // is removed.
        WebTestScope scope;
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i)
            names.push_back(StoreBatchIn(root, "{\"n\":" + std::to_string(i) + "}"));

        DispatchConfig config;
        config.m_EventFormat = 2;
        config.m_GroupSize = 0;
        config.m_NewEventsUrl = server.URL("/status?code=200").c_str();
        CloudJobScheduler scheduler;
        ASSERT_TRUE(scheduler.Start());
        CloudWebRequest request;
        // Declared after the config, scheduler and request it uses, so it is destroyed before
        // them.
        CloudEventDispatcher dispatcher(request);
        char buffer[2048];
        ASSERT_TRUE(dispatcher.Init(core::string(root.c_str()), buffer, sizeof(buffer), &scheduler));
        ASSERT_TRUE(dispatcher.Start(&config));
        // One deadline for both waiting loops, so a post that never ends fails the expectations
        // instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto folders = [&] {
            size_t count = 0;
            for (const auto& entry : std::filesystem::directory_iterator(root))
                count += entry.is_directory() ? 1 : 0;
            return count;
        };
        while (folders() != 0 && std::chrono::steady_clock::now() < deadline)
        {
            // Drives the web layer only. Update is never called in this test, so no retry can
            // start and a failed first attempt leaves its folder behind.
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(folders(), 0u);
        std::vector<std::string> bodies;
        std::vector<std::string> inARow;
        for (const LoggedHttpRequest& logged : server.ReadRequestLog())
        {
            EXPECT_EQ(logged.method, "POST");
            EXPECT_EQ(logged.Header("data_retry_count"), "1");
            EXPECT_EQ(logged.Header("event_count"), "1");
            Hash128 hash;
            SpookyHash128(logged.body.data(), logged.body.size(), &hash.hashData.u64[0], &hash.hashData.u64[1]);
            EXPECT_EQ(logged.Header("data_block_id"), DispatchText(Hash128ToString(hash))) << "the server's bytes are the hashed body";
            inARow.push_back(logged.Header("continuous_request"));
            bodies.push_back(logged.body);
        }
        // The server logs the posts in order, and each starts after the one before has ended, so
        // the counts need no sorting, unlike the bodies.
        EXPECT_EQ(inARow, (std::vector<std::string>{"1", "2", "3"})) << "one scan, three posts in a row";
        std::sort(bodies.begin(), bodies.end());
        EXPECT_EQ(bodies, (std::vector<std::string>{"{\"common\":{\"app\":\"stored\"}}\n{\"n\":0}\n",
                              "{\"common\":{\"app\":\"stored\"}}\n{\"n\":1}\n", "{\"common\":{\"app\":\"stored\"}}\n{\"n\":2}\n"}));

        // A server that is down keeps the batch on disk and waits for the retry.
        dispatcher.Stop();
        // Changed only while the dispatcher is stopped, since during a run its jobs read the
        // config on the scheduler thread.
        config.m_NewEventsUrl = server.URL("/status?code=503").c_str();
        // No batch event announces this folder; the scan made by the next Start has to find it.
        const std::string kept = StoreBatchIn(root, "{\"kept\":1}");
        ASSERT_TRUE(dispatcher.Start(&config));
        while (dispatcher.GetWait() == 0 && std::chrono::steady_clock::now() < deadline)
        {
            scope.PumpFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Nothing here ends the wait once it is set, so this fails only if the deadline passed
        // first.
        EXPECT_NE(dispatcher.GetWait(), 0);
        EXPECT_TRUE(std::filesystem::exists(root + "/" + kept));
        dispatcher.Stop();
        dispatcher.Shutdown();
        // The jobs run on this thread and post through the request, so the thread is stopped
        // before the request is released.
        scheduler.Stop();
        request.Release();
    }
    SetCloudLoopbackHttpAllowed(false);
    std::filesystem::remove_all(root);
}
