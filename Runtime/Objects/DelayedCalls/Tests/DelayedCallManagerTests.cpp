/*
 * Drives the delayed-call schedule by hand and checks which callbacks and clean-ups run, and in
 * what order. A test creates a record, passes its address as user data, moves a fake clock and
 * runs passes by mask; the recording callbacks append to one log, which is then compared line by
 * line. The clock reading and the log are statics shared by the tests, so the fixture resets both
 * around each test. The fixture also hooks the clock and puts a fresh manager in its slot before
 * the test body, and destroys that manager while the records it points to still exist.
 */
#include <algorithm>
#include <functional>
#include <list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Kept outside the fixture because the clock hook is a function without parameters and has no
// other way to reach a test's state.
DelayedCallClockReading s_DelayedTestClock;

DelayedCallClockReading ReadDelayedTestClock()
{
    return s_DelayedTestClock;
}

std::vector<std::string>& DelayedLog()
{
    // The log keeps growing until it is cleared, so a test that sets up with cancels or runs of
    // its own clears it before the part it wants to compare.
    static std::vector<std::string> s_Log;
    return s_Log;
}

// The user data of a recorded call: its name, what its callback answers, and an optional action
// run inside the callback.
struct RecordedCall
{
    std::string name;
    int32_t result = 0;
    std::function<void()> during;
    // Run inside the clean-up.
    std::function<void()> duringCleanup;
};

// The line is logged before the nested action runs, so whatever that action triggers appears after
// it: a callback that cancels another call gives "run first", then "cleanup second".
int32_t RecordRun(Object*, void* userData)
{
    RecordedCall& call = *static_cast<RecordedCall*>(userData);
    DelayedLog().push_back("run " + call.name);
    if (call.during)
        call.during();
    return call.result;
}

// Behaves like RecordRun but has its own address, which is what a cancel by callback compares. The
// log shows "run" for both, so only the record's name tells them apart.
int32_t RecordOtherRun(Object* object, void* userData)
{
    return RecordRun(object, userData);
}

// Logs first and acts second, as RecordRun does, so the clean-ups of a nested cancel follow the
// line of the clean-up that caused them.
void RecordCleanup(void* userData)
{
    RecordedCall& call = *static_cast<RecordedCall*>(userData);
    DelayedLog().push_back("cleanup " + call.name);
    if (call.duringCleanup)
        call.duringCleanup();
}

// The predicate data must point to a std::string that outlives the cancel or query. Matching is by
// name, so it accepts every record of that name; tests that want one call give it a unique name.
bool AcceptsNamed(void* userData, void* predicateData)
{
    return static_cast<RecordedCall*>(userData)->name == *static_cast<std::string*>(predicateData);
}

using Log = std::vector<std::string>;

// Calls of one due time that fill their queue's array to its capacity (it doubles from one), and
// how many are cancelled from its front (FillAQueueWithHolesInFront): with half of it holes in
// front of its first call, the next call of that time drops the holes from the array.
constexpr int kQueueFillingCalls = 128;
constexpr int kCancelledFromTheFront = 64;

// Owns the records, the manager and one object that calls belong to by default. Game objects made
// through the base fixture are listed in m_Objects, so a test whose delayed call destroys such an
// object takes it off that list.
class DelayedCallManagerTest : public GameObjectTest
{
protected:
    // The previous clock hook is saved before it is replaced, and the type table is filled before
    // the manager is created and put in its slot. A failed ASSERT leaves this method early, but
    // gtest still calls TearDown, which is why TearDown checks the manager for null.
    void SetUp() override
    {
        GameObjectTest::SetUp();
        m_PreviousClock = GetDelayedCallClockHook();
        SetDelayedCallClockHook(&ReadDelayedTestClock);
        s_DelayedTestClock = DelayedCallClockReading{};
        DelayedLog().clear();
        FillGlobalManagerTableTypes();
        m_Manager = static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, m_Manager));
        m_Owner = MakeGameObject("Owner");
    }

    // The manager goes first: clearing its schedule runs the clean-ups of calls still pending, and
    // these read the records. The log is cleared last, so the lines those clean-ups write do not
    // reach the next test.
    void TearDown() override
    {
        if (m_Manager != nullptr)
            DestroyObjectInstance(m_Manager);
        SetDelayedCallClockHook(m_PreviousClock);
        GameObjectTest::TearDown();
        DelayedLog().clear();
    }

    // Sets the three clocks to one time, so the due time does not depend on the mode; tests about
    // the choice of clock assign the fields separately. The frame defaults to 0, so SetClock(1.5)
    // also puts the frame count back to 0.
    void SetClock(double time, int32_t frame = 0)
    {
        s_DelayedTestClock.fixedTime = time;
        s_DelayedTestClock.frameTime = time;
        s_DelayedTestClock.currentTime = time;
        s_DelayedTestClock.frameCount = frame;
    }

    // A call of the owner with the recording callback and clean-up.
    void Schedule(RecordedCall& call, uint32_t mode, float delay, float rate = 0.0f, int32_t instanceID = 0)
    {
        // Instance ID 0 stands for the owner here, so a call that really belongs to ID 0 cannot be
        // made through this helper.
        m_Manager->CallDelayed(&RecordRun, instanceID != 0 ? instanceID : m_Owner->GetInstanceID(), &call,
            &RecordCleanup, mode, delay, rate);
    }

    // Calls live as long as the fixture: the manager's clean-ups at tear-down still reach them.
    RecordedCall& NewCall(const char* name, int32_t result = 0, std::function<void()> during = {})
    {
        // The returned reference doubles as the user data pointer of the scheduled call, so it has
        // to stay valid while more records are added.
        m_Calls.push_back(RecordedCall{name, result, std::move(during), {}});
        return m_Calls.back();
    }

    // kQueueFillingCalls calls of the owner due at 1.0 (clock at 0), the first
    // kCancelledFromTheFront of them cancelled: holes in front of the queue's first call.
    std::vector<RecordedCall*> FillAQueueWithHolesInFront()
    {
        // Records are named "c0" to "c127" and the returned vector keeps the cancelled ones too,
        // so index and name agree: calls[64] is the first call still scheduled.
        SetClock(0.0);
        std::vector<RecordedCall*> calls;
        for (int i = 0; i < kQueueFillingCalls; ++i)
        {
            calls.push_back(&NewCall(("c" + std::to_string(i)).c_str()));
            Schedule(*calls.back(), kDelayedCallFrameUpdate, 1.0f);
        }
        // The names are unique, so each cancel removes exactly one call. Each also logs a
        // "cleanup" line, 64 in all, which callers must clear before comparing the log.
        for (int i = 0; i < kCancelledFromTheFront; ++i)
            m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &RecordRun, &AcceptsNamed, &calls[size_t(i)]->name);
        return calls;
    }

    // Returns one entry per scheduled call, not per distinct time, so three calls due at 1.0 give
    // three values.
    std::vector<double> DueTimes() const
    {
        std::vector<double> times;
        for (const auto& entry : m_Manager->GetSchedule())
            times.push_back(entry.first);
        return times;
    }

    DelayedCallClockHook m_PreviousClock = nullptr;
    DelayedCallManager* m_Manager = nullptr;
    GameObject* m_Owner = nullptr;
    // A list, because the schedule holds pointers to the records: push_back on a list leaves the
    // existing elements where they are, whereas a growing vector would move them.
    std::list<RecordedCall> m_Calls;
};

