// The analytics service over a real analytics core that is not running, so every accepted event
// waits in the core's pending lines, read back by an independent JSON reader; the wall clock is
// the test's.
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Analytics/AnalyticsService.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Platform/Tests/FakeConnectPlatform.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"

namespace
{
// The clock function takes no argument, so the time it reports has to live outside the fixture.
// Tests move it by hand, and it stands still otherwise.
uint64_t s_ServiceNow = 0;
uint64_t ServiceNow()
{
    return s_ServiceNow;
}

using ServiceJson = nlohmann::ordered_json;

// Gives each test its own core and a service that is made but not started, so a test that needs
// the scene list or the configuration section has to call Start itself.
struct AnalyticsServiceTest : testing::Test
{
    AnalyticsServiceTest()
    {
        // The 123 ms past the full second give the transaction id a part below the second to work
        // with: 123000 microseconds.
        s_ServiceNow = 1500000000123u;
        // The clock is in place before the service is made, so nothing the service does from then
        // on reads the real time.
        SetCloudWallClockReading(&ServiceNow);
        service = AnalyticsService::Create(core);
    }
    ~AnalyticsServiceTest() override
    {
        // A test that gives up the last reference itself sets the pointer to null, which keeps
        // this from releasing a second time. The body runs before the members are destroyed, so
        // the core is still there when the service lets go of it.
        if (service != nullptr)
            service->Release();
        SetCloudWallClockReading(nullptr);
    }

    // Parses every pending line anew at each call. Reading takes nothing out of the core, so the
    // indexes count from the start of the test.
    std::vector<ServiceJson> Lines()
    {
        std::vector<ServiceJson> lines;
        for (size_t i = 0; i < core.GetPendingLineCount(); ++i)
        {
            const core::string text = core.GetPendingLineText(i);
            lines.push_back(ServiceJson::parse(std::string(text.c_str(), text.size())));
        }
        return lines;
    }
    std::vector<std::string> Kinds()
    {
        std::vector<std::string> kinds;
        for (const ServiceJson& line : Lines())
            kinds.push_back(line["type"].get<std::string>());
        return kinds;
    }

    // Members are built in this order and destroyed in reverse, so the fake platform is there
    // before the core and outlasts it.
    InstalledFake platform;
    AnalyticsCore core;
    AnalyticsService* service = nullptr;
};

// The names p0, p1 and so on must differ, because an event refuses a name it already holds. Eleven
// flags come to 10 * 3 + 4 = 34 bytes, far below the default 500, so it is the count that refuses
// them and not the size.
void AddFlags(CustomEvent& event, int count)
{
    for (int i = 0; i < count; ++i)
        event.AddBool(("p" + std::to_string(i)).c_str(), true);
}

// The generator the transaction id is drawn from, computed here from the clock as the id's
// definition gives it.
uint64_t ExpectedTransactionId(uint64_t nowMs)
{
    const uint64_t seconds = nowMs / 1000u;
    // The rest below a second, in microseconds: a clock ending in 123 ms gives 123000.
    const uint64_t microseconds = (nowMs % 1000u) * 1000u;
    // The full nanosecond count is formed in 64 bits and then cut to its low 32 bits, which seed
    // the generator.
    const uint32_t x0 = static_cast<uint32_t>(seconds * 1000000000u + microseconds * 1000u);
    // Each state word follows from the one before it, and the unsigned arithmetic wraps modulo 2
    // to the 32nd. x1 and x2 serve here just as steps towards x3.
    const uint32_t x1 = x0 * 1812433253u + 1u;
    const uint32_t x2 = x1 * 1812433253u + 1u;
    const uint32_t x3 = x2 * 1812433253u + 1u;
    // One step of a four-word xorshift generator, which mixes the oldest word x0 with the newest
    // word x3.
    const uint32_t t = x0 ^ (x0 << 11);
    const uint32_t r = t ^ (t >> 8) ^ x3 ^ (x3 >> 19);
    // A single 32-bit draw fills both halves. The top bit of the upper half is cleared, so the id
    // stays below 2 to the 63rd and also fits a signed 64-bit integer.
    return (uint64_t(r & 0x7FFFFFFFu) << 32) | r;
}
} // namespace

