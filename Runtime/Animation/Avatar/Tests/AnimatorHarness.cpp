/*
 * Drives one controller frame by frame outside a full Animator and runs the avatar passes on the
 * result. The harness owns a controller driver, one playable that blends the driver's weighted
 * clips, and a job whose pointers lead to the caller's avatar records and the harness's own
 * settings. A step notes the clip times, advances the driver, evaluates root motion and then the
 * pose, runs the avatar steps for a human, fires events and records the frame. Both evaluation
 * passes, the events and the dominant clip query rest on the same list of weighted clips, so they
 * agree on what is playing.
 */
#include "Runtime/Animation/Avatar/Tests/AnimatorHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
// The playable tree below the Animator's output, in one node: it samples every clip the driver's
// state mixers weight (per layer, the current side and the next side, each at its state's time)
// and blends their root motion, human poses and bound values by the product of the side's and the
// clip's weight and the layer's share: a layer overrides the layers below it by its weight, as an
// override layer without a mask does. The state machine step has already set each clip playable's
// time and previous time.
class HarnessStatePlayable final : public AnimatorOutputPlayable
{
public:
    // Keeps references to all it is given, so the driver, controller, clips, bindings and
    // allocator must outlive the playable. One Sampling is pushed per clip, even for a clip
    // without data, so that a clip's index in the set is also its index in m_Sampling. The null
    // cache of an empty entry tells the passes to skip that clip.
    HarnessStatePlayable(ControllerDriver& driver, const ControllerConstant& controller, const AnimationSet& clips,
        const std::vector<std::vector<NamedCurveValue>>& bindings, BlobAllocator& allocator)
        : m_Driver(driver), m_Controller(controller), m_Clips(clips), m_Bindings(bindings), m_Allocator(allocator)
    {
        for (uint32_t i = 0; i < clips.m_ClipCount; ++i)
        {
            const ClipMuscleConstant* muscle = clips.m_Clips[i].m_Clip;
            Sampling sampling;
            if (muscle != nullptr && !muscle->m_Clip.IsNull())
            {
                sampling.cache = CreateClipSampleCache(*muscle->m_Clip, allocator);
                // The extra float keeps the buffer from being empty for a clip without curves, so
                // data() points at a real element.
                sampling.previous.assign(size_t(muscle->m_Clip->GetCurveCount()) + 1, 0.0f);
                sampling.current.assign(sampling.previous.size(), 0.0f);
            }
            m_Sampling.push_back(std::move(sampling));
        }
        // Sized once here; WeightedClips writes the shares by layer index without resizing.
        m_Shares.resize(controller.m_LayerCount);
    }
    ~HarnessStatePlayable() override
    {
        for (Sampling& sampling : m_Sampling)
            DestroyClipSampleCache(sampling.cache, m_Allocator);
    }

    // One clip's part in the frame. The playable belongs to the driver's mixers, so entries are
    // gathered anew for each use and not kept across steps.
    struct WeightedClip
    {
        FakeClipPlayable* playable;
        // Index into the animation set, and equally into the samplings, the bindings and the
        // setup's events.
        int32_t clip;
        // Layer share times side weight times clip weight: 0.5 * 0.4 * 0.5 gives 0.1.
        float weight;
        /// The playable's time before this frame's step set it, in seconds.
        double previousTime;
        uint32_t layer;
    };

