#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Hashing/Crc32.h"

ClipMuscleConstant* BuildHarnessClip(const std::vector<HarnessCurve>& curves, bool loop, BlobAllocator& allocator,
    std::string& error)
{
    std::vector<int32_t> slots;
    std::vector<AnimationCurveFloat> built;
    float start = 0.0f, stop = 0.0f;
    for (const HarnessCurve& curve : curves)
    {
        const int32_t slot =
            FindMuscleBindingSlot(Crc32End(Crc32Update(Crc32Begin(), curve.slot.data(), curve.slot.size())));
        if (slot < 0)
        {
            error = "'" + curve.slot + "' names no muscle curve slot";
            return nullptr;
        }
        if (curve.keys.empty() || curve.keys.size() % 4 != 0)
        {
            error = "the keys of '" + curve.slot + "' are not four numbers each";
            return nullptr;
        }
        AnimationCurveFloat keys;
        for (size_t k = 0; k < curve.keys.size(); k += 4)
            keys.GetKeys().push_back(Keyframe<float>(curve.keys[k], curve.keys[k + 1], curve.keys[k + 2], curve.keys[k + 3]));
        keys.InvalidateCache();
        start = std::min(start, keys.GetKey(0).time);
        stop = std::max(stop, keys.GetKey(keys.GetKeyCount() - 1).time);
        slots.push_back(slot);
        built.push_back(keys);
    }
    Clip* clip = CreateClip(allocator);
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(uint32_t(built.size()), 0);
    for (size_t i = 0; i < built.size(); ++i)
        AddStreamedFloatCurve(*builder, int32_t(i), built[i]);
    const bool written = clip != nullptr && WriteStreamedClip(*builder, clip->m_StreamedClip, allocator);
    DestroyStreamedClipBuilder(builder);
    ClipMuscleConstant* constant = written ? CreateClipMuscleConstant(clip, allocator) : nullptr;
    if (constant == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    bool human = false;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        constant->m_IndexArray[uint32_t(slots[i])] = int32_t(i);
        human = human || slots[i] >= kMuscleBindingGoalBegin;
    }
    constant->m_StartTime = start;
    constant->m_StopTime = stop;
    constant->m_LoopTime = loop;
    if (!BuildClipMuscleStartStop(*constant, human, allocator))
    {
        error = "out of memory";
        return nullptr;
    }
    return constant;
}

// The playable tree below the Animator's output, in one node: it samples every clip the driver's
// layer-0 state mixer weights (the current side and the next side, each at its state's time) and
// blends their root motion and human poses by the product of the side's and the clip's weight.
// The state machine step has already set each clip playable's time and previous time.
class HarnessStatePlayable final : public AnimatorOutputPlayable
{
public:
    HarnessStatePlayable(ControllerDriver& driver, const AnimationSet& clips, BlobAllocator& allocator)
        : m_Driver(driver), m_Clips(clips), m_Allocator(allocator)
    {
        for (uint32_t i = 0; i < clips.m_ClipCount; ++i)
        {
            const ClipMuscleConstant* muscle = clips.m_Clips[i].m_Clip;
            Sampling sampling;
            if (muscle != nullptr && !muscle->m_Clip.IsNull())
            {
                sampling.cache = CreateClipSampleCache(*muscle->m_Clip, allocator);
                sampling.previous.assign(size_t(muscle->m_Clip->GetCurveCount()) + 1, 0.0f);
                sampling.current.assign(sampling.previous.size(), 0.0f);
            }
            m_Sampling.push_back(std::move(sampling));
        }
    }
    ~HarnessStatePlayable() override
    {
        for (Sampling& sampling : m_Sampling)
            DestroyClipSampleCache(sampling.cache, m_Allocator);
    }

    struct WeightedClip
    {
        FakeClipPlayable* playable;
        int32_t clip;
        float weight;
        /// The playable's time before this frame's step set it, in seconds.
        double previousTime;
    };

    /// Keeps every clip playable's time before the controller step moves it: as a clip playable
    /// does when its time is set, the motion and the events are those between the two.
    void RememberTimes()
    {
        m_Before.clear();
        if (m_Driver.Memory().m_StateMachineCount == 0)
            return;
        FakeStateMixer& mixer = m_Driver.Mixer(0, 0);
        for (FakeSidePlayable* side : {&mixer.Current(), &mixer.Next()})
            for (FakeClipPlayable& playable : side->m_Clips)
                m_Before.emplace_back(&playable, playable.m_Time);
    }
    /// The clips with a positive weight in the output, current side first.
    void WeightedClips(std::vector<WeightedClip>& clips) const
    {
        clips.clear();
        if (m_Driver.Memory().m_StateMachineCount == 0)
            return;
        FakeStateMixer& mixer = m_Driver.Mixer(0, 0);
        for (int side = 0; side < 2; ++side)
        {
            const float sideWeight = mixer.GetInputWeight(uint32_t(side));
            FakeSidePlayable& playables = side == 0 ? mixer.Current() : mixer.Next();
            if (!(sideWeight > 0.0f))
                continue;
            for (uint32_t i = 0; i + 1 < playables.GetInputCount(); ++i)
            {
                FakeClipPlayable& playable = playables.Clip(i);
                const float weight = sideWeight * playables.GetInputWeight(i);
                if (!(weight > 0.0f) || playable.m_Clip == nullptr)
                    continue;
                double previous = playable.m_Time;
                for (const auto& [remembered, time] : m_Before)
                    if (remembered == &playable)
                        previous = time;
                clips.push_back(WeightedClip{&playable, int32_t(playable.m_Clip - m_Clips.m_Clips), weight, previous});
            }
        }
    }