TEST_F(AnalyticsServiceTest, EveryResultCodeComesFromItsCaseAndOnlyAnAcceptedEventIsQueued)
{
    // The service is passed to each call instead of being captured, and each call builds its own
    // event, so the same table can run once enabled and once disabled.
    struct Case
    {
        const char* what;
        std::function<AnalyticsResult(AnalyticsService&)> call;
        AnalyticsResult result;
        size_t queued;
    };
    const Case cases[] = {
        {"a named custom event", [](AnalyticsService& s) { return s.SendCustomEventName("level_up"); }, kAnalyticsResultOk, 1},
        {"ten parameters", [](AnalyticsService& s) { CustomEvent e("ten"); AddFlags(e, 10); return s.SendCustomEvent(e); },
            kAnalyticsResultOk, 1},
        {"eleven parameters", [](AnalyticsService& s) { CustomEvent e("eleven"); AddFlags(e, 11); return s.SendCustomEvent(e); },
            kAnalyticsResultTooManyItems, 0},
        {"a name of 101 bytes", [](AnalyticsService& s) { return s.SendCustomEventName(core::string(101, 'n')); },
            kAnalyticsResultSizeLimitReached, 0},
        {"501 bytes of parameters",
            [](AnalyticsService& s) {
                CustomEvent e("big");
                // The parameter's name counts as well: 1 byte for "k" and 500 for the text make
                // 501, one past the default bound.
                e.AddString("k", core::string(500, 'v'));
                return s.SendCustomEvent(e);
            },
            kAnalyticsResultSizeLimitReached, 0},
        {"a NaN parameter",
            [](AnalyticsService& s) {
                CustomEvent e("nan");
                e.AddDouble("d", std::nan(""));
                return s.SendCustomEvent(e);
            },
            kAnalyticsResultInvalidData, 0},
        {"an infinite parameter",
            [](AnalyticsService& s) {
                CustomEvent e("inf");
                // Negative infinity would get past a check that looked for too large values alone.
                e.AddDouble("d", -HUGE_VAL);
                return s.SendCustomEvent(e);
            },
            kAnalyticsResultInvalidData, 0},
        {"a transaction", [](AnalyticsService& s) { return s.Transaction("gem", 0.99, "EUR"); }, kAnalyticsResultOk, 1},
        {"a transaction of NaN", [](AnalyticsService& s) { return s.Transaction("gem", std::nan(""), "EUR"); },
            kAnalyticsResultInvalidData, 0},
        {"a transaction without currency", [](AnalyticsService& s) { return s.Transaction("gem", 0.99, ""); },
            kAnalyticsResultInvalidData, 0},
        {"a store transaction without product",
            [](AnalyticsService& s) { return s.InternalTransaction("", 1.0, "USD", "receipt", "sig", true); },
            kAnalyticsResultInvalidData, 0},
        {"a user id", [](AnalyticsService& s) { return s.SetUserId("u-1"); }, kAnalyticsResultOk, 1},
        {"a gender", [](AnalyticsService& s) { return s.SetUserGender(1); }, kAnalyticsResultOk, 1},
        {"a birth year", [](AnalyticsService& s) { return s.SetUserBirthYear(1990); }, kAnalyticsResultOk, 1},
    };
    for (const Case& c : cases)
    {
        // Accepted events stay in the queue, so each case is measured by the growth it causes and
        // not by the total.
        const size_t before = core.GetPendingLineCount();
        EXPECT_EQ(c.call(*service), c.result) << c.what;
        EXPECT_EQ(core.GetPendingLineCount(), before + c.queued) << c.what;
    }

    // Disabled, every call answers 2 before its arguments are looked at, and nothing is built.
    service->SetEnabled(false);
    const size_t before = core.GetPendingLineCount();
    // The rows with bad arguments matter most here: a NaN price must now answer disabled instead
    // of invalid data.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(*service), kAnalyticsResultAnalyticsDisabled) << c.what;
    EXPECT_EQ(core.GetPendingLineCount(), before);
}

