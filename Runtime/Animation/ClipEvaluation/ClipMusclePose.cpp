/*
 * Maps curve values to a human pose through the slot table, and prepares the data that evaluation
 * later needs from the clip's two ends. Sampled values and stored start values share one mapping.
 * The preparation functions each create a sampler with a single value buffer, so every sample
 * overwrites the one before. BuildClipMuscleStartStop has to run first: ComputeClipAverageSpeed
 * reads the start root it stores, and EvaluateClipHumanPose adds its delta pose.
 */
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"

#include <cmath>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Animation/Math/XformMath.h"

namespace
{

// `valueOf` turns a value index into a number and is not called for an absent slot, so it need not
// handle negative indices.
template<typename ValueOf>
void SlotsToHumanPose(const ClipMuscleConstant& constant, ValueOf valueOf, HumanPose& pose)
{
    const auto value = [&](uint32_t slot, float absent) {
        const int32_t index = constant.m_IndexArray[slot];
        return index < 0 ? absent : valueOf(uint32_t(index));
    };
    const auto transform = [&](uint32_t first, Xform& x) {
        x.t = BlobFloat3{value(first, 0.0f), value(first + 1, 0.0f), value(first + 2, 0.0f), 0.0f};
        // An absent rotation becomes (0, 0, 0, 1), the identity, because only w defaults to 1.
        // Normalizing is needed since the four curves are interpolated independently.
        x.q = QuaternionNormalize(
            BlobFloat4{value(first + 3, 0.0f), value(first + 4, 0.0f), value(first + 5, 0.0f), value(first + 6, 1.0f)});
    };
    transform(kMuscleBindingRootBegin, pose.m_RootX);
    // No slot carries scale, so the root's is set here; the goals keep the scale the pose came
    // with.
    pose.m_RootX.s = BlobFloat3{1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        transform(kMuscleBindingGoalBegin + 7 * g, pose.m_GoalArray[g].m_X);
    for (uint32_t i = 0; i < HumanPose::kMuscleDoFCount; ++i)
        pose.m_DoFArray[i] = value(kMuscleBindingMuscleBegin + i, 0.0f);
    for (uint32_t i = 0; i < HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = value(kMuscleBindingLeftFingerBegin + i, 0.0f);
        pose.m_RightHandPose.m_DoFArray[i] = value(kMuscleBindingRightFingerBegin + i, 0.0f);
    }
    for (uint32_t i = 0; i < HumanPose::kTranslationDoFCount; ++i)
        pose.m_TDoFArray[i] = BlobFloat3{value(kMuscleBindingTDoFBegin + 3 * i, 0.0f), value(kMuscleBindingTDoFBegin + 3 * i + 1, 0.0f),
            value(kMuscleBindingTDoFBegin + 3 * i + 2, 0.0f), 0.0f};
}

// The clip's values at chosen times, through records of its own.
class ClipSampling
{
public:
    ClipSampling(const ClipMuscleConstant& constant, BlobAllocator& allocator)
        : m_Clip(constant.m_Clip.Get()), m_Allocator(allocator)
    {
        if (m_Clip == nullptr)
            return;
        m_Cache = CreateClipSampleCache(*m_Clip, allocator);
        m_Values = CreateClipSampleValues(*m_Clip, allocator);
    }
    ~ClipSampling()
    {
        DestroyClipSampleValues(m_Values, m_Allocator);
        DestroyClipSampleCache(m_Cache, m_Allocator);
    }
    // A missing clip counts as ready. Check this before calling At, which dereferences the records
    // of an existing clip.
    bool IsReady() const { return m_Clip == nullptr || (m_Cache != nullptr && m_Values != nullptr); }
    /// The values at `time` (null for a clip without curves: every slot then reads absent).
    const float* At(float time)
    {
        if (m_Clip == nullptr || m_Values->m_Values == nullptr)
            return nullptr;
        SampleClip(*m_Clip, time, *m_Cache, m_Values->m_Values);
        return m_Values->m_Values;
    }
    uint64_t GetCount() const { return m_Clip != nullptr ? m_Clip->GetCurveCount() : 0; }

private:
    const Clip* m_Clip;
    BlobAllocator& m_Allocator;
    ClipSampleCache* m_Cache = nullptr;
    ClipSampleValues* m_Values = nullptr;
};

// A null value array (a clip without curves) reads every slot as absent.
const float kNoValue = 0.0f;

Xform ReadXformOrNeutral(const ClipMuscleConstant& constant, const float* values, uint32_t first)
{
    // Only one float lies behind kNoValue, so this relies on no slot having an index when there
    // are no values.
    return ReadCurveXform(constant, values != nullptr ? values : &kNoValue, first);
}

// The first pose is converted before the second time is sampled, since both samples land in the
// same buffer. Without values both poses stay cleared.
void PosesAt(const ClipMuscleConstant& constant, ClipSampling& sampling, float timeA, float timeB, HumanPose& a,
    HumanPose& b)
{
    HumanPoseClear(a);
    HumanPoseClear(b);
    if (const float* values = sampling.At(timeA))
        ClipValuesToHumanPose(constant, values, a);
    if (const float* values = sampling.At(timeB))
        ClipValuesToHumanPose(constant, values, b);
}
} // namespace

void ClipValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    SlotsToHumanPose(constant, [values](uint32_t index) { return values[index]; }, pose);
}