    /// Keeps every clip playable's time before the controller step moves it: as a clip playable
    /// does when its time is set, the motion and the events are those between the two.
    void RememberTimes()
    {
        // Times are keyed by the playable's address and replaced as a whole, so this must run
        // before each controller step and not after it.
        m_Before.clear();
        for (uint32_t l = 0; l < m_Controller.m_LayerCount; ++l)
        {
            FakeStateMixer* mixer = LayerMixer(l);
            if (mixer == nullptr)
                continue;
            for (FakeSidePlayable* side : {&mixer->Current(), &mixer->Next()})
                for (FakeClipPlayable& playable : side->m_Clips)
                    m_Before.emplace_back(&playable, playable.m_Time);
        }
    }
    /// The clips with a positive weight in the output: layer by layer, current side first.
    void WeightedClips(std::vector<WeightedClip>& clips)
    {
        clips.clear();
        // Each layer's share of the output: its own weight (the base layer's is 1), less what the
        // layers above it take.
        float above = 1.0f;
        // Walks from the top layer down, because a layer's share depends on what is left above it.
        // With weights 1, 0.5 and 0.25 from the base up, the top takes 0.25 and leaves 0.75, the
        // middle takes 0.375 and leaves 0.375, and the base takes that rest. The test decrements
        // after comparing, so the unsigned index ends at 0 without wrapping in the body.
        for (uint32_t l = m_Controller.m_LayerCount; l-- > 0;)
        {
            const float weight = l == 0 ? 1.0f : std::clamp(m_Driver.LayerMixerWeight(l), 0.0f, 1.0f);
            // A layer without a mixer gets no share and takes none from the layers below it.
            m_Shares[l] = LayerMixer(l) != nullptr ? weight * above : 0.0f;
            above *= 1.0f - (LayerMixer(l) != nullptr ? weight : 0.0f);
        }
        for (uint32_t l = 0; l < m_Controller.m_LayerCount; ++l)
        {
            FakeStateMixer* mixer = LayerMixer(l);
            // Written as a negated comparison so that a NaN weight is dropped along with zero and
            // negative ones.
            if (mixer == nullptr || !(m_Shares[l] > 0.0f))
                continue;
            for (int side = 0; side < 2; ++side)
            {
                const float sideWeight = m_Shares[l] * mixer->GetInputWeight(uint32_t(side));
                FakeSidePlayable& playables = side == 0 ? mixer->Current() : mixer->Next();
                if (!(sideWeight > 0.0f))
                    continue;
                // The last input of a side is not read as a clip. Adding to i, not subtracting
                // from the count, keeps a side with no inputs from wrapping round.
                for (uint32_t i = 0; i + 1 < playables.GetInputCount(); ++i)
                {
                    FakeClipPlayable& playable = playables.Clip(i);
                    const float weight = sideWeight * playables.GetInputWeight(i);
                    if (!(weight > 0.0f) || playable.m_Clip == nullptr)
                        continue;
                    // A playable with no remembered time counts as standing still: previous equals
                    // current, so its motion span is empty and it fires no events.
                    double previous = playable.m_Time;
                    for (const auto& [remembered, time] : m_Before)
                        if (remembered == &playable)
                            previous = time;
                    // The pointer difference is a valid index because the playable's m_Clip must
                    // point into the array of this same animation set.
                    clips.push_back(WeightedClip{&playable, int32_t(playable.m_Clip - m_Clips.m_Clips), weight, previous, l});
                }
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
        // The body moves by the base layer alone, at its full weight: the layers above it stand for
        // upper-body layers, whose masks leave the root out.
        const float baseShare = m_Shares.empty() ? 0.0f : m_Shares[0];
        // Taken by value, since the weight is rescaled below and the shared list should keep the
        // layered one.
        for (WeightedClip entry : clips)
        {
            if (entry.layer != 0 || !(baseShare > 0.0f))
                continue;
            // Takes the layer share back out: a base clip listed at 0.25 under a base share of 0.5
            // counts as 0.5 for the body.
            entry.weight /= baseShare;
            const ClipMuscleConstant& constant = *m_Clips.m_Clips[entry.clip].m_Clip;
            // The current and next side can play the same clip and then share this sampling, so
            // each entry's samples must be used up before the next entry is sampled.
            Sampling& sampling = m_Sampling[size_t(entry.clip)];
            if (sampling.cache == nullptr)
                continue;
            const float length = constant.m_StopTime - constant.m_StartTime;
            // The times below are divided by the length, so a clip of zero or negative length is
            // left out.
            if (!(length > 0.0f))
                continue;
            ClipEvaluationInput input;
            // Normalised time keeps its whole loops: 3 seconds into a 2 second clip is 1.5,
            // half-way through the second loop. Sample does the mapping into the clip's range.
            input.time = float(entry.playable->m_Time) / length;
            input.previousTime = float(entry.previousTime) / length;
            Sample(constant, sampling, input.previousTime, sampling.previous.data());
            Sample(constant, sampling, input.time, sampling.current.data());
            // The call below needs its leading :: to reach the free function, which this method's
            // own name would otherwise hide.
            RootMotionOutput clipMotion;
            ::EvaluateRootMotion(constant, input, sampling.previous.data(), sampling.current.data(), clipMotion, settings.isHuman);
            // The passes expect the step's motion, not its rate, unless velocities are blended.
            const bool keepRates = context.input != nullptr && context.input->linearVelocityBlending != 0;
            // With weight 0.5, a velocity of 2 and a clip step of 0.1 s, the blend gains 0.1 of
            // motion, or 1.0 when rates are kept.
            const float scale = keepRates ? entry.weight : entry.weight * clipMotion.deltaTime.x;
            motion.deltaTime.x += entry.weight * clipMotion.deltaTime.x;
            motion.velocity.x += scale * clipMotion.velocity.x;
            motion.velocity.y += scale * clipMotion.velocity.y;
            motion.velocity.z += scale * clipMotion.velocity.z;
            motion.angularVelocity.x += scale * clipMotion.angularVelocity.x;
            motion.angularVelocity.y += scale * clipMotion.angularVelocity.y;
            motion.angularVelocity.z += scale * clipMotion.angularVelocity.z;
            // Set once a clip has really contributed; a frame in which every clip is skipped
            // leaves the flag as it came in.
            output.hasRootMotion = 1;
        }
    }

    // Samples each weighted clip once and feeds that one buffer to both blends, the bound values
    // and the human pose. Either blend may be off: values need the output's arrays and some
    // bindings, the pose needs a human avatar and a pose to write to.
    void EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext&, AnimatorNodeResult& target) override
    {
        AnimationNodeOutput& output = *target.output;
        const bool human = settings.isHuman && !output.humanPose.IsNull();
        const bool values = !output.values.IsNull() && !output.valueMask.IsNull() && !m_Bindings.empty();
        if (!human && !values)
            return;
        std::vector<WeightedClip>& clips = m_Weighted;
        // Gathered again because m_Weighted is scratch space shared with the root motion pass.
        WeightedClips(clips);
        if (human)
            HumanPoseBlendBegin(*output.humanPose);
        // Sums only the clips that reached the human blend. Skipped clips add nothing here, so the
        // end of the blend is told the weight that was really accumulated.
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
            // A pose belongs to one instant, so both ends of the span are the same time and the
            // same samples serve as previous and current below.
            input.previousTime = input.time;
            Sample(constant, sampling, input.time, sampling.current.data());
            if (values && size_t(entry.clip) < m_Bindings.size())
                AccumulateValues(m_Bindings[size_t(entry.clip)], sampling.current.data(), entry.weight, *output.values,
                    *output.valueMask, settings.defaultValues);
            if (!human)
                continue;
            // The human pose evaluation takes the clip's root motion as an input, so it is worked
            // out here for this instant, apart from the blended motion of the other pass.
            RootMotionOutput clipMotion;
            ::EvaluateRootMotion(constant, input, sampling.current.data(), sampling.current.data(), clipMotion, true);
            HumanPose clipPose;
            HumanPoseClear(clipPose);
            EvaluateClipHumanPose(constant, input, sampling.current.data(), clipMotion, clipPose);
            HumanPoseBlendAccumulate(*output.humanPose, clipPose, entry.weight);
            weightSum += entry.weight;
        }
        if (values)
            EndValues(*output.values);
        if (human)
        {
            HumanPoseBlendEnd(*output.humanPose, weightSum);
            // Set for a human output even if no clip had weight, in which case the blend was ended
            // with a sum of 0.
            output.hasHumanPose = 1;
        }
    }

private:
    struct Sampling
    {
        ClipSampleCache* cache = nullptr;
        std::vector<float> previous;
        std::vector<float> current;
    };

