#include "Runtime/Video/Clock/VideoClock.h"

#include <cmath>

#include "Runtime/Video/Clock/VideoReferenceTime.h"

double VideoClock::ReadReferenceTime() const
{
    return m_Reference != nullptr ? m_Reference->GetTime() : 0.0;
}

void VideoClock::Start()
{
    const State previous = m_State;
    m_ResyncPending = false;
    m_State = kRunning;
    m_SeekInProgress = false;
    if (m_Reference != nullptr)
    {
        if (previous == kPaused)
            m_ReferenceOffset += m_Reference->GetTime() - m_ReferenceTimeAtPause;
        else if (previous == kStopped)
            m_ReferenceOffset = m_Reference->GetTime();
    }
    OnStart(previous);
}

void VideoClock::Pause()
{
    const State previous = m_State;
    m_State = kPaused;
    m_ReferenceTimeAtPause = ReadReferenceTime();
    OnPause(previous);
}

void VideoClock::Stop()
{
    const State previous = m_State;
    m_State = kStopped;
    OnStop(previous);
}

void VideoClock::SetTime(double t)
{
    m_SeekInProgress = false;
    const double rate = GetRate();
    if (!(rate > 0.0))
        return;
    const double unscaled = t / rate;
    if (!m_ResyncPending)
    {
        if (m_State == kPaused)
            m_ReferenceOffset = m_ReferenceTimeAtPause - unscaled;
        else if (m_Reference != nullptr)
            m_ReferenceOffset = m_Reference->GetTime() - unscaled;
        else
            m_ReferenceOffset = -unscaled;
    }
    ApplyTime(unscaled);
}

void VideoClock::SetReference(VideoReferenceTime* reference)
{
    m_Reference = reference;
    if (m_State == kRunning)
    {
        m_ResyncPending = false;
        m_SeekInProgress = false;
        OnStart(kRunning);
    }
    else if (m_State == kPaused)
    {
        m_ReferenceTimeAtPause = ReadReferenceTime();
        OnPause(kPaused);
    }
}

double VideoClock::GetReferenceElapsed() const
{
    const double rate = GetRate();
    if (m_State == kPaused)
        return rate * (m_ReferenceTimeAtPause - m_ReferenceOffset);
    if (m_Reference != nullptr)
        return rate * (m_Reference->GetTime() - m_ReferenceOffset);
    return 0.0;
}

bool VideoClock::MeasureDrift(bool looping, double& outDrift, double length) const
{
    if (m_ResyncPending || m_SeekInProgress || m_Reference == nullptr)
        return false;
    const double elapsed = GetReferenceElapsed();
    if (!looping)
    {
        outDrift = std::fmin(length, elapsed) - GetTime();
        return true;
    }
    // A zero or NaN length gives a NaN remainder: the drift is then just the difference. The
    // playback's clock keeps counting past the loop point as the reference does, so both lose their
    // whole loops before they are compared.
    double wrapped = std::fmod(elapsed, length);
    double current = std::fmod(GetTime(), length);
    if (std::isnan(wrapped) || std::isnan(current))
    {
        wrapped = elapsed;
        current = GetTime();
    }
    const double drift = wrapped - current;
    outDrift = drift;
    if (wrapped > current && wrapped + drift > length && current - drift < 0.0)
        outDrift = -(length - wrapped + current); // the playback wrapped first: it is ahead
    else if (current > wrapped && current - drift > length && drift + wrapped < 0.0)
        outDrift = length - current + wrapped; // the reference wrapped first: the playback is behind
    return true;
}
