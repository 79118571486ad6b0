// The custom events' size bounds and hourly window on a fake wall clock, with the quota's own
// events captured as the service would send them and read back by an independent JSON reader.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Cloud/Analytics/AnalyticsEventsConfig.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Analytics/CustomEventQuota.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Values/ServiceValues.h"

namespace
{
// The wall clock of these tests in milliseconds. It moves when a test changes it, which lets a
// test stand exactly on the edge of the window.
uint64_t s_Now = 0;
uint64_t FakeNow()
{
    return s_Now;
}

struct QuotaFixture : testing::Test
{
    QuotaFixture() : quota(values, &Capture, this)
    {
        s_Now = 1500000000000u;
        SetCloudWallClockReading(&FakeNow);
    }
    ~QuotaFixture() override { SetCloudWallClockReading(nullptr); }

    // Receives the quota's own events through the context pointer, which is the fixture itself.
    // The event is turned into JSON during the call, so nothing refers to it once the quota is
    // done with it.
    static void Capture(void* context, CloudServiceEvent& event)
    {
        core::string out;
        event.Serialize(out, 1, "analytics");
        static_cast<QuotaFixture*>(context)->sent.push_back(nlohmann::ordered_json::parse(std::string(out.c_str(), out.size())));
    }

    AnalyticsResult Send(const CustomEvent& event) { return quota.CheckCustomEventLimits(event, config); }
    AnalyticsResult SendPlain()
    {
        CustomEvent event("plain");
        return Send(event);
    }

    AnalyticsValues values;
    AnalyticsEventsConfig config;
    // Declared after the values, because its constructor binds a reference to them. The list of
    // sent events comes later still, which is fine as nothing is sent before the first check.
    CustomEventQuota quota;
    std::vector<nlohmann::ordered_json> sent;
};

void AddItems(CustomEvent& event, int count)
{
    for (int i = 0; i < count; ++i)
        event.AddBool(("p" + std::to_string(i)).c_str(), true);
}
} // namespace

TEST_F(QuotaFixture, TheSizeBoundsAnswerAtTheirEdgesAndRefusedEventsAreNotCounted)
{
    struct Case
    {
        const char* what;
        size_t nameSize;
        int items;
        // A text parameter "k" whose name and text add up to this many bytes, when not 0.
        size_t textSize;
        AnalyticsResult expected;
    };
    const Case cases[] = {
        {"a name of 100 bytes", 100, 0, 0, kAnalyticsResultOk},
        {"a name of 101 bytes", 101, 0, 0, kAnalyticsResultSizeLimitReached},
        {"10 parameters", 5, 10, 0, kAnalyticsResultOk},
        {"11 parameters", 5, 11, 0, kAnalyticsResultTooManyItems},
        {"a total size of 500", 5, 0, 500, kAnalyticsResultOk},
        {"a total size of 501", 5, 0, 501, kAnalyticsResultSizeLimitReached},
        // The parameter count is checked before the total size, the name before both.
        {"11 parameters of 600 bytes", 5, 10, 590, kAnalyticsResultTooManyItems},
        {"a long name with too many parameters", 101, 11, 0, kAnalyticsResultSizeLimitReached},
    };
    uint32_t accepted = 0;
    for (const Case& c : cases)
    {
        CustomEvent event(std::string(c.nameSize, 'n').c_str());
        // In the row for both bounds the ten flags p0 to p9 cost 3 bytes each. The text parameter
        // is the eleventh and adds 590 bytes, 620 in total, so count and size are both exceeded
        // and the count must answer.
        AddItems(event, c.items);
        // The name "k" takes one byte of textSize, so the text gets the rest: 500 means 1 + 499,
        // which is still accepted.
        if (c.textSize != 0)
            event.AddString("k", core::string(std::string(c.textSize - 1, 'v').c_str()));
        EXPECT_EQ(Send(event), c.expected) << c.what;
        accepted += c.expected == kAnalyticsResultOk ? 1 : 0;
        // Checked after every case, so a refused event that was counted would show at its own row.
        EXPECT_EQ(values.m_CustomEventCount, accepted) << c.what;
    }
    // A refusal by size is not reported to the server: the quota's events concern the hourly
    // window alone.
    EXPECT_TRUE(sent.empty());
}