TEST_F(DelayedCallManagerTest, TheManagerIsTheOneOfItsSlot)
{
    EXPECT_EQ(GetDelayedCallManager(), m_Manager);
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
    EXPECT_EQ(m_Manager->GetPassNumber(), 0u);
}

// With a delay of 1, each expected time shows the clock used: 10.0 for fixed step, 10.25 for frame
// update, 11.0 for end of frame. When the fixed-step and frame-update bits are both set, the fixed
// clock wins. The next-frame bit turns frame 3 into an earliest frame of 4. The values are exact
// in binary, so the doubles can be compared for equality.
TEST_F(DelayedCallManagerTest, TheDueTimeCountsFromTheClockTheModePicks)
{
    s_DelayedTestClock = {10.0, 10.25, 11.0, 3};
    struct Case
    {
        uint32_t mode;
        double expectedDue;
        int32_t expectedEarliestFrame;
    };
    const Case cases[] = {
        {kDelayedCallFixedStep, 11.0, -1},
        {kDelayedCallFrameUpdate, 11.25, -1},
        {kDelayedCallFixedStep | kDelayedCallFrameUpdate, 11.0, -1},
        {kDelayedCallEndOfFrame, 12.0, -1},
        {kDelayedCallFrameUpdate | kDelayedCallNextFrame, 11.25, 4},
    };
    for (const Case& c : cases)
    {
        // No pass runs here, so instance ID 1 need not name a real object. The position must be
        // read before the cancel at the end of the loop, since a change to the schedule makes it
        // stale.
        RecordedCall& call = NewCall("call");
        const DelayedCallManager::Position position =
            m_Manager->CallDelayed(&RecordRun, 1, &call, nullptr, c.mode, 1.0f, 0.0f);
        ASSERT_NE(position, m_Manager->GetScheduleEnd());
        EXPECT_EQ(position->first, c.expectedDue) << "mode " << c.mode;
        EXPECT_EQ(position->second.earliestFrame, c.expectedEarliestFrame) << "mode " << c.mode;
        EXPECT_FALSE(position->second.repeats);
        m_Manager->CancelAllCallsOfObject(1);
    }
}

// Both calls are due at 0.0 and the new one lands behind the running one, where the pass would
// reach it. Only the pass number holds it back: "first" was scheduled under number 0 and runs in
// pass 1, while "later" is stamped 1 and has to wait for pass 2.
TEST_F(DelayedCallManagerTest, ACallScheduledDuringAPassRunsInTheNextPass)
{
    RecordedCall& later = NewCall("later");
    RecordedCall& first = NewCall("first", 0, [&] { Schedule(later, kDelayedCallFrameUpdate, 0.0f); });
    Schedule(first, kDelayedCallFrameUpdate, 0.0f);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run first"}));
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run first", "run later"}));
}

