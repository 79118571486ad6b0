// The crash reporter on a recording poster: exceptions are posted once and their repetitions at
// the flush, the texts are cut, the two limits stop it, and only checked endpoints are reached.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Cloud/CrashReports/CrashReporter.h"
#include "Runtime/Cloud/CrashReports/Tests/RecordingCrashReportPoster.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr const char* kEventUrl = "https://crash.example/api";

// The lengths of the three lists a reporter joins, compared as a whole to see whether it joined or
// left all of them.
struct CrashListCounts
{
    int quitting;
    int log;
    int reload;
    bool operator==(const CrashListCounts&) const = default;
};

CrashListCounts CountCrashLists()
{
    CallbackRegistry& registry = GetCallbackRegistry();
    return {registry.quitting.GetCount(), registry.logMessage.GetCount(), registry.scriptReloadCompleted.GetCount()};
}

// Holds one reporter at a time on a recording poster, with fixed device data, and checks after
// each test that the reporter has left its lists.
class CrashReporterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Platform.fake.m_DeviceId = "device-7";
        m_Platform.fake.m_OperatingSystem = "Linux 6";
        m_Before = CountCrashLists();
    }
    void TearDown() override
    {
        // The reporter goes first, since the counts can match only after it has left the lists,
        // and it may still flush into the poster while it goes.
        m_Reporter.reset();
        EXPECT_TRUE(CountCrashLists() == m_Before);
        AnalyticsCore::Destroy();
    }

    // Assigning over a living reporter would build the new one before the old one is destroyed,
    // and both would be on the lists for a moment. Tests that make several therefore reset the
    // pointer in between. The 77 is the session id expected in the reports.
    CrashReporter& Make(const char* eventUrl = kEventUrl)
    {
        m_Reporter = std::make_unique<CrashReporter>(core::string(eventUrl), core::string("proj"), 77, m_Poster);
        return *m_Reporter;
    }
    // Through the log's list, as a throwing script reaches the reporter.
    static void Throw(const std::string& message, const std::string& stack, LogType type = kLogTypeException)
    {
        LogEntry entry;
        entry.message = message.c_str();
        entry.stackTrace = stack.c_str();
        GetCallbackRegistry().logMessage.Invoke(entry, type, true);
    }

    InstalledFake m_Platform;
    RecordingCrashReportPoster m_Poster;
    // Declared after the poster, so it is destroyed before it: the reporter keeps a reference to
    // the poster.
    std::unique_ptr<CrashReporter> m_Reporter;
    CrashListCounts m_Before {};
};
} // namespace

TEST_F(CrashReporterTest, ARepeatedExceptionIsPostedAtOnceAndItsRepetitionsAtTheFlush)
{
    CrashReporter& reporter = Make();
    EXPECT_EQ(CountCrashLists(), (CrashListCounts {m_Before.quitting + 1, m_Before.log + 1, m_Before.reload + 1}));
    // Three equal throws give one post and two counted repetitions; the different one below adds a
    // second post.
    for (int i = 0; i < 3; ++i)
        Throw("NullReferenceException: boom", "Game.Update () [0x0]");
    Throw("once", "Game.Start ()");
    std::vector<RecordedCrashPost> posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].url, "https://crash.example/api/proj");
    EXPECT_EQ(posts[0].Json()["message"], "NullReferenceException: boom");
    EXPECT_EQ(posts[0].Json()["counter"], 1);
    EXPECT_EQ(posts[1].Json()["message"], "once");

    // Only the repeated one has counts left; the once-only one is not posted again.
    EXPECT_EQ(reporter.Flush(), 1u);
    posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Json()["message"], "NullReferenceException: boom");
    EXPECT_EQ(posts[0].Json()["counter"], 2);
    // The flush forgets the once-only report too, though it had nothing left to post for it.
    EXPECT_EQ(reporter.GetReportCount(), 0u);

    // After a flush a repetition is new again; the quit flushes too.
    Throw("NullReferenceException: boom", "Game.Update () [0x0]");
    Throw("NullReferenceException: boom", "Game.Update () [0x0]");
    ASSERT_EQ(m_Poster.Take().size(), 1u);
    GetCallbackRegistry().quitting.Invoke();
    posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Json()["counter"], 1);
}