TEST_F(QuotaFixture, TheWindowRefusesPastItsLimitTellsTheServerOnceAndResumesAfterTheHour)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(SendPlain(), kAnalyticsResultOk) << i;
    // The window opened at the first event, so 1000 ms have passed and 3600000 - 1000 = 3599000
    // are left.
    s_Now += 1000;
    EXPECT_EQ(SendPlain(), kAnalyticsResultTooManyRequests);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["type"], "analytics.customLimitReached.v1");
    EXPECT_EQ(sent[0]["msg"]["limit"], 100);
    EXPECT_EQ(sent[0]["msg"]["time_remaining_in_msec"], 1000);
    EXPECT_EQ(sent[0]["msg"]["limit_reached_in_msec"], 3599000);
    // A second refusal adds to the dropped count but sends no second report.
    EXPECT_EQ(SendPlain(), kAnalyticsResultTooManyRequests);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(values.m_CustomEventCount, 100u);
    EXPECT_EQ(quota.GetDroppedEvents(), 2u);

    // The window is fixed: it ends an hour after its first event, not after the last refusal.
    s_Now = 1500000000000u + CustomEventQuota::kWindowMilliseconds - 1;
    // At 3599999 ms the window is still closed, which makes this the third refusal. One
    // millisecond more gives exactly 3600000 and opens the next window.
    EXPECT_EQ(SendPlain(), kAnalyticsResultTooManyRequests);
    s_Now += 1;
    EXPECT_EQ(SendPlain(), kAnalyticsResultOk);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["type"], "analytics.customLimitResumed.v1");
    EXPECT_EQ(sent[1]["msg"]["dropped_events"], 3);
    // The new window starts at the event that opened it and already counts that event, while the
    // dropped count starts again from zero.
    EXPECT_EQ(values.m_CustomEventTime, s_Now);
    EXPECT_EQ(values.m_CustomEventCount, 1u);
    EXPECT_EQ(quota.GetDroppedEvents(), 0u);
}

TEST_F(QuotaFixture, AZeroLimitAcceptsOnlyTheWindowsFirstEventAndABackwardClockOpensANewWindow)
{
    EXPECT_TRUE(quota.CheckHourlyQuota(0));
    // The limit applies from the second event on, since the first one opened the window without
    // being measured against it.
    EXPECT_FALSE(quota.CheckHourlyQuota(0));
    EXPECT_EQ(values.m_CustomEventCount, 1u);
    // A clock set back reads as a window long over.
    s_Now -= 5000;
    EXPECT_TRUE(quota.CheckHourlyQuota(0));
    EXPECT_EQ(values.m_CustomEventTime, s_Now);
    // The refusal sent the first report, and the window opened by the changed clock sent the
    // second, with the one event dropped.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["msg"]["dropped_events"], 1);
}

TEST_F(QuotaFixture, TheWindowGoesOnFromTheValuesAndTheBoundsFollowTheAnalyticsSection)
{
    // A window restored from the values: 99 of the hour used 10 minutes ago.
    values.m_CustomEventTime = s_Now - 600000;
    // One place is left under the default limit of 100, so the first send fills the window and the
    // second is refused.
    values.m_CustomEventCount = 99;
    EXPECT_EQ(SendPlain(), kAnalyticsResultOk);
    EXPECT_EQ(SendPlain(), kAnalyticsResultTooManyRequests);
    // The elapsed time counts from the restored start and not from the first event of this run.
    EXPECT_EQ(sent[0]["msg"]["time_remaining_in_msec"], 600000);

    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    // Joined in the middle of a full window. The new limit of 102 applies to it at once, so an
    // event can be accepted again without waiting for the hour to end.
    config.RegisterListener(handlers);
    handlers->Dispatch(R"({"analytics":{"events":{"custom_event":{"max_name_size":3,"max_event_per_hour":102,)"
                       R"("max_num_of_items":"1","max_total_items_size":2}}}})");
    CustomEvent four("four");
    EXPECT_EQ(Send(four), kAnalyticsResultSizeLimitReached);
    CustomEvent two("ab");
    two.AddBool("x", true);
    two.AddBool("y", true);
    // The two flags also come to 4 bytes, past the total of 2, but the count is checked first and
    // answers.
    EXPECT_EQ(Send(two), kAnalyticsResultTooManyItems);
    CustomEvent big("ab");
    // One parameter is allowed, but its size is 1 + 2 = 3 bytes against a bound of 2. The flag
    // sent next takes 1 + 1 = 2 and just fits.
    big.AddString("k", "vv");
    EXPECT_EQ(Send(big), kAnalyticsResultSizeLimitReached);
    CustomEvent fits("ab");
    fits.AddBool("k", true);
    EXPECT_EQ(Send(fits), kAnalyticsResultOk);
    // The 99 restored, one before the new bounds and one after. The three refused by size or count
    // add nothing.
    EXPECT_EQ(values.m_CustomEventCount, 101u);
    config.UnregisterListener(handlers);
    handlers->Release();
}
