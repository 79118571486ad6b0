// What scripts read and steer of an Animator's pose between the evaluation steps: the root and
// body, the four IK goals with their hints, the look-at, the target of the frame, target matching,
// and the recorder's record and playback modes. Everything lives in the main evaluation record;
// an Animator whose record is not built (or not human, for the human parts) answers neutrally and
// ignores writes. Main thread.
#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"

namespace
{
constexpr int32_t kIKGoalCount = 4;
constexpr int32_t kFirstGoalTargetIndex = 2;
constexpr int32_t kLastTargetIndex = 5;

Vector3f PoseVector(const BlobFloat3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

BlobFloat3 PoseBlob(const Vector3f& v)
{
    return BlobFloat3{v.x, v.y, v.z, 0.0f};
}

Quaternionf PoseQuaternion(const BlobFloat4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

BlobFloat4 PoseBlob(const Quaternionf& q)
{
    return BlobFloat4{q.x, q.y, q.z, q.w};
}

// Normalized, or the identity when too short to have a direction.
Quaternionf PoseUnitOrIdentity(const Quaternionf& q)
{
    const float length = SqrMagnitude(q);
    return length > 1e-30f ? q / std::sqrt(length) : Quaternionf::kIdentity;
}

bool IsIKGoalIndex(int32_t goal)
{
    return goal >= 0 && goal < kIKGoalCount;
}

// The goal's fixed offset between the stored and the script-facing rotation.
Quaternionf IKGoalOffset(int32_t goal)
{
    return PoseQuaternion(HumanGoalAxisQ(goal));
}

// The record's human pose, when the main record is built on a humanoid avatar.
HumanPose* BuiltHumanPose(const AnimatorEvaluation& evaluation)
{
    if (!evaluation.m_Built || evaluation.m_AvatarConstant == nullptr || evaluation.m_PoseMemory == nullptr ||
        !AvatarIsHumanoid(*evaluation.m_AvatarConstant))
        return nullptr;
    return evaluation.m_PoseMemory->humanPose.Get();
}

HumanGoal* BuiltHumanGoal(const AnimatorEvaluation& evaluation, int32_t goal)
{
    HumanPose* pose = IsIKGoalIndex(goal) ? BuiltHumanPose(evaluation) : nullptr;
    return pose != nullptr ? &pose->m_GoalArray[size_t(goal)] : nullptr;
}
} // namespace

Vector3f Animator::GetRootPosition() const
{
    const AvatarMemory* scratch = m_Evaluation.m_Built ? m_Evaluation.m_Scratch : nullptr;
    return scratch != nullptr ? PoseVector(scratch->m_AvatarX.t) : Vector3f();
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (m_Evaluation.m_Built && m_Evaluation.m_Scratch != nullptr)
        m_Evaluation.m_Scratch->m_AvatarX.t = PoseBlob(position);
}

Quaternionf Animator::GetRootRotation() const
{
    const AvatarMemory* scratch = m_Evaluation.m_Built ? m_Evaluation.m_Scratch : nullptr;
    return scratch != nullptr ? PoseUnitOrIdentity(PoseQuaternion(scratch->m_AvatarX.q)) : Quaternionf::kIdentity;
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (m_Evaluation.m_Built && m_Evaluation.m_Scratch != nullptr)
        m_Evaluation.m_Scratch->m_AvatarX.q = PoseBlob(rotation);
}

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = BuiltHumanPose(m_Evaluation);
    return pose != nullptr ? PoseVector(pose->m_RootX.t) : Vector3f();
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = BuiltHumanPose(m_Evaluation))
        pose->m_RootX.t = PoseBlob(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    // A generic or unbuilt Animator has no body: the all-zero rotation tells scripts so.
    const HumanPose* pose = BuiltHumanPose(m_Evaluation);
    return pose != nullptr ? PoseUnitOrIdentity(PoseQuaternion(pose->m_RootX.q)) : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (HumanPose* pose = BuiltHumanPose(m_Evaluation))
        pose->m_RootX.q = PoseBlob(rotation);
}

Vector3f Animator::GetGoalPosition(int32_t goal) const
{
    const HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal);
    return entry != nullptr ? PoseVector(entry->m_X.t) : Vector3f();
}

void Animator::SetGoalPosition(int32_t goal, const Vector3f& position)
{
    if (HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal))
        entry->m_X.t = PoseBlob(position);
}

Quaternionf Animator::GetGoalRotation(int32_t goal) const
{
    const HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal);
    return entry != nullptr ? PoseUnitOrIdentity(PoseQuaternion(entry->m_X.q) * IKGoalOffset(goal)) : Quaternionf::kIdentity;
}

void Animator::SetGoalRotation(int32_t goal, const Quaternionf& rotation)
{
    if (HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal))
        entry->m_X.q = PoseBlob(PoseUnitOrIdentity(rotation * Conjugate(IKGoalOffset(goal))));
}

