#pragma once
// The clock of one playback: real seconds since start-up, scaled by the playback speed. Its time
// is the presentation time the playback shows. Main thread only.
#include "Runtime/Video/Clock/VideoClock.h"

class RealtimeVideoClock : public VideoClock
{
public:
    /// Where "now" comes from; null reads the player's realtime since start-up.
    using NowFunction = double (*)();

    explicit RealtimeVideoClock(NowFunction now = nullptr) : m_Now(now) {}

    double GetTime() const override;
    double GetRate() const override { return m_Rate; }
    /// The new rate applies to the whole elapsed span: keep the time across a change with SetTime.
    void SetRate(double rate) { m_Rate = rate; }
    /// Tests run the clock on a time they advance themselves.
    void SetNowFunction(NowFunction now) { m_Now = now; }
    double Now() const;

protected:
    void OnStart(State previous) override;
    void OnPause(State previous) override;
    void ApplyTime(double unscaledTime) override;

private:
    NowFunction m_Now = nullptr;
    /// The realtime at which the unscaled time was 0.
    double m_Start = 0.0;
    double m_PauseTime = 0.0;
    double m_Rate = 1.0;
};