    // Samples a clip at a normalised time that may lie outside 0 to 1; ComputeClipTime turns it
    // into a time in the clip by its loop flag, range and cycle offset. The cache must exist,
    // which the callers check first.
    static void Sample(const ClipMuscleConstant& constant, Sampling& sampling, float normalized, float* values)
    {
        // Filled in for ComputeClipTime's sake; sampling needs just the time it returns.
        float position = 0.0f, cycles = 0.0f;
        const float time = ComputeClipTime(constant.m_LoopTime, position, cycles, normalized < 0.0f, normalized,
            constant.m_StartTime, constant.m_StopTime, constant.m_CycleOffset, 1.0f);
        SampleClip(*constant.m_Clip, time, *sampling.cache, values);
    }

    // The mixer of layer `l`'s state machine and motion set; null when the driver has none.
    FakeStateMixer* LayerMixer(uint32_t l) const
    {
        const LayerConstant* layer = m_Controller.GetLayer(l);
        // The index is checked before the driver is asked for the mixer, so a layer naming a state
        // machine that the memory does not hold is treated as having none.
        if (layer == nullptr || layer->m_StateMachineIndex >= m_Driver.Memory().m_StateMachineCount)
            return nullptr;
        return &m_Driver.Mixer(layer->m_StateMachineIndex, layer->m_StateMachineMotionSetIndex);
    }