void ClipStartValuesToHumanPose(const ClipMuscleConstant& constant, HumanPose& pose)
{
    SlotsToHumanPose(constant, [&constant](uint32_t index) { return constant.m_ValueArrayDelta[index].m_Start; }, pose);
}

void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* values,
    const RootMotionOutput& rootMotion, HumanPose& pose)
{
    float position = 0.0f, cycles = 0.0f;
    ComputeClipTime(constant.m_LoopTime, position, cycles, input.time < 0.0f, input.time, constant.m_StartTime,
        constant.m_StopTime, constant.m_CycleOffset + input.cycleOffset, input.speed);
    ClipValuesToHumanPose(constant, values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        HumanPose loop;
        HumanPoseClear(loop);
        // The delta is the start pose relative to the stop pose, faded in with the position so
        // that the end meets the beginning. A muscle that starts at 0.2 and stops at 0.5 has a
        // delta of -0.3: nothing is added at position 0, and at position 1 the result is 0.5 - 0.3
        // = 0.2.
        HumanPoseWeight(loop, constant.m_DeltaPose, position);
        HumanPoseAdd(pose, pose, loop);
    }
    // Two mirrorings cancel out, so the pose is mirrored only when exactly one of the two flags is
    // set.
    if (input.mirror != constant.m_Mirror)
        HumanPoseMirror(pose);
    // Mirrored first, so the root always comes from the root motion.
    pose.m_RootX = rootMotion.rootX;
    // The goals are stored relative to the root, so this must follow the assignment of the new
    // root.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = XformMultiply(pose.m_RootX, goal.m_X);
}

bool BuildClipMuscleStartStop(ClipMuscleConstant& constant, bool withHuman, BlobAllocator& allocator)
{
    ClipSampling sampling(constant, allocator);
    if (!sampling.IsReady())
        return false;
    const uint64_t count = sampling.GetCount();
    // When this is null the count is 0, so the loop below does not read through it.
    const float* start = sampling.At(constant.m_StartTime);
    // The start values are kept before the same records are sampled again.
    for (uint32_t i = 0; i < constant.m_ValueArrayDelta.size() && i < count; ++i)
        constant.m_ValueArrayDelta[i].m_Start = start[i];
    constant.m_StartX = ReadXformOrNeutral(constant, start, kMuscleBindingRootBegin);
    // Converted even without `withHuman`, and before the stop time is sampled into the same
    // buffer.
    HumanPose startPose;
    HumanPoseClear(startPose);
    if (start != nullptr)
        ClipValuesToHumanPose(constant, start, startPose);
    const float* stop = sampling.At(constant.m_StopTime);
    for (uint32_t i = 0; i < constant.m_ValueArrayDelta.size() && i < count; ++i)
        constant.m_ValueArrayDelta[i].m_Stop = stop[i];
    constant.m_StopX = ReadXformOrNeutral(constant, stop, kMuscleBindingRootBegin);
    if (withHuman)
    {
        HumanPose stopPose;
        HumanPoseClear(stopPose);
        if (stop != nullptr)
            ClipValuesToHumanPose(constant, stop, stopPose);
        // Start relative to stop, in this order, because evaluation adds the result to the clip's
        // pose.
        HumanPoseSub(constant.m_DeltaPose, startPose, stopPose);
        constant.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
        constant.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
    }
    return true;
}

