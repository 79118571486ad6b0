#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
struct StreamedKey
{
    int32_t curve;
    float a, b, c, d;
};
struct StreamedFrame
{
    float time;
    std::vector<StreamedKey> keys;
};

uint32_t FloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

std::vector<uint32_t> StreamWords(const std::vector<StreamedFrame>& frames)
{
    std::vector<uint32_t> words;
    for (const StreamedFrame& frame : frames)
    {
        words.push_back(FloatWord(frame.time));
        words.push_back(static_cast<uint32_t>(frame.keys.size()));
        for (const StreamedKey& key : frame.keys)
        {
            words.push_back(static_cast<uint32_t>(key.curve));
            for (float coefficient : {key.a, key.b, key.c, key.d})
                words.push_back(FloatWord(coefficient));
        }
    }
    return words;
}

double Cubic(const StreamedKey& key, double u)
{
    return key.a * u * u * u + key.b * u * u + key.c * u + key.d;
}

class ClipBlobTest : public testing::Test
{
protected:
    template<typename T>
    void Fill(BlobArray<T>& array, const std::vector<T>& values)
    {
        ASSERT_TRUE(AllocateBlobArray(array, static_cast<uint32_t>(values.size()), m_Blobs));
        for (size_t i = 0; i < values.size(); ++i)
            array[i] = values[i];
    }
    Clip& MakeClip()
    {
        Clip* clip = static_cast<Clip*>(m_Blobs.Allocate(sizeof(Clip), 8));
        return *new (clip) Clip();
    }

    ChainedBlobAllocator m_Blobs{kMemAnimation};
};

// Frames at 0 (curves 0 and 1), 1 (curve 1), 3 (curve 0) and 100, closed by the keyless frame at
// +infinity.
const StreamedKey kKey0At0{0, 0.5f, -1.0f, 2.0f, 3.0f};
const StreamedKey kKey1At0{1, 1.0f, 0.25f, -0.5f, 1.0f};
const StreamedKey kKey1At1{1, -2.0f, 1.5f, 0.75f, -1.0f};
const StreamedKey kKey0At3{0, 3.0f, 3.0f, 3.0f, 3.0f};
const std::vector<StreamedFrame> kFrames = {
    {0.0f, {kKey0At0, kKey1At0}}, {1.0f, {kKey1At1}}, {3.0f, {kKey0At3}}, {100.0f, {{0, 9.0f, 9.0f, 9.0f, 9.0f}}},
    {std::numeric_limits<float>::infinity(), {}}};
} // namespace

TEST_F(ClipBlobTest, StreamedFramesApplyUpToTheSampleTimeAndRestartWhenSampledEarlier)
{
    Clip& clip = MakeClip();
    Fill(clip.m_StreamedClip.data, StreamWords(kFrames));
    clip.m_StreamedClip.curveCount = 2;
    ASSERT_TRUE(IsClipConsistent(clip));
    ClipSampleCache* cache = CreateClipSampleCache(clip, m_Blobs);
    ASSERT_NE(cache, nullptr);
    float values[2] = {};

    struct Step
    {
        float time;
        StreamedKey key0;
        float key0Time;
        StreamedKey key1;
        float key1Time;
        uint64_t position;  // bytes of the frames applied
    };
    const Step steps[] = {
        {2.0f, kKey0At0, 0.0f, kKey1At1, 1.0f, 8 + 40 + 8 + 20},
        {0.5f, kKey0At0, 0.0f, kKey1At0, 0.0f, 8 + 40},
        {0.5f, kKey0At0, 0.0f, kKey1At0, 0.0f, 8 + 40},
        {3.0f, kKey0At3, 3.0f, kKey1At1, 1.0f, 8 + 40 + 8 + 20 + 8 + 20},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        SampleClip(clip, step.time, *cache, values);
        EXPECT_NEAR(values[0], Cubic(step.key0, double(step.time) - step.key0Time), 1e-6);
        EXPECT_NEAR(values[1], Cubic(step.key1, double(step.time) - step.key1Time), 1e-6);
        EXPECT_EQ(cache->m_Streamed.m_Position, step.position);
    }
    DestroyClipSampleCache(cache, m_Blobs);
}

