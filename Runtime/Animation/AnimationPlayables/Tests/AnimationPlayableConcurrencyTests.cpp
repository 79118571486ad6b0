// Two hundred Animators' graphs of real animation playables (a layer mixer over a mixer of two
// clip playables and a masked clip layer, under an offset) evaluated by the Animator's two passes
// as one job per Animator on 0, 1, 3 and 7 workers: the output values and root motion equal the
// inline run bit for bit, the lazy allocation on the workers included, and every pass frees its
// "TempJobAlloc" blocks.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayables/Tests/StreamedTestClip.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace AnimationPlayableConcurrencyTest
{
// Also the number of jobs: each index of the scheduled job is one animator.
constexpr uint32_t kAnimators = 200;

// Everything that belongs to one animator's evaluation. The job and the settings hold pointers to
// other members of the same object, so it must not move once Build has filled it. The playables
// are raw pointers because the graph owns them.
struct GraphAnimator
{
    AnimationPlayable* root = nullptr;
    AnimationClipPlayable* clips[3] = {};
    AvatarOutput output;
    AvatarInput input;
    AvatarMemory memory;
    AnimatorRootMotionResults results;
    bool allOutputs = false;
    AnimatorEvaluationSettings settings;
    AnimatorOutputEntry entry;
    AnimatorOutputJob job;
};

// The data shared by the jobs: one clip, one value layout and one set of defaults for all
// animators. The animators are held by unique_ptr so that their addresses stay the same while the
// vector grows. The struct does not free its blobs itself, so Release has to be called before it
// goes out of scope.
struct Crowd
{
    LabelBlobAllocator blobs{kMemAnimation};
    StreamedTestClip clip;
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    std::vector<std::unique_ptr<GraphAnimator>> animators;
};

// One animator's whole run. The data pointer is the Crowd and the index picks the animator, so two
// jobs never write to the same GraphAnimator.
void EvaluateJob(void* data, unsigned index)
{
    GraphAnimator& animator = *static_cast<Crowd*>(data)->animators[index];
    // Build allocates no evaluation memory, so the first frame meets graphs that have none yet, on
    // whichever thread runs the job. The frames after it run with what the first one left.
    for (int frame = 0; frame < 3; ++frame)
    {
        // The clips move on by 0.1 each frame, so a clip that starts at 0.5 is evaluated at about
        // 0.6, 0.7 and 0.8.
        for (AnimationClipPlayable* clip : animator.clips)
            clip->SetTime(clip->GetTime() + 0.1);
        // The root motion pass has to run first, because the pose pass carries on the root motion
        // that it saved.
        AnimatorEvaluateRootMotionOutputs(animator.job);
        AnimatorEvaluatePoseOutputs(animator.job);
    }
}

void Build(Crowd& crowd, PlayableGraph& graph)
{
    const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypePosition, kValueTypeQuaternion,
        kValueTypeScale, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeFloat, kValueTypeInt};
    crowd.constant = CreateValueArrayConstantFromTypes(types, 12, crowd.blobs);
    // The three values of a bone share one ID: rows 0 to 2 get 1000, rows 3 to 5 get 1001 and rows
    // 6 to 8 get 1002. The floats and the int get 2009, 2010 and 2011.
    for (uint32_t i = 0; i < 12; ++i)
        crowd.constant->m_ValueArray[i].m_ID = i < 9 ? 1000 + i / 3 : 2000 + i;
    crowd.defaults = CreateValueArray(*crowd.constant, crowd.blobs);
    // The mask names only ID 1001, the second bone of the layout, with full weight.
    const SkeletonMaskElement elements[] = {{1001, 1.0f}};
    SkeletonMask mask;
    mask.m_Count = 1;
    mask.m_Data.Set(const_cast<SkeletonMaskElement*>(elements));
    // The seed is fixed and each run builds its crowd anew, so every worker count gets the same
    // times and weights. Each animator draws five numbers in a set order: three clip times, the
    // mixer weight and the layer weight.
    std::mt19937 engine(181);
    std::uniform_real_distribution<float> weight(0.1f, 0.9f);
    for (uint32_t i = 0; i < kAnimators; ++i)
    {
        crowd.animators.push_back(std::make_unique<GraphAnimator>());
        GraphAnimator& a = *crowd.animators.back();
        auto* offset = CreatePlayable<AnimationOffsetPlayable>(graph, BlobFloat3{0.0f, 0.0f, 1.0f, 0.0f},
            BlobFloat4{0.0f, 0.3f, 0.0f, 1.0f});
        auto* layers = CreatePlayable<AnimationLayerMixerPlayable>(graph);
        auto* mixer = CreatePlayable<AnimationMixerPlayable>(graph);
        for (AnimationClipPlayable*& clip : a.clips)
        {
            clip = CreatePlayable<AnimationClipPlayable>(graph);
            clip->SetClip(&crowd.clip.setClip);
            clip->SetTime(double(weight(engine)));
        }
        // The input counts are set before connecting so that the ports named below exist.
        offset->SetInputCount(1);
        layers->SetInputCount(2);
        mixer->SetInputCount(2);
        // The arguments are source, destination, output port and input port. The third clip goes
        // straight to input 1 of the layer mixer, while the first two reach its input 0 through
        // the mixer.
        graph.Connect(layers, offset, 0, 0);
        graph.Connect(mixer, layers, 0, 0);
        graph.Connect(a.clips[2], layers, 0, 1);
        graph.Connect(a.clips[0], mixer, 0, 0);
        graph.Connect(a.clips[1], mixer, 0, 1);
        // The two weights add up to 1, for example 0.3 and 0.7, so the mixer's inputs are fully
        // weighted.
        const float w = weight(engine);
        mixer->SetInputWeight(0, w);
        mixer->SetInputWeight(1, 1.0f - w);
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, weight(engine));
        layers->SetLayerMasks(1, HumanPoseMaskFull(), &mask);
        offset->SetInputWeight(0, 1.0f);
        a.root = offset;
        AvatarOutputCreateValues(a.output, true, *crowd.constant, crowd.blobs);
        a.input.deltaTime = 1.0f / 30.0f;
        a.settings.values = crowd.constant;
        a.settings.defaultValues = crowd.defaults;
        a.settings.rootPositionIndex = 0;
        a.settings.rootRotationIndex = 0;
        a.settings.rootScaleIndex = 0;
        a.settings.rootTransform = true;
        a.settings.hasRootMotion = true;
        a.settings.allOutputs = &a.allOutputs;
        PlayableHandle handle = a.root->Handle();
        // The entry keeps the address of the version inside the slot, not of the local handle,
        // which is gone when Build returns, and beside it the version the handle holds now.
        a.entry = AnimatorOutputEntry{1.0f, a.root, reinterpret_cast<const uint32_t*>(&handle.m_Slot->m_Version), handle.m_Version};
        a.job.outputs = &a.entry;
        a.job.outputCount = 1;
        a.job.settings = &a.settings;
        a.job.input = &a.input;
        a.job.memory = &a.memory;
        a.job.output = &a.output;
        a.job.results = &a.results;
    }
}

