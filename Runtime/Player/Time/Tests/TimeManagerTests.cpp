/*
 * Drives a TimeManager with a process time the tests set by hand, then checks its clocks, fixed
 * steps, settings, stored bytes and snapshot layout. The fixture installs a time source that reads
 * one global double. UpdateAt moves that double and runs a single Update, and RunFixedSteps drains
 * StepFixedTime. Most clock tests first pass the held and the nominal frame, since measuring only
 * starts with the third update after a restart. The snapshot tests work on raw bytes at fixed
 * offsets, so moving or resizing a field in the snapshot breaks them. The frame limiter test is
 * the exception: it waits in real time for about two seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// The process time the managers of these tests read.
double g_TimeManagerTestNow = 0.0;
// The services take a plain function pointer, which cannot capture the fixture; that is why the
// time lives in a namespace-level variable.
double ReadTimeManagerTestNow() { return g_TimeManagerTestNow; }

// The process time at which every test's manager is made (and its clocks restarted).
constexpr double kRestartTime = 100.0;

// A registered manager that reads the test's process time; its clocks restarted at kRestartTime.
class TimeManagerTest : public testing::Test
{
protected:
    // The time source and the start time must be in place before Make, because the manager's
    // constructor restarts its clocks and records the process time as both zero points.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_PreviousServices = &GetApplicationServices();
        m_Services.m_GetTimeSinceStartup = &ReadTimeManagerTestNow;
        SetApplicationServices(&m_Services);
        g_TimeManagerTestNow = kRestartTime;
        m_Manager = Make();
    }
    // Destroys each manager the test made while the test's services are still installed, then puts
    // the previous services back before m_Services goes away with the fixture.
    void TearDown() override
    {
        for (TimeManager* manager : m_Made)
            DestroyObjectInstance(manager);
        SetApplicationServices(m_PreviousServices);
    }

    // Creates a further manager at the current process time. It is entered in m_Made, so a test
    // may make as many as it needs and must not destroy them itself.
    TimeManager* Make()
    {
        TimeManager* manager = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        EXPECT_NE(manager, nullptr);
        m_Made.push_back(manager);
        return manager;
    }
    // One frame's update at the process time.
    void UpdateAt(double processTime)
    {
        g_TimeManagerTestNow = processTime;
        m_Manager->Update();
    }
    // Updates until the next one measures the clock: the held frame and the nominal one.
    void PassRestartFrames()
    {
        // The first update only clears the hold. The second advances by 0.02 times the scale and
        // sets the zero point anew: at scale 1 the game time is 0.02 and the zero point 100.02 -
        // 0.02, about 100 again. Later game times therefore read as process time minus 100 until a
        // step is clamped.
        UpdateAt(kRestartTime);
        UpdateAt(kRestartTime + 0.02);
    }
    // The number of fixed steps StepFixedTime answers before its first false.
    int RunFixedSteps()
    {
        // Runs the loop to its end on purpose: the call that answers false is also the one that
        // leaves the fixed step and makes the frame clock current again.
        int steps = 0;
        while (m_Manager->StepFixedTime())
        {
            EXPECT_TRUE(m_Manager->IsInFixedTimeStep());
            EXPECT_EQ(m_Manager->GetDeltaTime(), m_Manager->GetFixedDeltaTime());
            // A fixed clock that never caught up would loop forever. The cap ends such a run with
            // 1001 steps, which fails the caller's expected count.
            if (++steps > 1000)
                break;
        }
        return steps;
    }

    ApplicationServices m_Services;
    const ApplicationServices* m_PreviousServices = nullptr;
    std::vector<TimeManager*> m_Made;
    TimeManager* m_Manager = nullptr;
};

// Runs the manager's snapshot through the block writer into memory. The bytes are copied out only
// after Finish has closed the writer.
std::vector<uint8_t> WriteSnapshotBytes(const TimeManager& manager)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    manager.WriteSnapshot(writer);
    writer.Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Feeds stored bytes to ReadSnapshot and returns its answer. The vector may be shorter than a
// snapshot, even empty, which is how the truncation test uses it.
bool ReadSnapshotBytes(TimeManager& manager, const std::vector<uint8_t>& stored)
{
    dynamic_array<uint8_t> bytes;
    bytes.resize_uninitialized(stored.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for a size
    // of zero.
    if (!stored.empty())
        std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    const bool read = manager.ReadSnapshot(reader);
    reader.End();
    return read;
}

// Copies the value out rather than casting the pointer, since the snapshot is packed without
// padding: the frame count, for one, starts at offset 3, where an int32_t is not aligned.
template<class T>
T SnapshotValueAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template<class T>
void PutSnapshotValueAt(std::vector<uint8_t>& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Where the snapshot keeps its fields.
constexpr size_t kSnapshotFrameCount = 3;
// Three one-byte flags fill 0 to 2, four 32-bit integers 3 to 18 and three doubles 19 to 42, which
// puts this flag at 43 and the in-step flag at 44.
constexpr size_t kSnapshotUpdatesSuspended = 43;
constexpr size_t kSnapshotTimeScale = 45;
// Three floats from 45 on, the scale and the two longest steps, end at 56.
constexpr size_t kSnapshotLastFrameEndTime = 57;
// A clock takes 44 bytes, three doubles and five floats. The three clocks thus start at 65, 109
// and 153, and the snapshot ends at 197.
constexpr size_t kSnapshotFrameClock = 65;
constexpr size_t kSnapshotFixedClock = 109;
constexpr size_t kSnapshotCurrentClock = 153;
}

// Checks a manager nobody has updated yet: its frame clock stands at 0 but already shows the
// nominal delta of 0.02, so a reader before the first update does not see a zero step.
TEST_F(TimeManagerTest, AManagerStartsRestartedWithTheStoredDefaults)
{
    EXPECT_FLOAT_EQ(m_Manager->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(m_Manager->GetMaximumDeltaTime(), 1.0f / 3.0f);
    // Pins the float that a third rounds to; the later tests compare against this literal exactly.
    EXPECT_EQ(m_Manager->GetMaximumDeltaTime(), 0.33333334f);
    EXPECT_EQ(m_Manager->GetTimeScale(), 1.0f);
    EXPECT_EQ(m_Manager->GetMaximumParticleDeltaTime(), 0.03f);

    const ClockState& frame = m_Manager->GetFrameClock();
    EXPECT_EQ(frame.time, 0.0);
    EXPECT_EQ(frame.deltaTime, 0.02f);
    EXPECT_EQ(frame.inverseDeltaTime, 50.0f);
    EXPECT_EQ(frame.unscaledDeltaTime, 0.02f);
    EXPECT_EQ(frame.smoothingWeight, 0.0f);
    EXPECT_EQ(m_Manager->GetFixedClock().inverseDeltaTime, 50.0f);
    EXPECT_EQ(m_Manager->GetFixedClock().unscaledDeltaTime, 0.02f);
    EXPECT_EQ(m_Manager->GetCurrentClock().deltaTime, 0.02f);
    // Both zero points come from a single reading of the process time, hence the exact comparison.
    EXPECT_EQ(m_Manager->GetFrameZeroTime(), kRestartTime);
    EXPECT_EQ(m_Manager->GetRealZeroTime(), kRestartTime);
    EXPECT_EQ(m_Manager->GetLastFrameEndTime(), 0.0);
    EXPECT_EQ(m_Manager->GetFrameCount(), 0);
    EXPECT_FALSE(m_Manager->IsInFixedTimeStep());

    // No update runs here: the real time is read from the process time on demand, while the frame
    // clock stays at 0.
    g_TimeManagerTestNow = kRestartTime + 2.5;
    EXPECT_DOUBLE_EQ(m_Manager->GetRealtimeSinceStartup(), 2.5);
}

// Walks one manager through tables of process times and expected clock readings. Each branch of
// Update that moves the clock has at least one row, and so does the hold.
TEST_F(TimeManagerTest, UpdatesAdvanceTheFrameClockByTheMeasuredClampedOrScaledStep)
{
    struct Frame
    {
        double processTime;
        double time;
        float deltaTime;
    };
    struct Case
    {
        const char* what;
        float timeScale;
        int32_t captureFramerate;
        std::vector<Frame> frames;
    };
    // Widened from the floats the manager uses, not written as double literals, so that the
    // expected sums carry the same rounding as the clock.
    const double nominal = 0.02f;
    const double longest = 0.33333334f;
    // Process times are absolute and the clocks restart at 100. In the 2 s case the update at
    // 102.02 measures 2.0 and is cut to 0.3333, so the game time becomes 0.3533 and the zero point
    // moves to about 101.6667. The update at 102.12 then measures 0.1, not the time that was cut.
    // At scale 2 the cut comes before the scaling, which gives 0.6667.
    const Case cases[] = {
        {"the update after a restart holds, the next is nominal, then measured", 1.0f, 0,
            {{100.5, 0.0, 0.02f}, {100.6, nominal, 0.02f}, {100.7, nominal + 0.1, 0.1f}}},
        {"a 2 s frame advances by the longest step and the clock continues from there", 1.0f, 0,
            {{100.0, 0.0, 0.02f}, {100.02, nominal, 0.02f}, {102.02, nominal + longest, 0.33333334f},
                {102.12, nominal + longest + 0.1, 0.1f}}},
        {"scale 0.5 halves every step", 0.5f, 0,
            {{100.0, 0.0, 0.02f}, {100.02, 0.01, 0.01f}, {100.12, 0.06, 0.05f}}},
        {"scale 2 doubles the longest step too", 2.0f, 0,
            {{100.0, 0.0, 0.02f}, {100.02, 0.04, 0.04f}, {102.02, 0.04 + 0.6666667, 0.6666667f}}},
        {"scale 0 stands the clock still", 0.0f, 0,
            {{100.0, 0.0, 0.02f}, {100.02, 0.0, 0.0f}, {100.12, 0.0, 0.0f}, {103.0, 0.0, 0.0f}}},
        {"a frame below 0.00001 s still advances by 0.00001", 1.0f, 0,
            {{100.0, 0.0, 0.02f}, {100.02, nominal, 0.02f}, {100.02, nominal + 0.00001, 0.00001f}}},
        {"capture 25 advances 0.04 per frame whatever the clock, from the first update on", 1.0f, 25,
            {{100.0, 0.04, 0.04f}, {100.001, 0.08, 0.04f}, {105.0, 0.12, 0.04f}, {105.0, 0.16, 0.04f}}},
        {"capture 25 with scale 0.5", 0.5f, 25, {{100.3, 0.02, 0.02f}, {100.4, 0.04, 0.02f}}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        g_TimeManagerTestNow = kRestartTime;
        // The restart must come before the capture rate is set, because it puts that rate back to
        // 0. It leaves the time scale alone, so each case sets its own.
        m_Manager->RestartClocks(true);
        m_Manager->SetTimeScale(testCase.timeScale);
        m_Manager->SetCaptureFramerate(testCase.captureFramerate);
        int32_t frames = 0;
        for (const Frame& frame : testCase.frames)
        {
            SCOPED_TRACE(frame.processTime);
            UpdateAt(frame.processTime);
            ++frames;
            // The tolerance covers steps that went through 32-bit floats; the exact comparisons
            // are left to the tests that follow.
            EXPECT_NEAR(m_Manager->GetCurTime(), frame.time, 1e-6);
            EXPECT_NEAR(m_Manager->GetDeltaTime(), frame.deltaTime, 1e-6);
            EXPECT_EQ(m_Manager->GetFrameCount(), frames);
            EXPECT_EQ(m_Manager->GetRenderedFrameCount(), frames);
            // Measured even on a held frame, which leaves the current clock as it was.
            EXPECT_DOUBLE_EQ(m_Manager->GetFrameClock().unscaledTime, frame.processTime - kRestartTime);
        }
    }
}

// A step of 2.0 against a limit of a third: the clock must move by exactly the widened float
// limit, and the rest of the measured time must go into the zero point.
TEST_F(TimeManagerTest, TheLongestStepIsExactAndMovesTheZeroPointByTheLostTime)
{
    PassRestartFrames();
    const double before = m_Manager->GetCurTime();
    // The game time was 0.02 with its zero point at about 100, so this measures a step of 2.0.
    UpdateAt(kRestartTime + 2.02);
    EXPECT_EQ(m_Manager->GetDeltaTime(), 0.33333334f);
    EXPECT_EQ(m_Manager->GetCurTime(), before + static_cast<double>(0.33333334f));
    EXPECT_DOUBLE_EQ(m_Manager->GetFrameZeroTime(), kRestartTime + 2.02 - m_Manager->GetCurTime());
}

// Near scale 1, Update takes process time minus zero point as the new time without passing the
// step through a float. The game time then gathers no rounding drift and the zero point must stay
// exactly where it was.
TEST_F(TimeManagerTest, AtUnitScaleTheGameTimeIsTheProcessTimeWithoutRounding)
{
    PassRestartFrames();
    // Steps that a 32-bit float cannot hold exactly; a scale within 0.000001 of 1 counts as 1.
    const float scales[] = {1.0f, 1.0000005f};
    double processTime = kRestartTime + 0.02;
    for (float scale : scales)
    {
        m_Manager->SetTimeScale(scale);
        for (double step : {0.0123456789012, 0.1, 0.0166666666667})
        {
            processTime += step;
            // Read before the update, because the update writes the zero point again; the last
            // check shows that it wrote the same value.
            const double zero = m_Manager->GetFrameZeroTime();
            UpdateAt(processTime);
            EXPECT_EQ(m_Manager->GetCurTime(), processTime - zero) << "scale " << scale << " step " << step;
            EXPECT_EQ(m_Manager->GetFrameZeroTime(), zero);
        }
    }
}

// The pending first step is owed whatever the frame clock does, so it runs once at fixed time 0.
// After that the next step would be at 0.02, which a clock standing at 0 never reaches.
TEST_F(TimeManagerTest, AtScaleZeroTheInverseDeltaIsOneAndFixedStepsStopAfterThePendingOne)
{
    m_Manager->SetTimeScale(0.0f);
    int fixedSteps = 0;
    for (double processTime : {100.0, 100.02, 100.5, 101.0, 102.0})
    {
        UpdateAt(processTime);
        fixedSteps += RunFixedSteps();
    }
    EXPECT_EQ(m_Manager->GetCurTime(), 0.0);
    EXPECT_EQ(m_Manager->GetDeltaTime(), 0.0f);
    // With a delta of 0 the inverse falls back to 1, so code that multiplies by it gets no
    // infinity.
    EXPECT_EQ(m_Manager->GetInverseDeltaTime(), 1.0f);
    EXPECT_EQ(fixedSteps, 1);
    EXPECT_EQ(m_Manager->GetFixedTime(), 0.0);
}

// Follows the smoothed delta by hand. For the third row the weight is 0.8 * 0.2 + 0.2 = 0.36 and
// the new delta's share 0.2 / 0.36 = 0.5556, giving 0.05 * 0.5556 + 0.1 * 0.4444 = 0.0722. The
// fourth row has weight 0.488 and share 0.4098, giving 0.0631.
TEST_F(TimeManagerTest, TheSmoothedDeltaRestartsAtTheRawDeltaAndThenAveragesWithFactorOneFifth)
{
    struct Frame
    {
        double step;
        float smoothDeltaTime;
        float weight;
    };
    UpdateAt(kRestartTime);
    // The nominal frame starts the average at its own delta; its readers see the weight 0.2 while
    // the frame clock's weight restarts at 0, so the first measured frame starts afresh too.
    const Frame frames[] = {
        {0.02, 0.02f, 0.2f},
        {0.1, 0.1f, 0.2f},
        {0.05, 0.0722222f, 0.36f},
        {0.05, 0.0631148f, 0.488f},
    };
    double processTime = kRestartTime;
    for (const Frame& frame : frames)
    {
        processTime += frame.step;
        UpdateAt(processTime);
        SCOPED_TRACE(processTime);
        EXPECT_NEAR(m_Manager->GetSmoothDeltaTime(), frame.smoothDeltaTime, 1e-6);
        EXPECT_NEAR(m_Manager->GetCurrentClock().smoothingWeight, frame.weight, 1e-6);
    }
    // The two weights differ only after a nominal frame, where the frame clock's weight is cleared
    // after the copy to the current clock was made.
    EXPECT_EQ(m_Manager->GetFrameClock().smoothingWeight, m_Manager->GetCurrentClock().smoothingWeight);

    // A steady frame rate: the weight tends to 1 and the average to the frame time.
    for (int i = 0; i < 200; ++i)
    {
        // Each update shrinks the weight's distance from 1 by the factor 0.8, so 200 rounds leave
        // nothing measurable. The older deltas fade from the average in much the same way.
        processTime += 0.025;
        UpdateAt(processTime);
    }
    EXPECT_NEAR(m_Manager->GetCurrentClock().smoothingWeight, 1.0f, 1e-5);
    EXPECT_NEAR(m_Manager->GetSmoothDeltaTime(), 0.025f, 1e-5);
}

// A requested nominal step takes the place of the measured one: about 29.78 s pass on the process
// clock, yet the game time moves by only 0.02 * 0.5 = 0.01.
TEST_F(TimeManagerTest, ANominalStepRequestHidesAPauseAndRestartsTheSmoothing)
{
    PassRestartFrames();
    UpdateAt(kRestartTime + 0.12);
    UpdateAt(kRestartTime + 0.22);
    m_Manager->SetTimeScale(0.5f);
    m_Manager->RequestNominalStep();
    const double before = m_Manager->GetCurTime();
    UpdateAt(kRestartTime + 30.0);
    EXPECT_NEAR(m_Manager->GetCurTime() - before, 0.01, 1e-7);
    // The real time does not hide the pause.
    EXPECT_NEAR(m_Manager->GetUnscaledDeltaTime(), 29.78f, 1e-4);
    // The nominal frame is still averaged in; the smoothing restarts with the frame after it.
    EXPECT_GT(m_Manager->GetCurrentClock().smoothingWeight, 0.4f);
    EXPECT_EQ(m_Manager->GetFrameClock().smoothingWeight, 0.0f);
    // The next frame measures again, from the new zero point, and its average is its own delta.
    UpdateAt(kRestartTime + 30.1);
    EXPECT_NEAR(m_Manager->GetCurTime() - before, 0.01 + 0.05, 1e-6);
    EXPECT_NEAR(m_Manager->GetSmoothDeltaTime(), 0.05f, 1e-6);
}

// After an activation the clock goes through the same two frames as after a restart, one held and
// one nominal, but the game time goes on from where it was instead of returning to 0.
TEST_F(TimeManagerTest, SceneActivationRestartsTheTimeSinceLevelLoadAndHoldsTheNextUpdate)
{
    PassRestartFrames();
    // Measures 0.5 and is cut to the longest step, so the scene is activated at a game time of
    // about 0.3533.
    UpdateAt(kRestartTime + 0.52);
    const double activatedAt = m_Manager->GetCurTime();
    m_Manager->OnSceneActivated();
    EXPECT_EQ(m_Manager->GetTimeSinceLevelLoad(), 0.0);

    // The 2.48 s up to this update are dropped by the hold. The nominal frame then adds 0.02 and
    // sets the zero point anew, and the frame after it measures its own 0.1.
    UpdateAt(kRestartTime + 3.0);
    EXPECT_EQ(m_Manager->GetCurTime(), activatedAt);
    UpdateAt(kRestartTime + 3.1);
    EXPECT_NEAR(m_Manager->GetTimeSinceLevelLoad(), 0.02, 1e-7);
    UpdateAt(kRestartTime + 3.2);
    EXPECT_NEAR(m_Manager->GetTimeSinceLevelLoad(), 0.12, 1e-7);
    EXPECT_NEAR(m_Manager->GetCurTime(), activatedAt + 0.12, 1e-7);
}

// Restarting with false zeroes the frame clock's delta and inverse but does not write its unscaled
// delta, which must keep the value of the last update.
TEST_F(TimeManagerTest, ARestartOutsidePlayLeavesTheFrameDeltaAtZero)
{
    PassRestartFrames();
    UpdateAt(kRestartTime + 0.07);
    // Kept aside before the restart; the last update was 0.05 s after the one before it.
    const float unscaledDelta = m_Manager->GetFrameClock().unscaledDeltaTime;
    g_TimeManagerTestNow = 200.0;
    // Set only so that the restart has a capture rate to clear.
    m_Manager->SetCaptureFramerate(30);
    m_Manager->RestartClocks(false);
    const ClockState& frame = m_Manager->GetFrameClock();
    EXPECT_EQ(frame.time, 0.0);
    EXPECT_EQ(frame.deltaTime, 0.0f);
    EXPECT_EQ(frame.inverseDeltaTime, 0.0f);
    EXPECT_EQ(frame.unscaledDeltaTime, unscaledDelta);
    EXPECT_EQ(m_Manager->GetCaptureFramerate(), 0);
    EXPECT_EQ(m_Manager->GetFrameCount(), 0);
    EXPECT_EQ(m_Manager->GetRealZeroTime(), 200.0);
    EXPECT_EQ(m_Manager->GetFixedTime(), 0.0);
}

// Setting the time goes through the same step as an update: the delta is 4 - 0, its inverse 0.25,
// and the zero point 107 - 4 = 103. The smoothing weight was still 0, so the average starts at the
// new delta.
TEST_F(TimeManagerTest, SetFrameTimeMovesTheClockWithTheBookkeepingOfAnUpdate)
{
    g_TimeManagerTestNow = 107.0;
    m_Manager->SetFrameTime(4.0);
    EXPECT_EQ(m_Manager->GetCurTime(), 4.0);
    EXPECT_EQ(m_Manager->GetDeltaTime(), 4.0f);
    EXPECT_EQ(m_Manager->GetInverseDeltaTime(), 0.25f);
    EXPECT_EQ(m_Manager->GetFrameZeroTime(), 103.0);
    EXPECT_EQ(m_Manager->GetSmoothDeltaTime(), 4.0f);
    EXPECT_EQ(m_Manager->GetFrameClock().previousTime, 0.0);
}

// First checks the owed step alone, call by call, then how many steps each frame brings. The
// manager is not restarted between rows, so a row's count depends on the fixed time the rows
// before it reached.
TEST_F(TimeManagerTest, FixedStepsCatchTheFixedClockUpWithTheFrameClock)
{
    // Right after the restart one step runs at fixed time 0 with the fixed timestep as delta.
    EXPECT_TRUE(m_Manager->IsFixedStepDue());
    ASSERT_TRUE(m_Manager->StepFixedTime());
    EXPECT_EQ(m_Manager->GetCurTime(), 0.0);
    EXPECT_EQ(m_Manager->GetDeltaTime(), 0.02f);
    EXPECT_TRUE(m_Manager->IsInFixedTimeStep());
    EXPECT_FALSE(m_Manager->IsFixedStepDue());
    // Here the next step would be at 0.02 while the frame clock stands at 0. The refusal also ends
    // the fixed step, as the next two checks show.
    EXPECT_FALSE(m_Manager->StepFixedTime());
    EXPECT_FALSE(m_Manager->IsInFixedTimeStep());
    EXPECT_EQ(m_Manager->GetDeltaTime(), m_Manager->GetFrameClock().deltaTime);

    struct Frame
    {
        double processTime;
        int steps;
        double fixedTime;
    };
    // At 100.07 the frame clock reads 0.07, which admits steps at 0.04 and 0.06. At 100.075 the
    // next one, 0.08, is still ahead. At 102.175 the cut frame reaches 0.175 + 0.3333 = 0.5083,
    // which admits 0.18 to 0.50, seventeen steps.
    const Frame frames[] = {
        {100.0, 0, 0.0},      // the held frame: nothing is due
        {100.02, 1, 0.02},    // the nominal frame: exactly one step
        {100.07, 2, 0.06},
        {100.075, 0, 0.06},
        {100.175, 5, 0.16},
        {102.175, 17, 0.5},   // a 2 s frame: only the longest step's worth
    };
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(frame.processTime);
        UpdateAt(frame.processTime);
        EXPECT_EQ(RunFixedSteps(), frame.steps);
        EXPECT_NEAR(m_Manager->GetFixedTime(), frame.fixedTime, 1e-6);
        EXPECT_FALSE(m_Manager->IsInFixedTimeStep());
        EXPECT_EQ(m_Manager->GetCurTime(), m_Manager->GetFrameClock().time);
    }
}

// At scale 0.5 a fixed step of 0.02 covers 0.04 s of real time. The frame clock ends at game time
// 0.15 and unscaled time 0.3, so the step at 0.02 maps to (0.02 - 0.15) / 0.5 + 0.3 = 0.04 and the
// next one to 0.08.
TEST_F(TimeManagerTest, AFixedStepsUnscaledTimeFollowsTheFrameClocksUnscaledTimeThroughTheScale)
{
    m_Manager->SetTimeScale(0.5f);
    // Uses up the owed step at fixed time 0, so that the steps checked below really move the fixed
    // clock.
    RunFixedSteps();
    PassRestartFrames();
    UpdateAt(kRestartTime + 0.3);
    const ClockState frame = m_Manager->GetFrameClock();
    ASSERT_TRUE(m_Manager->StepFixedTime());
    const ClockState& fixed = m_Manager->GetFixedClock();
    EXPECT_NEAR(fixed.unscaledTime, (fixed.time - frame.time) / 0.5 + frame.unscaledTime, 1e-12);
    EXPECT_EQ(m_Manager->GetCurrentClock().unscaledTime, fixed.unscaledTime);
    const double firstUnscaled = fixed.unscaledTime;
    ASSERT_TRUE(m_Manager->StepFixedTime());
    EXPECT_NEAR(m_Manager->GetFixedUnscaledDeltaTime(), 0.04f, 1e-6);
    EXPECT_NEAR(m_Manager->GetFixedUnscaledTime() - firstUnscaled, 0.04, 1e-6);
}

// Covers two ways in: the setters, which keep the bounds on each call, and stored values, which
// are taken as read and brought into bounds by CheckConsistency. They differ in the particle step,
// which only CheckConsistency raises to the fixed timestep.
TEST_F(TimeManagerTest, TheFixedTimestepAndTheLongestStepsStayInTheirBounds)
{
    struct Case
    {
        const char* what;
        float fixedDeltaTime;
        float maximumDeltaTime;
        float maximumParticleDeltaTime;
        float expectedFixed;
        float expectedMaximum;
        float expectedParticle;
    };
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // SetFixedDeltaTime raises the longest frame step, never the particle step.
    const Case setterCases[] = {
        {"too long", 20.0f, 0.5f, 0.03f, 10.0f, 10.0f, 0.03f},
        {"zero", 0.0f, 0.5f, 0.03f, 0.0001f, 0.5f, 0.03f},
        {"negative", -1.0f, 0.5f, 0.03f, 0.0001f, 0.5f, 0.03f},
        {"not a number", notANumber, 0.5f, 0.03f, 0.0001f, 0.5f, 0.03f},
        {"above the longest step", 0.6f, 0.5f, 0.03f, 0.6f, 0.6f, 0.03f},
    };
    for (const Case& testCase : setterCases)
    {
        SCOPED_TRACE(testCase.what);
        // Brings the fixed timestep back to 0.02 first; the longest steps set next would otherwise
        // be raised to the previous case's value.
        m_Manager->Reset();
        m_Manager->SetMaximumDeltaTime(testCase.maximumDeltaTime);
        m_Manager->SetMaximumParticleDeltaTime(testCase.maximumParticleDeltaTime);
        m_Manager->SetFixedDeltaTime(testCase.fixedDeltaTime);
        EXPECT_EQ(m_Manager->GetFixedDeltaTime(), testCase.expectedFixed);
        EXPECT_EQ(m_Manager->GetFixedClock().smoothDeltaTime, testCase.expectedFixed);
        EXPECT_EQ(m_Manager->GetFixedClock().inverseDeltaTime, 1.0f / testCase.expectedFixed);
        EXPECT_EQ(m_Manager->GetMaximumDeltaTime(), testCase.expectedMaximum);
        EXPECT_EQ(m_Manager->GetMaximumParticleDeltaTime(), testCase.expectedParticle);
    }

    // The longest steps never go below the fixed timestep.
    m_Manager->Reset();
    for (float value : {0.001f, -3.0f, notANumber})
    {
        m_Manager->SetMaximumDeltaTime(value);
        m_Manager->SetMaximumParticleDeltaTime(value);
        EXPECT_EQ(m_Manager->GetMaximumDeltaTime(), 0.02f) << value;
        EXPECT_EQ(m_Manager->GetMaximumParticleDeltaTime(), 0.02f) << value;
    }
    m_Manager->SetMaximumDeltaTime(2.0f);
    EXPECT_EQ(m_Manager->GetMaximumDeltaTime(), 2.0f);

    // Stored values are mended the same way, and both longest steps follow the fixed timestep.
    const Case storedCases[] = {
        {"too long", 50.0f, 0.33f, 0.03f, 10.0f, 10.0f, 10.0f},
        {"zero", 0.0f, 0.33f, 0.03f, 0.0001f, 0.33f, 0.03f},
        {"above both longest steps", 0.4f, 0.33f, 0.03f, 0.4f, 0.4f, 0.4f},
        {"within bounds", 0.01f, 0.33f, 0.03f, 0.01f, 0.33f, 0.03f},
    };
    for (const Case& testCase : storedCases)
    {
        SCOPED_TRACE(testCase.what);
        StoredBytes stored(false);
        // Values are appended in the order Transfer reads them: fixed step, longest frame step,
        // time scale, longest particle step.
        stored.Value(testCase.fixedDeltaTime).Value(testCase.maximumDeltaTime).Value(1.0f).Value(
            testCase.maximumParticleDeltaTime);
        TimeManager* read = Make();
        ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), *read);
        read->CheckConsistency();
        EXPECT_EQ(read->GetFixedDeltaTime(), testCase.expectedFixed);
        EXPECT_EQ(read->GetMaximumDeltaTime(), testCase.expectedMaximum);
        EXPECT_EQ(read->GetMaximumParticleDeltaTime(), testCase.expectedParticle);
    }
}

// Both ends of the range are accepted. A refused value must leave the scale as it was and log
// exactly one error.
TEST_F(TimeManagerTest, TheTimeScaleTakesValuesFromZeroToAHundredAndReportsOthers)
{
    struct Case
    {
        float value;
        bool taken;
    };
    const Case cases[] = {
        {0.0f, true}, {0.25f, true}, {100.0f, true}, {-0.001f, false}, {100.5f, false},
        {std::numeric_limits<float>::quiet_NaN(), false}, {std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.value);
        // Starts from 3, a value no case uses, so that a kept scale can be told from a taken one.
        // It is set before the capture begins.
        m_Manager->SetTimeScale(3.0f);
        LogCapture capture;
        m_Manager->SetTimeScale(testCase.value);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (testCase.taken)
        {
            EXPECT_EQ(m_Manager->GetTimeScale(), testCase.value);
            EXPECT_TRUE(entries.empty());
            continue;
        }
        EXPECT_EQ(m_Manager->GetTimeScale(), 3.0f);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "Time.timeScale is out of range. Needs to be between 0 and 100.");
        EXPECT_EQ(entries[0].file, "");
        EXPECT_EQ(entries[0].line, 425);
        EXPECT_EQ(entries[0].mode & kLogModeError, static_cast<uint32_t>(kLogModeError));
    }
}

// Pins the stored form of the settings, 16 bytes in either byte order, along with the field names
// and types in the type tree. Reordering or renaming a field in Transfer fails here.
TEST_F(TimeManagerTest, TheSettingsAreStoredAsFourFloatsInTheirOrder)
{
    m_Manager->SetFixedDeltaTime(0.01f);
    m_Manager->SetMaximumDeltaTime(0.25f);
    m_Manager->SetTimeScale(1.5f);
    m_Manager->SetMaximumParticleDeltaTime(0.05f);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Manager);
    EXPECT_EQ(bytes, StoredBytes(false).Value(0.01f).Value(0.25f).Value(1.5f).Value(0.05f).Bytes());
    EXPECT_EQ(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*m_Manager),
        StoredBytes(true).Value(0.01f).Value(0.25f).Value(1.5f).Value(0.05f).Bytes());

    TimeManager* read = Make();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, 16u);
    // Reading fills only the four stored values. The fixed clock's smoothed delta and inverse are
    // derived from them by this call, so it must come before the checks on them.
    read->ApplyLoadedState(0);
    EXPECT_EQ(read->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(read->GetFixedClock().smoothDeltaTime, 0.01f);
    EXPECT_EQ(read->GetFixedClock().inverseDeltaTime, 1.0f / 0.01f);
    EXPECT_EQ(read->GetMaximumDeltaTime(), 0.25f);
    EXPECT_EQ(read->GetTimeScale(), 1.5f);
    EXPECT_EQ(read->GetMaximumParticleDeltaTime(), 0.05f);

    // The stored layout, and a type-checked read of it.
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, m_Manager, static_cast<int32_t>(sizeof(TimeManager)));
    build.TransferRoot(*m_Manager, "TimeManager");
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep"};
    TypeTreeIterator field = stored.tree.Root().FirstChild();
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(field.Name(), name);
        EXPECT_STREQ(field.Type(), "float");
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    stored.bytes = bytes;
    TimeManager* checked = Make();
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, *checked, 0, nullptr, "TimeManager").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*checked), bytes);

    // Reset brings the defaults back.
    read->Reset();
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read),
        StoredBytes(false).Value(0.02f).Value(0.33333334f).Value(1.0f).Value(0.03f).Bytes());
}

// Puts the manager into a state with few default values, taken in the middle of a fixed step, and
// compares the bytes with the getters field by field. The offsets are written out by hand so that
// a change of the field order cannot go unnoticed.
TEST_F(TimeManagerTest, TheSnapshotHoldsEveryFieldInItsPlaceAndRoundTrips)
{
    PassRestartFrames();
    UpdateAt(kRestartTime + 0.5);
    m_Manager->SetTimeScale(0.75f);
    m_Manager->SetCaptureFramerate(24);
    // Leaves the manager inside the step: the current clock is now a copy of the fixed one, so the
    // three clocks are not all alike in the snapshot.
    ASSERT_TRUE(m_Manager->StepFixedTime());

    const std::vector<uint8_t> bytes = WriteSnapshotBytes(*m_Manager);
    ASSERT_EQ(bytes.size(), TimeManager::kSnapshotSize);
    ASSERT_EQ(bytes.size(), 197u);
    EXPECT_EQ(bytes[0], 0);  // holdFirstFrame: cleared by the first update
    EXPECT_EQ(bytes[1], 0);  // useNominalStep: cleared by the second
    EXPECT_EQ(bytes[2], 0);  // fixedStepPending: cleared by the step
    // Three updates were made, so the frame count and the rendered count are both 3. The next
    // field stays 0 and the capture rate closes the group.
    EXPECT_EQ(SnapshotValueAt<int32_t>(bytes, kSnapshotFrameCount), 3);
    EXPECT_EQ(SnapshotValueAt<int32_t>(bytes, kSnapshotFrameCount + 4), 3);
    EXPECT_EQ(SnapshotValueAt<int32_t>(bytes, kSnapshotFrameCount + 8), 0);
    EXPECT_EQ(SnapshotValueAt<int32_t>(bytes, kSnapshotFrameCount + 12), 24);
    EXPECT_EQ(SnapshotValueAt<double>(bytes, 19), m_Manager->GetFrameZeroTime());
    EXPECT_EQ(SnapshotValueAt<double>(bytes, 27), kRestartTime);
    EXPECT_EQ(bytes[44], 1);  // inFixedTimeStep
    EXPECT_EQ(SnapshotValueAt<float>(bytes, kSnapshotTimeScale), 0.75f);
    EXPECT_EQ(SnapshotValueAt<float>(bytes, kSnapshotTimeScale + 4), 0.33333334f);
    EXPECT_EQ(SnapshotValueAt<float>(bytes, kSnapshotTimeScale + 8), 0.03f);
    EXPECT_EQ(SnapshotValueAt<double>(bytes, kSnapshotLastFrameEndTime), m_Manager->GetLastFrameEndTime());
    struct ClockAt
    {
        size_t offset;
        const ClockState& clock;
    };
    const ClockAt clocks[] = {{kSnapshotFrameClock, m_Manager->GetFrameClock()},
        {kSnapshotFixedClock, m_Manager->GetFixedClock()}, {kSnapshotCurrentClock, m_Manager->GetCurrentClock()}};
    for (const ClockAt& at : clocks)
    {
        SCOPED_TRACE(at.offset);
        EXPECT_EQ(SnapshotValueAt<double>(bytes, at.offset), at.clock.time);
        EXPECT_EQ(SnapshotValueAt<double>(bytes, at.offset + 8), at.clock.previousTime);
        EXPECT_EQ(SnapshotValueAt<double>(bytes, at.offset + 16), at.clock.unscaledTime);
        EXPECT_EQ(SnapshotValueAt<float>(bytes, at.offset + 24), at.clock.deltaTime);
        EXPECT_EQ(SnapshotValueAt<float>(bytes, at.offset + 28), at.clock.unscaledDeltaTime);
        EXPECT_EQ(SnapshotValueAt<float>(bytes, at.offset + 32), at.clock.smoothDeltaTime);
        EXPECT_EQ(SnapshotValueAt<float>(bytes, at.offset + 36), at.clock.smoothingWeight);
        EXPECT_EQ(SnapshotValueAt<float>(bytes, at.offset + 40), at.clock.inverseDeltaTime);
    }
    // The fixed clock and the current one differ from the frame clock during the step.
    EXPECT_NE(SnapshotValueAt<float>(bytes, kSnapshotFrameClock + 24), SnapshotValueAt<float>(bytes, kSnapshotFixedClock + 24));

    // A fresh manager shows that the whole state comes from the bytes; writing it out again
    // compares every field at once.
    TimeManager* applied = Make();
    EXPECT_TRUE(ReadSnapshotBytes(*applied, bytes));
    EXPECT_EQ(WriteSnapshotBytes(*applied), bytes);
    EXPECT_EQ(applied->GetCurTime(), m_Manager->GetCurTime());
    EXPECT_TRUE(applied->IsInFixedTimeStep());
    EXPECT_EQ(applied->GetCaptureFramerate(), 24);
}

// A snapshot is applied whole or not at all. A short one must be refused, leave the receiver's own
// snapshot byte for byte the same, and be logged.
TEST_F(TimeManagerTest, ATruncatedSnapshotChangesNothing)
{
    PassRestartFrames();
    UpdateAt(kRestartTime + 0.5);
    std::vector<uint8_t> bytes = WriteSnapshotBytes(*m_Manager);
    // A frame count that no manager here reaches by itself, so the last check can show where the
    // value came from.
    PutSnapshotValueAt<int32_t>(bytes, kSnapshotFrameCount, 77);

    TimeManager* receiver = Make();
    const std::vector<uint8_t> before = WriteSnapshotBytes(*receiver);
    // Nothing at all, less than the flags, a cut just before the first clock, and one byte short.
    for (size_t size : {size_t(0), size_t(1), size_t(64), TimeManager::kSnapshotSize - 1})
    {
        SCOPED_TRACE(size);
        LogCapture capture;
        EXPECT_FALSE(ReadSnapshotBytes(*receiver, std::vector<uint8_t>(bytes.begin(), bytes.begin() + size)));
        EXPECT_EQ(WriteSnapshotBytes(*receiver), before);
        EXPECT_TRUE(capture.Contains("is corrupted"));
    }
    // The same bytes at full length are accepted, so the refusals above were due to the length
    // alone.
    EXPECT_TRUE(ReadSnapshotBytes(*receiver, bytes));
    EXPECT_EQ(receiver->GetFrameCount(), 77);
}

// A suspended manager still counts frames but takes no time reading, so even the unscaled time
// stands still, unlike in a held frame.
TEST_F(TimeManagerTest, WhileUpdatesAreSuspendedAnUpdateOnlyCountsTheFrame)
{
    PassRestartFrames();
    std::vector<uint8_t> bytes = WriteSnapshotBytes(*m_Manager);
    // Turns the suspension on by patching its byte in the manager's own snapshot and reading it
    // back, which leaves the other fields as they were.
    bytes[kSnapshotUpdatesSuspended] = 1;
    ASSERT_TRUE(ReadSnapshotBytes(*m_Manager, bytes));
    const ClockState before = m_Manager->GetFrameClock();
    UpdateAt(kRestartTime + 1.0);
    EXPECT_EQ(m_Manager->GetFrameCount(), 3);
    EXPECT_EQ(m_Manager->GetRenderedFrameCount(), 3);
    EXPECT_EQ(m_Manager->GetFrameClock().time, before.time);
    EXPECT_EQ(m_Manager->GetFrameClock().unscaledTime, before.unscaledTime);
}

// Both accessors must find the manager that was put into the table.
TEST_F(TimeManagerTest, TheManagerIsFoundInItsSlot)
{
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Manager));
    EXPECT_EQ(GetTimeManager(), m_Manager);
    EXPECT_EQ(GetTimeManagerForReading(), m_Manager);
    // The slot gets its former manager back before TearDown destroys this one, or the table would
    // keep a pointer to a destroyed object.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, previous);
}

TEST_F(TimeManagerTest, LimitingToSixtyFramesASecondMakesAHundredAndTwentyFramesLastAboutTwoSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 120; ++frame)
    {
        // A frame's work: a limiter called again within a microsecond of its last end takes the
        // call for a repeat of the same instant and waits for nothing.
        const auto workEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < workEnd)
        {
        }
        m_Manager->LimitFrameRate(60.0f);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 119 or 120 waits of 1/60 - 0.0001 s; a loaded machine may add to that, never take away.
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 4.0);
}

// The limit itself is excluded: 0.00001 gives 1, while 0.00002 is inverted. Zero, negative and
// not-a-number deltas fail the comparison as well and give 1.
TEST(SafeInverseDelta, InvertsOnlyDeltasAboveAHundredThousandth)
{
    struct Case
    {
        float delta;
        float inverse;
    };
    const Case cases[] = {{0.02f, 50.0f}, {0.5f, 2.0f}, {0.00002f, 1.0f / 0.00002f}, {0.00001f, 1.0f}, {0.0f, 1.0f},
        {-0.5f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const Case& testCase : cases)
        EXPECT_EQ(SafeInverseDelta(testCase.delta), testCase.inverse) << testCase.delta;
}
