#pragma once
// A time value somebody else advances: the game time the video manager follows, or the external
// reference time a script sets on a player. A held reference keeps its time until it is set.
// Main thread only.
#include <cstdint>

class VideoReferenceTime
{
public:
    enum Mode : int32_t
    {
        kHeld = 1,
        kAdvancing = 2,
    };

    /// Advancing, at time 0.
    void Initialise()
    {
        m_Mode = kAdvancing;
        m_Time = 0.0;
    }
    double GetTime() const { return m_Time; }
    void SetTime(double time) { m_Time = time; }
    /// Adds dt unless held; the time after.
    double Advance(double dt)
    {
        if (m_Mode != kHeld)
            m_Time += dt;
        return m_Time;
    }
    void SetAdvancing() { m_Mode = kAdvancing; }
    void SetHeld() { m_Mode = kHeld; }
    bool IsHeld() const { return m_Mode == kHeld; }

private:
    int32_t m_Mode = kAdvancing;
    double m_Time = 0.0;
};