TEST_F(AnalyticsServiceTest, TheQuotaRefusesTheHundredAndFirstEventAndInvalidTransactionsStillAnswerSix)
{
    // The clock does not move in this loop, so all hundred events fall into one window and use up
    // the default hourly limit.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(service->SendCustomEventName("e"), kAnalyticsResultOk) << i;
    EXPECT_EQ(service->SendCustomEventName("e"), kAnalyticsResultTooManyRequests);
    // With the window full, a transaction without currency still gets the answer for its own data,
    // and it does not add to the dropped count checked next.
    EXPECT_EQ(service->Transaction("gem", 1.0, ""), kAnalyticsResultInvalidData);
    EXPECT_EQ(service->GetDroppedEvents(), 1u);
    // The hundred events, then the quota's own report of the refusal.
    const std::vector<std::string> kinds = Kinds();
    // The refused event leaves no line of its own. Index 99 is the last accepted event and index
    // 100 the report.
    ASSERT_EQ(kinds.size(), 101u);
    EXPECT_EQ(kinds.back(), "analytics.customLimitReached.v1");
    EXPECT_EQ(kinds[99], "analytics.custom.v1");

    // The next window opens at 3600000 ms and says how many were dropped.
    s_ServiceNow += 3600000u;
    EXPECT_EQ(service->SendCustomEventName("e"), kAnalyticsResultOk);
    const std::vector<ServiceJson> lines = Lines();
    // The 101 lines from before, then the resumed report, then the new event. The report comes
    // first because the quota is checked before the event is queued.
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines[101]["type"], "analytics.customLimitResumed.v1");
    EXPECT_EQ(lines[101]["msg"]["dropped_events"], 1);
    EXPECT_EQ(lines[102]["msg"]["name"], "e");
}

TEST_F(AnalyticsServiceTest, UserInformationCarriesOnlyItsOwnFieldAndGenderMapsToThreeLetters)
{
    struct Case
    {
        std::function<AnalyticsResult(AnalyticsService&)> call;
        ServiceJson fields; // the members after "ts"
    };
    // The JSON library reads a list of name and value pairs as an object. The two empty rows need
    // ServiceJson::object(), since empty braces would give a null value, which is not equal to an
    // object without members.
    const Case cases[] = {
        {[](AnalyticsService& s) { return s.SetUserGender(0); }, {{"sex", "M"}}},
        {[](AnalyticsService& s) { return s.SetUserGender(1); }, {{"sex", "F"}}},
        {[](AnalyticsService& s) { return s.SetUserGender(7); }, {{"sex", "U"}}},
        {[](AnalyticsService& s) { return s.SetUserGender(-1); }, {{"sex", "U"}}},
        {[](AnalyticsService& s) { return s.SetUserId("player-9"); }, {{"custom_userid", "player-9"}}},
        {[](AnalyticsService& s) { return s.SetUserId(""); }, ServiceJson::object()},
        {[](AnalyticsService& s) { return s.SetUserBirthYear(1984); }, {{"birth_year", 1984}}},
        {[](AnalyticsService& s) { return s.SetUserBirthYear(0); }, ServiceJson::object()},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_EQ(cases[i].call(*service), kAnalyticsResultOk) << i;
        const std::vector<ServiceJson> lines = Lines();
        // An empty id and a birth year of 0 also queue a line, one that carries just the stamp, so
        // the count grows with every row.
        ASSERT_EQ(lines.size(), i + 1);
        ServiceJson msg = lines.back()["msg"];
        EXPECT_EQ(lines.back()["type"], "analytics.userInfo.v1") << i;
        ASSERT_TRUE(msg.contains("ts")) << msg.dump();
        // The stamp is removed after its presence is checked, and the rest must then equal the
        // expected fields exactly, so a field left over from an earlier call would fail.
        msg.erase("ts");
        EXPECT_EQ(msg, cases[i].fields) << i;
    }
}

TEST_F(AnalyticsServiceTest, ATransactionCarriesItsArgumentsAndTheIdDrawnFromTheClock)
{
    ASSERT_EQ(service->Transaction("gem", 0.99, "EUR"), kAnalyticsResultOk);
    // The clock stands still between the two calls, so both transactions draw the same id, as the
    // checks below expect.
    ASSERT_EQ(service->InternalTransaction("crate", 4.5, "USD", "receipt-1", "sig-1", true), kAnalyticsResultOk);
    const std::vector<ServiceJson> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    const ServiceJson& plain = lines[0]["msg"];
    EXPECT_EQ(lines[0]["type"], "analytics.transaction.v1");
    EXPECT_EQ(plain["productid"], "gem");
    EXPECT_EQ(plain["amount"], 0.99);
    EXPECT_EQ(plain["currency"], "EUR");
    EXPECT_EQ(plain["transactionid"].get<uint64_t>(), ExpectedTransactionId(s_ServiceNow));
    EXPECT_EQ(plain["iap_service"], false);
    // A plain transaction has no receipt parts, so the member must be absent and not empty.
    EXPECT_FALSE(plain.contains("receipt")) << plain.dump();
    const ServiceJson& store = lines[1]["msg"];
    EXPECT_EQ(store["productid"], "crate");
    EXPECT_EQ(store["iap_service"], true);
    EXPECT_EQ(store["transactionid"].get<uint64_t>(), ExpectedTransactionId(s_ServiceNow));
    EXPECT_NE(store.dump().find("receipt-1"), std::string::npos) << store.dump();
}