    void EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
        AnimatorNodeResult& target) override
    {
        AnimationNodeOutput& output = *target.output;
        if (output.rootMotion.IsNull())
            return;
        RootMotionOutput& motion = *output.rootMotion;
        RootMotionOutputClear(motion);
        std::vector<WeightedClip>& clips = m_Weighted;
        WeightedClips(clips);
        for (const WeightedClip& entry : clips)
        {
            const ClipMuscleConstant& constant = *m_Clips.m_Clips[entry.clip].m_Clip;
            Sampling& sampling = m_Sampling[size_t(entry.clip)];
            if (sampling.cache == nullptr)
                continue;
            const float length = constant.m_StopTime - constant.m_StartTime;
            if (!(length > 0.0f))
                continue;
            ClipEvaluationInput input;
            input.time = float(entry.playable->m_Time) / length;
            input.previousTime = float(entry.previousTime) / length;
            Sample(constant, sampling, input.previousTime, sampling.previous.data());
            Sample(constant, sampling, input.time, sampling.current.data());
            RootMotionOutput clipMotion;
            ::EvaluateRootMotion(constant, input, sampling.previous.data(), sampling.current.data(), clipMotion, settings.isHuman);
            // The passes expect the step's motion, not its rate, unless velocities are blended.
            const bool keepRates = context.input != nullptr && context.input->linearVelocityBlending != 0;
            const float scale = keepRates ? entry.weight : entry.weight * clipMotion.deltaTime.x;
            motion.deltaTime.x += entry.weight * clipMotion.deltaTime.x;
            motion.velocity.x += scale * clipMotion.velocity.x;
            motion.velocity.y += scale * clipMotion.velocity.y;
            motion.velocity.z += scale * clipMotion.velocity.z;
            motion.angularVelocity.x += scale * clipMotion.angularVelocity.x;
            motion.angularVelocity.y += scale * clipMotion.angularVelocity.y;
            motion.angularVelocity.z += scale * clipMotion.angularVelocity.z;
            output.hasRootMotion = 1;
        }
    }

    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext&, AnimatorNodeResult& target) override
    {
        AnimationNodeOutput& output = *target.output;
        if (!settings.isHuman || output.humanPose.IsNull())
            return;
        std::vector<WeightedClip>& clips = m_Weighted;
        WeightedClips(clips);
        HumanPose& pose = *output.humanPose;
        HumanPoseBlendBegin(pose);
        float weightSum = 0.0f;
        for (const WeightedClip& entry : clips)
        {
            const ClipMuscleConstant& constant = *m_Clips.m_Clips[entry.clip].m_Clip;
            Sampling& sampling = m_Sampling[size_t(entry.clip)];
            const float length = constant.m_StopTime - constant.m_StartTime;
            if (sampling.cache == nullptr || !(length > 0.0f))
                continue;
            ClipEvaluationInput input;
            input.time = float(entry.playable->m_Time) / length;
            input.previousTime = input.time;
            Sample(constant, sampling, input.time, sampling.current.data());
            RootMotionOutput clipMotion;
            ::EvaluateRootMotion(constant, input, sampling.current.data(), sampling.current.data(), clipMotion, true);
            HumanPose clipPose;
            HumanPoseClear(clipPose);
            EvaluateClipHumanPose(constant, input, sampling.current.data(), clipMotion, clipPose);
            HumanPoseBlendAccumulate(pose, clipPose, entry.weight);
            weightSum += entry.weight;
        }
        HumanPoseBlendEnd(pose, weightSum);
        output.hasHumanPose = 1;
    }

private:
    struct Sampling
    {
        ClipSampleCache* cache = nullptr;
        std::vector<float> previous;
        std::vector<float> current;
    };

    static void Sample(const ClipMuscleConstant& constant, Sampling& sampling, float normalized, float* values)
    {
        float position = 0.0f, cycles = 0.0f;
        const float time = ComputeClipTime(constant.m_LoopTime, position, cycles, normalized < 0.0f, normalized,
            constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset, 1.0f);
        SampleClip(*constant.m_Clip, time, *sampling.cache, values);
    }

    ControllerDriver& m_Driver;
    const AnimationSet& m_Clips;
    BlobAllocator& m_Allocator;
    std::vector<Sampling> m_Sampling;
    std::vector<WeightedClip> m_Weighted;
    std::vector<std::pair<const FakeClipPlayable*, double>> m_Before;
};