float Animator::GetGoalWeightPosition(int32_t goal) const
{
    const HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal);
    return entry != nullptr ? entry->m_WeightT : 0.0f;
}

void Animator::SetGoalWeightPosition(int32_t goal, float weight)
{
    if (HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal))
        entry->m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int32_t goal) const
{
    const HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal);
    return entry != nullptr ? entry->m_WeightR : 0.0f;
}

void Animator::SetGoalWeightRotation(int32_t goal, float weight)
{
    if (HumanGoal* entry = BuiltHumanGoal(m_Evaluation, goal))
        entry->m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int32_t hint) const
{
    const HumanGoal* entry = BuiltHumanGoal(m_Evaluation, hint);
    return entry != nullptr ? PoseVector(entry->m_HintT) : Vector3f();
}

void Animator::SetHintPosition(int32_t hint, const Vector3f& position)
{
    if (HumanGoal* entry = BuiltHumanGoal(m_Evaluation, hint))
        entry->m_HintT = PoseBlob(position);
}

float Animator::GetHintWeightPosition(int32_t hint) const
{
    const HumanGoal* entry = BuiltHumanGoal(m_Evaluation, hint);
    return entry != nullptr ? entry->m_HintWeightT : 0.0f;
}

void Animator::SetHintWeightPosition(int32_t hint, float weight)
{
    if (HumanGoal* entry = BuiltHumanGoal(m_Evaluation, hint))
        entry->m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = BuiltHumanPose(m_Evaluation))
        pose->m_LookAtPosition = PoseBlob(position);
}

void Animator::SetLookAtWeightComponent(int32_t component, float weight)
{
    HumanPose* pose = BuiltHumanPose(m_Evaluation);
    if (pose == nullptr)
        return;
    // The pose keeps {clamp, body, head, eyes}.
    switch (component)
    {
    case 0: pose->m_LookAtWeight.y = weight; break;
    case 1: pose->m_LookAtWeight.z = weight; break;
    case 2: pose->m_LookAtWeight.w = weight; break;
    case 3: pose->m_LookAtWeight.x = weight; break;
    default: break;
    }
}

Quaternionf Animator::GetTargetRotation() const
{
    const AvatarInput* input = m_Evaluation.m_Built ? m_Evaluation.m_FrameInput : nullptr;
    if (input != nullptr && input->targetIndex >= kFirstGoalTargetIndex && input->targetIndex <= kLastTargetIndex)
        return m_TargetRotation * IKGoalOffset(input->targetIndex - kFirstGoalTargetIndex);
    return m_TargetRotation;
}

void Animator::SetTarget(int32_t bodyPart, float normalizedTime)
{
    if (bodyPart < 0 || bodyPart > kLastTargetIndex || !IsInitialized() || m_Evaluation.m_FrameInput == nullptr)
        return;
    m_Evaluation.m_FrameInput->targetIndex = bodyPart;
    m_Evaluation.m_FrameInput->targetNormalizedTime = normalizedTime;
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart, const Vector3f& positionWeight,
    float rotationWeight, float startTime, float targetTime)
{
    if (bodyPart < 0 || bodyPart > kLastTargetIndex || IsMatchingTarget() || !IsInitialized())
        return;
    if (m_InternalControllerPlayable != nullptr && m_InternalControllerPlayable->IsInTransition(0))
        return;
    if (m_Evaluation.m_PoseMemory == nullptr || m_Evaluation.m_PoseMemory->rootMotion.Get() == nullptr ||
        m_Evaluation.m_FrameInput == nullptr)
        return;

    AnimatorStateInfoRecord info{};
    const bool haveState = GetAnimatorStateInfo(0, 0, info);
    // The window is in the state's normalized time: the loop it runs in now, or the next loop
    // when this loop's window is over. The state's time is compared whole with the window moved
    // into its loop, so a state in its fourth loop is not matched against a window of its first.
    const float now = info.normalizedTime;
    const float whole = std::floor(now);
    float start = startTime + whole;
    float end = targetTime + whole;
    if (now > start)
    {
        if (now < end)
            start = now;
        else
        {
            start += 1.0f;
            end += 1.0f;
        }
    }
    if ((!haveState || info.loop == 0) && end < start)
        return;

    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = start;
    m_MatchStateHash = info.fullPathHash;
    m_MatchPosition = position;
    m_MatchRotation = SqrMagnitude(rotation) > 0.0f ? rotation : Quaternionf::kIdentity;
    m_MatchCompletionRequested = false;
    m_Evaluation.m_FrameInput->targetIndex = bodyPart;
    m_Evaluation.m_FrameInput->targetNormalizedTime = start > end ? end + 1.0f : end;
}