TEST_F(DelayedCallManagerTest, CallsScheduledFromCallbacksTakeTheirPlaceAndTheirOwnFields)
{
    // Each run call's slot is handed to the next call scheduled, which may fall between others
    // (here before "last") or behind all of them; every call keeps its own time, mode and data.
    SetClock(0.0, 0);
    RecordedCall& between = NewCall("between", 1);
    RecordedCall& behind = NewCall("behind", 1);
    RecordedCall& fixed = NewCall("fixed", 1);
    RecordedCall& first = NewCall("first", 1, [&] {
        // With the clock at 0 the new calls are due at 2.0 and 9.0, on either side of "last" at
        // 5.0. The call that "second" adds goes to 1.0, in front of all three, but still waits
        // because the clock has not reached it.
        Schedule(between, kDelayedCallFrameUpdate, 2.0f);
        Schedule(behind, kDelayedCallFrameUpdate, 9.0f);
    });
    RecordedCall& second = NewCall("second", 1, [&] { Schedule(fixed, kDelayedCallFixedStep, 1.0f); });
    RecordedCall& last = NewCall("last", 1);
    Schedule(first, kDelayedCallFrameUpdate, 0.0f);
    Schedule(second, kDelayedCallFrameUpdate, 0.0f);
    Schedule(last, kDelayedCallFrameUpdate, 5.0f);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run first", "cleanup first", "run second", "cleanup second"}));
    EXPECT_EQ(DueTimes(), (std::vector<double>{1.0, 2.0, 5.0, 9.0}));
    std::vector<std::pair<void*, uint32_t>> scheduled;
    for (const auto& entry : m_Manager->GetSchedule())
        scheduled.emplace_back(entry.second.userData, entry.second.mode);
    EXPECT_EQ(scheduled, (std::vector<std::pair<void*, uint32_t>>{{&fixed, kDelayedCallFixedStep},
                             {&between, kDelayedCallFrameUpdate}, {&last, kDelayedCallFrameUpdate},
                             {&behind, kDelayedCallFrameUpdate}}));

    DelayedLog().clear();
    SetClock(10.0, 1);
    // At time 10 all four calls are due, so this pass has to go past the three frame-update calls
    // without running or removing them. They then run in due-time order: 2.0, 5.0, 9.0.
    m_Manager->Update(kDelayedCallFixedStep);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run fixed", "cleanup fixed", "run between", "cleanup between", "run last",
                                "cleanup last", "run behind", "cleanup behind"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

TEST_F(DelayedCallManagerTest, ANextFrameCallWaitsForTheNextFrameWhateverItsDueTime)
{
    // Scheduling in frame 5 sets the earliest frame to 6 and the due time to 1.0. At time 100 in
    // frame 5 the call is long overdue, yet the frame condition alone keeps it waiting.
    SetClock(1.0, 5);
    RecordedCall& call = NewCall("step");
    Schedule(call, kDelayedCallFrameUpdate | kDelayedCallNextFrame, 0.0f);
    SetClock(100.0, 5);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_TRUE(DelayedLog().empty());
    SetClock(100.0, 6);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run step"}));
}

// The three masks 4, 2 and 32 share no bit with the call's mode 1. The call is due from the start,
// so an empty log can only come from the mode check, and the call must survive those passes to run
// in the fixed-step one.
TEST_F(DelayedCallManagerTest, ACallRunsOnlyInThePassesItsModeAllows)
{
    RecordedCall& call = NewCall("fixed");
    Schedule(call, kDelayedCallFixedStep, 0.0f);
    for (int32_t mask : {kDelayedCallStartOfFrame, kDelayedCallFrameUpdate, kDelayedCallEndOfFrame})
        m_Manager->Update(mask);
    EXPECT_TRUE(DelayedLog().empty());
    m_Manager->Update(kDelayedCallFixedStep);
    EXPECT_EQ(DelayedLog(), (Log{"run fixed"}));
}

TEST_F(DelayedCallManagerTest, ACallNotYetDueEndsThePass)
{
    SetClock(0.0);
    RecordedCall& soon = NewCall("soon");
    RecordedCall& late = NewCall("late");
    // The later call is scheduled first, so the order of insertion cannot pass for the order of
    // due times. At 1.5 the call due at 1.0 runs and the one due at 2.0 stays.
    Schedule(late, kDelayedCallFrameUpdate, 2.0f);
    Schedule(soon, kDelayedCallFrameUpdate, 1.0f);
    SetClock(1.5);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run soon"}));
    EXPECT_EQ(DueTimes(), (std::vector<double>{2.0}));
}

TEST_F(DelayedCallManagerTest, CallsOfEqualDueTimeRunInTheOrderTheyWereScheduled)
{
    RecordedCall& a = NewCall("a");
    RecordedCall& b = NewCall("b");
    RecordedCall& c = NewCall("c");
    Schedule(a, kDelayedCallFrameUpdate, 1.0f);
    Schedule(b, kDelayedCallFrameUpdate, 0.5f);
    Schedule(c, kDelayedCallFrameUpdate, 1.0f);
    // A due time equal to the clock counts as due, so "a" and "c" at 1.0 run in this pass. "b"
    // comes first with 0.5 although it was scheduled between them.
    SetClock(1.0);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run b", "run a", "run c"}));
}

TEST_F(DelayedCallManagerTest, CallsOfOneDueTimeScheduledAgainFrameAfterFrameKeepTheirOrderAndCancels)
{
    // A paused clock keeps every frame's steps at one due time: each call a pass runs is scheduled
    // again behind the others at that same time, so the calls of that time are taken from the
    // front and added at the back for frame after frame, and the space the taken ones held is
    // given back on the way. In frame 5 one call cancels a later one of the same time.
    constexpr int kCalls = 300;
    constexpr int kFrames = 8;
    constexpr int kCanceller = 150;
    constexpr int kCancelled = 200;
    constexpr int kCancelFrame = 5;
    const int32_t owner = m_Owner->GetInstanceID();
    SetClock(1.0, 0);
    std::vector<RecordedCall*> calls;
    for (int i = 0; i < kCalls; ++i)
        calls.push_back(&NewCall(("c" + std::to_string(i)).c_str()));
    for (int i = 0; i < kCalls; ++i)
    {
        RecordedCall& call = *calls[size_t(i)];
        // The record is captured by reference and the index by value, since the loop variable
        // changes. The answer stays 0, so a run logs no clean-up even though the same record goes
        // straight back into the schedule as user data.
        call.during = [this, &call, &calls, i, owner] {
            // Rescheduling sets the earliest frame to the current one plus 1. That keeps the call
            // out of the second pass of the same frame, which the pass number alone would not do.
            Schedule(call, kDelayedCallFrameUpdate | kDelayedCallNextFrame, 0.0f);
            if (i == kCanceller && s_DelayedTestClock.frameCount == kCancelFrame)
            {
                // When c150 runs in frame 5, c200 is still waiting in the same pass and has not
                // been rescheduled yet, so the name matches a single entry. Its clean-up is
                // therefore logged right after "run c150".
                std::string name = calls[size_t(kCancelled)]->name;
                m_Manager->CancelCallDelayed(owner, &RecordRun, &AcceptsNamed, &name);
            }
        };
        Schedule(call, kDelayedCallFrameUpdate | kDelayedCallNextFrame, 0.0f);
    }
    for (int frame = 1; frame <= kFrames; ++frame)
    {
        SetClock(1.0, frame);
        DelayedLog().clear();
        m_Manager->Update(kDelayedCallFrameUpdate);
        // The second pass of the frame must add nothing to the log: every call scheduled by the
        // first one waits for the next frame.
        m_Manager->Update(kDelayedCallFrameUpdate);
        Log expected;
        for (int i = 0; i < kCalls; ++i)
        {
            if (i == kCancelled && frame >= kCancelFrame)
                continue;
            expected.push_back("run " + calls[size_t(i)]->name);
            if (i == kCanceller && frame == kCancelFrame)
                expected.push_back("cleanup " + calls[size_t(kCancelled)]->name);
        }
        EXPECT_EQ(DelayedLog(), expected) << "frame " << frame;
        // The schedule holds 300 calls after frames 1 to 4 and 299 from frame 5 on, because the
        // cancelled call never gets to schedule itself again.
        EXPECT_EQ(m_Manager->GetSchedule().size(), size_t(frame >= kCancelFrame ? kCalls - 1 : kCalls));
        EXPECT_EQ(DueTimes(), std::vector<double>(m_Manager->GetSchedule().size(), 1.0));
    }
}

// A predicate that runs an action on the call it is asked about before it answers.
struct ActingPredicate
{
    std::function<bool(RecordedCall&)> answer;
};

// A DelayedCallPredicate is a plain function pointer and cannot carry captures, so the closure
// travels as predicate data and is called from here. The closure must stay alive for the whole
// cancel or query.
bool AskActingPredicate(void* userData, void* predicateData)
{
    return static_cast<ActingPredicate*>(predicateData)->answer(*static_cast<RecordedCall*>(userData));
}

// Before the predicate acts, c64 stands at index 64 of the array. Dropping the 64 holes moves it
// to 0 and c127 to 63, and the extra call lands at 64. A walk still holding index 64 would then
// remove the extra call instead of c64, so the walk's position has to move along with its call.
TEST_F(DelayedCallManagerTest, ACancelWhosePredicateSchedulesAtTheSameDueTimeRemovesTheCallItAccepted)
{
    // 128 calls of one due time fill their queue's array; cancelling the first 64 leaves them as
    // holes in front. The predicate schedules one more call of that time while it is asked about
    // the first call left, so the queue drops its holes before the call it accepts is removed.
    const int32_t owner = m_Owner->GetInstanceID();
    const std::vector<RecordedCall*> calls = FillAQueueWithHolesInFront();
    RecordedCall& extra = NewCall("extra");
    RecordedCall& accepted = *calls[size_t(kCancelledFromTheFront)];
    ActingPredicate predicate{[&](RecordedCall& asked) {
        // Only the question about c64 schedules and accepts. Every other call is refused,
        // including the extra one if the walk reaches it, so exactly one clean-up may be logged.
        if (&asked != &accepted)
            return false;
        Schedule(extra, kDelayedCallFrameUpdate, 1.0f);
        return true;
    }};
    // Drops the 64 clean-up lines left by the cancels that made the holes.
    DelayedLog().clear();
    m_Manager->CancelCallDelayed(owner, &RecordRun, &AskActingPredicate, &predicate);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup " + accepted.name}));

    std::vector<std::string> scheduled;
    for (const auto& entry : m_Manager->GetSchedule())
        scheduled.push_back(static_cast<RecordedCall*>(entry.second.userData)->name);
    std::vector<std::string> expected;
    // What remains is c65 to c127, 63 calls in their old order, followed by the extra call, which
    // was scheduled last at the same due time.
    for (int i = kCancelledFromTheFront + 1; i < kQueueFillingCalls; ++i)
        expected.push_back(calls[size_t(i)]->name);
    expected.push_back(extra.name);
    EXPECT_EQ(scheduled, expected);
}

// Here the walk's next position is at stake. It points at c65 in index 65 while the predicate
// runs; after the holes are dropped the array holds only 65 entries, indexes 0 to 64, so an
// unmoved position would lie past its end and the query would miss c127.
TEST_F(DelayedCallManagerTest, AQueryWhosePredicateSchedulesAtTheSameDueTimeStillSeesTheLaterCalls)
{
    // As above: the first 64 of 128 calls of one due time are holes when the predicate, asked
    // about the first call left, schedules one more of that time and the queue drops its holes.
    const int32_t owner = m_Owner->GetInstanceID();
    const std::vector<RecordedCall*> calls = FillAQueueWithHolesInFront();
    RecordedCall& extra = NewCall("extra");
    // The last call of the queue is the one sought, so the query finds it only if it visits all
    // the calls after the compaction.
    const RecordedCall& sought = *calls[size_t(kQueueFillingCalls - 1)];
    ActingPredicate predicate{[&](RecordedCall& asked) {
        if (&asked == calls[size_t(kCancelledFromTheFront)])
            Schedule(extra, kDelayedCallFrameUpdate, 1.0f);
        return &asked == &sought;
    }};
    EXPECT_TRUE(m_Manager->HasDelayedCall(owner, &RecordRun, &AskActingPredicate, &predicate));
    // A query removes nothing: the 64 calls left by the setup plus the extra one make 65.
    EXPECT_EQ(m_Manager->GetSchedule().size(), size_t(kQueueFillingCalls - kCancelledFromTheFront + 1));
}

// At time 2.0 the call is past its due time of 1.0, but its owner no longer resolves. The callback
// must not run, while the clean-up still has to, or the user data would never be released.
TEST_F(DelayedCallManagerTest, ACallOfAGoneObjectIsDroppedWithItsCleanup)
{
    GameObject* doomed = MakeGameObject("Doomed");
    RecordedCall& call = NewCall("orphan");
    Schedule(call, kDelayedCallFrameUpdate, 1.0f, 0.0f, doomed->GetInstanceID());
    DestroyNow(doomed);
    SetClock(2.0);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup orphan"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

// Both calls leave the schedule after one run, whatever they answer. The answer only decides about
// the user data: 0 means it is still in use and gets no clean-up, 1 means it can be released.
TEST_F(DelayedCallManagerTest, AOneShotCallbackAnsweringOneGetsItsCleanup)
{
    RecordedCall& keeps = NewCall("keeps", 0);
    RecordedCall& finished = NewCall("finished", 1);
    Schedule(keeps, kDelayedCallFrameUpdate, 0.0f);
    Schedule(finished, kDelayedCallFrameUpdate, 0.0f);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run keeps", "run finished", "cleanup finished"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

// With both clock bits the first due time comes from the fixed clock: 10.0 + 1.0 = 11.0. The runs
// at 11.2, 11.9 and 12.3 move it to 11.5, 12.0 and 12.5. Counting from the moment of the run would
// end at 12.8 instead, so late passes do not make a repeating call drift.
TEST_F(DelayedCallManagerTest, ARepeatingCallCountsEachDueTimeFromThePreviousOne)
{
    s_DelayedTestClock = {10.0, 10.3, 10.3, 0};
    RecordedCall& call = NewCall("repeat");
    Schedule(call, kDelayedCallFixedStep | kDelayedCallFrameUpdate, 1.0f, 0.5f);
    EXPECT_EQ(DueTimes(), (std::vector<double>{11.0}));
    for (double now : {11.2, 11.9, 12.3})
    {
        SetClock(now);
        m_Manager->Update(kDelayedCallFrameUpdate);
    }
    EXPECT_EQ(DueTimes(), (std::vector<double>{12.5}));
    EXPECT_EQ(DelayedLog(), (Log{"run repeat", "run repeat", "run repeat"}));
}

TEST_F(DelayedCallManagerTest, ARepeatLandingBehindTheCursorIsReachedAgainByThePass)
{
    RecordedCall& repeat = NewCall("repeat");
    RecordedCall& marker = NewCall("marker");
    Schedule(repeat, kDelayedCallFrameUpdate, 1.0f, 0.5f);
    Schedule(marker, kDelayedCallFrameUpdate, 1.25f);
    SetClock(1.6);
    m_Manager->Update(kDelayedCallFrameUpdate);
    // 1.0 runs and lands at 1.5, after the cursor (the marker at 1.25): this pass catches up.
    EXPECT_EQ(DelayedLog(), (Log{"run repeat", "run marker", "run repeat"}));
    EXPECT_EQ(DueTimes(), (std::vector<double>{2.0}));
}

// Each run moves the due time back by one second, from 0 to -1, -2 and -3. The call is therefore
// always due but lands in front of the cursor, so the running pass does not meet it again. This
// gives one run per pass with no end.
TEST_F(DelayedCallManagerTest, ANegativeRateRunsOncePerAllowedPass)
{
    RecordedCall& call = NewCall("poll");
    Schedule(call, kDelayedCallFrameUpdate, 0.0f, -1.0f);
    for (int pass = 0; pass < 3; ++pass)
        m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run poll", "run poll", "run poll"}));
    EXPECT_TRUE(m_Manager->HasDelayedCall(m_Owner->GetInstanceID(), &RecordRun, nullptr, nullptr));
}

// Scheduled in frame 1, the call may first run in frame 2. Each run has to push the earliest frame
// on by one as well, or the second pass of frames 2 and 3 would run it again and the log would
// hold four lines instead of two.
TEST_F(DelayedCallManagerTest, ANegativeRateWithTheNextFrameBitRunsOncePerFrame)
{
    SetClock(0.0, 1);
    RecordedCall& call = NewCall("download");
    Schedule(call, kDelayedCallFrameUpdate | kDelayedCallNextFrame, 0.0f, -1.0f);
    for (int32_t frame : {2, 2, 3, 3})
    {
        SetClock(0.0, frame);
        m_Manager->Update(kDelayedCallFrameUpdate);
    }
    EXPECT_EQ(DelayedLog(), (Log{"run download", "run download"}));
}

// Doubles near 1e17 lie 16 apart, so adding 1.0 rounds back to the same value. "stuck" is put back
// behind "other", "other" behind "stuck", and both stay due; the pass must still run each once and
// end. The next pass runs them again in the same order.
TEST_F(DelayedCallManagerTest, ARepeatThatDoesNotAdvanceWaitsForTheNextPass)
{
    // At this magnitude adding the rate leaves the due time unchanged; with a second call of the
    // same time the repeat lands after the cursor and would otherwise be run without end.
    const float due = 1.0e17f;
    RecordedCall& stuck = NewCall("stuck");
    RecordedCall& other = NewCall("other");
    Schedule(stuck, kDelayedCallFrameUpdate, due, 1.0f);
    Schedule(other, kDelayedCallFrameUpdate, due, 1.0f);
    SetClock(double(due));
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run stuck", "run other"}));
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run stuck", "run other", "run stuck", "run other"}));
}

// The cases cover NaN and both infinities as delay, and NaN and infinity as rate. The clean-up
// runs inside CallDelayed, so the log has its line although no pass was made; the caller must not
// release the user data a second time after a refusal.
TEST_F(DelayedCallManagerTest, ANonFiniteDelayOrRateIsRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> cases[] = {{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {0.0f, nan}, {0.0f, inf}};
    for (const auto& [delay, rate] : cases)
    {
        LogCapture capture;
        DelayedLog().clear();
        RecordedCall& call = NewCall("refused");
        const DelayedCallManager::Position position = m_Manager->CallDelayed(&RecordRun, m_Owner->GetInstanceID(),
            &call, &RecordCleanup, kDelayedCallFrameUpdate, delay, rate);
        EXPECT_EQ(position, m_Manager->GetScheduleEnd()) << delay << " " << rate;
        EXPECT_TRUE(m_Manager->GetSchedule().empty());
        EXPECT_EQ(DelayedLog(), (Log{"cleanup refused"}));
        EXPECT_TRUE(capture.Contains("A delayed call needs a finite delay and repeat rate"));
    }
}

// While "first" runs, the cursor already stands on "second". Removing that entry has to move the
// cursor on to "third"; otherwise the pass would continue from a removed call. "second" uses the
// other callback so that the cancel matches it alone.
TEST_F(DelayedCallManagerTest, CancellingTheCallAtTheCursorFromACallbackContinuesAfterIt)
{
    RecordedCall& third = NewCall("third");
    RecordedCall& second = NewCall("second");
    RecordedCall& first = NewCall("first", 0, [&] {
        m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &RecordOtherRun, nullptr, nullptr);
    });
    Schedule(first, kDelayedCallFrameUpdate, 0.0f);
    m_Manager->CallDelayed(&RecordOtherRun, m_Owner->GetInstanceID(), &second, &RecordCleanup,
        kDelayedCallFrameUpdate, 0.0f, 0.0f);
    Schedule(third, kDelayedCallFrameUpdate, 0.0f);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run first", "cleanup second", "run third"}));
}

// "first" must leave the schedule before its clean-up runs, and that clean-up then removes the
// entry the outer walk would visit next. In the first case the walk goes on to "third" itself. In
// the second the nested cancel takes both "second" and "third", and the outer walk finds the end.
// The log is the same either way, each clean-up appearing once.
TEST_F(DelayedCallManagerTest, ACleanupThatCancelsTheCallsAfterItKeepsTheCancelWalkGoing)
{
    GameObject* other = MakeGameObject("Other");
    const int32_t owner = m_Owner->GetInstanceID();
    const int32_t otherID = other->GetInstanceID();
    struct Case
    {
        const char* name;
        // The clean-up of the first call cancels the second one, which sits right after it.
        bool secondIsOthers;
        Log expected;
    };
    const Case cases[] = {
        {"another object's call", true, {"cleanup first", "cleanup second", "cleanup third"}},
        {"a call the walk would reach", false, {"cleanup first", "cleanup second", "cleanup third"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayedLog().clear();
        RecordedCall& second = NewCall("second");
        RecordedCall& third = NewCall("third");
        RecordedCall& first = NewCall("first");
        const int32_t secondOwner = c.secondIsOthers ? otherID : owner;
        // The owner ID is captured by value and the rest by reference. New records are made for
        // each case, so the action set in one case is not carried into the next.
        first.duringCleanup = [&, secondOwner] { m_Manager->CancelAllCallsOfObject(secondOwner); };
        Schedule(first, kDelayedCallFrameUpdate, 1.0f);
        Schedule(second, kDelayedCallFrameUpdate, 1.0f, 0.0f, secondOwner);
        Schedule(third, kDelayedCallFrameUpdate, 1.0f);
        m_Manager->CancelAllCallsOfObject(owner);
        EXPECT_EQ(DelayedLog(), c.expected);
        EXPECT_TRUE(m_Manager->GetSchedule().empty());
    }
}

TEST_F(DelayedCallManagerTest, CancelsRemoveTheMatchingCallsOnly)
{
    GameObject* other = MakeGameObject("Other");
    const int32_t owner = m_Owner->GetInstanceID();
    RecordedCall& a = NewCall("a");
    RecordedCall& b = NewCall("b");
    RecordedCall& c = NewCall("c");
    RecordedCall& d = NewCall("d");
    // Starts each round from the same four calls. The two cancels remove what the previous round
    // left and log their own clean-ups, so the log is cleared after them and not before.
    auto scheduleAll = [&] {
        m_Manager->CancelAllCallsOfObject(owner);
        m_Manager->CancelAllCallsOfObject(other->GetInstanceID());
        DelayedLog().clear();
        Schedule(a, kDelayedCallFrameUpdate, 1.0f);
        m_Manager->CallDelayed(&RecordOtherRun, owner, &b, &RecordCleanup, kDelayedCallFrameUpdate, 1.0f, 0.0f);
        Schedule(c, kDelayedCallFrameUpdate, 1.0f);
        Schedule(d, kDelayedCallFrameUpdate, 1.0f, 0.0f, other->GetInstanceID());
    };

    scheduleAll();
    // The owner has two calls through RecordRun, "a" and "c". Naming the second one shows that the
    // query and the cancel go past a call the predicate rejects, and that "a" is still found
    // afterwards without a predicate.
    std::string wanted = "c";
    EXPECT_TRUE(m_Manager->HasDelayedCall(owner, &RecordRun, &AcceptsNamed, &wanted));
    m_Manager->CancelCallDelayed(owner, &RecordRun, &AcceptsNamed, &wanted);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup c"}));
    EXPECT_FALSE(m_Manager->HasDelayedCall(owner, &RecordRun, &AcceptsNamed, &wanted));
    EXPECT_TRUE(m_Manager->HasDelayedCall(owner, &RecordRun, nullptr, nullptr));

    scheduleAll();
    m_Manager->CancelCallDelayed(owner, &RecordRun, nullptr, nullptr);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup a", "cleanup c"}));

    scheduleAll();
    // A null second callback matches nothing extra, so only "b" goes.
    m_Manager->CancelCallDelayed2(owner, &RecordOtherRun, nullptr);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup b"}));

    scheduleAll();
    // The callbacks are given in the opposite order to their calls, yet the clean-ups come in
    // schedule order: one walk tests both callbacks, rather than one walk for each.
    m_Manager->CancelCallDelayed2(owner, &RecordOtherRun, &RecordRun);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup a", "cleanup b", "cleanup c"}));
    EXPECT_TRUE(m_Manager->HasDelayedCall(other->GetInstanceID(), &RecordRun, nullptr, nullptr));

    scheduleAll();
    m_Manager->CancelAllCallsOfObject(owner);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup a", "cleanup b", "cleanup c"}));
    EXPECT_EQ(m_Manager->GetSchedule().size(), 1u);
}

// Clearing ignores due times: all three calls lie ahead of the clock at 0. "onClear" answers 0 but
// still gets its clean-up, because nothing remains afterwards that could release the data. "gone"
// has the run-on-clear bit, but its object is not loaded, so it is only cleaned up.
TEST_F(DelayedCallManagerTest, ClearingRunsTheRunOnClearCallsOfLoadedObjects)
{
    GameObject* doomed = MakeGameObject("Doomed");
    RecordedCall& plain = NewCall("plain");
    RecordedCall& onClear = NewCall("onClear");
    RecordedCall& gone = NewCall("gone");
    Schedule(plain, kDelayedCallFrameUpdate, 5.0f);
    Schedule(onClear, kDelayedCallFrameUpdate | kDelayedCallRunOnClear, 6.0f);
    Schedule(gone, kDelayedCallFrameUpdate | kDelayedCallRunOnClear, 7.0f, 0.0f, doomed->GetInstanceID());
    DestroyNow(doomed);
    m_Manager->ClearAll();
    EXPECT_EQ(DelayedLog(), (Log{"cleanup plain", "run onClear", "cleanup onClear", "cleanup gone"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

// The walk is at "first", due at 1.0. "added" at -5.0 falls in front of it and is only cleaned up,
// at the very end, although it has the run-on-clear bit. "cancelled" at 2.0 lies ahead and is
// removed from within the callback, so its clean-up comes before that of "first" and must not come
// again when the walk moves on.
TEST_F(DelayedCallManagerTest, CallsScheduledWhileClearingAreReleasedToo)
{
    RecordedCall& added = NewCall("added");
    RecordedCall& cancelled = NewCall("cancelled");
    RecordedCall& first = NewCall("first", 0, [&] {
        // In front of the walk: released without running. Behind it: cancelled while clearing.
        Schedule(added, kDelayedCallFrameUpdate | kDelayedCallRunOnClear, -5.0f);
        m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &RecordOtherRun, nullptr, nullptr);
    });
    Schedule(first, kDelayedCallFrameUpdate | kDelayedCallRunOnClear, 1.0f);
    m_Manager->CallDelayed(&RecordOtherRun, m_Owner->GetInstanceID(), &cancelled, &RecordCleanup,
        kDelayedCallFrameUpdate | kDelayedCallRunOnClear, 2.0f, 0.0f);
    m_Manager->ClearAll();
    EXPECT_EQ(DelayedLog(), (Log{"run first", "cleanup cancelled", "cleanup first", "cleanup added"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

TEST_F(DelayedCallManagerTest, ACallReleasedAfterClearingIsNotReleasedAgainByALaterCancel)
{
    // Two calls scheduled behind the clearing walk are released after it; the second one's
    // clean-up cancels the first, which was released already.
    RecordedCall& early = NewCall("early");
    RecordedCall& late = NewCall("late");
    // Looks for "early" by name after it has been released. The cancel must find nothing; a second
    // "cleanup early" line would mean that user data was released twice.
    late.duringCleanup = [&] { m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &RecordRun, &AcceptsNamed, &early.name); };
    RecordedCall& first = NewCall("first", 0, [&] {
        Schedule(early, kDelayedCallFrameUpdate, -5.0f);
        Schedule(late, kDelayedCallFrameUpdate, -5.0f);
    });
    Schedule(first, kDelayedCallFrameUpdate | kDelayedCallRunOnClear, 1.0f);
    m_Manager->ClearAll();
    EXPECT_EQ(DelayedLog(), (Log{"run first", "cleanup first", "cleanup early", "cleanup late"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

// Each round leaves the other clock's pass out completely, so a single kind of pass is enough to
// carry out the destroy. At 1.0 the object must still resolve, at 2.0 it must be gone.
TEST_F(DelayedCallManagerTest, ADelayedDestroyRunsWhenDueOnEitherClock)
{
    for (int32_t mask : {kDelayedCallFixedStep, kDelayedCallFrameUpdate})
    {
        SetClock(0.0);
        GameObject* target = MakeGameObject("Target");
        const int32_t id = target->GetInstanceID();
        DestroyObjectDelayed(target, 2.0f);
        ASSERT_EQ(m_Manager->GetSchedule().size(), 1u);
        // 67 is 1 + 2 + 64: fixed step, frame update and run on clear.
        EXPECT_EQ(m_Manager->GetSchedule().begin()->second.mode, 67u);
        SetClock(1.0);
        m_Manager->Update(mask);
        EXPECT_EQ(ResolveInstanceID(id), target);
        SetClock(2.0);
        m_Manager->Update(mask);
        EXPECT_EQ(ResolveInstanceID(id), nullptr) << "mask " << mask;
        // The object no longer exists, so the fixture must forget it before its own tear-down. The
        // pointer is only compared here, never followed.
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), target), m_Objects.end());
        EXPECT_TRUE(m_Manager->GetSchedule().empty());
    }
}

TEST_F(DelayedCallManagerTest, ADelayedDestroyOfAGameObjectTakesItsSubtree)
{
    GameObject* parent = MakeNode("Parent");
    GameObject* child = MakeNode("Child", parent);
    // The IDs are collected up front, because neither the objects nor their transforms can be read
    // once the destroy has run.
    const int32_t ids[] = {parent->GetInstanceID(), parent->GetTransform()->GetInstanceID(), child->GetInstanceID(),
        child->GetTransform()->GetInstanceID()};
    // The destroy owns them now.
    for (Object* object : {static_cast<Object*>(parent), static_cast<Object*>(parent->GetTransform()),
             static_cast<Object*>(child), static_cast<Object*>(child->GetTransform())})
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
    DestroyObjectDelayed(parent, 0.0f);
    m_Manager->Update(kDelayedCallFrameUpdate);
    for (int32_t id : ids)
        EXPECT_EQ(ResolveInstanceID(id), nullptr) << id;
}

TEST_F(DelayedCallManagerTest, ADelayedDestroyThatTheHideFlagsForbidIsLoggedAndLeavesTheObject)
{
    GameObject* kept = MakeGameObject("Kept");
    DestroyObjectDelayed(kept, 0.0f);
    // The flags are set after scheduling, so the test holds only if they are checked when the call
    // runs. The refused destroy is not retried: its call leaves the schedule all the same.
    kept->SetHideFlags(64);
    LogCapture capture;
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(ResolveInstanceID(kept->GetInstanceID()), kept);
    EXPECT_TRUE(capture.Contains("Destroying object \"Kept\" is not allowed at this time."));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
    // Puts the flags back so that they no longer forbid destroying the object.
    kept->SetHideFlags(0);
}

// A null object is not refused at scheduling. It becomes an ordinary call for ID 0, which resolves
// to no object when due, so the destroy callback never receives a null object.
TEST_F(DelayedCallManagerTest, ADelayedDestroyOfNoObjectIsDroppedWhenDue)
{
    DestroyObjectDelayed(nullptr, 0.0f);
    ASSERT_EQ(m_Manager->GetSchedule().size(), 1u);
    EXPECT_EQ(m_Manager->GetSchedule().begin()->second.instanceID, 0);
    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}

TEST_F(DelayedCallManagerTest, DestroyingTheManagerCarriesOutAPendingDelayedDestroy)
{
    GameObject* target = MakeGameObject("Target");
    const int32_t id = target->GetInstanceID();
    DestroyObjectDelayed(target, 100.0f);
    // Must come before the manager is destroyed, since that step destroys the target too. The
    // delay of 100 seconds plays no part, because clearing carries the destroy out early.
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), target), m_Objects.end());
    DestroyObjectInstance(m_Manager);
    // Set before the checks so that TearDown does not destroy the manager a second time, even when
    // a check fails.
    m_Manager = nullptr;
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
}
}

// A pass that finds no call of its phase returns at once: which phases have calls must follow
// every way a call enters or leaves the schedule, and the pass still counts.
TEST_F(DelayedCallManagerTest, APhaseWithoutCallsStillCountsItsPassAndLaterCallsOfItRun)
{
    SetClock(0.0);
    RecordedCall& update = NewCall("update", 1);
    RecordedCall& repeat = NewCall("repeat");
    Schedule(update, kDelayedCallFrameUpdate, 0.0f);
    // The only call has the frame-update bit, so this pass has nothing to do and may return early.
    // Its number must still go up to 1, since calls are held back by comparing pass numbers.
    m_Manager->Update(kDelayedCallFixedStep);
    EXPECT_EQ(m_Manager->GetPassNumber(), 1u);
    EXPECT_TRUE(DelayedLog().empty());

    m_Manager->Update(kDelayedCallFrameUpdate);
    EXPECT_EQ(DelayedLog(), (Log{"run update", "cleanup update"}));
    DelayedLog().clear();

    // A repeat leaves and re-enters the schedule at each run.
    Schedule(repeat, kDelayedCallFixedStep, 0.0f, 1.0f);
    // The run at 0.0 moves the due time to 1.0 and the run at 1.0 moves it to 2.0. If putting the
    // call back did not restore the count for its mode bit, the second pass would take the phase
    // for empty and skip it.
    for (double time : {0.0, 1.0})
    {
        SetClock(time);
        m_Manager->Update(kDelayedCallFixedStep);
    }
    EXPECT_EQ(DelayedLog(), (Log{"run repeat", "run repeat"}));
    DelayedLog().clear();

    m_Manager->CancelCallDelayed(m_Owner->GetInstanceID(), &RecordRun, nullptr, nullptr);
    EXPECT_EQ(DelayedLog(), (Log{"cleanup repeat"}));
    DelayedLog().clear();
    // Clearing an already empty schedule must leave the mode counts at zero, so that the call
    // scheduled next is counted correctly.
    m_Manager->ClearAll();
    // The call now has two mode bits, and both counts have to rise with it and fall again when it
    // runs. The start-of-frame pass shares neither bit and leaves the call for the fixed-step
    // pass, although it is due by then.
    Schedule(update, kDelayedCallFrameUpdate | kDelayedCallFixedStep, 0.0f);
    SetClock(2.0);
    m_Manager->Update(kDelayedCallStartOfFrame);
    EXPECT_TRUE(DelayedLog().empty());
    m_Manager->Update(kDelayedCallFixedStep);
    EXPECT_EQ(DelayedLog(), (Log{"run update", "cleanup update"}));
    EXPECT_TRUE(m_Manager->GetSchedule().empty());
}
