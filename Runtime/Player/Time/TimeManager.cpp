/*
 * Keeps game time from the process time with a frame clock, a fixed clock, and a current clock
 * that is a copy of whichever of the two is in force. Update measures, clamps and scales one
 * frame's step and hands it to AdvanceFrameClock, which sets the zero point for the next
 * measurement. StepFixedTime is then called until it answers false, moving the fixed clock up to
 * the frame clock. After a restart the first update is held, the second takes a nominal step, and
 * one fixed step is owed at time 0. The settings are stored through Transfer, while the whole
 * running state goes through a packed snapshot.
 */
#include "Runtime/Player/Time/TimeManager.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/FrameLimiter.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(TimeManager, 5)

// The snapshot is the fields' bytes in the machine's order, which must be little-endian.
static_assert(std::endian::native == std::endian::little, "the time snapshot is little-endian");

namespace
{
constexpr float kDefaultFixedDeltaTime = 0.02f;
constexpr float kDefaultMaximumDeltaTime = 1.0f / 3.0f;
constexpr float kDefaultTimeScale = 1.0f;
constexpr float kDefaultMaximumParticleDeltaTime = 0.03f;
constexpr float kMaximumTimeScale = 100.0f;
// The smallest frame step before scaling: a frame never stands still unless the scale is 0.
constexpr float kMinimumFrameStep = 0.00001f;
// A scale this close to 1 follows the process clock exactly, without rounding the step to 32 bits.
constexpr float kUnitScaleTolerance = 0.000001f;
// The weight each new delta gets in the smoothed delta.
constexpr float kSmoothingFactor = 0.2f;
// The line that the time scale error has always been reported at.
constexpr int32_t kTimeScaleErrorLine = 425;

// The value clamped to the fixed timestep's bounds; not a number counts as the lower bound.
float ClampFixedDeltaTime(float value)
{
    // Written as a negated comparison because not a number fails every comparison and so lands
    // here too.
    if (!(value >= TimeManager::kMinimumFixedDeltaTime))
        return TimeManager::kMinimumFixedDeltaTime;
    return value > TimeManager::kMaximumFixedDeltaTime ? TimeManager::kMaximumFixedDeltaTime : value;
}

// The larger of the fixed timestep and a value; the fixed timestep when the value is not a number.
float AtLeast(float fixedDeltaTime, float value)
{
    // The order of the operands matters: when value is not a number the comparison is false and
    // the fixed timestep is returned.
    return value > fixedDeltaTime ? value : fixedDeltaTime;
}

// The snapshot's field list, for writing and reading: the visitor sees every field in order.
template<class Visitor>
void VisitClockState(ClockState& clock, Visitor& visit)
{
    visit(clock.time);
    visit(clock.previousTime);
    visit(clock.unscaledTime);
    visit(clock.deltaTime);
    visit(clock.unscaledDeltaTime);
    visit(clock.smoothDeltaTime);
    visit(clock.smoothingWeight);
    visit(clock.inverseDeltaTime);
}

// Packs and unpacks values at a running offset of a byte block of the snapshot's size.
class SnapshotBytes
{
public:
    // The block must hold every field that is visited, kSnapshotSize bytes in all, since the
    // offset just runs on.
    explicit SnapshotBytes(uint8_t* bytes, bool writing) : m_Bytes(bytes), m_Writing(writing) {}

    template<class T>
    void operator()(T& value)
    {
        if (m_Writing)
            std::memcpy(m_Bytes + m_Offset, &value, sizeof(T));
        else
            std::memcpy(&value, m_Bytes + m_Offset, sizeof(T));
        m_Offset += sizeof(T);
    }
    // Chosen over the template for flags, so that a flag takes one byte of 0 or 1; when reading,
    // any other non-zero byte counts as true.
    void operator()(bool& flag)
    {
        uint8_t byte = flag ? 1 : 0;
        (*this)(byte);
        flag = byte != 0;
    }
    size_t GetOffset() const { return m_Offset; }

private:
    uint8_t* m_Bytes;
    bool m_Writing;
    size_t m_Offset = 0;
};
}

float SafeInverseDelta(float delta)
{
    return delta > kMinimumFrameStep ? 1.0f / delta : 1.0f;
}

TimeManager::TimeManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // Must be set before the restart, which divides by it.
    m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    RestartClocks(IsWorldPlaying());
}