void Animator::InterruptMatchTarget(bool completeMatch)
{
    if (completeMatch)
    {
        m_MatchCompletionRequested = true;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchStateHash = -1;
}

namespace
{
constexpr float kMatchTimeTolerance = 1e-4f;
}

void Animator::StepTargetMatch(const Xform& current, const BlobFloat3& origin, Xform& motion, float layerTime, float stateLength)
{
    if (IsMatchingTarget())
    {
        // A match belongs to one state: leaving it (or blending away from it) finishes the match.
        AnimatorStateInfoRecord info{};
        const bool haveState = GetAnimatorStateInfo(0, 0, info);
        const bool sameState = haveState && (m_MatchStateHash == info.fullPathHash || m_MatchStateHash == info.nameHash ||
                                                m_MatchStateHash == info.pathHash);
        if (IsInTransition(0) || !sameState)
            m_MatchCompletionRequested = true;
    }
    if (!IsInitialized() || !IsMatchingTarget() || m_Evaluation.m_PoseMemory == nullptr ||
        m_Evaluation.m_PoseMemory->rootMotion.Get() == nullptr || m_Evaluation.m_FrameInput == nullptr)
        return;
    const float length = stateLength > 0.0f ? stateLength : 1.0f;
    if (layerTime < m_MatchStartTime && !m_MatchCompletionRequested)
        return;

    const float deltaTime = m_Evaluation.m_FrameInput->deltaTime;
    const float target = m_Evaluation.m_FrameInput->targetNormalizedTime;
    const float step = deltaTime / length;
    const float remaining = target - (layerTime - step);
    // The frame that reaches the target time finishes the match, also when the state's summed
    // frame times round a hair short of it: the body or goal is taken where it stands at the
    // target time, and one more frame would move it there from a time already past.
    float share = 1.0f;
    if (!m_MatchCompletionRequested && remaining > step * (1.0f + kMatchTimeTolerance))
        share = std::clamp(step / remaining, 0.0f, 1.0f);

    // Each axis moves its weighted share of the way still to go; the rotation its weighted share.
    const Vector3f at = PoseVector(current.t);
    const Vector3f toGo(m_MatchPosition.x - at.x, m_MatchPosition.y - at.y, m_MatchPosition.z - at.z);
    const Vector3f moved(toGo.x * share * m_MatchPositionWeight.x, toGo.y * share * m_MatchPositionWeight.y,
        toGo.z * share * m_MatchPositionWeight.z);
    const Quaternionf turn = PoseUnitOrIdentity(m_MatchRotation * Conjugate(PoseUnitOrIdentity(PoseQuaternion(current.q))));
    const Quaternionf partial = Slerp(Quaternionf::kIdentity, turn, share * m_MatchRotationWeight);
    motion.q = PoseBlob(PoseUnitOrIdentity(partial * PoseQuaternion(motion.q)));
    // The turn pivots about the matched body or goal rather than the root, so it keeps the place
    // the match gives it: turning the root about itself would swing the body or goal off it.
    const Vector3f root = PoseVector(origin) + PoseVector(motion.t);
    const Vector3f offset = at - root;
    const Vector3f swung = RotateVectorByQuat(partial, offset);
    motion.t = PoseBlob(PoseVector(motion.t) + moved + offset - swung);

    if (share >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateHash = -1;
        m_MatchCompletionRequested = false;
    }
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!m_Evaluation.m_Built)
        return;
    // The recorder copies the controller memory as one block.
    if (GetRuntimeAnimatorController() != nullptr && m_InternalControllerPlayable != nullptr)
        m_InternalControllerPlayable->MakeControllerMemoryContiguous();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder.Init(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    m_RecorderMode = kRecorderOffline;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
        return;
    m_RecorderMode = kRecorderPlayback;
    if (m_InternalControllerPlayable != nullptr)
        m_InternalControllerPlayable->SetInPlayback(true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    m_Speed = m_Speed > 0.0f ? m_Speed : 0.0f;
    if (m_InternalControllerPlayable != nullptr)
        m_InternalControllerPlayable->SetInPlayback(false);
}

void Animator::SetPlaybackTime(float time)
{
    if (!IsInitialized() || m_InternalControllerPlayable == nullptr || m_RecorderMode != kRecorderPlayback)
        return;
    Prepare();
    SeekPlayback(time);
}

void Animator::SeekRecordingBy(float deltaTime)
{
    SeekPlayback(m_Recorder.GetCurrentTime() + deltaTime);
}

void Animator::SeekPlayback(float time)
{
    const AnimatorRecorder::SeekResult frame = m_Recorder.Seek(time);
    if (frame.avatarMemory == nullptr || m_Evaluation.m_Scratch == nullptr)
    {
        m_PlaybackDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    // The scratch is one flat record: the recorded copy always fits in place.
    *m_Evaluation.m_Scratch = *frame.avatarMemory;
    m_PlaybackDelta = time - frame.time;
    if (frame.controllerMemory != nullptr && m_InternalControllerPlayable != nullptr)
        m_InternalControllerPlayable->SetPlaybackControllerMemory(*const_cast<ControllerMemory*>(frame.controllerMemory));
}