TEST_F(ClipBlobTest, CurvesWithoutAKeyYetEvaluateToZero)
{
    Clip& clip = MakeClip();
    Fill(clip.m_StreamedClip.data, StreamWords(kFrames));
    clip.m_StreamedClip.curveCount = 3;
    ClipSampleCache* cache = CreateClipSampleCache(clip, m_Blobs);
    float values[3] = {1.0f, 1.0f, 1.0f};
    SampleClip(clip, -5.0f, *cache, values);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[1], 0.0f);
    SampleClip(clip, 0.5f, *cache, values);
    EXPECT_EQ(values[2], 0.0f) << "curve 2 never gets a key";
}

TEST_F(ClipBlobTest, DenseRowsInterpolateAndClampAndConstantsFollow)
{
    Clip& clip = MakeClip();
    // Two streamed curves first, so the dense values start at 2 and the constants at 4.
    Fill(clip.m_StreamedClip.data, StreamWords(kFrames));
    clip.m_StreamedClip.curveCount = 2;
    clip.m_DenseClip.m_FrameCount = 3;
    clip.m_DenseClip.m_CurveCount = 2;
    clip.m_DenseClip.m_SampleRate = 10.0f;
    clip.m_DenseClip.m_BeginTime = 0.0f;
    const std::vector<float> rows = {1.0f, -1.0f, 3.0f, 5.0f, 7.0f, 2.0f};
    Fill(clip.m_DenseClip.m_SampleArray, rows);
    Fill(clip.m_ConstantClip.data, std::vector<float>{4.5f, -6.0f});
    ASSERT_TRUE(IsClipConsistent(clip));
    EXPECT_EQ(clip.GetCurveCount(), 6u);
    ClipSampleCache* cache = CreateClipSampleCache(clip, m_Blobs);

    struct Case
    {
        float time;
        double row0;  // the expected dense values, computed from the rows
        double row1;
    };
    const Case cases[] = {
        {0.05f, (1.0 + 3.0) / 2, (-1.0 + 5.0) / 2},
        {1.0f, 7.0, 2.0},
        {0.0f, 1.0, -1.0},
        {0.2f, 7.0, 2.0},
        {0.15f, 3.0 + (7.0 - 3.0) * 0.5, 5.0 + (2.0 - 5.0) * 0.5},
        // Less than one row before the start: extrapolated from rows 0 and 1.
        {-0.05f, 1.0 + (3.0 - 1.0) * -0.5, -1.0 + (5.0 + 1.0) * -0.5},
        {-1.0f, 1.0, -1.0},
        {1e30f, 7.0, 2.0},
        {-1e30f, 1.0, -1.0},
    };
    float values[6] = {};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        SampleClip(clip, c.time, *cache, values);
        EXPECT_NEAR(values[2], c.row0, 1e-6);
        EXPECT_NEAR(values[3], c.row1, 1e-6);
        EXPECT_EQ(values[4], 4.5f);
        EXPECT_EQ(values[5], -6.0f);
    }
}

