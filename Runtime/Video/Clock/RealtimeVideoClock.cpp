#include "Runtime/Video/Clock/RealtimeVideoClock.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Player/Time/TimeManager.h"

double RealtimeVideoClock::Now() const
{
    if (m_Now != nullptr)
        return m_Now();
    // Without a time manager (tools, tests of the decoding alone) the process clock is the same
    // origin-free realtime.
    if (const TimeManager* time = GetTimeManagerForReading())
        return time->GetRealtimeSinceStartup();
    return GetTimeSinceStartup();
}

double RealtimeVideoClock::GetTime() const
{
    switch (GetState())
    {
    case kPaused:
        return (m_PauseTime - m_Start) * m_Rate;
    case kRunning:
        return (Now() - m_Start) * m_Rate;
    default:
        return 0.0;
    }
}

void RealtimeVideoClock::OnStart(State previous)
{
    if (previous == kPaused)
        m_Start += Now() - m_PauseTime;
    else if (previous == kStopped)
        m_Start = Now();
}

void RealtimeVideoClock::OnPause(State previous)
{
    if (previous == kPaused)
        return;
    m_PauseTime = Now();
    if (previous == kStopped)
        m_Start = m_PauseTime;
}

void RealtimeVideoClock::ApplyTime(double unscaledTime)
{
    m_Start = (GetState() == kPaused ? m_PauseTime : Now()) - unscaledTime;
}