TimeManager::~TimeManager() = default;

// Restores the four stored settings only; the clocks' times and the frame counts go on as they
// were.
void TimeManager::Reset()
{
    Super::Reset();
    m_FixedClock.deltaTime = kDefaultFixedDeltaTime;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_TimeScale = kDefaultTimeScale;
    m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // The fixed timestep is clamped first because the next two lines measure against it. With 50
    // stored it becomes 10, and both longest steps are raised to 10.
    m_FixedClock.deltaTime = ClampFixedDeltaTime(m_FixedClock.deltaTime);
    m_MaximumDeltaTime = AtLeast(m_FixedClock.deltaTime, m_MaximumDeltaTime);
    m_MaximumParticleDeltaTime = AtLeast(m_FixedClock.deltaTime, m_MaximumParticleDeltaTime);
}

// Fills in the fixed clock's values that are not stored but follow from the timestep. It divides
// by that timestep, so a loaded zero has to be mended by CheckConsistency first.
void TimeManager::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    m_FixedClock.smoothDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    // Four numbers and no references: the remap kind has nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    Super::Transfer(transfer);
    // Names and order are the stored format: changing either changes what existing data is read
    // as.
    transfer.Transfer(m_FixedClock.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TimeManager)

void TimeManager::RestartClocks(bool worldPlaying)
{
    m_FrameClock.time = 0.0;
    m_FrameClock.previousTime = 0.0;
    m_FrameClock.unscaledTime = 0.0;
    if (worldPlaying)
    {
        m_FrameClock.deltaTime = kNominalDeltaTime;
        m_FrameClock.inverseDeltaTime = 1.0f / kNominalDeltaTime;
        m_FrameClock.unscaledDeltaTime = kNominalDeltaTime;
    }
    else
    {
        // The unscaled delta is not written on this path and keeps its last value.
        m_FrameClock.deltaTime = 0.0f;
        m_FrameClock.inverseDeltaTime = 0.0f;
    }
    m_FrameClock.smoothDeltaTime = 0.0f;
    m_FrameClock.smoothingWeight = 0.0f;

    // The fixed timestep is a setting and outlives the restart; the rest of the fixed clock is
    // derived from it or zeroed.
    m_FixedClock.unscaledDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.time = 0.0;
    m_FixedClock.previousTime = 0.0;
    m_FixedClock.unscaledTime = 0.0;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;

    // Readers see the restarted clock at once, without waiting for an update.
    m_CurrentClock = m_FrameClock;

    m_HoldFirstFrame = true;
    m_UseNominalStep = true;
    m_FixedStepPending = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;

    // One reading serves both zero points, so game time and real time start from the same instant.
    const double now = GetTimeSinceStartup();
    m_LevelLoadOffset = 0.0;
    m_FrameZeroTime = now;
    m_CaptureFramerate = 0;
    m_RealZeroTime = now;
}

void TimeManager::OnSceneActivated()
{
    // The negated game time is the offset that makes the time since level load start at 0, while
    // the game time itself goes on.
    m_LevelLoadOffset = -m_FrameClock.time;
    m_HoldFirstFrame = true;
    m_UseNominalStep = true;
}