TEST_F(CrashReporterTest, TheReportCarriesItsMembersInOrderWithTheKeyedDeviceIdUntilTrackingIsLimited)
{
    AnalyticsCore::Create();
    Make();
    Throw("E: first", "at A");
    // The limit changes between two throws of the same reporter, so the device id must be decided
    // for each report and not once at construction.
    GetAnalyticsCore()->SetLimitUserTracking(true);
    Throw("E: second", "at B");
    const std::vector<RecordedCrashPost> posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 2u);
    // The ordered variant keeps the members as they stand in the body; the plain json type would
    // sort them by name and the order could not be checked.
    const nlohmann::ordered_json report = posts[0].Json();
    std::vector<std::string> names;
    for (const auto& member : report.items())
        names.push_back(member.key());
    EXPECT_EQ(names, (std::vector<std::string> {"project_id", "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid",
                         "message", "stack_trace", "version", "build_guid", "os", "cpu", "gfx", "counter"}));
    EXPECT_EQ(report["project_id"], "proj");
    EXPECT_EQ(report["deviceid"], "device-7");
    EXPECT_EQ(report["clouduserid"], "");
    EXPECT_EQ(report["sdk_ver"], std::string("q") + ConnectPlatformInfo::GetEngineVersion());
    EXPECT_EQ(report["platformid"], ConnectPlatformInfo::GetRuntimePlatform());
    EXPECT_EQ(report["sessionid"], 77u);
    EXPECT_EQ(report["stack_trace"], "at A");
    EXPECT_EQ(report["os"], "Linux 6");
    EXPECT_EQ(report["counter"], 1);
    EXPECT_EQ(posts[1].Json()["deviceid"], "unknown");
}

// Two lengths matter for a stack: the key compares the first 4096 bytes, while a post carries up
// to 65535. Stacks that differ only after byte 4096 are thus one report, posted with the stack of
// the first throw.
TEST_F(CrashReporterTest, TextsAreCutAtTheirLimitsAndOnlyTheKeyPrefixesTellExceptionsApart)
{
    struct Case
    {
        const char* what;
        std::string firstMessage, firstStack, secondMessage, secondStack;
        size_t reports;
    };
    // Longer than the 255 bytes kept of a message, as the stack below is longer than the 65535
    // bytes a post carries.
    const std::string longMessage(300, 'm');
    const std::string longStack(70000, 's');
    // The rows stand on both sides of a limit: 255 equal bytes followed by other text make one
    // report, while 254 equal bytes and a different one after them make two.
    const std::vector<Case> cases = {
        {"same message prefix", longMessage, "at A", std::string(255, 'm') + "other", "at A", 1},
        {"message differs in byte 255", std::string(254, 'm') + "x", "at A", std::string(254, 'm') + "y", "at A", 2},
        {"same stack prefix", "E", std::string(4096, 's') + "1", "E", std::string(4096, 's') + "2", 1},
        {"stack differs in byte 4096", "E", std::string(4095, 's') + "1", "E", std::string(4095, 's') + "2", 2},
        {"stack longer than a post", "E", longStack, "F", "at B", 2},
    };
    for (const Case& c : cases)
    {
        CrashReporter& reporter = Make();
        Throw(c.firstMessage, c.firstStack);
        Throw(c.secondMessage, c.secondStack);
        EXPECT_EQ(reporter.GetReportCount(), c.reports) << c.what;
        const std::vector<RecordedCrashPost> posts = m_Poster.Take();
        // Holds for both kinds of row: a second throw with the same key is only counted, so the
        // posts so far equal the distinct reports.
        ASSERT_EQ(posts.size(), c.reports) << c.what;
        const nlohmann::ordered_json first = posts[0].Json();
        EXPECT_EQ(first["message"], c.firstMessage.substr(0, 255)) << c.what;
        EXPECT_EQ(first["stack_trace"], c.firstStack.substr(0, 65535)) << c.what;
        m_Reporter.reset();
        // Destroying the reporter flushes what is still counted, such as the second throw of the
        // first row. That post is dropped here so the next row starts from none.
        m_Poster.Take();
    }
}