TEST_F(ClipBlobTest, InconsistentClipsAreFoundAndSampleWithinTheirData)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> streamed;
        uint32_t streamedCurves;
        int32_t frames;
        uint32_t denseCurves;
        uint32_t samples;
        bool consistent;
    };
    const std::vector<uint32_t> good = StreamWords(kFrames);
    std::vector<uint32_t> noKeys = good;
    noKeys[1] = 0;
    std::vector<uint32_t> negativeKeys = good;
    negativeKeys[1] = 0xFFFFFFFFu;
    std::vector<uint32_t> hugeKeys = good;
    hugeKeys[1] = 0x7FFFFFFFu;
    std::vector<uint32_t> badCurve = good;
    badCurve[2] = 7;
    std::vector<uint32_t> cut(good.begin(), good.end() - 3);
    std::vector<uint32_t> lonelyTime = good;
    lonelyTime.push_back(FloatWord(200.0f));
    const Case cases[] = {
        {"a sound clip", good, 2, 3, 2, 6, true},
        {"a frame without keys", noKeys, 2, 0, 0, 0, false},
        {"a negative key count", negativeKeys, 2, 0, 0, 0, false},
        {"a key count past the data", hugeKeys, 2, 0, 0, 0, false},
        {"a curve index out of range", badCurve, 2, 0, 0, 0, false},
        {"a frame cut short", cut, 2, 0, 0, 0, false},
        {"a frame of a time alone", lonelyTime, 2, 0, 0, 0, false},
        {"dense values fewer than frames x curves", good, 2, 3, 2, 5, false},
        {"dense values beyond frames x curves, unread", good, 2, 3, 2, 7, true},
        {"dense curves without frames", good, 2, 0, 2, 0, false},
        {"a negative frame count", good, 2, -1, 0, 0, false},
        {"frames x curves past 32 bits", good, 2, 0x10000, 0x10000, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainedBlobAllocator blobs(kMemAnimation);
        Clip clip;
        AllocateBlobArray(clip.m_StreamedClip.data, static_cast<uint32_t>(c.streamed.size()), blobs);
        std::memcpy(clip.m_StreamedClip.data.data(), c.streamed.data(), c.streamed.size() * 4);
        clip.m_StreamedClip.curveCount = c.streamedCurves;
        clip.m_DenseClip.m_FrameCount = c.frames;
        clip.m_DenseClip.m_CurveCount = c.denseCurves;
        clip.m_DenseClip.m_SampleRate = 10.0f;
        AllocateBlobArray(clip.m_DenseClip.m_SampleArray, c.samples, blobs);
        EXPECT_EQ(IsClipConsistent(clip), c.consistent);
        // The sampler stays inside the blob and its output whatever the data says.
        if (c.denseCurves > 2)
            continue;
        ClipSampleCache* cache = CreateClipSampleCache(clip, blobs);
        float values[4] = {};
        for (float t : {0.0f, 0.5f, 2.0f, 500.0f, 0.25f})
            SampleClip(clip, t, *cache, values);
    }
}

TEST(ClipMuscleConstant, DefaultsAndCurveQueries)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
    ASSERT_NE(muscle, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(muscle) % 16, 0u);
    EXPECT_EQ(muscle->m_StopTime, 1.0f);
    EXPECT_EQ(muscle->m_StartTime, 0.0f);
    EXPECT_TRUE(muscle->m_Clip.IsNull());
    EXPECT_TRUE(muscle->m_StartAtOrigin);
    EXPECT_TRUE(muscle->m_KeepOriginalPositionY);
    EXPECT_FALSE(muscle->m_LoopTime);
    EXPECT_FALSE(muscle->m_KeepOriginalPositionXZ);
    EXPECT_EQ(muscle->m_StartX.q.w, 1.0f);
    EXPECT_EQ(muscle->m_RightFootStartX.s.y, 1.0f);
    EXPECT_EQ(muscle->m_DeltaPose.m_GoalArray[3].m_X.q.w, 1.0f);
    EXPECT_EQ(muscle->m_DeltaPose.m_RightHandPose.m_GrabX.s.x, 1.0f);
    for (int32_t slot : muscle->m_IndexArray)
    {
        EXPECT_EQ(slot, -1);
    }
    EXPECT_FALSE(muscle->HasHumanCurves());
    EXPECT_TRUE(IsMuscleClipConsistent(*muscle, 0));

    struct Case
    {
        uint32_t slot;
        bool motion;
        bool root;
    };
    const Case cases[] = {{0, true, false}, {6, true, false}, {7, false, true}, {13, false, true}, {14, false, false},
        {160, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        ClipMuscleConstant one;
        one.m_IndexArray[c.slot] = 0;
        EXPECT_TRUE(one.HasHumanCurves());
        EXPECT_EQ(one.HasMotionCurves(), c.motion);
        EXPECT_EQ(one.HasRootCurves(), c.root);
    }
}

TEST(HumanPose, ClearResetsEveryPart)
{
    HumanPose pose;
    pose.m_RootX.t.x = 3.0f;
    pose.m_RootX.q = BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f};
    pose.m_LookAtWeight.w = 1.0f;
    pose.m_GoalArray[2].m_WeightR = 1.0f;
    pose.m_GoalArray[2].m_X.s.x = 4.0f;
    pose.m_LeftHandPose.m_DoFArray[19] = 2.0f;
    pose.m_RightHandPose.m_Grab = 1.0f;
    pose.m_DoFArray[54] = 1.0f;
    pose.m_TDoFArray[7].y = 1.0f;
    HumanPoseClear(pose);
    EXPECT_EQ(pose.m_RootX.t.x, 0.0f);
    EXPECT_EQ(pose.m_RootX.q.x, 0.0f);
    EXPECT_EQ(pose.m_RootX.q.w, 1.0f);
    EXPECT_EQ(pose.m_LookAtWeight.w, 0.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_WeightR, 0.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_X.s.x, 1.0f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[19], 0.0f);
    EXPECT_EQ(pose.m_RightHandPose.m_Grab, 0.0f);
    EXPECT_EQ(pose.m_DoFArray[54], 0.0f);
    EXPECT_EQ(pose.m_TDoFArray[7].y, 0.0f);
}