void Release(Crowd& crowd)
{
    // The values are destroyed through each animator's output, so this has to come before the
    // animators are cleared. The allocator must be the one that Build allocated from.
    for (auto& a : crowd.animators)
        AvatarOutputDestroyValues(&a->output, crowd.blobs);
    crowd.animators.clear();
    BlobFree(crowd.defaults, crowd.blobs);
    DestroyValueArrayConstant(crowd.constant, crowd.blobs);
}

TEST(AnimationPlayableConcurrency, GraphsEvaluatedAsJobsGiveTheInlineBits)
{
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    std::vector<uint8_t> inlineBits;
    // The run with 0 workers has to come first, as it fills the bits that the later runs are
    // compared with.
    for (int32_t workers : {0, 1, 3, 7})
    {
        {
            // The inner block ends the life of the crowd, the graph and the scope before the
            // Animation label is measured below it.
            PlayablesTestScope scope;
            PlayableGraph& graph = scope.NewGraph();
            Crowd crowd;
            Build(crowd, graph);
            // With 0 workers no queue is made, and the same scheduling calls give the inline run.
            if (workers > 0)
                CreateJobQueue("Animation Playable Test Jobs", "Animation Playable Worker", workers);
            JobFence fence;
            ScheduleJobForEach(fence, EvaluateJob, &crowd, kAnimators);
            // The fence has to be waited for before the queue is destroyed and before any output
            // is read, since workers may still be writing until then.
            SyncFence(fence);
            if (workers > 0)
                DestroyJobQueue();
            std::vector<uint8_t> bits;
            // Raw bytes are collected instead of comparing floats, so that even a difference in
            // the last bit or between 0.0 and -0.0 counts.
            auto add = [&bits](const auto& value) {
                const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
                bits.insert(bits.end(), at, at + sizeof(value));
            };
            for (const auto& a : crowd.animators)
            {
                const ValueArray& values = *a->output.values;
                for (uint32_t p = 0; p < values.m_Positions.size(); ++p)
                    add(values.m_Positions[p]);
                for (uint32_t f = 0; f < values.m_Floats.size(); ++f)
                    add(values.m_Floats[f]);
                add(a->output.rootMotion->motionX);
                add(a->results);
            }
            if (workers == 0)
            {
                inlineBits = bits;
                // Without this check, runs that all left their values at zero would agree with
                // each other and pass.
                EXPECT_NE(crowd.animators[0]->output.values->m_Positions[1].x, 0.0f) << "the clips played";
            }
            else
            {
                EXPECT_TRUE(bits == inlineBits) << workers << " workers differ from the inline run";
            }
            // Measured before Release, so that the blocks must have been freed by the passes
            // themselves and not by the teardown.
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << workers << " workers";
            Release(crowd);
        }
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes) << workers << " workers: the graph's memory went";
    }
}
} // namespace AnimationPlayableConcurrencyTest