AnimatorHarness::AnimatorHarness(const AnimatorHarnessSetup& setup, BlobAllocator& allocator)
    : m_Setup(setup), m_Allocator(allocator), m_Recorder(kMemAnimation)
{
    m_Driver = std::make_unique<ControllerDriver>(*setup.controller, setup.clips, allocator);
    m_Driver->Prepare();
    m_Playable = std::make_unique<HarnessStatePlayable>(*m_Driver, *setup.clips, allocator);
    m_Defaults = CreateValueArray(*setup.values, allocator);
    m_Settings.values = setup.values;
    m_Settings.defaultValues = m_Defaults;
    m_Settings.hasRootMotion = true;
    m_Settings.isHuman = setup.isHuman;
    m_Settings.allOutputs = &m_AllOutputs;
    m_Entry = AnimatorOutputEntry{1.0f, m_Playable.get(), &m_SlotVersion, m_SlotVersion};
    m_Job.outputs = &m_Entry;
    m_Job.outputCount = 1;
    m_Job.settings = &m_Settings;
    m_Job.avatar = setup.avatar;
    m_Job.input = setup.input;
    m_Job.memory = setup.memory;
    m_Job.workspace = setup.workspace;
    m_Job.output = setup.output;
    m_Job.results = &m_Results;
    m_Job.completeMatchRequest = &m_CompleteMatchRequest;
}

AnimatorHarness::~AnimatorHarness()
{
    BlobFree(m_Defaults, m_Allocator);
}

void AnimatorHarness::StartRecording(int32_t frameCount)
{
    m_Recorder.Init(frameCount);
    m_Recording = true;
}

int32_t AnimatorHarness::DominantClip() const
{
    std::vector<HarnessStatePlayable::WeightedClip> clips;
    m_Playable->WeightedClips(clips);
    int32_t best = -1;
    float bestWeight = 0.0f;
    for (const auto& entry : clips)
        if (entry.weight > bestWeight)
        {
            best = entry.clip;
            bestWeight = entry.weight;
        }
    return best;
}

void AnimatorHarness::Step(float deltaTime)
{
    m_Playable->RememberTimes();
    m_Driver->Step(deltaTime);
    m_Setup.input->deltaTime = deltaTime;
    m_Setup.input->feetPivotActive = 0.0f;
    PrepareAnimationPlayableInputs(*m_Playable, m_Settings);
    AnimatorEvaluateRootMotionOutputs(m_Job);
    AvatarInput* human = AnimatorEvaluatePoseOutputs(m_Job);
    if (human != nullptr && m_Setup.avatar != nullptr && m_Setup.workspace != nullptr)
    {
        if (m_Setup.scalarAvatarSteps)
            AvatarSteps<ScalarXformMath>();
        else
            AvatarSteps<LaneXformMath>();
    }
    m_Setup.memory->UpdateFirstEval(deltaTime);
    FireEvents();
    if (m_Recording)
        m_Recorder.RecordFrame(*m_Setup.memory, &m_Driver->Memory(), deltaTime);
}

template<typename M>
void AnimatorHarness::AvatarSteps()
{
    const AvatarConstant& avatar = *m_Setup.avatar;
    AvatarInput& input = *m_Setup.input;
    AvatarOutput& output = *m_Setup.output;
    AvatarMemory& memory = *m_Setup.memory;
    AvatarWorkspace& workspace = *m_Setup.workspace;
    AvatarRetargetHumanPose<M>(avatar, input, output, memory, workspace, false);
    AvatarEvaluateIK<M>(avatar, input, output, memory, workspace, workspace.refreshGoalHints != 0);
    AvatarWriteSkeletonPose<M>(avatar, input, output, memory, workspace);
}

void AnimatorHarness::FireEvents()
{
    if (!onEvent)
        return;
    std::vector<HarnessStatePlayable::WeightedClip> clips;
    m_Playable->WeightedClips(clips);
    for (const auto& entry : clips)
    {
        if (size_t(entry.clip) >= m_Setup.events.size())
            continue;
        const ClipMuscleConstant& constant = *m_Setup.clips->m_Clips[entry.clip].m_Clip;
        const float length = constant.m_StopTime - constant.m_StartTime;
        const float from = float(entry.previousTime);
        const float to = float(entry.playable->m_Time);
        if (!(length > 0.0f) || !(to > from))
            continue;
        // The played span (from, to] in clip time, across as many loops as it covers.
        for (const HarnessClipEvent& event : m_Setup.events[size_t(entry.clip)])
        {
            const float first = constant.m_LoopTime ? std::floor((from - event.time) / length) + 1.0f : 0.0f;
            for (float loop = first;; loop += 1.0f)
            {
                const float at = event.time + loop * length;
                if (at > to)
                    break;
                if (at > from)
                    onEvent(event, entry.clip, entry.weight);
                if (!constant.m_LoopTime)
                    break;
            }
        }
    }
}
