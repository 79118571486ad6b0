#pragma once
// Every clock of the player: the frame clock that advances once per frame, the fixed clock that
// advances in whole fixed timesteps for physics and the scripts' fixed update, the unscaled times
// beside them, the frame counters, the time scale, and the frame-rate limiter that sleeps away the
// rest of a frame. A third clock, the current one, is what every reader sees: a copy of the frame
// clock during frame work and of the fixed clock while a fixed step runs, so one delta time is
// right in both places.
//
// A global manager: class 5, GlobalManagerTable slot 7 (GetTimeManager). Its four settings are
// stored in "globalgamemanagers". Every time comes from the engine's time since start-up
// (GetTimeSinceStartup, the process clock once the player installed it), except the limiter's
// waits, which are measured on a monotonic clock (FrameLimiter.h) so that a wall clock set back or
// forward never stretches a frame.
//
// Main thread only; no locks.
#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class BlockCacheReader;
class BlockCacheWriter;

/// One clock. The fields are in their snapshot order; a new clock is all zero.
struct ClockState
{
    /// Seconds: the clock's current time.
    double time = 0.0;
    /// The time before the last advance.
    double previousTime = 0.0;
    /// Wall-clock seconds since the last restart of the clocks, at the last advance.
    double unscaledTime = 0.0;
    /// time - previousTime.
    float deltaTime = 0.0f;
    /// The change of unscaledTime at the last advance.
    float unscaledDeltaTime = 0.0f;
    /// The smoothed deltaTime.
    float smoothDeltaTime = 0.0f;
    /// The running weight of the smoothing; 0 restarts it.
    float smoothingWeight = 0.0f;
    /// SafeInverseDelta(deltaTime).
    float inverseDeltaTime = 0.0f;
};

/// 1 / delta when delta > 0.00001, else 1. Any thread.
float SafeInverseDelta(float delta);

class TimeManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)