TEST_F(ClipBlobTest, MuscleClipsWhoseArraysDisagreeWithTheirCurvesAreInconsistent)
{
    struct Case
    {
        const char* name;
        int32_t slot;
        uint32_t deltas;
        uint32_t references;
        uint64_t bindingColumns;
        bool consistent;
    };
    // The clip below has 2 streamed and 1 constant curve.
    const Case cases[] = {
        {"sound", 2, 3, 3, 3, true},
        {"no reference pose", 2, 3, 0, 3, true},
        {"fewer bindings than curves", 0, 3, 0, 1, true},
        {"a slot naming curve 3", 3, 3, 3, 3, false},
        {"a slot below -1", -2, 3, 3, 3, false},
        {"fewer deltas", 0, 2, 0, 3, false},
        {"more deltas", 0, 4, 0, 3, false},
        {"a short reference pose", 0, 3, 2, 3, false},
        {"binding columns past the curves", 0, 3, 3, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(m_Blobs);
        Clip& clip = MakeClip();
        Fill(clip.m_StreamedClip.data, StreamWords(kFrames));
        clip.m_StreamedClip.curveCount = 2;
        Fill(clip.m_ConstantClip.data, std::vector<float>{1.0f});
        muscle->m_Clip = &clip;
        muscle->m_IndexArray[20] = c.slot;
        AllocateBlobArray(muscle->m_ValueArrayDelta, c.deltas, m_Blobs);
        AllocateBlobArray(muscle->m_ValueArrayReferencePose, c.references, m_Blobs);
        EXPECT_EQ(IsMuscleClipConsistent(*muscle, c.bindingColumns), c.consistent);
    }
    // An inconsistent clip blob makes the muscle clip inconsistent.
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(m_Blobs);
    Clip& clip = MakeClip();
    clip.m_DenseClip.m_CurveCount = 1;
    muscle->m_Clip = &clip;
    AllocateBlobArray(muscle->m_ValueArrayDelta, 1, m_Blobs);
    EXPECT_FALSE(IsMuscleClipConsistent(*muscle, 0));
}

TEST_F(ClipBlobTest, SamplingManyClipsAllocatesNothing)
{
    constexpr int kClips = 1000;
    std::vector<Clip*> clips;
    std::vector<ClipSampleCache*> caches;
    const std::vector<uint32_t> words = StreamWords(kFrames);
    for (int i = 0; i < kClips; ++i)
    {
        Clip& clip = MakeClip();
        Fill(clip.m_StreamedClip.data, words);
        clip.m_StreamedClip.curveCount = 2;
        clip.m_DenseClip.m_FrameCount = 3;
        clip.m_DenseClip.m_CurveCount = 1;
        clip.m_DenseClip.m_SampleRate = 10.0f;
        Fill(clip.m_DenseClip.m_SampleArray, std::vector<float>{1.0f, 2.0f, 3.0f});
        Fill(clip.m_ConstantClip.data, std::vector<float>{1.0f});
        clips.push_back(&clip);
        caches.push_back(CreateClipSampleCache(clip, m_Blobs));
    }
    float values[4];
    const uint64_t before = GetThreadAllocationCount();
    float sum = 0.0f;
    for (int frame = 0; frame < 30; ++frame)
        for (int i = 0; i < kClips; ++i)
        {
            // Forward, then a jump back every tenth frame.
            SampleClip(*clips[i], float(frame % 10) * 0.4f, *caches[i], values);
            sum += values[0] + values[2] + values[3];
        }
    EXPECT_EQ(GetThreadAllocationCount(), before);
    EXPECT_TRUE(std::isfinite(sum));
}

namespace
{
// A clip built through the counting allocator, its parts freed by DestroyClip (the constants by
// the test, which owns them).
struct CountedClip
{
    CountingBlobAllocator blobs;
    Clip* clip = CreateClip(blobs);

    template<typename T>
    void Fill(BlobArray<T>& array, const std::vector<T>& values)
    {
        ASSERT_TRUE(AllocateBlobArray(array, static_cast<uint32_t>(values.size()), blobs));
        for (size_t i = 0; i < values.size(); ++i)
            array[i] = values[i];
    }
    ~CountedClip()
    {
        blobs.Deallocate(clip->m_ConstantClip.data.data());
        DestroyClip(clip, blobs);
        EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
    }
};

const float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

TEST(ClipSampling, AStreamedKeyAppliesFromItsTimeAndAnEarlierTimeMatchesAFreshCache)
{
    CountedClip counted;
    Clip& clip = *counted.clip;
    counted.Fill(clip.m_StreamedClip.data, StreamWords({{0.0f, {{0, 0.0f, 0.0f, 0.0f, 1.0f}, {1, 0.0f, 1.0f, 0.0f, 0.0f}}},
        {1.0f, {{0, 0.0f, 0.0f, 2.0f, 5.0f}}}, {2.5f, {{1, 1.0f, 0.0f, 0.0f, -1.0f}}}, {kInfinity, {}}}));
    clip.m_StreamedClip.curveCount = 2;
    ASSERT_EQ(FindClipCurveFault(clip), nullptr);
    ClipSampleCache* cache = CreateClipSampleCache(clip, counted.blobs);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->m_Streamed.m_Time, -kInfinity);
    EXPECT_EQ(cache->m_Streamed.m_Position, 0u);

    struct Case
    {
        float time;
        float curve0;
        uint32_t position;
    };
    // Frames of 2, 1, 1 and 0 keys: 48, 28, 28 and 8 bytes.
    const Case cases[] = {{1.0f, 5.0f, 76}, {1.5f, 6.0f, 76}, {1.5f, 6.0f, 76}, {0.5f, 1.0f, 48}, {3.0f, 9.0f, 104},
        {2.0f, 7.0f, 76}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        float values[2] = {};
        SampleClip(clip, c.time, *cache, values);
        EXPECT_FLOAT_EQ(values[0], c.curve0);
        EXPECT_EQ(cache->m_Streamed.m_Position, c.position);
        EXPECT_EQ(SampleClipCurve(clip, *cache, 0, c.time), values[0]);
        ClipSampleCache* fresh = CreateClipSampleCache(clip, counted.blobs);
        float again[2] = {};
        SampleClip(clip, c.time, *fresh, again);
        EXPECT_EQ(std::memcmp(values, again, sizeof(values)), 0) << "the same values as a fresh cache";
        DestroyClipSampleCache(fresh, counted.blobs);
    }
    // +infinity stops at the closing frame; NaN moves nothing, so a later earlier time restarts.
    float values[2] = {};
    SampleClip(clip, kInfinity, *cache, values);
    EXPECT_EQ(cache->m_Streamed.m_Position, 104u);
    SampleClip(clip, std::numeric_limits<float>::quiet_NaN(), *cache, values);
    EXPECT_EQ(cache->m_Streamed.m_Position, 104u);
    EXPECT_EQ(cache->m_Streamed.m_Time, kInfinity);
    SampleClip(clip, 1.25f, *cache, values);
    EXPECT_FLOAT_EQ(values[0], 5.5f);
    EXPECT_FLOAT_EQ(values[1], 1.5625f) << "curve 1 back on its key at 0";

    // A clone starts from the beginning again, with the same counts.
    ClipSampleCache* clone = CloneClipSampleCache(*cache, counted.blobs);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_Streamed.m_CursorCount, 2u);
    EXPECT_EQ(clone->m_Streamed.m_Position, 0u);
    EXPECT_EQ(clone->m_Streamed.m_Time, -kInfinity);
    EXPECT_NE(clone->m_Streamed.m_Cursors, cache->m_Streamed.m_Cursors);
    EXPECT_EQ(clone->m_Streamed.m_Cursors[0].d, 0.0f);
    DestroyClipSampleCache(clone, counted.blobs);
    DestroyClipSampleCache(cache, counted.blobs);
    DestroyClipSampleCache(nullptr, counted.blobs);
}

