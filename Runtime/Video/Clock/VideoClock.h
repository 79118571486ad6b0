#pragma once
// The abstract clock of one playback: stopped, paused or running over the subclass's own time
// source, optionally tied to a VideoReferenceTime so that the playback can measure how far it has
// drifted from the reference and be corrected. Main thread only.
#include <cstdint>

class VideoReferenceTime;

class VideoClock
{
public:
    enum State : int32_t
    {
        kStopped = 0,
        kPaused = 1,
        kRunning = 2,
    };

    VideoClock() = default;
    virtual ~VideoClock() = default;
    VideoClock(const VideoClock&) = delete;
    VideoClock& operator=(const VideoClock&) = delete;

    /// The clock's own time in seconds.
    virtual double GetTime() const = 0;
    /// Playback speed; 0 or below means the clock cannot be set.
    virtual double GetRate() const = 0;

    /// Runs from any state; from paused the reference offset skips the span the clock was paused.
    void Start();
    void Pause();
    void Stop();
    /// Moves the clock to playback time t; the reference offset follows unless a resync is pending.
    void SetTime(double t);
    bool IsPaused() const { return m_State == kPaused; }
    bool IsRunning() const { return m_State == kRunning; }
    State GetState() const { return m_State; }

    /// Attaches a reference (null detaches); the offset is kept.
    void SetReference(VideoReferenceTime* reference);
    VideoReferenceTime* GetReference() const { return m_Reference; }
    /// The playback time the reference implies: rate × (reference time − offset).
    double GetReferenceElapsed() const;
    double GetReferenceOffset() const { return m_ReferenceOffset; }

    void SetResyncPending() { m_ResyncPending = true; }
    void ClearResyncPending() { m_ResyncPending = false; }
    bool IsResyncPending() const { return m_ResyncPending; }
    void SetSeekInProgress() { m_SeekInProgress = true; }
    bool IsSeekInProgress() const { return m_SeekInProgress; }

    /// Reference minus playback time, across the loop point when looping; false (nothing written)
    /// while a resync is pending, a seek is in progress or no reference is attached.
    bool MeasureDrift(bool looping, double& outDrift, double length) const;

protected:
    virtual void OnStart(State /*previous*/) {}
    virtual void OnPause(State /*previous*/) {}
    virtual void OnStop(State /*previous*/) {}
    /// Called by SetTime with the unscaled time t / rate.
    virtual void ApplyTime(double /*unscaledTime*/) {}

private:
    double ReadReferenceTime() const;

    State m_State = kStopped;
    VideoReferenceTime* m_Reference = nullptr;
    double m_ReferenceOffset = 0.0;
    double m_ReferenceTimeAtPause = 0.0;
    bool m_ResyncPending = false;
    bool m_SeekInProgress = false;
};