public:
    /// The snapshot's size in bytes: little-endian, no padding.
    static constexpr size_t kSnapshotSize = 197;
    /// The bounds of the fixed timestep.
    static constexpr float kMinimumFixedDeltaTime = 0.0001f;
    static constexpr float kMaximumFixedDeltaTime = 10.0f;
    /// The frame step of a nominal update, before scaling.
    static constexpr float kNominalDeltaTime = 0.02f;

    /// Every clock zero, fixed timestep 0.02, then RestartClocks(IsWorldPlaying()).
    TimeManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TimeManager() override;

    /// The stored defaults: fixed timestep 0.02, maximum frame step 1/3, time scale 1, maximum
    /// particle step 0.03.
    void Reset() override;
    /// Clamps the fixed timestep to [0.0001, 10] and raises the maximum frame and particle steps
    /// to it.
    void CheckConsistency() override;
    /// Derives the fixed clock's smoothed and inverse delta from the fixed timestep.
    void ApplyLoadedState(int32_t mode) override;

    /// "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep",
    /// each a "float".
    QUELT_DECLARE_OBJECT_TRANSFERS

    // The frame. The player loop calls LimitFrameRate, then Update, then StepFixedTime until it
    // answers false.

    /// Advances the frame clock by the measured, clamped and scaled frame time (or the capture
    /// step, or the nominal step) and makes it current.
    void Update();
    /// True when one more fixed step is due; it has then advanced the fixed clock and made it
    /// current. The first false makes the frame clock current again.
    bool StepFixedTime();
    /// Whether a fixed step is due, without taking it.
    bool IsFixedStepDue() const;
    /// Sleeps away the rest of the frame for a cap of `framesPerSecond`; 0 or less (or not a
    /// number) limits nothing. Never sleeps longer than one frame.
    void LimitFrameRate(float framesPerSecond);

    // Restarts and notices.

    /// Restarts every clock at the current process time; the next update advances nothing and
    /// the one after by the nominal step.
    void RestartClocks(bool worldPlaying);
    /// The next update advances by the nominal step and restarts the smoothing (after a pause).
    void RequestNominalStep() { m_UseNominalStep = true; }
    /// A scene became active: time since level load restarts, and the next update advances nothing.
    void OnSceneActivated();
    /// Makes `time` the frame clock's time, with the bookkeeping of an update.
    void SetFrameTime(double time);

    // Settings.

    /// Clamps to [0.0001, 10]; the fixed timestep, its smoothed and inverse delta; raises the
    /// maximum frame step to it.
    void SetFixedDeltaTime(float value);
    /// The maximum frame step: at least the fixed timestep.
    void SetMaximumDeltaTime(float value);
    /// The maximum particle step: at least the fixed timestep.
    void SetMaximumParticleDeltaTime(float value);
    /// Stored when 0 <= value <= 100; otherwise reports the error and keeps the old scale.
    void SetTimeScale(float value);
    /// Above 0 every frame advances by exactly timeScale / frames; stored without any check.
    void SetCaptureFramerate(int32_t framesPerSecond) { m_CaptureFramerate = framesPerSecond; }

    // Readings.

    const ClockState& GetFrameClock() const { return m_FrameClock; }
    const ClockState& GetFixedClock() const { return m_FixedClock; }
    const ClockState& GetCurrentClock() const { return m_CurrentClock; }
    /// The current clock's time.
    double GetCurTime() const { return m_CurrentClock.time; }
    /// The current clock's time since the last scene was activated.
    double GetTimeSinceLevelLoad() const { return m_CurrentClock.time + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_CurrentClock.deltaTime; }
    float GetSmoothDeltaTime() const { return m_CurrentClock.smoothDeltaTime; }
    float GetInverseDeltaTime() const { return m_CurrentClock.inverseDeltaTime; }
    double GetUnscaledTime() const { return m_CurrentClock.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_CurrentClock.unscaledDeltaTime; }
    double GetFixedTime() const { return m_FixedClock.time; }
    double GetFixedUnscaledTime() const { return m_FixedClock.unscaledTime; }
    float GetFixedUnscaledDeltaTime() const { return m_FixedClock.unscaledDeltaTime; }
    /// The fixed timestep.
    float GetFixedDeltaTime() const { return m_FixedClock.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int32_t GetCaptureFramerate() const { return m_CaptureFramerate; }
    bool IsInFixedTimeStep() const { return m_InFixedTimeStep; }
    /// Process seconds since the last restart of the clocks.
    double GetRealtimeSinceStartup() const;
    /// The process time (or, for the limiter, its monotonic time) at which the frame clock would
    /// read 0, the clocks were last restarted, and the last limited frame ended.
    double GetFrameZeroTime() const { return m_FrameZeroTime; }
    double GetRealZeroTime() const { return m_RealZeroTime; }
    double GetLastFrameEndTime() const { return m_LastFrameEndTime; }

    // The state exchange of cluster rendering: the master node writes, the other nodes apply.

    /// Appends the kSnapshotSize bytes of the snapshot.
    void WriteSnapshot(BlockCacheWriter& writer) const;
    /// Reads a snapshot and applies it; a stream that ends early (or a reader already out of
    /// range) changes nothing and answers false (the reader reports the corruption).
    bool ReadSnapshot(BlockCacheReader& reader);

private:
    // Steps 4 to 7 of an update: the frame clock moves from `old` to `time` at process time `now`.
    void AdvanceFrameClock(double old, double time, double now);
    // The snapshot's fields in their order, for packing and unpacking.
    template<class Visitor>
    void VisitSnapshotFields(Visitor& visit);

    // The fields, in their fixed order. The fixed clock's deltaTime is the fixed timestep.
    ClockState m_FixedClock;
    ClockState m_FrameClock;
    ClockState m_CurrentClock;
    bool m_HoldFirstFrame = false;
    bool m_UseNominalStep = false;
    bool m_FixedStepPending = false;
    int32_t m_FrameCount = 0;
    int32_t m_RenderedFrameCount = 0;
    // Always 0; carried in the snapshot.
    int32_t m_Reserved = 0;
    int32_t m_CaptureFramerate = 0;
    double m_FrameZeroTime = 0.0;
    double m_RealZeroTime = 0.0;
    double m_LevelLoadOffset = 0.0;
    // Nothing sets it; it travels in the snapshot. While set, an update only counts frames.
    bool m_UpdatesSuspended = false;
    bool m_InFixedTimeStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = 1.0f / 3.0f;
    float m_MaximumParticleDeltaTime = 0.03f;
    // The frame limiter's end of the previous frame, on the limiter's monotonic clock.
    double m_LastFrameEndTime = 0.0;
};

/// The TimeManager of GlobalManagerTable slot 7, or null while none is loaded. Main thread.
TimeManager* GetTimeManager();
/// The same manager for reading, through the table itself. Main thread.
const TimeManager* GetTimeManagerForReading();
