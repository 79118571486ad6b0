// The frame-time histogram against the test's own account of it: bins from the stated edges,
// weights and drops per frame, and the ring told by frame number (frame k gives back frame
// k + 1 - length, or an initial entry, once 120 frames were seen).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Cloud/Performance/FrameTimeHistogram.h"

namespace
{
// Gives the upper edge of each of the 120 bins. Steps widen with time: thirty of 0.5 ms lead from
// 5 ms to 20 ms, thirty of 1 ms to 50 ms, and the last eight of 64 ms end at 1.182 s. The edges
// are summed in single precision in this order because the test compares them exactly, and a
// closed formula could round differently.
std::vector<float> Edges()
{
    std::vector<float> edges(120);
    edges[0] = 0.005f;
    for (int i = 1; i < 119; ++i)
    {
        const int j = i - 1;
        const float step = j < 30 ? 0.0005f : j < 60 ? 0.001f : j < 70 ? 0.002f : j < 80 ? 0.004f : j < 90 ? 0.008f : j < 100 ? 0.016f : j < 110 ? 0.032f : 0.064f;
        edges[i] = edges[i - 1] + step;
    }
    edges[119] = std::numeric_limits<float>::infinity();
    return edges;
}

// Keeps what a frame added, so that exactly the same amounts can be taken off when it leaves the
// ring.
struct ModelFrame
{
    uint32_t bin, weight, drops;
};

// The histogram as the test reads its rules, kept by frame number rather than by ring slot.
class HistogramModel
{
public:
    // The history starts full of frames at the target rate. At 60 the target of 16.67 ms lies
    // between the edges 16.5 and 17 ms, so bin 24 begins with 60 * 120 = 7200 entries.
    explicit HistogramModel(int rate)
    {
        m_Edges = Edges();
        m_Target = 1.0f / float(rate);
        m_TargetBin = Bin(m_Target);
        m_Length = size_t(rate) * 120;
        m_Counts.assign(120, 0);
        m_Counts[m_TargetBin] = int64_t(m_Length);
        m_Snapshot.assign(120, 0);
    }
    uint32_t Bin(float dt) const
    {
        uint32_t bin = 0;
        // The negated comparison lets NaN and infinity run past the infinite last edge to 120,
        // which stands for no bin.
        while (bin < 120 && !(m_Edges[bin] > dt))
            ++bin;
        return bin;
    }
    void Add(float dt)
    {
        const uint32_t bin = Bin(dt);
        const float c = dt > m_Target ? dt : m_Target;
        // Weight is the whole number of target frames the time covers. At 60, 40 ms is 2.4
        // targets: weight 2, and the 1.4 targets beyond the first give 1 drop.
        const uint32_t weight = uint32_t(c / m_Target);
        const uint32_t drops = bin > m_TargetBin ? uint32_t((c - m_Target) / m_Target) : 0;
        m_Frames.push_back({bin, weight, drops});
        const size_t k = m_Frames.size();
        if (k >= 120)
        {
            // The first 119 frames take nothing out. With a length of 7200, frame 7199 still
            // pushes out an initial entry and frame 7200 pushes out frame 1, at index 0.
            const ModelFrame leaving = k + 1 > m_Length ? m_Frames[k - m_Length] : ModelFrame{m_TargetBin, 1, 0};
            m_Counts[leaving.bin] -= leaving.weight;
            m_Drops -= leaving.drops;
        }
        m_Counts[bin] += weight;
        m_Drops += drops;
        m_Accumulated += c;
        // A snapshot needs a new highest drop total and a second of frame time since the last one,
        // so a run without drops leaves it at zeros.
        if (m_Drops > m_Peak && m_Accumulated >= 1.0f)
        {
            m_Peak = m_Drops;
            m_Accumulated = 0.0f;
            m_Snapshot = m_Counts;
        }
    }

    std::vector<float> m_Edges;
    float m_Target = 0;
    uint32_t m_TargetBin = 0;
    size_t m_Length = 0;
    std::vector<ModelFrame> m_Frames;
    // Signed, so that taking off too much shows as a negative count instead of wrapping.
    std::vector<int64_t> m_Counts, m_Snapshot;
    int64_t m_Drops = 0, m_Peak = 0;
    float m_Accumulated = 0;
};

std::vector<int64_t> Widened(const dynamic_array<uint32_t>& counts)
{
    return std::vector<int64_t>(counts.begin(), counts.end());
}
} // namespace