TEST(ClipSampling, DenseFramesHoldTheirEndsAtEveryTimeBeyondThem)
{
    CountedClip counted;
    Clip& clip = *counted.clip;
    clip.m_DenseClip.m_FrameCount = 5;
    clip.m_DenseClip.m_CurveCount = 2;
    clip.m_DenseClip.m_SampleRate = 30.0f;
    counted.Fill(clip.m_DenseClip.m_SampleArray, std::vector<float>{0.0f, 10.0f, 1.0f, 20.0f, 4.0f, 30.0f, 9.0f, 40.0f, 16.0f, 50.0f});
    ASSERT_TRUE(IsClipConsistent(clip));
    ClipSampleCache* cache = CreateClipSampleCache(clip, counted.blobs);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->m_Streamed.m_Cursors, nullptr);
    struct Case
    {
        float time;
        float a;
        float b;
    };
    const Case cases[] = {{0.5f / 30.0f, 0.5f, 15.0f}, {4.0f / 30.0f, 16.0f, 50.0f}, {0.2f, 16.0f, 50.0f},
        {1e30f, 16.0f, 50.0f}, {kInfinity, 16.0f, 50.0f}, {-kInfinity, 0.0f, 10.0f}, {-1.0f, 0.0f, 10.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        float values[2] = {};
        SampleClip(clip, c.time, *cache, values);
        EXPECT_NEAR(values[0], c.a, 1e-5);
        EXPECT_NEAR(values[1], c.b, 1e-4);
        EXPECT_EQ(SampleClipCurve(clip, *cache, 1, c.time), values[1]);
    }
    const DenseClipRows rows = DenseClipFrames(clip.m_DenseClip, 2.5f / 30.0f);
    EXPECT_EQ(rows.row0, clip.m_DenseClip.m_SampleArray.data() + 4);
    EXPECT_EQ(rows.row1, clip.m_DenseClip.m_SampleArray.data() + 6);
    EXPECT_NEAR(rows.fraction, 0.5f, 1e-5);
    DestroyClipSampleCache(cache, counted.blobs);
}

