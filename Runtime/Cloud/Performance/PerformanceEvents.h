#pragma once
// The performance reports, sent with the prefix "perf" and version 1: a scene's load times, the
// start-up milestones (sent at once; a milestone never reached is left out) and the rendering
// summary of the frame-time histogram. Times are whole microseconds:
//
//     {"ts":0,"scene_name":"Main","scene_index":0,"background_time":1500,"integrate_time":250,
//      "ts_integrate_time":0,"total_time":2000}
//     {"ts":0,"gfx_done":120000,"first_scene":180000,"scene_init":240000,"scene_done":250000}
//     {"ts":0,"frame_bins":"AAAA...","frame_drops":3,"draw_calls":12,"batches":9}
#include <cstdint>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Memory/Containers/String.h"

class FrameTimeHistogram;

class SceneLoadingTimeEvent final : public CloudServiceEvent
{
public:
    SceneLoadingTimeEvent();
    void ToJson(CloudEventWriter& writer) override;

    core::string m_SceneName;
    int32_t m_SceneIndex = 0;
    uint64_t m_BackgroundTime = 0;
    uint64_t m_IntegrateTime = 0;
    uint64_t m_TimeSlicedIntegrateTime = 0;
    uint64_t m_TotalTime = 0;
};

class StartupTimeEvent final : public CloudServiceEvent
{
public:
    StartupTimeEvent();
    void ToJson(CloudEventWriter& writer) override;

    uint64_t m_GfxDone = 0;
    uint64_t m_AssembliesDone = 0;
    uint64_t m_DomainDone = 0;
    uint64_t m_FirstScene = 0;
    uint64_t m_SceneInit = 0;
    uint64_t m_SceneDone = 0;
};

class RenderingInfoEvent final : public CloudServiceEvent
{
public:
    RenderingInfoEvent();
    /// The histogram's reported counts as the Base64 of 120 little-endian words, its peak drops and
    /// its truncated draw-call and batch means.
    explicit RenderingInfoEvent(const FrameTimeHistogram& histogram);
    void ToJson(CloudEventWriter& writer) override;

    core::string m_FrameBins;
    uint32_t m_FrameDrops = 0;
    uint32_t m_DrawCalls = 0;
    uint32_t m_Batches = 0;
};

/// Seconds as whole microseconds, truncated; 0 for a negative or unreadable time.
uint64_t SecondsToMicroseconds(double seconds);