// Advances the clocks by one frame. The real time is always taken over first unless updates are
// suspended; the game time then follows the first case that applies: capture, hold, nominal step,
// measured step.
void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    if (m_UpdatesSuspended)
        return;

    const double now = GetTimeSinceStartup();
    const double real = now - m_RealZeroTime;
    // Needs the unscaled time of the previous update, so it must come before the next line
    // overwrites it.
    m_FrameClock.unscaledDeltaTime = static_cast<float>(real - m_FrameClock.unscaledTime);
    m_FrameClock.unscaledTime = real;

    const double old = m_FrameClock.time;
    double time = old;
    // Capture comes before the hold, so a captured sequence advances from its first frame: 25
    // frames a second give 0.04 each at scale 1, however long a frame took.
    if (m_CaptureFramerate > 0)
    {
        time = old + m_TimeScale * (1.0f / static_cast<float>(m_CaptureFramerate));
    }
    else if (m_HoldFirstFrame)
    {
        // The frame after a restart or a scene activation mostly measures the loading: skip it.
        m_HoldFirstFrame = false;
        // Leaves the nominal step flag set, so the next update takes a nominal step. That step
        // also moves the zero point past the time skipped here.
        return;
    }
    else if (m_UseNominalStep)
    {
        time = old + kNominalDeltaTime * m_TimeScale;
    }
    else
    {
        // The limits apply to the step before scaling. A 2 s frame at scale 2 is cut to 0.3333 and
        // then advances the clock by 0.6667.
        const double candidate = now - m_FrameZeroTime;
        const double step = candidate - old;
        if (step > m_MaximumDeltaTime)
            time = old + m_MaximumDeltaTime * m_TimeScale;
        else if (step < kMinimumFrameStep)
            time = old + kMinimumFrameStep * m_TimeScale;
        else if (std::fabs(m_TimeScale - 1.0f) <= kUnitScaleTolerance)
            time = candidate;
        else
            time = old + static_cast<float>(step) * m_TimeScale;
    }
    AdvanceFrameClock(old, time, now);

    if (m_UseNominalStep)
    {
        // The frames after a pause restart the smoothing; this frame's readers keep its weight.
        m_UseNominalStep = false;
        m_FrameClock.smoothingWeight = 0.0f;
    }
}

// Sets the game time directly. A time before the current one gives a negative delta, with an
// inverse of 1.
void TimeManager::SetFrameTime(double time)
{
    AdvanceFrameClock(m_FrameClock.time, time, GetTimeSinceStartup());
}

void TimeManager::AdvanceFrameClock(double old, double time, double now)
{
    m_FrameClock.previousTime = old;
    m_FrameClock.time = time;
    m_FrameClock.deltaTime = static_cast<float>(time - old);
    m_FrameClock.inverseDeltaTime = SafeInverseDelta(m_FrameClock.deltaTime);

    // Clamping and scaling move the zero point, so the game clock stays continuous.
    m_FrameZeroTime = now - time;

    // The weight sums the shares of all deltas so far, which makes the first one count in full:
    // from 0 the weight becomes 0.2 and the share 0.2 / 0.2 = 1. It then goes 0.36, 0.488 and on
    // towards 1, where the share settles at 0.2.
    const float weight = (1.0f - kSmoothingFactor) * m_FrameClock.smoothingWeight + kSmoothingFactor;
    const float share = kSmoothingFactor / weight;
    m_FrameClock.smoothDeltaTime = m_FrameClock.deltaTime * share + m_FrameClock.smoothDeltaTime * (1.0f - share);
    m_FrameClock.smoothingWeight = weight;

    // Comes last so that readers get the finished frame. Update clears the frame clock's smoothing
    // weight only after this copy.
    m_CurrentClock = m_FrameClock;
}

// Called in a loop after each update: true means one fixed step is to be run now, false that the
// frame clock is reached and is current again.
bool TimeManager::StepFixedTime()
{
    const double next = m_FixedClock.time + m_FixedClock.deltaTime;
    if (next > m_FrameClock.time && !m_FixedStepPending)
    {
        m_InFixedTimeStep = false;
        m_CurrentClock = m_FrameClock;
        return false;
    }

    m_FixedClock.previousTime = m_FixedClock.time;
    // The pending first step runs at the current fixed time.
    if (!m_FixedStepPending)
        m_FixedClock.time = next;
    // Maps the fixed time to real time by its distance from the frame clock. At scale 0.5, with
    // the frame at 0.15 and 0.3 s unscaled, a step at 0.02 gives -0.26 + 0.3 = 0.04. At scale 0
    // there is no such mapping and the old values stay.
    if (m_TimeScale != 0.0f)
    {
        const double unscaled =
            (m_FixedClock.time - m_FrameClock.time) / m_TimeScale + m_FrameClock.unscaledTime;
        m_FixedClock.unscaledDeltaTime = static_cast<float>(unscaled - m_FixedClock.unscaledTime);
        m_FixedClock.unscaledTime = unscaled;
    }
    m_InFixedTimeStep = true;
    m_FixedStepPending = false;
    // During the step, readers of the current clock get the fixed time and the fixed timestep as
    // delta.
    m_CurrentClock = m_FixedClock;
    return true;
}

// Answers what StepFixedTime would, without taking the step or changing the current clock.
bool TimeManager::IsFixedStepDue() const
{
    if (m_FixedClock.time + m_FixedClock.deltaTime <= m_FrameClock.time)
        return true;
    return m_FixedStepPending;
}

