#pragma once
// Test helper: a settable time-since-startup clock for LOD evaluation (its once-per-millisecond
// check and the expiry of camera records), installed while an instance lives. Main thread.
#include "Runtime/Core/Application/ApplicationServices.h"

class LODManagerTestClock
{
public:
    explicit LODManagerTestClock(double start) : m_Previous(&GetApplicationServices())
    {
        Now() = start;
        m_Services.m_GetTimeSinceStartup = &Read;
        SetApplicationServices(&m_Services);
    }
    ~LODManagerTestClock() { SetApplicationServices(m_Previous); }
    LODManagerTestClock(const LODManagerTestClock&) = delete;
    LODManagerTestClock& operator=(const LODManagerTestClock&) = delete;

    static double& Now()
    {
        static double now = 0.0;
        return now;
    }

private:
    static double Read() { return Now(); }

    const ApplicationServices* m_Previous;
    ApplicationServices m_Services;
};