TEST(ClipSampling, SampleRecordsFollowTheClipsCurveGroups)
{
    CountedClip counted;
    Clip& clip = *counted.clip;
    EXPECT_EQ(sizeof(Clip), 80u);
    // No curves: a null value array, and sampling writes nothing.
    ClipSampleValues* none = CreateClipSampleValues(clip, counted.blobs);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_Values, nullptr);
    ClipSampleCache* empty = CreateClipSampleCache(clip, counted.blobs);
    SampleClip(clip, 1.0f, *empty, none->m_Values);
    DestroyClipSampleCache(empty, counted.blobs);
    DestroyClipSampleValues(none, counted.blobs);

    // One streamed, one dense and three constant curves, in that order.
    counted.Fill(clip.m_StreamedClip.data, StreamWords({{0.0f, {{0, 0.0f, 0.0f, 1.0f, 0.0f}}}, {kInfinity, {}}}));
    clip.m_StreamedClip.curveCount = 1;
    clip.m_DenseClip.m_FrameCount = 1;
    clip.m_DenseClip.m_CurveCount = 1;
    clip.m_DenseClip.m_SampleRate = 10.0f;
    counted.Fill(clip.m_DenseClip.m_SampleArray, std::vector<float>{-2.0f});
    counted.Fill(clip.m_ConstantClip.data, std::vector<float>{7.0f, 8.0f, 9.0f});
    ClipSampleValues* values = CreateClipSampleValues(clip, counted.blobs);
    ASSERT_NE(values->m_Values, nullptr);
    EXPECT_EQ(values->m_Values[4], 0.0f);
    ClipSampleCache* cache = CreateClipSampleCache(clip, counted.blobs);
    EXPECT_EQ(cache->m_ConstantCount, 3);
    SampleClip(clip, 0.5f, *cache, values->m_Values);
    const float expected[] = {0.5f, -2.0f, 7.0f, 8.0f, 9.0f};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(values->m_Values[i], expected[i]) << "curve " << i;
        EXPECT_EQ(SampleClipCurve(clip, *cache, i, 0.5f), expected[i]) << "curve " << i;
    }
    EXPECT_EQ(SampleClipCurve(clip, *cache, 5, 0.5f), 0.0f);
    // A cache for four curves copies the first two constants only.
    ClipSampleCache* prefix = CreateClipSampleCacheForCount(clip, 4, counted.blobs);
    EXPECT_EQ(prefix->m_ConstantCount, 2);
    float four[5] = {0.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    SampleClip(clip, 0.5f, *prefix, four);
    EXPECT_EQ(four[3], 8.0f);
    EXPECT_EQ(four[4], -1.0f);
    DestroyClipSampleCache(prefix, counted.blobs);
    DestroyClipSampleCache(cache, counted.blobs);
    DestroyClipSampleValues(values, counted.blobs);

    // A refused block leaves nothing behind.
    const size_t live = counted.blobs.GetLiveBlocks();
    counted.blobs.FailNext();
    EXPECT_EQ(CreateClipSampleCache(clip, counted.blobs), nullptr);
    counted.blobs.FailNext();
    EXPECT_EQ(CreateClipSampleValues(clip, counted.blobs), nullptr);
    EXPECT_EQ(counted.blobs.GetLiveBlocks(), live);
}

