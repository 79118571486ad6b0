#pragma once
// How smoothly the game renders: every frame's time falls into one of 120 bins (edges from 5 ms in
// growing steps, the last bin open), weighted by how many target frames it lasted, over a ring of
// the last 120 seconds' worth of frames at the target rate. Frames slower than the target count
// their dropped frames; the counts at the worst drop peak seen are kept as the snapshot that the
// rendering report sends (the current counts while no frame was dropped).
//
// Each remembered frame keeps its own bin, weight and drops, and it takes back exactly those when
// it leaves the ring, so a slow frame arriving as a fast one leaves cannot wrap the counts. No
// allocation after Init. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class FrameTimeHistogram
{
public:
    static constexpr uint32_t kBinCount = 120;
    /// The ring holds this many seconds of frames at the target rate.
    static constexpr uint32_t kHistorySeconds = 120;
    /// Frames before the ring starts giving frames back.
    static constexpr uint32_t kWarmUpFrames = 120;

    struct Entry
    {
        uint32_t bin;
        uint32_t weight;
        uint32_t drops;
    };

    /// A target rate of 0 or less is taken as 60.
    explicit FrameTimeHistogram(int32_t targetFrameRate = 60) { Init(targetFrameRate); }
    void Init(int32_t targetFrameRate);

    /// One frame of `frameTime` seconds; a new peak is only taken once `minimumPeriod` seconds of
    /// weighted frame time passed since the last. Draw calls and batches feed their running means.
    /// A time in no bin (not a number, infinite) changes nothing.
    void AddFrame(float frameTime, float minimumPeriod, int32_t drawCalls = 0, int32_t batches = 0);

    /// The first bin whose upper edge is greater than `frameTime`; kBinCount for none.
    uint32_t BinOf(float frameTime) const;

    const dynamic_array<uint32_t>& GetCounts() const { return m_Counts; }
    const dynamic_array<uint32_t>& GetSnapshot() const { return m_Snapshot; }
    /// The counts a rendering report sends: those at the worst drop peak, or, while no frame was
    /// ever dropped, the current ones. A game that keeps its target rate throughout never reaches a
    /// peak, and its report must still say where its frames fell rather than send empty bins.
    const dynamic_array<uint32_t>& GetReportedCounts() const { return m_PeakDrops != 0 ? m_Snapshot : m_Counts; }
    const dynamic_array<float>& GetThresholds() const { return m_Thresholds; }
    size_t GetHistoryLength() const { return m_History.size(); }
    uint32_t GetDrops() const { return m_Drops; }
    uint32_t GetPeakDrops() const { return m_PeakDrops; }
    uint32_t GetTargetBin() const { return m_TargetBin; }
    float GetTargetFrameTime() const { return m_TargetFrameTime; }
    float GetDrawCallsAverage() const { return m_DrawCallsAverage; }
    float GetBatchesAverage() const { return m_BatchesAverage; }

private:
    dynamic_array<uint32_t> m_Counts;
    dynamic_array<uint32_t> m_Snapshot;
    dynamic_array<float> m_Thresholds;
    dynamic_array<Entry> m_History;
    uint32_t m_HistoryPos = 0;
    uint32_t m_Drops = 0;
    uint32_t m_PeakDrops = 0;
    uint32_t m_TargetBin = 0;
    uint32_t m_FrameCount = 0;
    float m_AccumulatedTime = 0.0f;
    float m_DrawCallsAverage = 0.0f;
    float m_BatchesAverage = 0.0f;
    float m_TargetFrameTime = 0.0f;
};

/// The upper edge of every bin in seconds: 0.005 and then the growing steps, infinity last.
void FillFrameTimeThresholds(float* thresholds);
