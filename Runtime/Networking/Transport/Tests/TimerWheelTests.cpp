/*
 * Exercises a wheel of time slots that runs ping, connect, resend, send and ack-delay timers. A
 * test arms links on the wheel, moves the clock with Tick and looks at what a recording handler
 * was given, and in which order. The handler can also arm or cancel links in the middle of a pass,
 * the case where a walk over a due list is most easily broken. A link belongs to the caller, sits
 * in at most one list at a time and is unlinked before its handler runs. Time is passed in by
 * hand, so no test waits on a real clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

namespace
{
// One call of the handler. The link's address identifies the entry, so order and identity can be
// checked with plain pointer comparisons.
struct FiredTimer
{
    TimerListKind kind;
    TimerLink* link;
    uint32_t now;
};

// Records what fires; optionally re-arms one entry from inside its own handler.
class RecordingTimerHandler
{
public:
    // Keeps a reference to the wheel, so the wheel must outlive the handler; the tests declare the
    // wheel first.
    explicit RecordingTimerHandler(TimerWheel& wheel) : m_Wheel(wheel) {}
    void OnTimer(TimerListKind kind, TimerLink& link, uint32_t now)
    {
        EXPECT_FALSE(link.IsLinked()) << "entries are unlinked before they run";
        // Recorded before the actions below, so a firing is counted even if the link is armed
        // again at once.
        fired.push_back({kind, &link, now});
        if (&link == rearm)
            m_Wheel.AddResend(link, rearmTimeout);
        if (&link == rearmNow)
            m_Wheel.AddSendNow(link);
        // The target may be the very link that is running or one that fired earlier. Both are
        // unlinked by then, so Unlink has to accept a link that is in no list. Whoever sets
        // cancelOwner must set cancel too.
        if (&link == cancelOwner)
            cancel->Unlink();
    }

    std::vector<FiredTimer> fired;
    // Null matches no link, so a handler without settings just records.
    TimerLink* rearm = nullptr;
    uint32_t rearmTimeout = 0;
    TimerLink* rearmNow = nullptr;
    // A released connection cancels its other timers, which may be due in the same slot.
    TimerLink* cancelOwner = nullptr;
    TimerLink* cancel = nullptr;

private:
    TimerWheel& m_Wheel;
};

// Ticks once per millisecond from `from` to `to` inclusive; the time of the first firing or 0.
uint32_t TickUntilFired(TimerWheel& wheel, RecordingTimerHandler& handler, uint32_t from, uint32_t to)
{
    for (uint32_t now = from; now <= to; ++now)
    {
        // Stops at the first tick that leaves something recorded. Firings left over from before
        // the call would end the search too early, so the handler must start with an empty list.
        wheel.Tick(now, handler);
        if (!handler.fired.empty())
            return handler.fired.front().now;
    }
    return 0;
}
}

TEST(TransportTimerWheel, DefaultsGiveTwelveThousandAndOneSlotsOfOneMillisecond)
{
    // The slot count is the range divided by the granularity, plus one: 1000 / 10 + 1 = 101 in the
    // second case.
    const GlobalConfig config;
    TimerWheel wheel(config, 1000);
    EXPECT_EQ(wheel.GetGranularity(), 1u);
    EXPECT_EQ(wheel.GetSlotCount(), 12001u);

    GlobalConfig coarse;
    coarse.m_MinTimerTimeout = 10;
    coarse.m_MaxTimerTimeout = 1000;
    EXPECT_EQ(TimerWheel(coarse, 0).GetSlotCount(), 101u);
}

TEST(TransportTimerWheel, TimersFireOnTheTickThatRunsTheirSlot)
{
    // Bounds on the delay in milliseconds. Two values are needed because an entry may run one tick
    // after its time-out, but must not run before it.
    struct Row
    {
        uint32_t timeout;
        uint32_t earliest;
        uint32_t latest;
    };
    // Milliseconds after arming; a time-out of 0 behaves as one granularity: the second tick.
    const Row rows[] = {{0, 2, 2}, {1, 2, 2}, {500, 500, 501}, {12000, 12000, 12001}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.timeout);
        const GlobalConfig config;
        TimerWheel wheel(config, 0);
        RecordingTimerHandler handler(wheel);
        // Moves the wheel to time 1 before arming, so delays are counted from 1 and the checks
        // subtract it from the firing time.
        wheel.Tick(1, handler);
        TimerLink link;
        ASSERT_TRUE(wheel.AddPing(link, row.timeout, 7));
        const uint32_t firedAt = TickUntilFired(wheel, handler, 2, 20000);
        ASSERT_EQ(handler.fired.size(), 1u);
        EXPECT_EQ(handler.fired[0].kind, kTimerPing);
        EXPECT_GE(firedAt - 1, row.earliest);
        EXPECT_LE(firedAt - 1, row.latest);
    }
}

TEST(TransportTimerWheel, ACoarseGranularityRoundsTimeOutsDownToWholeSlots)
{
    // The expected wait is timeout / 7, raised to at least 1 and limited to 100: 13 gives 1, 14
    // gives 2, 699 gives 99.
    struct Row
    {
        uint32_t timeout;
        uint32_t slots; // whole granularities the entry waits
        bool fits;
    };
    // Granularity 7 over a range of 700: 101 slots. A time-out below one granularity still
    // waits one slot; 707 (101 slots) is beyond the range and waits at the far end, 100.
    const Row rows[] = {{0, 1, true}, {6, 1, true}, {7, 1, true}, {13, 1, true}, {14, 2, true}, {699, 99, true}, {700, 100, true}, {706, 100, true}, {707, 100, false}, {0xFFFFFFFFu, 100, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.timeout);
        GlobalConfig coarse;
        coarse.m_MinTimerTimeout = 7;
        coarse.m_MaxTimerTimeout = 700;
        TimerWheel wheel(coarse, 0);
        RecordingTimerHandler handler(wheel);
        TimerLink link;
        LogCapture capture;
        EXPECT_EQ(wheel.AddResend(link, row.timeout), row.fits);
        uint32_t ticks = 0;
        // The first tick, at 1, runs the current slot, and each step of 7 moves on by one slot.
        // For a time-out of 14 the ticks are 1, 8 and 15, and the entry fires on the third, 2 + 1.
        // The bound of 200 ends the loop if nothing fires.
        for (uint32_t now = 1; handler.fired.empty() && ticks < 200; now += 7, ++ticks)
            wheel.Tick(now, handler);
        EXPECT_EQ(ticks, row.slots + 1) << "the slot `slots` away runs on that many ticks after the current one";
    }
}

TEST(TransportTimerWheel, ATimeOutBeyondTheRangeGoesToTheFarSlotWithItsReport)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    wheel.Tick(1, handler);
    TimerLink resend;
    LogCapture capture;
    // False here means that the time-out was shortened, not that the link was left out. A caller
    // must not treat it as unarmed.
    EXPECT_FALSE(wheel.AddResend(resend, 15000));
    EXPECT_TRUE(capture.Contains("Requested timeout for RTO timer is too big: {15000}"));
    EXPECT_TRUE(resend.IsLinked()) << "it still fires, at the far end";
    const uint32_t firedAt = TickUntilFired(wheel, handler, 2, 20000);
    EXPECT_GE(firedAt - 1, 12000u);
    EXPECT_LE(firedAt - 1, 12001u);

    struct Row
    {
        // Lambdas without captures convert to plain function pointers, which lets one table hold
        // Add methods with different parameters.
        bool (*arm)(TimerWheel&, TimerLink&);
        const char* report;
    };
    const Row rows[] = {
        {[](TimerWheel& w, TimerLink& l) { return w.AddPing(l, 13000, 3); }, "Requested timeout for ping is to big: {13000}"},
        {[](TimerWheel& w, TimerLink& l) { return w.AddConnect(l, 13000, 3); }, "Requested timeout for connecting request is to big: {13000}"},
        {[](TimerWheel& w, TimerLink& l) { return w.AddAckDelay(l, 13000); }, "Requested timeout for ping is to big: {13000}"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.report);
        TimerLink link;
        // Each row captures anew. Ping and ack delay report the same text, so with one shared
        // capture the ping's report would satisfy the ack-delay row.
        LogCapture rowCapture;
        EXPECT_FALSE(row.arm(wheel, link));
        EXPECT_TRUE(rowCapture.Contains(row.report));
        // The entry was linked despite the false result, so it is taken off the wheel before the
        // link goes out of scope.
        link.Unlink();
    }
    TimerLink send;
    LogCapture sendCapture;
    uint32_t due = 0;
    // The returned due time is the full 13000 from now, even though the time-out lies beyond the
    // wheel's range of 12000.
    EXPECT_FALSE(wheel.AddSend(send, 13000, &due));
    EXPECT_TRUE(sendCapture.Empty()) << "a far send is not reported";
    EXPECT_EQ(due, wheel.GetNow() + 13000);
}

TEST(TransportTimerWheel, AnArmedEntryIsRefusedWithoutChange)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    // One link is offered to both the ping and the connect list, and either call must notice that
    // it is taken, whichever list holds it.
    TimerLink pingOrConnect;
    ASSERT_TRUE(wheel.AddConnect(pingOrConnect, 100, 9));
    LogCapture capture;
    EXPECT_FALSE(wheel.AddPing(pingOrConnect, 10, 9));
    EXPECT_TRUE(capture.Contains("AddPing: Connection {9} has already in the list"));
    EXPECT_FALSE(wheel.AddConnect(pingOrConnect, 10, 9));
    EXPECT_TRUE(capture.Contains("AddConnection: Connection {9} has already in the list"));
    TimerLink resend;
    ASSERT_TRUE(wheel.AddResend(resend, 5));
    EXPECT_FALSE(wheel.AddResend(resend, 5));
    EXPECT_TRUE(capture.Contains("Event has already in the list"));
    TimerLink ack;
    ASSERT_TRUE(wheel.AddAckDelay(ack, 5));
    EXPECT_FALSE(wheel.AddAckDelay(ack, 1));
    TimerLink send;
    uint32_t due = 0;
    ASSERT_TRUE(wheel.AddSend(send, 5, &due));
    EXPECT_FALSE(wheel.AddSend(send, 1, &due));
    // The three are the ping, connect and resend refusals checked above.
    EXPECT_EQ(capture.Messages().size(), 3u) << "ack-delay and send refusals are silent";

    // Returns as soon as the entries armed with 5 have run. The loop after it goes past 100 for
    // the connect retry.
    TickUntilFired(wheel, handler, 1, 50);
    for (uint32_t now = 51; now < 200; ++now)
        wheel.Tick(now, handler);
    // Four links were armed and four firings follow: a refused call neither adds a second entry
    // nor replaces the first.
    ASSERT_EQ(handler.fired.size(), 4u);
    EXPECT_EQ(handler.fired.back().kind, kTimerConnect) << "the connect retry was kept";
}

TEST(TransportTimerWheel, CancelledTimersNeverFireAndDueSlotsRunTheirListsInOrder)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    TimerLink links[6];
    // The kinds are armed in exactly the reverse of the expected firing order, so that order must
    // come from the kind and not from the time of arming.
    wheel.AddAckDelay(links[0], 10);
    wheel.AddSend(links[1], 10, nullptr);
    wheel.AddResend(links[2], 10);
    wheel.AddPing(links[3], 10, 1);
    wheel.AddConnect(links[4], 10, 2);
    wheel.AddResend(links[5], 10);
    // Cancelled while another resend stays in the same slot, so the list has to survive the
    // removal of its last entry.
    links[5].Unlink();
    wheel.Tick(100, handler); // a stalled worker: every due slot runs back to back
    ASSERT_EQ(handler.fired.size(), 5u);
    const TimerListKind order[] = {kTimerConnect, kTimerPing, kTimerResend, kTimerSend, kTimerAckDelay};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(handler.fired[i].kind, order[i]) << i;
}

TEST(TransportTimerWheel, AStallRunsEverySlotInOrder)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    TimerLink links[50];
    // Arms from the farthest slot to the nearest: links[49] first with 50, links[0] last with 1.
    // Link k has time-out k + 1, so firing by index proves that slots run by time, not by arming
    // order.
    for (uint32_t i = 0; i < 50; ++i)
        wheel.AddResend(links[49 - i], 49 - i + 1);
    wheel.Tick(60, handler);
    ASSERT_EQ(handler.fired.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i)
        EXPECT_EQ(handler.fired[i].link, &links[i]);
}

// The walk of a due list guesses the next entry from the spacing of the last two; runs of a steady
// spacing that break off, reverse or repeat must still fire exactly the listed entries.
TEST(TransportTimerWheel, ADueListFiresInArmingOrderWhateverTheRecordsSpacing)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    TimerLink links[16];
    // Neighbours in the array lie a fixed distance apart, so index steps stand for address steps:
    // a steady run from 0 to 4, a jump to 9, a run down to 6, then irregular jumps. All 16 indexes
    // appear once.
    const int order[] = {0, 1, 2, 3, 4, 9, 8, 7, 6, 12, 5, 10, 15, 11, 13, 14};
    for (int index : order)
        ASSERT_TRUE(wheel.AddResend(links[index], 3));
    // Takes an entry out of the middle of the downward run, so 8 is followed directly by 6 and a
    // guess from the spacing would land on an unlinked entry.
    links[7].Unlink();
    wheel.Tick(10, handler);
    std::vector<TimerLink*> expected;
    for (int index : order)
    {
        if (index != 7)
            expected.push_back(&links[index]);
    }
    ASSERT_EQ(handler.fired.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(handler.fired[i].link, expected[i]) << i;
}

TEST(TransportTimerWheel, AHandlerMayReArmItsEntryEvenAtTheFarEnd)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    TimerLink link;
    wheel.AddResend(link, 1);
    handler.rearm = &link;
    handler.rearmTimeout = 12000; // lands in the slot that is running
    LogCapture capture;
    // The handler arms the link again during this call. If the new entry were taken up by the same
    // pass, it would fire a second time here.
    wheel.Tick(3, handler);
    ASSERT_EQ(handler.fired.size(), 1u) << "the re-armed entry waits a whole turn";
    EXPECT_TRUE(link.IsLinked());
    // Turned off so that the second firing does not arm the link once more.
    handler.rearm = nullptr;
    for (uint32_t now = 4; now < 12002; ++now)
        wheel.Tick(now, handler);
    EXPECT_EQ(handler.fired.size(), 1u);
    // This is 12000 after the tick at 3 that armed the link again; the ticks up to 12001 stayed
    // quiet.
    wheel.Tick(12003, handler);
    EXPECT_EQ(handler.fired.size(), 2u);
}

TEST(TransportTimerWheel, AHandlerMayCancelEntriesDueInTheSameSlot)
{
    struct Row
    {
        const char* name;
        int owner;
        int cancelled; // in the same due list, later in it, or the last of it
    };
    // The indexes give places in the list, as the four resends are armed in array order. The first
    // two rows remove entries still to come; the other two cancel links that have already left the
    // list and must change nothing.
    const Row rows[] = {{"the next entry", 0, 1}, {"the last entry", 0, 3}, {"an entry already fired", 2, 0}, {"itself", 1, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const GlobalConfig config;
        TimerWheel wheel(config, 0);
        RecordingTimerHandler handler(wheel);
        TimerLink links[4];
        TimerLink ping;
        for (TimerLink& link : links)
            ASSERT_TRUE(wheel.AddResend(link, 5));
        // Due in the same slot but in another list. Pings run before resends, so it comes first in
        // the expected order.
        ASSERT_TRUE(wheel.AddPing(ping, 5, 1));
        handler.cancelOwner = &links[row.owner];
        handler.cancel = &links[row.cancelled];
        wheel.Tick(20, handler);
        std::vector<TimerLink*> expected = {&ping};
        for (int i = 0; i < 4; ++i)
        {
            // A cancelled link is missing only if it stood after its owner. Owner 0 cancelling 1
            // leaves 0, 2 and 3; owner 2 cancelling 0 comes too late, so all four fire.
            if (i <= row.owner || i != row.cancelled)
                expected.push_back(&links[i]);
        }
        ASSERT_EQ(handler.fired.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(handler.fired[i].link, expected[i]) << i;
        // With cancelling switched off, the second round must fire all four links, which shows
        // that their links and the list can be used again.
        handler.cancelOwner = nullptr;
        for (TimerLink& link : links)
        {
            EXPECT_FALSE(link.IsLinked());
            ASSERT_TRUE(wheel.AddResend(link, 1)) << "the due list was left whole";
        }
        wheel.Tick(30, handler);
        EXPECT_EQ(handler.fired.size(), expected.size() + 4);
    }
}

TEST(TransportTimerWheel, TheClockMayWrapAround)
{
    const GlobalConfig config;
    // Starts 16 ms before the 32-bit clock wraps. The ping is due at 0xFFFFFFF0 + 40, which wraps
    // to 0x18.
    TimerWheel wheel(config, 0xFFFFFFF0u);
    RecordingTimerHandler handler(wheel);
    TimerLink link;
    wheel.AddPing(link, 40, 1);
    // Only 15 ms have passed, so nothing may fire, although the due time 0x18 is numerically
    // smaller than the clock.
    wheel.Tick(0xFFFFFFFFu, handler);
    EXPECT_TRUE(handler.fired.empty());
    // 48 ms after the start, beyond the 40 asked for. Elapsed time has to be taken as an unsigned
    // difference to come out right.
    wheel.Tick(0x20, handler);
    EXPECT_EQ(handler.fired.size(), 1u);
}

TEST(TransportTimerWheel, AZeroGranularityIsClampedAndClearUnlinksEverything)
{
    GlobalConfig config;
    config.m_MinTimerTimeout = 0;
    // Opened before the wheel is built, because the report comes from the constructor.
    LogCapture capture;
    TimerWheel wheel(config, 0);
    EXPECT_TRUE(capture.Contains("MinTimerTimeout {0} is out of range"));
    EXPECT_EQ(wheel.GetGranularity(), 1u);
    TimerLink a;
    TimerLink b;
    // Two kinds in distant slots, so Clear has to reach beyond the current slot and a single list.
    wheel.AddResend(a, 3);
    wheel.AddPing(b, 3000, 1);
    wheel.Clear();
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
    RecordingTimerHandler handler(wheel);
    // Passes both due times, 3 and 3000, so an entry left behind would show.
    wheel.Tick(5000, handler);
    EXPECT_TRUE(handler.fired.empty());
}

// A send asked for without delay runs on the next Tick even when the clock has not moved (a send
// armed with a time-out of 0 waits for the second slot), ahead of the due slots; an armed link is
// refused and keeps its slot; a pass that asks again waits for the following Tick; Clear cancels.
TEST(TransportTimerWheel, ASendAskedForNowRunsOnTheNextTickWhateverTheTime)
{
    const GlobalConfig config;
    TimerWheel wheel(config, 0);
    RecordingTimerHandler handler(wheel);
    TimerLink now;
    TimerLink delayed;
    TimerLink resend;
    EXPECT_TRUE(wheel.AddSend(delayed, 0, nullptr));
    EXPECT_TRUE(wheel.AddSendNow(now));
    EXPECT_FALSE(wheel.AddSendNow(delayed)) << "an armed send keeps its wait";
    // The time equals the start time, so no slot wait has ended. Just the immediate send may run.
    wheel.Tick(0, handler);
    ASSERT_EQ(handler.fired.size(), 1u);
    EXPECT_EQ(handler.fired[0].link, &now);
    EXPECT_EQ(handler.fired[0].kind, kTimerSend);
    EXPECT_TRUE(delayed.IsLinked());

    wheel.AddResend(resend, 1);
    // Succeeds because the link was unlinked when it fired; the same call on an armed link is
    // refused above.
    EXPECT_TRUE(wheel.AddSendNow(now));
    handler.rearmNow = &now;
    handler.fired.clear();
    // The delayed send and the resend fall due together here, and resends run before sends. The
    // immediate send comes ahead of both despite being a send itself.
    wheel.Tick(2, handler);
    ASSERT_EQ(handler.fired.size(), 3u);
    EXPECT_EQ(handler.fired[0].link, &now) << "before the due slots";
    EXPECT_EQ(handler.fired[1].link, &resend);
    EXPECT_EQ(handler.fired[2].link, &delayed);
    EXPECT_TRUE(now.IsLinked()) << "asked again from its own pass: for the next Tick";
    handler.rearmNow = nullptr;
    // The clock stays at 2, yet the request made during the previous pass is served. With rearmNow
    // cleared it is not repeated.
    wheel.Tick(2, handler);
    EXPECT_EQ(handler.fired.size(), 4u);

    EXPECT_TRUE(wheel.AddSendNow(now));
    // Clear must also empty the list of immediate sends, which is separate from the slot a delayed
    // send waits in.
    wheel.Clear();
    EXPECT_FALSE(now.IsLinked());
    wheel.Tick(3, handler);
    EXPECT_EQ(handler.fired.size(), 4u);
}
