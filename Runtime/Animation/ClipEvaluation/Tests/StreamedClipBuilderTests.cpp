#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
struct ReadFrame
{
    float time;
    std::vector<int32_t> curves;
    std::vector<float> c3;
};

// The frames of a written stream, read independently of the sampler.
std::vector<ReadFrame> ReadFrames(const StreamedClip& clip)
{
    std::vector<ReadFrame> frames;
    const uint32_t* words = clip.data.data();
    for (uint64_t at = 0; at + 2 <= clip.data.size();)
    {
        ReadFrame frame;
        std::memcpy(&frame.time, &words[at], 4);
        const uint32_t keys = words[at + 1];
        at += 2;
        for (uint32_t k = 0; k < keys && at + 5 <= clip.data.size(); ++k, at += 5)
        {
            frame.curves.push_back(int32_t(words[at]));
            float c3;
            std::memcpy(&c3, &words[at + 4], 4);
            frame.c3.push_back(c3);
        }
        frames.push_back(frame);
    }
    return frames;
}

const float kClosingTime = std::numeric_limits<float>::infinity();

struct BuiltClip
{
    CountingBlobAllocator blobs;
    Clip clip;
    ~BuiltClip()
    {
        DestroyStreamedClipData(clip.m_StreamedClip, blobs);
        EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
    }
};
} // namespace

TEST(StreamedClipBuilder, KeysOfOneTimeShareAFrameInCurveOrderAndTheStreamCloses)
{
    BuiltClip built;
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(4, 8);
    ASSERT_NE(builder, nullptr);
    // Added out of curve order: curve 2, then curve 0 on the same times, then a curve whose first
    // key lies at the leading time, then a stepped curve.
    AddStreamedFloatCurve(*builder, 2, MakeCurveTestFloatCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f, 0.0f}}));
    AddStreamedFloatCurve(*builder, 0, MakeCurveTestFloatCurve({{0.0f, 5.0f, 0.0f, 0.0f}, {1.0f, 6.0f, 0.0f, 0.0f}}));
    AddStreamedFloatCurve(*builder, 1,
        MakeCurveTestFloatCurve({{kStreamedLeadingTime, 3.0f, 0.0f, 0.0f}, {0.5f, 4.0f, 0.0f, 0.0f}}));
    const float times[] = {0.25f, 0.75f, std::numeric_limits<float>::quiet_NaN(), 2.0f};
    const float values[] = {10.0f, 11.0f, 99.0f, 12.0f};
    AddStreamedSteppedCurve(*builder, 3, times, values, 4);
    EXPECT_EQ(builder->m_DroppedKeys, 1u) << "the NaN-time value";
    // A curve keyframe at a NaN time is left out too; its neighbours join across it.
    AddStreamedFloatCurve(*builder, 2, MakeCurveTestFloatCurve({{std::numeric_limits<float>::quiet_NaN(), 7.0f, 0.0f, 0.0f}}));
    EXPECT_EQ(builder->m_DroppedKeys, 2u);
    ASSERT_TRUE(WriteStreamedClip(*builder, built.clip.m_StreamedClip, built.blobs));
    DestroyStreamedClipBuilder(builder);

    EXPECT_EQ(built.clip.m_StreamedClip.curveCount, 4u);
    const std::vector<ReadFrame> frames = ReadFrames(built.clip.m_StreamedClip);
    struct Expected
    {
        float time;
        std::vector<int32_t> curves;
    };
    // Curve 1 starts at the leading time by its own key, not by an added one.
    const Expected expected[] = {{kStreamedLeadingTime, {0, 1, 2, 3}}, {0.0f, {0, 2}}, {0.5f, {1}}, {0.75f, {3}},
        {1.0f, {0, 2}}, {2.0f, {3}}, {kClosingTime, {}}};
    ASSERT_EQ(frames.size(), std::size(expected));
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].time, expected[i].time);
        EXPECT_EQ(frames[i].curves, expected[i].curves);
    }
    EXPECT_EQ(frames[0].c3, (std::vector<float>{5.0f, 3.0f, 1.0f, 10.0f}));
    EXPECT_EQ(FindClipCurveFault(built.clip), nullptr);

    // Sampled: the stepped curve holds each value from its time on.
    ClipSampleCache* cache = CreateClipSampleCache(built.clip, built.blobs);
    const float steps[][2] = {{-1.0f, 10.0f}, {0.7f, 10.0f}, {0.75f, 11.0f}, {1.9f, 11.0f}, {2.0f, 12.0f}, {50.0f, 12.0f}};
    for (const auto& step : steps)
    {
        EXPECT_EQ(SampleClipCurve(built.clip, *cache, 3, step[0]), step[1]) << step[0];
    }
    DestroyClipSampleCache(cache, built.blobs);
}