TEST_F(CrashReporterTest, OnlyExceptionsAreCapturedAndTheSwitchStopsCapturesButNotCountedRepetitions)
{
    CrashReporter& reporter = Make();
    for (LogType type : {kLogTypeError, kLogTypeAssert, kLogTypeWarning, kLogTypeLog})
        Throw("not an exception", "at A", type);
    EXPECT_TRUE(m_Poster.Take().empty());

    // One post and one counted repetition before the switch goes off.
    Throw("E", "at A");
    Throw("E", "at A");
    reporter.SetCaptureExceptions(false);
    EXPECT_FALSE(reporter.GetCaptureExceptions());
    // Neither is captured: the repetition does not raise the count and the new exception is not
    // posted, so the flush below still reports 1 and not 2.
    Throw("E", "at A");
    Throw("F", "at B");
    ASSERT_EQ(m_Poster.Take().size(), 1u);
    reporter.Flush();
    const std::vector<RecordedCrashPost> posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Json()["counter"], 1);
}

TEST_F(CrashReporterTest, TheHundredAndFirstReportOrTenThousandAndFirstRepetitionStopsTheReporter)
{
    {
        CrashReporter& reporter = Make();
        // E0 to E99 are exactly 100 reports, which the limit still allows.
        for (int i = 0; i < 100; ++i)
            Throw(FormatString("E%d", i).c_str(), "at A");
        // A repetition adds no report, so the reporter stays active, and it leaves one count for
        // the flush at the stop.
        Throw("E0", "at A");
        EXPECT_TRUE(reporter.IsActive());
        Throw("E100", "at A");
        EXPECT_FALSE(reporter.IsActive());
        // 101 posts at once, then the stop's flush of the one repeated report.
        const std::vector<RecordedCrashPost> posts = m_Poster.Take();
        ASSERT_EQ(posts.size(), 102u);
        EXPECT_EQ(posts.back().Json()["message"], "E0");
        EXPECT_EQ(posts.back().Json()["counter"], 1);
        EXPECT_EQ(reporter.GetReportCount(), 0u);
        // The stop itself leaves the lists; the object is still alive here.
        EXPECT_TRUE(CountCrashLists() == m_Before);
        // Called directly, since the list no longer leads here: a stopped reporter must ignore the
        // entry on its own.
        reporter.OnLogMessage(LogEntry {"E200", "at A"}, kLogTypeException);
        EXPECT_TRUE(m_Poster.Take().empty());
        m_Reporter.reset();
    }
    {
        CrashReporter& reporter = Make();
        // The loop throws 10001 times: one is posted and 10000 are counted, which is just the
        // limit. The throw after it is repetition 10001, which stops the reporter and goes out in
        // the flush.
        for (int i = 0; i <= 10000; ++i)
            Throw("E", "at A");
        EXPECT_TRUE(reporter.IsActive());
        Throw("E", "at A");
        EXPECT_FALSE(reporter.IsActive());
        const std::vector<RecordedCrashPost> posts = m_Poster.Take();
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_EQ(posts[1].Json()["counter"], 10001);
    }
}