TEST(ClipSampling, InvalidCurveDataIsReportedWithItsReason)
{
    const std::vector<uint32_t> good = StreamWords({{0.0f, {{0, 1.0f, 2.0f, 3.0f, 4.0f}}}, {kInfinity, {}}});
    std::vector<uint32_t> longKeys = good;
    longKeys[1] = 2;
    std::vector<uint32_t> badCurve = good;
    badCurve[2] = 1;
    std::vector<uint32_t> open(good.begin(), good.end() - 2);
    std::vector<uint32_t> emptyFrame = StreamWords({{0.0f, {}}, {1.0f, {{0, 1.0f, 2.0f, 3.0f, 4.0f}}}, {kInfinity, {}}});
    std::vector<uint32_t> afterClose = good;
    afterClose.push_back(FloatWord(5.0f));
    struct Case
    {
        const char* name;
        std::vector<uint32_t> stream;
        uint32_t streamedCurves;
        int32_t frames;
        uint32_t samples;
        const char* reason;
    };
    const Case cases[] = {
        {"sound", good, 1, 2, 2, nullptr},
        {"no streamed curves and no stream", {}, 0, 2, 2, nullptr},
        {"key count past the end", longKeys, 1, 2, 2, "a frame's key count passes the end of the stream"},
        {"curve index", badCurve, 1, 2, 2, "a key's curve index is not below the streamed curve count"},
        {"no closing frame", open, 1, 2, 2, "the stream does not end with a frame at +infinity"},
        {"curves without a stream", {}, 1, 2, 2, "the stream does not end with a frame at +infinity"},
        {"a keyless frame inside", emptyFrame, 1, 2, 2, "a frame other than the closing one holds no keys"},
        {"a frame after the close", afterClose, 1, 2, 2, "a frame follows the closing frame"},
        {"dense curves without frames", good, 1, 0, 0, "dense curves have no frames"},
        {"short dense samples", good, 1, 2, 1, "the dense samples are fewer than frames x curves"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountedClip counted;
        Clip& clip = *counted.clip;
        counted.Fill(clip.m_StreamedClip.data, c.stream);
        clip.m_StreamedClip.curveCount = c.streamedCurves;
        clip.m_DenseClip.m_FrameCount = c.frames;
        clip.m_DenseClip.m_CurveCount = 1;
        clip.m_DenseClip.m_SampleRate = 30.0f;
        counted.Fill(clip.m_DenseClip.m_SampleArray, std::vector<float>(c.samples, 1.0f));
        LogCapture capture;
        EXPECT_EQ(ValidateClipCurves(clip, "Walk"), c.reason == nullptr);
        if (c.reason != nullptr)
        {
            EXPECT_TRUE(capture.Contains((std::string("Animation clip 'Walk' has invalid curve data: ") + c.reason).c_str()));
        }
        // Whatever the data, sampling stays inside it.
        ClipSampleCache* cache = CreateClipSampleCache(clip, counted.blobs);
        std::vector<float> values(size_t(clip.GetCurveCount()) + 1);
        for (float t : {0.0f, 2.0f, kInfinity, 1.0f, -kInfinity})
            SampleClip(clip, t, *cache, values.data());
        EXPECT_LE(cache->m_Streamed.m_Position, clip.m_StreamedClip.data.size() * 4);
        DestroyClipSampleCache(cache, counted.blobs);
    }
}