    // Adds one clip's bound values at `weight` into the output. A value's first clip this frame
    // replaces what the output held; a rotation is turned into the first one's hemisphere before it
    // is added, so that two clips near the same rotation do not cancel out.
    void AccumulateValues(const std::vector<NamedCurveValue>& bindings, const float* sampled, float weight,
        ValueArray& values, ValueArrayMask& mask, const ValueArray* defaults)
    {
        for (const NamedCurveValue& binding : bindings)
        {
            // Bindings read from a file may name values the layout does not have.
            const size_t count = binding.kind == kValueTypePosition ? values.m_Positions.size()
                : binding.kind == kValueTypeQuaternion             ? values.m_Quaternions.size()
                : binding.kind == kValueTypeScale                  ? values.m_Scales.size()
                                                                   : values.m_Floats.size();
            if (binding.index >= count)
                continue;
            float v[4];
            // These three pointers let positions, rotations and scales share the blending code
            // after the switch.
            const BlobFloat4* start = nullptr;
            BlobFloat4* target = nullptr;
            uint8_t* written = nullptr;
            switch (binding.kind)
            {
                case kValueTypePosition:
                    target = &values.m_Positions[binding.index];
                    written = &mask.m_Positions[binding.index];
                    start = defaults != nullptr ? &defaults->m_Positions[binding.index] : nullptr;
                    break;
                case kValueTypeQuaternion:
                    target = &values.m_Quaternions[binding.index];
                    written = &mask.m_Quaternions[binding.index];
                    start = defaults != nullptr ? &defaults->m_Quaternions[binding.index] : nullptr;
                    break;
                case kValueTypeScale:
                    target = &values.m_Scales[binding.index];
                    written = &mask.m_Scales[binding.index];
                    start = defaults != nullptr ? &defaults->m_Scales[binding.index] : nullptr;
                    break;
                default:
                {
                    // Floats use the first curve alone and are finished here; the continue moves
                    // on to the next binding, past the four-component code.
                    float& value = values.m_Floats[binding.index];
                    uint8_t& floatWritten = mask.m_Floats[binding.index];
                    if (!floatWritten)
                        value = 0.0f;
                    value += weight * sampled[binding.curves[0]];
                    floatWritten = 1;
                    AddWeight(binding, weight);
                    continue;
                }
            }
            // Without defaults a missing component is 0, except a rotation's w, which is 1 so that
            // the fallback is the identity.
            const BlobFloat4 fallback = start != nullptr ? *start : BlobFloat4{0.0f, 0.0f, 0.0f, binding.kind == kValueTypeQuaternion ? 1.0f : 0.0f};
            const float fallbacks[4] = {fallback.x, fallback.y, fallback.z, fallback.w};
            // A negative curve index marks a component the clip does not animate. A position with
            // just a y curve thus takes x and z from the defaults, at the clip's weight.
            for (int c = 0; c < 4; ++c)
                v[c] = binding.curves[c] >= 0 ? sampled[binding.curves[c]] : fallbacks[c];
            // The mask decides whether a clip is the first, so it must be clear when the frame's
            // blend starts. For a later rotation, with the sum at w = 0.5 and a sample of w = -1,
            // the dot product is -0.5; the sample is flipped, and at weight 0.5 the sum becomes 1
            // and not 0.
            if (!*written)
                *target = BlobFloat4{0.0f, 0.0f, 0.0f, 0.0f};
            else if (binding.kind == kValueTypeQuaternion &&
                     target->x * v[0] + target->y * v[1] + target->z * v[2] + target->w * v[3] < 0.0f)
                for (float& c : v)
                    c = -c;
            target->x += weight * v[0];
            target->y += weight * v[1];
            target->z += weight * v[2];
            target->w += weight * v[3];
            *written = 1;
            AddWeight(binding, weight);
        }
    }
    // The weight a value has gathered this frame, remembered for EndValues.
    void AddWeight(const NamedCurveValue& binding, float weight)
    {
        const uint32_t kind = KindSlot(binding.kind);
        std::vector<float>& weights = m_ValueWeights[kind];
        // Grows on demand, as the number of values of each kind is not known up front.
        if (weights.size() <= binding.index)
            weights.resize(binding.index + 1, 0.0f);
        // A weight of 0 means not yet touched this frame, so each value is listed once. This holds
        // because WeightedClips passes on positive weights only and EndValues sets the weights
        // back to 0.
        if (weights[binding.index] == 0.0f)
            m_Touched.emplace_back(kind, binding.index);
        weights[binding.index] += weight;
    }
    static uint32_t KindSlot(uint32_t kind)
    {
        // Slot 3 takes every kind that is not one of the other three, matching the default case of
        // AccumulateValues; EndValues relies on 3 meaning floats.
        return kind == kValueTypePosition ? 0 : kind == kValueTypeQuaternion ? 1 : kind == kValueTypeScale ? 2 : 3;
    }
    // Ends the value blend: each sum over the weight of the clips that wrote it (values no clip
    // drives keep what the passes gave them), rotations normalised.
    void EndValues(ValueArray& values)
    {
        for (const auto& [kind, index] : m_Touched)
        {
            float& weight = m_ValueWeights[kind][index];
            // Gives the average over the clips that drive the value: 4 and 2 at weight 0.25 each
            // sum to 1.5, and over 0.5 that is 3. The clips that leave the value out do not pull
            // on it.
            const float inverse = weight > 0.0f ? 1.0f / weight : 1.0f;
            // Zeroed for the next frame; the vector keeps its size.
            weight = 0.0f;
            if (kind == 3)
            {
                values.m_Floats[index] *= inverse;
                continue;
            }
            BlobFloat4& v = kind == 0 ? values.m_Positions[index] : kind == 1 ? values.m_Quaternions[index] : values.m_Scales[index];
            float scale = inverse;
            if (kind == 1)
            {
                // A sum of different unit rotations is shorter than its weight, so it is divided
                // by its own length. Half identity and half 90 degrees about y gives about (0,
                // 0.354, 0, 0.854) of length 0.924, which normalises to 45 degrees.
                const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
                // A zero, NaN or infinite length has no direction to keep, so the rotation falls
                // back to the identity.
                if (!(length > 0.0f) || !std::isfinite(length))
                {
                    v = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
                    continue;
                }
                scale = 1.0f / length;
            }
            v.x *= scale;
            v.y *= scale;
            v.z *= scale;
            v.w *= scale;
        }
        m_Touched.clear();
    }