// The leading :: is needed because the member's name hides the free function of the same name.
void TimeManager::LimitFrameRate(float framesPerSecond)
{
    ::LimitFrameRate(m_LastFrameEndTime, framesPerSecond, HasInteractiveUser(), GetSystemFrameLimiterClock());
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeSinceStartup() - m_RealZeroTime;
}

void TimeManager::SetFixedDeltaTime(float value)
{
    const float fixedDeltaTime = ClampFixedDeltaTime(value);
    m_FixedClock.deltaTime = fixedDeltaTime;
    m_FixedClock.smoothDeltaTime = fixedDeltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / fixedDeltaTime;
    // Raises the longest frame step if need be, so that a single frame can always cover one fixed
    // step. It never lowers it.
    m_MaximumDeltaTime = AtLeast(fixedDeltaTime, m_MaximumDeltaTime);
}

void TimeManager::SetMaximumDeltaTime(float value)
{
    m_MaximumDeltaTime = AtLeast(m_FixedClock.deltaTime, value);
}

void TimeManager::SetMaximumParticleDeltaTime(float value)
{
    m_MaximumParticleDeltaTime = AtLeast(m_FixedClock.deltaTime, value);
}

void TimeManager::SetTimeScale(float value)
{
    // Not a number fails both comparisons and is reported like any other value out of range; the
    // scale then keeps its old value.
    if (value >= 0.0f && value <= kMaximumTimeScale)
    {
        m_TimeScale = value;
        return;
    }
    ReportFixedPlace("Time.timeScale is out of range. Needs to be between 0 and 100.", kLogModeError, "",
        kTimeScaleErrorLine);
}

template<class Visitor>
void TimeManager::VisitSnapshotFields(Visitor& visit)
{
    // The order and the types here are the snapshot's layout. A field added, removed or resized
    // changes kSnapshotSize and the offset of all that follow it.
    visit(m_HoldFirstFrame);
    visit(m_UseNominalStep);
    visit(m_FixedStepPending);
    visit(m_FrameCount);
    visit(m_RenderedFrameCount);
    visit(m_Reserved);
    visit(m_CaptureFramerate);
    visit(m_FrameZeroTime);
    visit(m_RealZeroTime);
    visit(m_LevelLoadOffset);
    visit(m_UpdatesSuspended);
    visit(m_InFixedTimeStep);
    visit(m_TimeScale);
    visit(m_MaximumDeltaTime);
    visit(m_MaximumParticleDeltaTime);
    visit(m_LastFrameEndTime);
    VisitClockState(m_FrameClock, visit);
    VisitClockState(m_FixedClock, visit);
    VisitClockState(m_CurrentClock, visit);
}

void TimeManager::WriteSnapshot(BlockCacheWriter& writer) const
{
    uint8_t bytes[kSnapshotSize];
    SnapshotBytes pack(bytes, true);
    // Packing only reads the fields; the one field list serves both directions.
    const_cast<TimeManager*>(this)->VisitSnapshotFields(pack);
    // Catches a field list that no longer matches the size constant.
    QUELT_ASSERT(pack.GetOffset() == kSnapshotSize, "the time snapshot's fields do not fill it");
    writer.WriteBytes(bytes, kSnapshotSize);
}

bool TimeManager::ReadSnapshot(BlockCacheReader& reader)
{
    if (reader.IsOutOfRange())
        return false;
    uint8_t bytes[kSnapshotSize];
    reader.ReadBytes(bytes, kSnapshotSize);
    // A stream that ended early reads as zeros from there on: none of it is applied.
    if (reader.IsOutOfRange())
        return false;
    // The fields are touched only from here on, once the whole block has been read, so a failed
    // read leaves the manager as it was.
    SnapshotBytes unpack(bytes, false);
    VisitSnapshotFields(unpack);
    return true;
}

TimeManager* GetTimeManager()
{
    return static_cast<TimeManager*>(GetGlobalManagerByIndex(kGlobalManagerTimeManager));
}

const TimeManager* GetTimeManagerForReading()
{
    // Reads the table entry directly instead of going through GetGlobalManagerByIndex.
    return static_cast<const TimeManager*>(GetGlobalManagerTable().instances[kGlobalManagerTimeManager]);
}
