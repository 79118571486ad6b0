/*
 * Sorts frame times into weighted bins and keeps the totals current as frames enter and leave a
 * ring. Init has to come first, because it builds the edges that BinOf searches. AddFrame takes
 * back the entry in the slot the next frame will use, stores and counts the new frame, and last
 * decides whether the counts become the snapshot.
 */
#include "Runtime/Cloud/Performance/FrameTimeHistogram.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// Finer bins where smooth games spend their frames, coarser ones for hitches.
float StepAfter(uint32_t bin)
{
    if (bin < 30)
        return 0.0005f;
    if (bin < 60)
        return 0.001f;
    if (bin < 70)
        return 0.002f;
    if (bin < 80)
        return 0.004f;
    if (bin < 90)
        return 0.008f;
    if (bin < 100)
        return 0.016f;
    if (bin < 110)
        return 0.032f;
    return 0.064f;
}

// Truncation toward zero that saturates instead of leaving the range: a frame of hours must not
// become an undefined conversion.
uint32_t TruncateToCount(float value)
{
    // The negated test also sends a value that is not a number to 0.
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967040.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

uint32_t AddSaturated(uint32_t a, uint32_t b)
{
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

uint32_t SubtractClamped(uint32_t a, uint32_t b)
{
    return a > b ? a - b : 0;
}

constexpr float kAverageKeep = 0.9f;
// 1 - 0.9 in single precision, not 0.1.
constexpr float kAverageTake = 1.0f - kAverageKeep;
} // namespace

void FillFrameTimeThresholds(float* thresholds)
{
    thresholds[0] = 0.005f;
    // The running sum puts the edges near 20 ms at bin 30, 50 ms at bin 60, 110 ms at bin 80 and
    // 1.182 s at bin 118.
    for (uint32_t i = 1; i + 1 < FrameTimeHistogram::kBinCount; ++i)
        thresholds[i] = thresholds[i - 1] + StepAfter(i - 1);
    thresholds[FrameTimeHistogram::kBinCount - 1] = std::numeric_limits<float>::infinity();
}

void FrameTimeHistogram::Init(int32_t targetFrameRate)
{
    if (targetFrameRate <= 0)
        targetFrameRate = 60;
    m_Counts.clear();
    m_Counts.resize_initialized(kBinCount, 0u);
    m_Snapshot.clear();
    m_Snapshot.resize_initialized(kBinCount, 0u);
    m_Thresholds.resize_uninitialized(kBinCount);
    FillFrameTimeThresholds(m_Thresholds.data());
    m_TargetFrameTime = 1.0f / static_cast<float>(targetFrameRate);
    // Needs the edges filled just above. At 60 frames per second the first edge over 16.67 ms is
    // 17 ms, so the target bin is 24.
    m_TargetBin = BinOf(m_TargetFrameTime);
    const size_t length = size_t(targetFrameRate) * kHistorySeconds;
    m_History.clear();
    // The ring starts as if every past frame had hit the target: at 60 that is 7200 entries of
    // weight 1, matched by the count in the target bin.
    m_History.resize_initialized(length, Entry{m_TargetBin, 1, 0});
    m_Counts[m_TargetBin] = static_cast<uint32_t>(length);
    m_HistoryPos = 0;
    m_Drops = 0;
    m_PeakDrops = 0;
    m_FrameCount = 0;
    m_AccumulatedTime = 0.0f;
    m_DrawCallsAverage = 0.0f;
    m_BatchesAverage = 0.0f;
}

uint32_t FrameTimeHistogram::BinOf(float frameTime) const
{
    for (uint32_t bin = 0; bin < kBinCount; ++bin)
        if (m_Thresholds[bin] > frameTime)
            return bin;
    return kBinCount;
}

void FrameTimeHistogram::AddFrame(float frameTime, float minimumPeriod, int32_t drawCalls, int32_t batches)
{
    const uint32_t bin = BinOf(frameTime);
    if (bin == kBinCount)
        return;
    const float counted = std::max(frameTime, m_TargetFrameTime);
    // At least 1, since a faster frame counts as a full target frame. At 60, a frame of 0.055 s
    // gives 3.3, so weight 3, and 2 drops from 2.3.
    const uint32_t weight = TruncateToCount(counted / m_TargetFrameTime);
    // A frame within the target bin lasted less than a target frame too long: no drop.
    const uint32_t drops = bin > m_TargetBin ? TruncateToCount((counted - m_TargetFrameTime) / m_TargetFrameTime) : 0;

    m_FrameCount = AddSaturated(m_FrameCount, 1);
    const uint32_t newPos = static_cast<uint32_t>((m_HistoryPos + 1) % m_History.size());
    if (m_FrameCount >= kWarmUpFrames)
    {
        const Entry& old = m_History[newPos];
        m_Drops = SubtractClamped(m_Drops, old.drops);
        m_Counts[old.bin] = SubtractClamped(m_Counts[old.bin], old.weight);
        // Holds the count one below the warm-up, so every later frame gives one entry back.
        --m_FrameCount;
    }
    m_History[m_HistoryPos] = Entry{bin, weight, drops};
    m_HistoryPos = newPos;

    m_Counts[bin] = AddSaturated(m_Counts[bin], weight);
    m_Drops = AddSaturated(m_Drops, drops);
    m_AccumulatedTime += counted;
    // A higher total reached before the period is over is tested again on the next frame.
    if (m_Drops > m_PeakDrops && m_AccumulatedTime >= minimumPeriod)
    {
        m_PeakDrops = m_Drops;
        m_AccumulatedTime = 0.0f;
        std::memcpy(m_Snapshot.data(), m_Counts.data(), kBinCount * sizeof(uint32_t));
    }
    m_DrawCallsAverage = m_DrawCallsAverage * kAverageKeep + static_cast<float>(drawCalls) * kAverageTake;
    m_BatchesAverage = m_BatchesAverage * kAverageKeep + static_cast<float>(batches) * kAverageTake;
}