    ControllerDriver& m_Driver;
    const ControllerConstant& m_Controller;
    const AnimationSet& m_Clips;
    const std::vector<std::vector<NamedCurveValue>>& m_Bindings;
    BlobAllocator& m_Allocator;
    std::vector<Sampling> m_Sampling;
    // Scratch list of the two passes, refilled by each; kept as a member to reuse its storage.
    std::vector<WeightedClip> m_Weighted;
    std::vector<float> m_Shares;
    // Gathered weights by KindSlot, then by value index; all zero between frames.
    std::vector<float> m_ValueWeights[4];
    // Pairs of KindSlot and value index, for the values EndValues has to finish.
    std::vector<std::pair<uint32_t, uint32_t>> m_Touched;
    std::vector<std::pair<const FakeClipPlayable*, double>> m_Before;
};

AnimatorHarness::AnimatorHarness(const AnimatorHarnessSetup& setup, BlobAllocator& allocator)
    : m_Setup(setup), m_Allocator(allocator), m_Recorder(kMemAnimation)
{
    // The driver comes first because the playable holds a reference to it.
    m_Driver = std::make_unique<ControllerDriver>(*setup.controller, setup.clips, allocator);
    m_Driver->Prepare();
    m_Playable = std::make_unique<HarnessStatePlayable>(*m_Driver, *setup.controller, *setup.clips, m_Setup.bindings, allocator);
    // The same default values serve the evaluation settings and, through them, the components that
    // clips leave out.
    m_Defaults = CreateValueArray(*setup.values, allocator);
    m_Settings.values = setup.values;
    m_Settings.defaultValues = m_Defaults;
    m_Settings.hasRootMotion = true;
    m_Settings.isHuman = setup.isHuman;
    m_Settings.allOutputs = &m_AllOutputs;
    m_Entry = AnimatorOutputEntry{1.0f, m_Playable.get(), &m_SlotVersion, m_SlotVersion};
    // The job and the settings point at members of this object, so a harness that was copied or
    // moved would leave them aimed at the old one.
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
    // Members are destroyed after this body, and the playable then returns its clip caches to the
    // same allocator, which must therefore outlive the harness.
    BlobFree(m_Defaults, m_Allocator);
}

