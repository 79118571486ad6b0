/*
 * Gathers one device's frame figures: a begin call stamps a start time, either end call adds the
 * elapsed seconds to its own total, and CopyFrom takes a snapshot of another record. Both end
 * calls measure from the same start stamp, so each needs a BeginFrameStats before it.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"

#include <chrono>
#include <cstring>

namespace
{
double GetStatsClockSeconds()
{
    using Clock = std::chrono::steady_clock;
    // A monotonic clock, so changes to the system time cannot make an interval negative.
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}
} // namespace

GfxDeviceStats::GfxDeviceStats() = default;

void GfxDeviceStats::SetScreenParams(int32_t width, int32_t height, int32_t colorBytesPerPixel,
    int32_t depthBytesPerPixel, int32_t extraBytesPerPixel)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    // A negative size keeps the stored value, so a caller can change the resolution alone.
    if (colorBytesPerPixel >= 0)
        m_ColorBytesPerPixel = colorBytesPerPixel;
    if (depthBytesPerPixel >= 0)
        m_DepthBytesPerPixel = depthBytesPerPixel;
    if (extraBytesPerPixel >= 0)
        m_ExtraBytesPerPixel = extraBytesPerPixel;
    // Widened to 64 bits before multiplying; the defaults give 64 * 64 * (4 + 4 + 4) = 49152, the
    // initial 0xC000.
    m_ScreenBytes = static_cast<int64_t>(width) * height *
        (static_cast<int64_t>(m_ColorBytesPerPixel) + m_DepthBytesPerPixel + m_ExtraBytesPerPixel);
}

void GfxDeviceStats::ResetFrame()
{
    // The frame and render-thread times are not cleared here.
    m_Counters = GfxDeviceStatCounters();
    m_UsedTextureMemory = 0;
    m_UsedBufferMemory = 0;
    m_UsedRenderTextureMemory = 0;
    std::memset(m_Pointers, 0, sizeof(m_Pointers));
}

void GfxDeviceStats::BeginFrameStats()
{
    m_Timing = true;
    m_StartTime = GetStatsClockSeconds();
}

void GfxDeviceStats::EndFrameStats()
{
    m_Timing = false;
    m_FrameTime += static_cast<float>(GetStatsClockSeconds() - m_StartTime);
}

void GfxDeviceStats::EndRenderThreadStats()
{
    m_Timing = false;
    m_RenderThreadTime += static_cast<float>(GetStatsClockSeconds() - m_StartTime);
}

void GfxDeviceStats::CopyFrom(const GfxDeviceStats& other)
{
    m_Counters = other.m_Counters;
    m_UsedTextureMemory = other.m_UsedTextureMemory;
    m_UsedBufferMemory = other.m_UsedBufferMemory;
    m_UsedRenderTextureMemory = other.m_UsedRenderTextureMemory;
    m_FrameTime = other.m_FrameTime;
    m_RenderThreadTime = other.m_RenderThreadTime;
    std::memcpy(m_Pointers, other.m_Pointers, sizeof(m_Pointers));
}