TEST(FrameTimeHistogram, TheEdgesTargetBinAndRingFollowTheTargetRateWithSixtyForNone)
{
    const std::vector<float> edges = Edges();
    EXPECT_NEAR(edges[24], 0.017f, 1e-6f);
    EXPECT_NEAR(edges[118], 1.182f, 1e-5f);
    struct Case
    {
        int32_t rate;
        uint32_t targetBin;
        size_t history;
    };
    // Rates of zero and below must behave exactly like 60.
    for (const Case& c : {Case{0, 24, 7200}, Case{-3, 24, 7200}, Case{60, 24, 7200}, Case{30, 44, 3600}, Case{144, 4, 17280}})
    {
        FrameTimeHistogram histogram(c.rate);
        for (uint32_t i = 0; i < 120; ++i)
            ASSERT_EQ(histogram.GetThresholds()[i], edges[i]) << i;
        EXPECT_EQ(histogram.GetTargetBin(), c.targetBin) << c.rate;
        EXPECT_EQ(histogram.GetHistoryLength(), c.history) << c.rate;
        EXPECT_EQ(histogram.GetCounts()[c.targetBin], c.history) << c.rate;
        EXPECT_EQ(histogram.GetDrops(), 0u);
    }
}

TEST(FrameTimeHistogram, AFrameFallsIntoTheFirstBinWhoseEdgeIsAboveItAndTimesInNoBinChangeNothing)
{
    FrameTimeHistogram histogram(60);
    const std::vector<float> edges = Edges();
    struct Case
    {
        float dt;
        uint32_t bin;
    };
    // A time equal to an edge belongs to the bin above it, hence edges[0] in bin 1.
    for (const Case& c : {Case{0.0f, 0}, Case{0.001f, 0}, Case{edges[0], 1}, Case{edges[23], 24}, Case{edges[117], 118},
             Case{1.2f, 119}, Case{1e30f, 119}, Case{std::nanf(""), 120}, Case{std::numeric_limits<float>::infinity(), 120}})
        EXPECT_EQ(histogram.BinOf(c.dt), c.bin) << c.dt;

    // A frame at or below the target adds one to its bin and no drop; no bin, nothing at all.
    histogram.AddFrame(0.004f, 1.0f);
    EXPECT_EQ(histogram.GetCounts()[0], 1u);
    EXPECT_EQ(histogram.GetDrops(), 0u);
    const std::vector<int64_t> before = Widened(histogram.GetCounts());
    histogram.AddFrame(std::nanf(""), 1.0f);
    histogram.AddFrame(std::numeric_limits<float>::infinity(), 1.0f);
    EXPECT_EQ(Widened(histogram.GetCounts()), before);
    // A frame of ages saturates its weight instead of wrapping it.
    histogram.AddFrame(1e30f, 0.0f);
    EXPECT_EQ(histogram.GetCounts()[119], std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(histogram.GetPeakDrops(), std::numeric_limits<uint32_t>::max());
}

TEST(FrameTimeHistogram, SixtyFramesASecondWithSpikesMatchTheModelFrameByFrameAndASlowFrameLateDoesNotWrap)
{
    FrameTimeHistogram histogram(60);
    HistogramModel model(60);
    std::mt19937 random(215);
    std::uniform_real_distribution<float> spike(0.02f, 0.4f);
    std::vector<float> frames;
    // More frames than the 7200 of the ring, so real frames leave it too and not just the initial
    // entries.
    for (int i = 0; i < 10000; ++i)
        frames.push_back(random() % 50 == 0 ? spike(random) : 0.016f);
    frames.push_back(0.9f);
    for (int i = 0; i < 300; ++i)
        frames.push_back(0.016f);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        histogram.AddFrame(frames[i], 1.0f);
        model.Add(frames[i]);
        ASSERT_EQ(Widened(histogram.GetCounts()), model.m_Counts) << "frame " << i;
        ASSERT_EQ(int64_t(histogram.GetDrops()), model.m_Drops) << "frame " << i;
        ASSERT_EQ(int64_t(histogram.GetPeakDrops()), model.m_Peak) << "frame " << i;
        ASSERT_EQ(Widened(histogram.GetSnapshot()), model.m_Snapshot) << "frame " << i;
    }
    EXPECT_GT(model.m_Peak, 0);
    // An unsigned total that went below zero would be in the billions and fail this bound.
    EXPECT_LT(histogram.GetDrops(), 100000u);
}

TEST(FrameTimeHistogram, DrawCallsAndBatchesKeepTheirSinglePrecisionRunningMeans)
{
    FrameTimeHistogram histogram(60);
    float calls = 0.0f;
    float batches = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        histogram.AddFrame(0.016f, 1.0f, 100 + i, 7);
        // The two factors are single-precision values that add up to one. They are spelled out
        // because the result is compared exactly.
        calls = calls * 0.899999976f + float(100 + i) * 0.100000024f;
        batches = batches * 0.899999976f + 7.0f * 0.100000024f;
    }
    EXPECT_EQ(histogram.GetDrawCallsAverage(), calls);
    EXPECT_EQ(histogram.GetBatchesAverage(), batches);
}