void AnimatorHarness::StartRecording(int32_t frameCount)
{
    // The recorder is set up before the flag lets Step write to it; the first frame recorded is
    // that of the next step.
    m_Recorder.Init(frameCount);
    m_Recording = true;
}

// Compares entries one by one, without summing a clip that plays on two sides: clip 0 at 0.3 twice
// loses to clip 1 at 0.4. On a tie the first listed wins, so lower layers and the current side
// come first. Gives -1 when nothing has weight.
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
    // Has to come before the driver's step, which overwrites the clip times; later, each span
    // would be empty and no motion or event would come out.
    m_Playable->RememberTimes();
    m_Driver->Step(deltaTime);
    // The setup's input and memory are required, while the avatar and workspace may be null, in
    // which case the avatar steps are skipped.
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
    // Events fire once the pose is complete, so a handler sees this frame's result, and before
    // recording, so what it changes in the memories is recorded too.
    FireEvents();
    if (m_Recording)
        m_Recorder.RecordFrame(*m_Setup.memory, &m_Driver->Memory(), deltaTime);
}

// Runs the same three passes with either kind of maths. Their order matters, as they share the
// output, memory and workspace: the retarget comes first, IK works on its result, and the skeleton
// pose is written last.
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
    // A list of its own, so that the handler called below cannot disturb the one being walked.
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
        // A clip that stood still or whose time went back fires nothing this frame.
        if (!(length > 0.0f) || !(to > from))
            continue;
        // The played span (from, to] in clip time, across as many loops as it covers.
        for (const NamedClipEvent& event : m_Setup.events[size_t(entry.clip)])
        {
            // Finds the first loop whose event lies after `from`. For a 1 s clip with an event at
            // 0.5, playing from 0.4 to 2.6 starts at loop 0 and fires at 0.5, 1.5 and 2.5.
            // Starting at exactly 0.5 gives loop 1, so an event already fired at the end of the
            // last step is not repeated.
            const float first = constant.m_LoopTime ? std::floor((from - event.time) / length) + 1.0f : 0.0f;
            for (float loop = first;; loop += 1.0f)
            {
                const float at = event.time + loop * length;
                if (at > to)
                    break;
                // Needed for a clip that does not loop, which starts at loop 0 even when its event
                // has already passed.
                if (at > from)
                    onEvent(event, entry.clip, entry.weight);
                // Without looping there is one occurrence to test, so time running on past the end
                // brings no repeats.
                if (!constant.m_LoopTime)
                    break;
            }
        }
    }
}