TEST_F(AnalyticsServiceTest, DisablingTwiceCountsOnceInTheCoreAndReleasingTheLastReferenceUncounts)
{
    // Read after the fixture made the service, so it already includes the service's own share.
    // That is why both disabling and the last release end one below it.
    const int32_t enabled = core.GetEnableCount();
    service->SetEnabled(false);
    // The second call must not count down again, or the single enabling below would not bring the
    // core back to its first count.
    service->SetEnabled(false);
    EXPECT_EQ(core.GetEnableCount(), enabled - 1);
    service->SetEnabled(true);
    EXPECT_EQ(core.GetEnableCount(), enabled);

    // A reference taken and given back must leave the service alive and counted. The release after
    // this pair is the last one.
    service->AddRef();
    service->Release();
    EXPECT_EQ(core.GetEnableCount(), enabled);
    service->Release();
    service = nullptr;
    EXPECT_EQ(core.GetEnableCount(), enabled - 1);
}

TEST_F(AnalyticsServiceTest, StartJoinsTheSceneListAndTheAnalyticsSectionWhoseSwitchAndLimitsItThenObeys)
{
    CallbackRegistry& registry = GetCallbackRegistry();
    // The callback list is shared with whatever else has registered in this process, so the test
    // compares against a starting count and not against zero.
    const int scenes = registry.sceneActivated.GetCount();
    ConfigSectionHandlers& handlers = core.GetSectionHandlers();
    const int listeners = handlers.GetListeners("analytics").GetCount();
    // Switched off first, so that finding it on afterwards proves that Start did it.
    core.SetAppRunningReportsEnabled(false);
    service->Start();
    // Starting again must join neither list a second time: both counts below allow for one more
    // entry.
    service->Start();
    EXPECT_TRUE(service->IsStarted());
    EXPECT_EQ(registry.sceneActivated.GetCount(), scenes + 1);
    EXPECT_EQ(handlers.GetListeners("analytics").GetCount(), listeners + 1);
    EXPECT_TRUE(core.GetAppRunningReportsEnabled());

    // A configuration lowers the parameter bound, then switches analytics off.
    handlers.Dispatch(R"({"analytics":{"events":{"custom_event":{"max_num_of_items":2}}}})");
    // Three and two parameters lie on either side of the new bound of 2. Both are within the
    // default of 10, so the refusal of three shows that the dispatched document reached the
    // service.
    CustomEvent three("three");
    AddFlags(three, 3);
    EXPECT_EQ(service->SendCustomEvent(three), kAnalyticsResultTooManyItems);
    CustomEvent two("two");
    AddFlags(two, 2);
    EXPECT_EQ(service->SendCustomEvent(two), kAnalyticsResultOk);
    handlers.Dispatch(R"({"analytics":{"enabled":false}})");
    // Switching off by configuration gives the same answer as SetEnabled(false).
    EXPECT_EQ(service->SendCustomEventName("off"), kAnalyticsResultAnalyticsDisabled);

    service->Stop();
    EXPECT_FALSE(service->IsStarted());
    EXPECT_EQ(registry.sceneActivated.GetCount(), scenes);
    EXPECT_EQ(handlers.GetListeners("analytics").GetCount(), listeners);
    // Releasing a started service stops it too.
    service->Start();
    // The fixture holds the one reference, so this ends the service. The handlers belong to the
    // core, which lives on, so their list can still be read afterwards.
    service->Release();
    service = nullptr;
    EXPECT_EQ(registry.sceneActivated.GetCount(), scenes);
    EXPECT_EQ(handlers.GetListeners("analytics").GetCount(), listeners);
}