TEST_F(CrashReporterTest, OnlyHttpsOrTheAllowedLoopbackServerIsPostedToAndAPostNotStartedKeepsItsCount)
{
    struct Case
    {
        const char* eventUrl;
        bool loopbackAllowed;
        bool posted;
    };
    // An empty URL and plain http to another host stay refused even with the loopback switch on.
    // The loopback address needs the switch, and https does not.
    const Case cases[] = {
        {"", false, false},
        {"", true, false},
        {"http://crash.example", true, false},
        {"ftp://crash.example", false, false},
        {"http://127.0.0.1:8080/crash", false, false},
        {"http://127.0.0.1:8080/crash", true, true},
        {"https://crash.example", false, true},
    };
    for (const Case& c : cases)
    {
        SetCloudLoopbackHttpAllowed(c.loopbackAllowed);
        CrashReporter& reporter = Make(c.eventUrl);
        Throw("E", "at A");
        EXPECT_EQ(m_Poster.Take().size(), c.posted ? 1u : 0u) << c.eventUrl << " " << c.loopbackAllowed;
        // Gone before the next row changes the switch, so what its last flush may post is still
        // decided by this row's policy.
        m_Reporter.reset();
        (void)reporter;
    }
    // The switch is global and not the fixture's, so it must be put back for the tests that
    // follow.
    SetCloudLoopbackHttpAllowed(false);

    CrashReporter& reporter = Make();
    m_Poster.refuse = true;
    // The post is refused, so its one occurrence stays counted and the report is kept.
    Throw("E", "at A");
    EXPECT_EQ(reporter.Flush(), 0u);
    EXPECT_EQ(reporter.GetReportCount(), 1u);
    m_Poster.refuse = false;
    // The two refused attempts added nothing: the exception happened once and the post says 1.
    EXPECT_EQ(reporter.Flush(), 1u);
    const std::vector<RecordedCrashPost> posts = m_Poster.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Json()["counter"], 1);
}

TEST_F(CrashReporterTest, AScriptReloadKeepsOneLogHandlerSoExceptionsAreNotCountedTwice)
{
    CrashReporter& reporter = Make();
    GetCallbackRegistry().scriptReloadCompleted.Invoke();
    GetCallbackRegistry().scriptReloadCompleted.Invoke();
    // A handler added at each reload without removing the old one would make this three instead of
    // one.
    EXPECT_EQ(GetCallbackRegistry().logMessage.GetCount(), m_Before.log + 1);
    Throw("E", "at A");
    EXPECT_EQ(m_Poster.Take().size(), 1u);
    // A doubled handler would have counted the single throw as a repetition.
    EXPECT_EQ(reporter.Flush(), 0u);
}

// Calls the reporter directly from four threads. All of them throw "shared", so they race to
// create and count one report, while each also repeats an exception of its own.
TEST(CrashReporterConcurrency, ExceptionsFromSeveralThreadsAreEachCountedOnce)
{
    InstalledFake platform;
    RecordingCrashReportPoster poster;
    CrashReporter reporter(core::string(kEventUrl), core::string("proj"), 1, poster);
    constexpr int kThreads = 4;
    constexpr int kThrows = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&reporter, t] {
            const std::string own = "own " + std::to_string(t);
            for (int i = 0; i < kThrows; ++i)
            {
                reporter.OnLogMessage(LogEntry {"shared", "at A"}, kLogTypeException);
                reporter.OnLogMessage(LogEntry {own.c_str(), "at B"}, kLogTypeException);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Five distinct exceptions, one shared and four own, give five posts at once however the
    // threads interleave.
    EXPECT_EQ(poster.Take().size(), size_t(kThreads + 1));
    EXPECT_EQ(reporter.Flush(), uint32_t(kThreads + 1));
    uint64_t repetitions = 0;
    for (const RecordedCrashPost& post : poster.Take())
        repetitions += post.Json()["counter"].get<uint64_t>();
    // Of 400 throws five were posted at once, which leaves 395: 199 for the shared exception and
    // 49 for each of the four own ones. A lost or doubled count would change the sum.
    EXPECT_EQ(repetitions, uint64_t(kThreads * kThrows * 2 - kThreads - 1));
}