TEST(StreamedClipBuilder, EmptyBuildsAndRefusedBlocksLeaveTheClipSound)
{
    // The builder's own memory goes back to its label (counted where the memory manager tracks
    // labels).
    const int64_t tempBefore = GetMemoryManager().GetLiveBytes(kMemTempAlloc);
    StreamedClipBuilder* grown = CreateStreamedClipBuilder(1, 3);
    for (int i = 0; i < 40; ++i)
        AddStreamedFloatCurve(*grown, 0, MakeCurveTestFloatCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f, 0.0f}}));
    DestroyStreamedClipBuilder(grown);
    EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempAlloc), tempBefore);

    BuiltClip built;
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(1, 0);
    AddStreamedFloatCurve(*builder, 0, AnimationCurveFloat());
    built.blobs.FailNext();
    EXPECT_FALSE(WriteStreamedClip(*builder, built.clip.m_StreamedClip, built.blobs));
    EXPECT_TRUE(built.clip.m_StreamedClip.data.m_Data.IsNull());
    ASSERT_TRUE(WriteStreamedClip(*builder, built.clip.m_StreamedClip, built.blobs));
    DestroyStreamedClipBuilder(builder);
    DestroyStreamedClipBuilder(nullptr);
    // A curve without keys adds nothing: only the closing frame.
    ASSERT_EQ(built.clip.m_StreamedClip.data.size(), 2u);
    EXPECT_EQ(ReadFrames(built.clip.m_StreamedClip)[0].time, kClosingTime);
    EXPECT_EQ(FindClipCurveFault(built.clip), nullptr);
}

TEST(StreamedClipBuilder, ASampledBuildEqualsTheCurvesItCameFrom)
{
    std::mt19937 engine(176);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_real_distribution<float> gap(0.05f, 0.6f);
    auto keys = [&](int count, float start) {
        std::vector<CurveTestKey> list;
        float t = start;
        for (int i = 0; i < count; ++i)
        {
            list.push_back({t, value(engine), value(engine), value(engine)});
            t += gap(engine);
        }
        return list;
    };
    std::vector<AnimationCurveFloat> floats;
    for (int i = 0; i < 18; ++i)
    {
        std::vector<CurveTestKey> list = keys(2 + int(engine() % 8), value(engine));
        if (i == 3)
            for (CurveTestKey& key : list)
                key.outSlope = kClosingTime;  // stepped
        if (i == 7)
        {
            // From the lowest float on a cubic has no finite coefficients; a held value has.
            list.front().time = kStreamedLeadingTime;
            list.front().outSlope = kClosingTime;
        }
        if (i == 9)
            for (CurveTestKey& key : list)
                key.inSlope = key.outSlope = 0.0f;  // flat tangents
        floats.push_back(MakeCurveTestFloatCurve(list));
    }
    AnimationCurveVector3 vector;
    AnimationCurveQuaternion rotation;
    for (float t = -0.5f; t < 2.0f; t += gap(engine))
    {
        vector.GetKeys().push_back(Keyframe<Vector3f>(t, Vector3f(value(engine), value(engine), value(engine)),
            Vector3f(value(engine), 0.0f, 1.0f), Vector3f(value(engine), 0.5f, -1.0f)));
        rotation.GetKeys().push_back(Keyframe<Quaternionf>(t, Quaternionf(value(engine), value(engine), 0.5f, 1.0f),
            Quaternionf(0.0f, 1.0f, value(engine), 0.0f), Quaternionf(0.5f, value(engine), 0.0f, 0.0f)));
    }
    vector.InvalidateCache();
    rotation.InvalidateCache();

    constexpr uint32_t kCurves = 18 + 3 + 4;
    BuiltClip built;
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(kCurves, 0);
    for (int i = 0; i < 18; ++i)
        AddStreamedFloatCurve(*builder, i, floats[size_t(i)]);
    AddStreamedVector3Curve(*builder, 18, vector);
    AddStreamedQuaternionCurve(*builder, 21, rotation);
    ASSERT_TRUE(WriteStreamedClip(*builder, built.clip.m_StreamedClip, built.blobs));
    DestroyStreamedClipBuilder(builder);
    ASSERT_EQ(FindClipCurveFault(built.clip), nullptr);
    const std::vector<ReadFrame> frames = ReadFrames(built.clip.m_StreamedClip);
    EXPECT_EQ(frames.back().time, kClosingTime);
    EXPECT_TRUE(frames.back().curves.empty());
    for (size_t i = 0; i + 1 < frames.size(); ++i)
    {
        EXPECT_FALSE(frames[i].curves.empty());
        EXPECT_TRUE(std::is_sorted(frames[i].curves.begin(), frames[i].curves.end()));
        EXPECT_LT(frames[i].time, frames[i + 1].time);
    }

    auto expected = [&](uint32_t curve, float t) -> float {
        if (curve < 18)
            return floats[curve].Evaluate(t);
        if (curve < 21)
            return vector.Evaluate(t)[int(curve - 18)];
        return rotation.Evaluate(t)[int(curve - 21)];
    };
    ClipSampleCache* cache = CreateClipSampleCache(built.clip, built.blobs);
    std::vector<float> sampled(kCurves);
    std::uniform_real_distribution<float> anywhere(-4.0f, 8.0f);
    int mismatches = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 1000; ++i)
        {
            // Forward from before every key to after them all, then seeded times (seeks back).
            const float t = pass == 0 ? -4.0f + 12.0f * float(i) / 1000.0f : anywhere(engine);
            SampleClip(built.clip, t, *cache, sampled.data());
            for (uint32_t c = 0; c < kCurves; ++c)
            {
                const float reference = expected(c, t);
                const float tolerance = 1e-5f * std::max(1.0f, std::fabs(reference));
                if (!(std::fabs(sampled[c] - reference) <= tolerance) && ++mismatches <= 10)
                    ADD_FAILURE() << "curve " << c << " at " << t << ": " << sampled[c] << " against " << reference;
            }
        }
    EXPECT_EQ(mismatches, 0);
    DestroyClipSampleCache(cache, built.blobs);
}
