#pragma once
// The player's one source of elapsed real time: seconds since the first reading in the process,
// from the wall clock. The player installs ProcessClockTimeSinceStartup as the engine's
// time-since-start-up source (ApplicationServices), and start-up reads it first so that its zero
// lies at the start of the run.

/// Seconds and microseconds of the wall clock (gettimeofday) as one number.
double ReadWallClockSeconds();

/// Seconds since the clock's first reading; the first reading returns exactly 0.
/// One clock per process is read through ProcessClockTimeSinceStartup; tests make their own with a
/// reader of their choosing. Unguarded: the first reading is taken on the main thread at start-up,
/// and later readings only read the zero point.
class ProcessClock
{
public:
    using WallClockReader = double (*)();

    explicit ProcessClock(WallClockReader reader = &ReadWallClockSeconds) : m_Reader(reader) {}

    double GetTimeSinceStartup();

private:
    WallClockReader m_Reader;
    bool m_Started = false;
    double m_ZeroPoint = 0.0;
};

/// The process's clock: seconds since its first reading. Any thread once start-up has read it.
double ProcessClockTimeSinceStartup();