// On failure the outputs are left untouched.
bool ComputeClipDeltaPose(const ClipMuscleConstant& constant, HumanPose& deltaPose, Xform& rootA, Xform& rootB,
    Xform& leftFootA, Xform& rightFootA, float timeA, float timeB, BlobAllocator& allocator)
{
    ClipSampling sampling(constant, allocator);
    if (!sampling.IsReady())
        return false;
    HumanPose a, b;
    PosesAt(constant, sampling, timeA, timeB, a, b);
    HumanPoseSub(deltaPose, a, b);
    rootA = a.m_RootX;
    rootB = b.m_RootX;
    leftFootA = a.m_GoalArray[0].m_X;
    rightFootA = a.m_GoalArray[1].m_X;
    return true;
}

// Sums the velocity between neighbouring samples and divides by the number of intervals. Fails
// without changing the constant when `steps` is 0 or the sampler has no room.
bool ComputeClipAverageSpeed(ClipMuscleConstant& constant, uint32_t steps, BlobAllocator& allocator)
{
    if (steps == 0)
        return false;
    ClipSampling sampling(constant, allocator);
    if (!sampling.IsReady())
        return false;
    const bool motion = constant.HasMotionCurves();
    BlobFloat4 offsetQ = ClipOrientationOffset(constant.m_OrientationOffsetY);
    // Takes the clip's starting rotation out of the offset, so m_StartX must already be filled in.
    if (constant.m_KeepOriginalOrientation)
        offsetQ = QuaternionNormalize(QuaternionMultiply(offsetQ, QuaternionConjugate(constant.m_StartX.q)));
    const float step = (constant.m_StopTime - constant.m_StartTime) / float(steps);
    BlobFloat3 speed{};
    float angular = 0.0f;
    Xform previous;
    // The first sample only provides `previous`. With 4 steps from 0 to 1 the samples are at 0,
    // 0.25, 0.5, 0.75 and 1, which gives four differences.
    for (uint32_t i = 0; i <= steps; ++i)
    {
        const float* values = sampling.At(constant.m_StartTime + float(i) * step);
        Xform m = ReadXformOrNeutral(constant, values, motion ? 0 : kMuscleBindingRootBegin);
        if (!motion)
        {
            // With orientation loop blending every sample gets the start rotation, so the yaw does
            // not change between samples and adds no angular speed.
            const BlobFloat4 r = constant.m_LoopBlendOrientation ? constant.m_StartX.q : m.q;
            m.q = QuaternionNormalize(QuaternionMultiply(offsetQ, ProjectToYaw(r)));
        }
        if (i != 0)
        {
            // Expressed in the frame of the previous sample, so a clip walking in a circle still
            // averages to forward speed.
            Xform d = XformInverseMultiply(previous, m);
            if (constant.m_Mirror)
            {
                // Reflects the step across the x axis: x changes sign, and so do the rotation
                // parts about y and z.
                d.t.x = -d.t.x;
                d.q.y = -d.q.y;
                d.q.z = -d.q.z;
            }
            // Keeps the division finite near a half turn, where w approaches 0.
            const float w = std::fabs(d.q.w) < 1e-6f ? 1e-6f : d.q.w;
            speed = Float3Add(speed, Float3Scale(d.t, 1.0f / step));
            // Twice the arctangent of y / w is the yaw in radians. For a quarter turn y and w are
            // equal, so it is 2 * 0.785 = 1.57, then divided by the interval's length.
            angular += 2.0f * FastAtan(d.q.y / w) / step;
        }
        previous = m;
    }
    constant.m_AverageAngularSpeed = angular / float(steps);
    speed = Float3Scale(speed, 1.0f / float(steps));
    if (constant.m_LoopBlendPositionXZ)
    {
        speed.x = 0.0f;
        speed.z = 0.0f;
    }
    if (constant.m_LoopBlendPositionY)
        speed.y = 0.0f;
    constant.m_AverageSpeed = speed;
    return true;
}
