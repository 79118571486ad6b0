/*
 * Turns collected timings and the frame-time histogram into the members of three JSON events. Each
 * ToJson lets the base class write first and then adds its own members in a fixed order. Values
 * are already converted when they reach an event, so writing is plain output; only the start-up
 * event leaves members out, those that are zero.
 */
#include "Runtime/Cloud/Performance/PerformanceEvents.h"

#include "Runtime/Cloud/Events/CloudEventWriter.h"
#include "Runtime/Cloud/Performance/FrameTimeHistogram.h"
#include "Runtime/Memory/Text/Base64.h"

namespace
{
// One line: the encoder's line length is its way of saying "no breaks".
constexpr size_t kOneLine = 2147483647;

void WriteUnlessZero(CloudEventWriter& writer, const char* name, uint64_t value)
{
    if (value != 0)
        writer.Write(name, value);
}

// Draw-call means are never negative or huge, but a cast of a float outside the range is undefined.
uint32_t TruncateMean(float mean)
{
    if (!(mean > 0.0f))
        return 0;
    return mean >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(mean);
}
} // namespace

uint64_t SecondsToMicroseconds(double seconds)
{
    // 1.5 s becomes 1500000. The limit below is the largest double under 2 to the 64th; casting a
    // value beyond the range would be undefined.
    const double micro = seconds * 1000000.0;
    if (!(micro > 0.0))
        return 0;
    return micro >= 18446744073709549568.0 ? UINT64_MAX : static_cast<uint64_t>(micro);
}

SceneLoadingTimeEvent::SceneLoadingTimeEvent() : CloudServiceEvent("sceneLoadingTime", 0) {}

void SceneLoadingTimeEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    writer.Write("scene_name", m_SceneName);
    writer.Write("scene_index", m_SceneIndex);
    writer.Write("background_time", m_BackgroundTime);
    writer.Write("integrate_time", m_IntegrateTime);
    writer.Write("ts_integrate_time", m_TimeSlicedIntegrateTime);
    writer.Write("total_time", m_TotalTime);
}

StartupTimeEvent::StartupTimeEvent() : CloudServiceEvent("startupTime", kCloudEventFlushBatch) {}

void StartupTimeEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    WriteUnlessZero(writer, "gfx_done", m_GfxDone);
    WriteUnlessZero(writer, "assemblies_done", m_AssembliesDone);
    WriteUnlessZero(writer, "domain_done", m_DomainDone);
    WriteUnlessZero(writer, "first_scene", m_FirstScene);
    WriteUnlessZero(writer, "scene_init", m_SceneInit);
    WriteUnlessZero(writer, "scene_done", m_SceneDone);
}

RenderingInfoEvent::RenderingInfoEvent() : CloudServiceEvent("renderingInfo", 0) {}

RenderingInfoEvent::RenderingInfoEvent(const FrameTimeHistogram& histogram) : RenderingInfoEvent()
{
    // Filled by shifts, so the byte order is the same on any machine: a count of 300 becomes 44,
    // 1, 0, 0. The 480 bytes encode to 640 characters without padding.
    uint8_t bytes[FrameTimeHistogram::kBinCount * 4];
    const dynamic_array<uint32_t>& counts = histogram.GetReportedCounts();
    for (uint32_t i = 0; i < FrameTimeHistogram::kBinCount; ++i)
    {
        const uint32_t count = counts[i];
        bytes[i * 4 + 0] = uint8_t(count);
        bytes[i * 4 + 1] = uint8_t(count >> 8);
        bytes[i * 4 + 2] = uint8_t(count >> 16);
        bytes[i * 4 + 3] = uint8_t(count >> 24);
    }
    EncodeBase64(bytes, sizeof(bytes), m_FrameBins, kOneLine, nullptr);
    // Belongs to the counts encoded above: AddFrame stores the peak together with the snapshot,
    // and it is 0 exactly when the current counts are reported.
    m_FrameDrops = histogram.GetPeakDrops();
    m_DrawCalls = TruncateMean(histogram.GetDrawCallsAverage());
    m_Batches = TruncateMean(histogram.GetBatchesAverage());
}

void RenderingInfoEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    writer.Write("frame_bins", m_FrameBins);
    writer.Write("frame_drops", m_FrameDrops);
    writer.Write("draw_calls", m_DrawCalls);
    writer.Write("batches", m_Batches);
}
