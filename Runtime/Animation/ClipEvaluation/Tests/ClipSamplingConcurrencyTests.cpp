/*
 * Samples a thousand random clips on the calling thread, then again through jobs with different
 * worker counts, and requires bit-identical results. Each job handles one clip with that clip's
 * own cache and its own stretch of the shared result array, so jobs never write to the same place.
 * Between rounds the caches are replaced and the results zeroed.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Math/Curves/Tests/CurveTestHelpers.h"

namespace
{
constexpr uint32_t kSampledClips = 1000;
constexpr uint32_t kClipCurves = 6;
constexpr uint32_t kClipTimes = 24;

struct SampledClips
{
    ChainedBlobAllocator blobs{kMemAnimation};
    std::vector<Clip*> clips;
    std::vector<ClipSampleCache*> caches;
    std::vector<float> values;

    SampledClips()
    {
        // A fixed seed gives the same curves on each run, so a failure can be repeated.
        std::mt19937 engine(1000);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (uint32_t k = 0; k < kSampledClips; ++k)
        {
            Clip* clip = CreateClip(blobs);
            StreamedClipBuilder* builder = CreateStreamedClipBuilder(kClipCurves, 0);
            for (uint32_t c = 0; c < kClipCurves; ++c)
            {
                std::vector<CurveTestKey> keys;
                // Keyframes lie 0.1 to 0.25 apart, so the curves of a clip mostly change segment
                // at different times.
                for (float t = 0.0f; t < 2.0f; t += 0.1f + 0.05f * float(engine() % 4))
                    keys.push_back({t, value(engine), value(engine), value(engine)});
                AddStreamedFloatCurve(*builder, int32_t(c), MakeCurveTestFloatCurve(keys));
            }
            WriteStreamedClip(*builder, clip->m_StreamedClip, blobs);
            DestroyStreamedClipBuilder(builder);
            clips.push_back(clip);
            caches.push_back(CreateClipSampleCache(*clip, blobs));
        }
        values.resize(size_t(kSampledClips) * kClipTimes * kClipCurves);
    }

    // Forward, then back to the start and on again: both the walk and the restart.
    static float TimeAt(uint32_t i)
    {
        // Runs from −0.1, before the first keyframe, to 1.85, then jumps back to −0.1 at i = 16
        // and ends at 0.81.
        return float(i % 16) * 0.13f - 0.1f;
    }

    void SampleOne(uint32_t k)
    {
        // Results are laid out by clip, time and curve: clip 2 at time index 3 starts at (2 · 24 +
        // 3) · 6 = 306.
        for (uint32_t i = 0; i < kClipTimes; ++i)
            SampleClip(*clips[k], TimeAt(i), *caches[k], &values[(size_t(k) * kClipTimes + i) * kClipCurves]);
    }

    void Restart()
    {
        for (ClipSampleCache*& cache : caches)
        {
            // The clone reads the old cache, so it is made before that one is destroyed.
            ClipSampleCache* fresh = CloneClipSampleCache(*cache, blobs);
            DestroyClipSampleCache(cache, blobs);
            cache = fresh;
        }
        // Without zeroing, a job that never ran would pass on the values of the round before.
        std::fill(values.begin(), values.end(), 0.0f);
    }
};

void SampleJob(void* userData, uint32_t index)
{
    static_cast<SampledClips*>(userData)->SampleOne(index);
}
} // namespace

TEST(ClipSamplingConcurrency, ClipsSampledOnWorkersGiveTheInlineValues)
{
    SampledClips sampled;
    for (uint32_t k = 0; k < kSampledClips; ++k)
        sampled.SampleOne(k);
    const std::vector<float> inline_ = sampled.values;
    for (int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        sampled.Restart();
        // With 0 workers no queue is created, and the results must still be complete once the
        // fence is synced.
        if (workers > 0)
            CreateJobQueue("Clip Sampling Test Jobs", "Clip Sampling Worker", workers);
        JobFence fence;
        ScheduleJobForEach(fence, SampleJob, &sampled, kSampledClips);
        // The wait has to come before the queue is destroyed and before the values are read.
        SyncFence(fence);
        if (workers > 0)
            DestroyJobQueue();
        EXPECT_EQ(std::memcmp(sampled.values.data(), inline_.data(), inline_.size() * sizeof(float)), 0);
    }
}
