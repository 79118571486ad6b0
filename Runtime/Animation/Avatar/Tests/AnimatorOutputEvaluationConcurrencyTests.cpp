// A thousand humanoid Animators' output passes as one job per Animator on 0, 1, 3 and 7 workers:
// the results, the output values and the avatar memories equal the inline run bit for bit, and
// every pass frees its "TempJobAlloc" blocks on the thread that took them. Under the race
// detector a crowd of 150 keeps every worker busy with many jobs each at a seventh of the time.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/FakeOutputPlayable.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace AnimatorOutputConcurrencyTest
{
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kAnimators = 150;
#else
constexpr uint32_t kAnimators = 1000;
#endif

// The job and the entries point at other fields of the same object, so it must stay where it was
// built. Copying or moving it would leave them pointing into the old one.
struct OutputAnimator
{
    HumanoidAvatar avatar;
    // Allocated from the avatar's rig allocator and not freed by a destructor here; Release does
    // that.
    ValueArray* defaults = nullptr;
    AnimatorEvaluationSettings settings;
    FakeOutputPlayable walk;
    FakeOutputPlayable turn;
    uint32_t slotVersion = 10;
    AnimatorOutputEntry entries[2];
    AnimatorRootMotionResults results;
    AnimatorOutputJob job;
};

struct Crowd
{
    // Pointers keep each animator in place while the vector grows.
    std::vector<std::unique_ptr<OutputAnimator>> animators;
};

// Root motion is evaluated before the pose in each frame. The second frame starts from the outputs
// and workspace the first one left, so carried state is part of what gets compared.
void EvaluateJob(void* data, unsigned index)
{
    OutputAnimator& animator = *static_cast<Crowd*>(data)->animators[index];
    for (int frame = 0; frame < 2; ++frame)
    {
        AnimatorEvaluateRootMotionOutputs(animator.job);
        AnimatorEvaluatePoseOutputs(animator.job);
    }
}

// Gathers raw bytes in call order. Types passed to Add must be trivially copyable, and every run
// has to add the same fields in the same sequence for the vectors to be comparable.
struct Snapshot
{
    std::vector<uint8_t> bytes;
    template<class T>
    void Add(const T& value)
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), at, at + sizeof(T));
    }
};

// Every run starts from a crowd built afresh from the same seed: outputs, poses and workspaces
// carry state from one frame to the next.
void Build(Crowd& crowd)
{
    // One engine serves the whole crowd, so an animator's values depend on how many draws came
    // before it. Building stays on one thread, in index order, to give each run the same input.
    std::mt19937 engine(179);
    std::uniform_real_distribution<float> value(-1.5f, 1.5f);
    std::uniform_real_distribution<float> weight(0.1f, 0.9f);
    for (uint32_t i = 0; i < kAnimators; ++i)
    {
        crowd.animators.push_back(std::make_unique<OutputAnimator>());
        OutputAnimator& a = *crowd.animators.back();
        a.defaults = CreateValueArray(*a.avatar.values, a.avatar.set.rig.allocator);
        a.settings.values = a.avatar.values;
        a.settings.defaultValues = a.defaults;
        a.settings.gravityWeightIndex = 1;
        a.settings.hasRootMotion = true;
        a.settings.isHuman = true;
        // Index 0 is listed by both playables and index 1 by the turn alone, so the crowd covers a
        // value given by two outputs as well as one given by a single output.
        a.walk.floats = {{0, value(engine)}};
        a.walk.velocity = BlobFloat4{value(engine) * 0.05f, 0.0f, value(engine) * 0.05f, 0.0f};
        a.turn.floats = {{0, value(engine)}, {1, value(engine)}};
        a.turn.angularVelocity = BlobFloat4{0.0f, value(engine) * 0.05f, 0.0f, 0.0f};
        // The weight lies between 0.1 and 0.9 and the other entry takes the rest, for example 0.3
        // and 0.7, so neither output drops out and the two add up to 1.
        const float w = weight(engine);
        // The entry takes the address of the slot version and its current value, so the two agree
        // as long as nothing changes slotVersion.
        a.entries[0] = AnimatorOutputEntry{w, &a.walk, &a.slotVersion, a.slotVersion};
        a.entries[1] = AnimatorOutputEntry{1.0f - w, &a.turn, &a.slotVersion, a.slotVersion};
        a.job.outputs = a.entries;
        a.job.outputCount = 2;
        a.job.settings = &a.settings;
        a.job.avatar = a.avatar.constant;
        a.job.input = a.avatar.input;
        a.job.memory = a.avatar.memory;
        a.job.workspace = a.avatar.workspace;
        a.job.output = a.avatar.output;
        a.job.results = &a.results;
        a.avatar.input->deltaTime = 1.0f / 30.0f;
    }
}

// The defaults are freed before the animators are cleared, because the allocator they came from
// belongs to the animator's own avatar.
void Release(Crowd& crowd)
{
    for (auto& a : crowd.animators)
        BlobFree(a->defaults, a->avatar.set.rig.allocator);
    crowd.animators.clear();
}

TEST(AnimatorOutputEvaluationConcurrency, AnimatorsEvaluatedAsJobsGiveTheInlineBits)
{
    // Taken before any crowd exists, so each run is measured against the same starting level.
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    std::vector<uint8_t> inlineBits;
    for (int32_t workers : {0, 1, 3, 7})
    {
        Crowd crowd;
        Build(crowd);
        if (workers > 0)
            CreateJobQueue("Animator Output Test Jobs", "Animator Output Worker", workers);
        JobFence fence;
        ScheduleJobForEach(fence, EvaluateJob, &crowd, kAnimators);
        // Until this returns, workers may still be writing the animators that the snapshot below
        // reads.
        SyncFence(fence);
        if (workers > 0)
            DestroyJobQueue();
        Snapshot snapshot;
        for (const auto& a : crowd.animators)
        {
            snapshot.Add(a->results);
            snapshot.Add(a->avatar.memory->m_AvatarX);
            snapshot.Add(a->avatar.memory->m_Pivot);
            const ValueArray& values = *a->avatar.output->values;
            for (uint32_t f = 0; f < values.m_Floats.size(); ++f)
                snapshot.Add(values.m_Floats[f]);
            snapshot.Add(a->avatar.output->rootMotion->velocity);
        }
        if (workers == 0)
        {
            // Filled by the run without workers, which therefore has to come first in the list.
            inlineBits = snapshot.bytes;
        }
        else
        {
            EXPECT_TRUE(snapshot.bytes == inlineBits) << workers << " workers differ from the inline run";
        }
        // Checked once per worker count, so a block left behind is reported with the run that
        // first left it.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << workers << " workers";
        Release(crowd);
    }
}
} // namespace AnimatorOutputConcurrencyTest
