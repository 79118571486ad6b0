// The Animators' frame update. Each step gathers one entry per Animator and runs its heavy work as
// job waves (one job per Animator, or per hierarchy for the writes); everything that may run a
// script (events, behaviour callbacks, OnAnimatorMove, OnAnimatorIK) runs on the main thread
// between the waves, in list order, so a threaded run does exactly what an inline one does.
#include "Runtime/Animation/Components/AnimatorUpdate.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/AnimatorJobs.h"
#include "Runtime/Animation/Components/AnimatorJobsTransforms.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Scripting/AnimationEventFiring.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr int32_t kUpdateAnimatePhysicsMode = 1;
constexpr int32_t kUpdateUnscaledTimeMode = 2;
constexpr uint32_t kUpdateDestroyRestriction = 1;

// Immediate object destruction refused for a callback window, the caller's mask restored after.
class DestroyRestriction
{
public:
    DestroyRestriction() : m_Previous(SetDestroyRestrictionFlags(GetDestroyRestrictionFlags() | kUpdateDestroyRestriction)) {}
    ~DestroyRestriction() { SetDestroyRestrictionFlags(m_Previous); }
    DestroyRestriction(const DestroyRestriction&) = delete;
    DestroyRestriction& operator=(const DestroyRestriction&) = delete;

private:
    uint32_t m_Previous;
};

// One for-each wave: on the workers when a job queue exists, else on this thread, done either way
// when this returns.
void RunWave(JobForEachFunction function, void* userData, uint32_t count)
{
    if (count == 0)
        return;
    if (GetJobQueue() == nullptr)
    {
        RunJobForEachOnCallingThread(function, userData, count, nullptr, JobFence{});
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, function, userData, count);
    SyncFence(fence);
}

// The Animator whose state-machine job runs on this thread: the evaluation core's root-motion
// step carries no owner of its own.
thread_local Animator* t_SteppingAnimator = nullptr;

// Target matching corrects the frame's root motion while it is computed. The match position and
// rotation are in world space, the motion output's delta in the avatar's own: the delta goes to
// world space, is corrected there and comes back as the velocities the results are made from. The
// matched body or goal is taken where the clips will have put it at the target time (the
// root-motion pass left that, relative to this frame's root, as the motion output's last
// transform), so a clip that takes it to the target by itself is left alone.
constexpr int32_t kTargetRoot = 0;
constexpr int32_t kTargetFirstGoal = 2;
constexpr int32_t kTargetLastGoal = 5;

// Where the clips put the body or goal of `index` in the world, for the frame's root motion as
// the motion output holds it now. The root-motion pass left it, relative to this frame's root, as
// the motion output's last transform: at the target time, or at this frame's time when a match
// was asked to finish (the body or goal then moves from this frame's pose, not the last one's).
// A goal's rotation carries its orientation offset when `withGoalOffset` is set.
Xform MatchedXform(const AnimatorOutputJob& job, const RootMotionOutput& motion, int32_t index, bool withGoalOffset)
{
    const Xform& avatarX = job.memory->m_AvatarX;
    // A human's motion is in units of its scale, as the results make it.
    const Human* human = job.avatar != nullptr && job.settings != nullptr && job.settings->isHuman ? job.avatar->m_Human.Get() : nullptr;
    const float k = human != nullptr ? human->m_Scale : 1.0f;
    const BlobFloat3 units = Float3Scale(avatarX.s, k);
    const Xform local = DeltaXform(motion);
    Xform matched;
    const BlobFloat3 moved = QuaternionRotate(avatarX.q, Float3Mul(local.t, units));
    matched.q = QuaternionNormalize(QuaternionMultiply(avatarX.q, local.q));
    const Xform& ahead = motion.spareX;
    matched.t = Float3Add(Float3Add(avatarX.t, moved), QuaternionRotate(matched.q, Float3Mul(ahead.t, avatarX.s)));
    matched.q = QuaternionNormalize(QuaternionMultiply(matched.q, ahead.q));
    // A foot's goal curves name the sole, the human pose's foot goal the ankle it reaches for:
    // the match moves the goal the pose holds.
    if (human != nullptr && (index == kTargetFirstGoal || index == kTargetFirstGoal + 1))
    {
        const float length = HumanGetBoneAxes(*human, index == kTargetFirstGoal ? kHumanLeftFoot : kHumanRightFoot).m_Length;
        matched.t = Float3Add(matched.t, QuaternionRotate(matched.q, BlobFloat3{-length * avatarX.s.x, 0.0f, 0.0f, 0.0f}));
    }
    if (withGoalOffset && index >= kTargetFirstGoal && index <= kTargetLastGoal)
        matched.q = QuaternionNormalize(QuaternionMultiply(matched.q, HumanGoalAxisQ(index - kTargetFirstGoal)));
    matched.s = avatarX.s;
    return matched;
}

void MatchTargetStep(Animator* animator, AnimatorOutputJob& job)
{
    if (animator == nullptr || !animator->IsMatchingTarget() || job.output == nullptr || job.output->rootMotion.IsNull() ||
        job.memory == nullptr || job.input == nullptr || job.input->targetIndex < kTargetRoot ||
        job.input->targetIndex > kTargetLastGoal)
        return;
    RootMotionOutput& motion = *job.output->rootMotion;
    if (motion.deltaTime.x == 0.0f)
        return;
    float layerTime = 0.0f;
    float stateLength = 1.0f;
    AnimatorStateInfoRecord info{};
    if (animator->GetAnimatorStateInfo(0, 0, info))
    {
        layerTime = info.normalizedTime;
        stateLength = info.length;
    }
    const Xform& avatarX = job.memory->m_AvatarX;
    const Human* human = job.avatar != nullptr && job.settings != nullptr && job.settings->isHuman ? job.avatar->m_Human.Get() : nullptr;
    const float k = human != nullptr ? human->m_Scale : 1.0f;
    const BlobFloat3 units = Float3Scale(avatarX.s, k);
    const Xform local = DeltaXform(motion);
    Xform world;
    world.t = QuaternionRotate(avatarX.q, Float3Mul(local.t, units));
    world.q = QuaternionNormalize(QuaternionMultiply(avatarX.q, local.q));
    const Xform matched = MatchedXform(job, motion, job.input->targetIndex, true);
    animator->StepTargetMatch(matched, avatarX.t, world, layerTime, stateLength);

    Xform corrected = local;
    corrected.t = Float3Mul(QuaternionRotate(QuaternionConjugate(avatarX.q), world.t), SafeReciprocal(units));
    corrected.q = QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(avatarX.q), world.q));
    corrected.t.w = local.t.w;
    SetVelocitiesFromDelta(motion, corrected);
}

// What `SetTarget` asks for: where the clips put the body or goal at the target time, for the
// frame's root motion as the match left it. The rotation is kept without the goal's offset, which
// its reader adds.
void FillTarget(Animator& animator, const AnimatorOutputJob& job)
{
    if (job.output == nullptr || job.output->rootMotion.IsNull() || job.memory == nullptr || job.input == nullptr)
        return;
    const int32_t index = job.input->targetIndex;
    if (index < kTargetRoot || index > kTargetLastGoal)
        return;
    const Xform x = MatchedXform(job, *job.output->rootMotion, index, false);
    animator.TargetPositionRef() = Vector3f(x.t.x, x.t.y, x.t.z);
    animator.TargetRotationRef() = Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w);
}

// The evaluation core's step while it computes the frame's root motion, before the motion moves
// the scratch root: the match corrects the motion, then the target is read for the motion as it
// stands.
void TargetMatchStep(AnimatorOutputJob& job)
{
    Animator* animator = t_SteppingAnimator;
    MatchTargetStep(animator, job);
    if (animator != nullptr)
        FillTarget(*animator, job);
}

// What the passes read of one entry, built on the main thread before a wave.
struct EntryWork
{
    AnimatorJob* job = nullptr;
    /// A script run between the waves may destroy the Animator; the ID tells whether it still stands.
    int32_t animatorID = 0;
    /// Filled and freed on the updating thread, like the table itself.
    dynamic_array<AnimatorOutputEntry> outputs{kMemTempAlloc};
    AnimatorRootMotionResults results;
    AnimatorOutputJob passJob;
    float deltaTime = 0.0f;
};
// Entries in a stable array: the waves hold pointers into it. It lives for one step, so it comes
// from the frame's temporary memory rather than the heap.
struct EntryTable
{
    explicit EntryTable(dynamic_array<AnimatorJob>& jobs) : m_Count(jobs.size())
    {
        m_Work = m_Count != 0 ? static_cast<EntryWork*>(AllocateMemory(sizeof(EntryWork) * m_Count, alignof(EntryWork), kMemTempAlloc))
                              : nullptr;
        for (size_t i = 0; i < m_Count; ++i)
            Fill(*new (&m_Work[i]) EntryWork(), jobs[i]);
    }
    ~EntryTable()
    {
        for (size_t i = 0; i < m_Count; ++i)
            m_Work[i].~EntryWork();
        if (m_Work != nullptr)
            FreeMemory(m_Work, kMemTempAlloc);
    }
    EntryTable(const EntryTable&) = delete;
    EntryTable& operator=(const EntryTable&) = delete;

    size_t size() const { return m_Count; }
    EntryWork& operator[](size_t i) { return m_Work[i]; }

private:
    static void Fill(EntryWork& work, AnimatorJob& job)
    {
        work.job = &job;
        Animator& animator = *job.animator;
        work.animatorID = animator.GetInstanceID();
        AnimatorEvaluation& evaluation = animator.GetEvaluation();
        for (const AnimatorJobInput& input : job.inputs)
        {
            Playable* playable = ResolvePlayableHandle(input.playable);
            AnimationPlayable* animation = playable != nullptr ? AnimationPlayable::FromPlayable(playable) : nullptr;
            if (animation == nullptr)
                continue;
            work.outputs.push_back(AnimatorOutputEntry{input.weight, animation,
                reinterpret_cast<const uint32_t*>(&input.playable.m_Slot->m_Version), input.playable.m_Version});
        }
        AnimatorOutputJob& pass = work.passJob;
        pass.outputs = work.outputs.data();
        pass.outputCount = int32_t(work.outputs.size());
        pass.settings = &animator.GetPlayableContext().m_Settings;
        pass.avatar = evaluation.m_AvatarConstant;
        pass.input = evaluation.m_FrameInput;
        pass.memory = evaluation.m_Scratch;
        pass.workspace = evaluation.m_PoseOutput;
        pass.output = evaluation.m_PoseMemory;
        pass.results = &work.results;
        pass.completeMatchRequest = &animator.MatchCompletionRequested();
        pass.rootMotionStep = &TargetMatchStep;
    }

    size_t m_Count;
    EntryWork* m_Work;
};

bool IsEntryInitialized(const AnimatorJob& job)
{
    return job.animator != nullptr && job.animator->IsInitialized();
}

// Whether the entry's Animator outlived the scripts run since the entry was filled. A retired
// entry has none.
bool EntryAnimatorStands(const EntryWork& work)
{
    return work.job->animator != nullptr && IsStillRegistered(work.animatorID, *work.job->animator);
}

// After scripts ran: an entry whose Animator is gone, or whose records a script rebuilt (the
// waves hold the old ones), takes no further wave this step.
void RetireChangedEntries(EntryTable& table)
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        EntryWork& work = table[i];
        if (work.job->animator == nullptr)
            continue;
        if (EntryAnimatorStands(work))
        {
            const AnimatorEvaluation& evaluation = work.job->animator->GetEvaluation();
            const AnimatorOutputJob& pass = work.passJob;
            if (evaluation.m_AvatarConstant == pass.avatar && evaluation.m_FrameInput == pass.input &&
                evaluation.m_Scratch == pass.memory && evaluation.m_PoseOutput == pass.workspace &&
                evaluation.m_PoseMemory == pass.output)
                continue;
        }
        work.job->animator = nullptr;
    }
}

void ReadTransformIntoScratch(const AnimatorJob& job, AvatarMemory& scratch)
{
    Vector3f position;
    Quaternionf rotation;
    TransformHandleGetPositionAndRotation(job.transform, position, rotation);
    const Vector3f scale = job.transform.hierarchy->localTRS[job.transform.index].scale;
    scratch.m_AvatarX.t = BlobFloat3{position.x, position.y, position.z, 0.0f};
    scratch.m_AvatarX.q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
    scratch.m_AvatarX.s = BlobFloat3{scale.x, scale.y, scale.z, 0.0f};
}

Vector3f BlobToVector(const BlobFloat3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf BlobToQuaternion(const BlobFloat4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The state-machine job: the root-motion pass over the entry's playables and the event ranges.
void StateMachineJob(void* userData, uint32_t index)
{
    EntryWork& work = (*static_cast<EntryTable*>(userData))[index];
    AnimatorJob& job = *work.job;
    Animator& animator = *job.animator;
    if (!animator.IsInitialized() || work.passJob.memory == nullptr || work.passJob.input == nullptr)
        return;
    ReadTransformIntoScratch(job, *work.passJob.memory);
    t_SteppingAnimator = &animator;
    AnimatorEvaluateRootMotionOutputs(work.passJob);
    t_SteppingAnimator = nullptr;
    animator.DeltaPositionRef() = BlobToVector(work.results.deltaPosition);
    animator.DeltaRotationRef() = BlobToQuaternion(work.results.deltaRotation);
    animator.VelocityRef() = BlobToVector(work.results.velocity);
    animator.AngularVelocityRef() = BlobToVector(work.results.angularVelocity);
    animator.PivotPositionRef() = BlobToVector(work.results.pivotPosition);
    if (animator.HasStateFlag(kAnimatorFiringEvents))
        return;
    for (const AnimatorJobInput& input : job.inputs)
        if (Playable* playable = ResolvePlayableHandle(input.playable))
            if (AnimationPlayable* animation = AnimationPlayable::FromPlayable(playable))
                animation->CollectAnimationEvents(job.events, input.weight);
}

void FreeEvents(AnimatorJob& job)
{
    job.events.clear();
    job.events.shrink_to_fit();
}

void FireToReceiver(const AnimationEvent& event, Object* receiver, const void* stateInfo, const void* clipInfo)
{
    FireAnimationEvent(event, *static_cast<Component*>(receiver), nullptr, stateInfo, clipInfo);
}

void FireCollectedEvents(AnimatorJob& job)
{
    Animator& animator = *job.animator;
    if (animator.GetFireEvents())
    {
        animator.SetStateFlag(kAnimatorFiringEvents, true);
        for (const AnimationClipEventRange& range : job.events)
        {
            if (range.fire == 0 || range.clip == nullptr || animator.GetGameObjectPtr() == nullptr)
                continue;
            const AnimatorClipInfo clipInfo = MakeAnimatorClipInfo(range.clipInstanceID, range.weight);
            AnimationEventFireRequest request;
            request.from = range.from;
            request.to = range.to;
            request.speed = range.speed;
            request.stateInfo = &range.stateInfo;
            request.clipInfo = &clipInfo;
            request.fire = &FireToReceiver;
            const_cast<AnimationClip*>(range.clip)->FireAnimationEvents(request, &animator);
        }
        animator.SetStateFlag(kAnimatorFiringEvents, false);
    }
    FreeEvents(job);
}

// The pose pass over the entry's playables.
void EvaluateEntry(EntryWork& work)
{
    if (!IsEntryInitialized(*work.job) || work.passJob.memory == nullptr || work.passJob.output == nullptr)
        return;
    ReadTransformIntoScratch(*work.job, *work.passJob.memory);
    AnimatorEvaluatePoseOutputs(work.passJob);
}

void EvaluationJob(void* userData, uint32_t index)
{
    EvaluateEntry((*static_cast<EntryTable*>(userData))[index]);
}

bool HasHumanRecords(const EntryWork& work)
{
    const AnimatorOutputJob& pass = work.passJob;
    return pass.avatar != nullptr && pass.input != nullptr && pass.memory != nullptr && pass.workspace != nullptr &&
        pass.output != nullptr;
}

// The body's mass centre follows the whole pose, not the base layer's: asked for, or nothing but
// one-layer controllers feed the Animator (then the base pose is the pose, and no base layer was
// kept apart). Only the human passes ask, so the other entries never pay for it. The waves change
// none of what it reads.
bool LayersMoveMassCenter(const Animator& animator)
{
    const AvatarInput* input = animator.GetEvaluation().m_FrameInput;
    if (input != nullptr && input->layersAffectMassCenter != 0)
        return true;
    const dynamic_array<AnimatorControllerPlayable*>& controllers = animator.GetControllerPlayables();
    if (controllers.size() != animator.GetBoundOutputs().size())
        return false;
    for (const AnimatorControllerPlayable* controller : controllers)
        if (controller != nullptr && controller->GetLayerCount() > 1)
            return false;
    return true;
}

void AvatarJob(void* userData, uint32_t index)
{
    EntryWork& work = (*static_cast<EntryTable*>(userData))[index];
    if (!IsEntryInitialized(*work.job) || !HasHumanRecords(work))
        return;
    const AnimatorOutputJob& pass = work.passJob;
    AvatarRetargetHumanPose(*pass.avatar, *pass.input, *pass.output, *pass.memory, *pass.workspace,
        LayersMoveMassCenter(*work.job->animator));
}

void IKJob(void* userData, uint32_t index)
{
    EntryWork& work = (*static_cast<EntryTable*>(userData))[index];
    if (!IsEntryInitialized(*work.job) || !HasHumanRecords(work))
        return;
    const AnimatorOutputJob& pass = work.passJob;
    ReadTransformIntoScratch(*work.job, *pass.memory);
    if (pass.workspace->evaluateIKStep == 0)
        return;
    AvatarEvaluateIK(*pass.avatar, *pass.input, *pass.output, *pass.memory, *pass.workspace, pass.workspace->refreshGoalHints != 0);
    AvatarWriteSkeletonPose(*pass.avatar, *pass.input, *pass.output, *pass.memory, *pass.workspace);
}

// The batches of the step's entries and the table they index.
struct WriteBatches
{
    EntryTable* table = nullptr;
    AnimatorWriteBatches batches;

    void Build(EntryTable& entries, const dynamic_array<AnimatorJob>& jobs, const uint8_t* include)
    {
        table = &entries;
        batches.Build(jobs, include);
    }
    uint32_t BatchCount() const { return batches.BatchCount(); }
};

// An optimized hierarchy keeps only the exposed transforms, the root's direct children standing for
// skeleton nodes: each gets its node's global pose relative to the Animator's root.
void WriteExposedPose(AnimatorJob& job, AnimatorEvaluation& evaluation, const Skeleton& skeleton, SkeletonPose& local,
    SkeletonPose& global)
{
    const AvatarConstant* avatar = evaluation.m_AvatarConstant;
    const BoundTransformSet* bound = evaluation.m_BoundTransforms;
    const AvatarOutput* pose = evaluation.m_PoseMemory;
    const AvatarMemory* scratch = evaluation.m_Scratch;
    const SkeletonPose& evaluated = *pose->skeletonPose;
    const uint32_t nodes = std::min(std::min(local.m_X.size(), global.m_X.size()), evaluated.m_X.size());
    if (nodes == 0)
        return;
    for (uint32_t i = 0; i < nodes; ++i)
        local.m_X[i] = evaluated.m_X[i];
    // A human pose already stands under the avatar root; a generic one is placed at the scratch root
    // and takes its nodes from the evaluated values, the avatar's rest pose where none drives them.
    const AnimatorBindingSet* bindings = evaluation.m_CurveBindings;
    if (!job.animator->IsHuman())
    {
        local.m_X[0] = scratch->m_AvatarX;
        const AnimatorValueSet* valueSet = bindings != nullptr ? bindings->valueSet : nullptr;
        const ValueArray* values = pose->values.Get();
        const SkeletonPose* rest = avatar->m_DefaultPose.Get();
        if (valueSet != nullptr && valueSet->skeletonIndices != nullptr && values != nullptr)
            for (uint32_t i = 1; i < nodes && i < valueSet->skeletonNodeCount; ++i)
            {
                Xform& x = local.m_X[i];
                if (rest != nullptr && i < rest->m_X.size())
                    x = rest->m_X[i];
                const SkeletonValueIndices& at = valueSet->skeletonIndices[i];
                if (at.position >= 0 && uint32_t(at.position) < values->m_Positions.size())
                {
                    const BlobFloat4& v = values->m_Positions[size_t(at.position)];
                    x.t = BlobFloat3{v.x, v.y, v.z, 0.0f};
                }
                if (at.rotation >= 0 && uint32_t(at.rotation) < values->m_Quaternions.size())
                    x.q = values->m_Quaternions[size_t(at.rotation)];
                if (at.scale >= 0 && uint32_t(at.scale) < values->m_Scales.size())
                {
                    const BlobFloat4& v = values->m_Scales[size_t(at.scale)];
                    x.s = BlobFloat3{v.x, v.y, v.z, 0.0f};
                }
            }
    }
    SkeletonPoseComputeGlobal(skeleton, local, global);
    const Xform& rootX = local.m_X[0];
    // Scale goes only to the entries a scale curve drives (on their node or above it): the others
    // keep whatever scale their Transform has.
    const uint8_t* scaleFlags = bindings != nullptr && bindings->exposedScaleFlags != nullptr ? bindings->exposedScaleFlags : nullptr;
    const uint32_t flagCount = scaleFlags != nullptr ? bindings->exposedCount : 0;
    for (uint32_t e = 0; e < bound->m_ExposedCount; ++e)
    {
        const ExposedTransform& exposed = bound->m_Exposed[e];
        if (exposed.m_Transform == nullptr || exposed.m_SkeletonIndex < 0 || uint32_t(exposed.m_SkeletonIndex) >= nodes)
            continue;
        const Xform relative = XformInverseMultiply(rootX, global.m_X[size_t(exposed.m_SkeletonIndex)]);
        exposed.m_Transform->WriteLocalPosition(Vector3f(relative.t.x, relative.t.y, relative.t.z), job.changeSystemMask);
        exposed.m_Transform->WriteLocalRotation(
            QuaternionNormalizeSafe(Quaternionf(relative.q.x, relative.q.y, relative.q.z, relative.q.w)), job.changeSystemMask);
        if (e < flagCount && scaleFlags[e] != 0)
            exposed.m_Transform->WriteLocalScale(Vector3f(relative.s.x, relative.s.y, relative.s.z), job.changeSystemMask);
    }
}

void WriteExposedTransforms(AnimatorJob& job, AnimatorEvaluation& evaluation)
{
    const AvatarConstant* avatar = evaluation.m_AvatarConstant;
    const BoundTransformSet* bound = evaluation.m_BoundTransforms;
    const AvatarOutput* pose = evaluation.m_PoseMemory;
    AvatarWorkspace* workspace = evaluation.m_PoseOutput;
    AvatarMemory* scratch = evaluation.m_Scratch;
    if (avatar == nullptr || avatar->m_AvatarSkeleton.IsNull() || bound == nullptr || pose == nullptr ||
        pose->skeletonPose.IsNull() || workspace == nullptr || scratch == nullptr)
        return;
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    // A human pose output keeps its own local and global poses (the skin job reads the global one
    // back); a generic one has none, and the write works on poses of its own for the job.
    LabelBlobAllocator temporary{kMemTempJobAlloc};
    SkeletonPose* ownLocal = workspace->localPose.IsNull() ? CreateSkeletonPose(skeleton, temporary) : nullptr;
    SkeletonPose* ownGlobal = workspace->globalPose.IsNull() ? CreateSkeletonPose(skeleton, temporary) : nullptr;
    SkeletonPose* localPose = ownLocal != nullptr ? ownLocal : workspace->localPose.Get();
    SkeletonPose* globalPose = ownGlobal != nullptr ? ownGlobal : workspace->globalPose.Get();
    if (localPose != nullptr && globalPose != nullptr)
        WriteExposedPose(job, evaluation, skeleton, *localPose, *globalPose);
    DestroySkeletonPose(ownLocal, temporary);
    DestroySkeletonPose(ownGlobal, temporary);
    if (ownGlobal == nullptr && globalPose != nullptr)
        scratch->m_SkeletonPoseOutputReady = 1;
}

void WriteEntry(EntryWork& work)
{
    AnimatorJob& job = *work.job;
    if (job.animator == nullptr)
        return;
    Animator& animator = *job.animator;
    AnimatorEvaluation& evaluation = animator.GetEvaluation();
    AvatarWorkspace* workspace = evaluation.m_PoseOutput;
    if (!animator.IsInitialized() || workspace == nullptr || workspace->animatorPending == 0)
        return;
    workspace->animatorPending = 0;
    GameObject* owner = animator.GetGameObjectPtr();
    Transform* ownTransform = owner != nullptr ? owner->GetTransform() : nullptr;
    if (!animator.GetHasTransformHierarchy())
    {
        if (ownTransform != nullptr)
            WriteExposedTransforms(job, evaluation);
        return;
    }
    const uint64_t systems = job.changeSystemMask;
    const AvatarOutput* pose = evaluation.m_PoseMemory;
    if (animator.IsHuman() && evaluation.m_BoundTransforms != nullptr && pose != nullptr && !pose->skeletonPose.IsNull())
        evaluation.m_BoundTransforms->WritePose(*pose->skeletonPose, 1, systems);
    // The skeleton pose writes no component: the Transform looked up above is still the root.
    if (evaluation.m_CurveBindings != nullptr && pose != nullptr && !pose->values.IsNull() && ownTransform != nullptr)
        evaluation.m_CurveBindings->WriteTransforms(*pose->values, *ownTransform, systems);
}

void WriteJob(void* userData, uint32_t index)
{
    WriteBatches& batches = *static_cast<WriteBatches*>(userData);
    const AnimatorWriteBatches& grouped = batches.batches;
    for (uint32_t i = grouped.starts[index]; i < grouped.starts[index + 1]; ++i)
        WriteEntry((*batches.table)[grouped.order[i]]);
}

// Without human entries nothing runs between the evaluation and the writes, so one job takes a
// hierarchy's entries through both: the pose is written while the core still holds it, and the
// step waits for one wave fewer. The hierarchy's evaluations all come before its writes, as with
// two waves: an entry's evaluation reads its root's world pose, which another entry of the same
// hierarchy may write. Other hierarchies' Transforms are never read.
void EvaluateAndWriteJob(void* userData, uint32_t index)
{
    WriteBatches& batches = *static_cast<WriteBatches*>(userData);
    const AnimatorWriteBatches& grouped = batches.batches;
    for (uint32_t i = grouped.starts[index]; i < grouped.starts[index + 1]; ++i)
        EvaluateEntry((*batches.table)[grouped.order[i]]);
    for (uint32_t i = grouped.starts[index]; i < grouped.starts[index + 1]; ++i)
        WriteEntry((*batches.table)[grouped.order[i]]);
}

float GraphDeltaTime(const dynamic_array<PlayableOutput*>& outputs)
{
    return outputs.empty() || outputs[0] == nullptr ? 0.0f : float(outputs[0]->GetGraph().GetLastDeltaTime());
}

float EntryDeltaTime(const Animator& animator, float graphDelta, float unscaledDelta)
{
    return animator.GetUpdateMode() == kUpdateUnscaledTimeMode && IsWorldPlaying() ? unscaledDelta : graphDelta;
}

void RunPrepareStep(const dynamic_array<PlayableOutput*>& outputs, bool force)
{
    dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
    jobs.reserve(outputs.size());
    Animator::GatherJobs(outputs, jobs, nullptr, true, force);
    if (jobs.empty())
        return;

    const float graphDelta = GraphDeltaTime(outputs);
    const TimeManager* time = GetTimeManager();
    const float unscaledDelta = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
    for (AnimatorJob& job : jobs)
    {
        Animator& animator = *job.animator;
        AnimatorEvaluation& evaluation = animator.GetEvaluation();
        float delta = EntryDeltaTime(animator, graphDelta, unscaledDelta);
        // A recording run backwards plays its own frames back, one frame's delta further each step.
        if (animator.GetRecorderMode() == Animator::kRecorderRecord && animator.GetSpeed() < 0.0f)
            animator.SeekRecordingBy(delta * animator.GetSpeed());
        if (animator.IsPlayingBack())
        {
            delta = animator.PlaybackDelta();
            animator.PlaybackDelta() = 0.0f;
        }
        SyncFence(evaluation.m_Fence);
        if (evaluation.m_FrameInput != nullptr)
        {
            evaluation.m_FrameInput->deltaTime = delta;
            evaluation.m_FrameInput->linearVelocityBlending = animator.GetLinearVelocityBlending() ? 1 : 0;
        }
        if (evaluation.m_Scratch != nullptr)
            evaluation.m_Scratch->m_SkeletonPoseOutputReady = 0;
        // The seek put the controller at the recorded frame before the time sought.
        if (animator.IsPlayingBack())
            if (AnimatorControllerPlayable* internal = animator.GetInternalControllerPlayable())
                internal->StepPlayback(delta);
    }

    EntryTable table(jobs);
    RunWave(&StateMachineJob, &table, uint32_t(table.size()));

    {
        DestroyRestriction restriction;
        for (AnimatorJob& job : jobs)
        {
            if (!IsEntryInitialized(job))
            {
                FreeEvents(job);
                continue;
            }
            FireCollectedEvents(job);
            // An event may have unbound the Animator; the dispatch checks that itself.
            if (job.animator->HasStateMachineBehaviours())
                job.animator->DispatchBehaviours(kMessageOnStateEnter | kMessageOnStateExit | kMessageOnStateUpdate);
        }
    }

    // "OnAnimatorMove" may destroy any Animator of the list, its own among them.
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (!EntryAnimatorStands(table[i]))
            continue;
        AnimatorJob& job = *table[i].job;
        Animator& animator = *job.animator;
        for (AnimatorControllerPlayable* controller : animator.GetControllerPlayables())
            if (controller != nullptr)
                controller->AdvanceFirstEvaluation();
        if (animator.IsInitialized())
            animator.RunRootMotionPassForJob(job);
        if (!EntryAnimatorStands(table[i]))
            continue;
        AvatarMemory* scratch = animator.GetEvaluation().m_Scratch;
        if (!animator.IsVisible() && scratch != nullptr && graphDelta != 0.0f)
            scratch->m_FirstEval = 0;
    }
}

// The final pass goes from Animator to Animator over records the workers wrote a moment ago, and
// would wait for each in turn: it asks the cache ahead for the Animators a few entries on, and for
// the GameObject and the hierarchy block of a nearer one, whose Animator the first request has
// brought in by then. Nothing is read but the Animator, which the destroy restriction keeps alive.
constexpr size_t kFinalPassAnimatorAhead = 4;
constexpr size_t kFinalPassOwnerAhead = 2;

void PrefetchFinalPass(const dynamic_array<AnimatorJob>& jobs, size_t i)
{
    if (i + kFinalPassAnimatorAhead < jobs.size())
    {
        // An entry whose Animator a script destroyed or rebuilt is left without one.
        const Animator* animator = jobs[i + kFinalPassAnimatorAhead].animator;
        if (animator != nullptr)
        {
            PrefetchForRead(animator);
            PrefetchForRead(&animator->GetEvaluation());
        }
    }
    if (i + kFinalPassOwnerAhead < jobs.size() && jobs[i + kFinalPassOwnerAhead].animator != nullptr)
    {
        const AnimatorJob& job = jobs[i + kFinalPassOwnerAhead];
        PrefetchForRead(job.animator->GetGameObjectPtr());
        PrefetchForRead(job.transform.hierarchy);
    }
}

void RunEvaluateStep(const dynamic_array<PlayableOutput*>& outputs, bool force)
{
    dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
    dynamic_array<AnimatorJob> ikJobs(kMemTempAlloc);
    jobs.reserve(outputs.size());
    ikJobs.reserve(outputs.size());
    Animator::GatherJobs(outputs, jobs, &ikJobs, false, force);
    if (jobs.empty())
        return;

    const float graphDelta = GraphDeltaTime(outputs);
    int32_t maxLayers = 0;
    dynamic_array<uint8_t> isHuman(kMemTempAlloc);
    isHuman.resize_initialized(jobs.size(), 0);
    // The gathering makes an Animator's IK entry with its entry, so the IK list follows the job
    // list's order: one walk along both finds the human entries.
    size_t nextIK = 0;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        Animator& animator = *jobs[i].animator;
        maxLayers = std::max(maxLayers, animator.GetMaxLayerCount());
        if (AvatarWorkspace* workspace = animator.GetEvaluation().m_PoseOutput)
            workspace->animatorPending = 1;
        if (nextIK < ikJobs.size() && ikJobs[nextIK].animator == &animator)
        {
            isHuman[i] = 1;
            ++nextIK;
        }
    }

    EntryTable table(jobs);
    WriteBatches allBatches;
    allBatches.Build(table, jobs, nullptr);
    if (ikJobs.empty())
        RunWave(&EvaluateAndWriteJob, &allBatches, allBatches.BatchCount());
    else
    {
        WriteBatches humanBatches;
        humanBatches.Build(table, jobs, isHuman.data());
        // The human entries' waves run over the whole table; the jobs of generic entries return at
        // once (no human records), which keeps one index space for every wave.
        RunWave(&EvaluationJob, &table, uint32_t(table.size()));
        RunWave(&AvatarJob, &table, uint32_t(table.size()));
        RunWave(&IKJob, &table, uint32_t(table.size()));
        RunWave(&WriteJob, &humanBatches, humanBatches.BatchCount());

        for (int32_t layer = 0; layer < maxLayers; ++layer)
        {
            bool any = false;
            for (size_t i = 0; i < table.size(); ++i)
            {
                if (isHuman[i] == 0 || !EntryAnimatorStands(table[i]))
                    continue;
                Animator& animator = *table[i].job->animator;
                bool ikPass = false;
                for (AnimatorControllerPlayable* controller : animator.GetControllerPlayables())
                    if (controller != nullptr && controller->IsValid() && layer < controller->GetLayerCount())
                        ikPass |= controller->GetControllerConstant()->GetLayer(uint32_t(layer))->m_IKPass != 0;
                if (ikPass)
                {
                    animator.RunIKCallback(layer);
                    if (!EntryAnimatorStands(table[i]))
                        continue;
                }
                if (AvatarWorkspace* workspace = animator.GetEvaluation().m_PoseOutput)
                {
                    workspace->refreshGoalHints = 0;
                    workspace->evaluateIKStep = ikPass ? 1 : 0;
                    workspace->animatorPending = ikPass ? 1 : 0;
                }
                any |= ikPass;
            }
            RetireChangedEntries(table);
            if (!any)
                continue;
            RunWave(&IKJob, &table, uint32_t(table.size()));
            RunWave(&WriteJob, &humanBatches, humanBatches.BatchCount());
        }
        RunWave(&WriteJob, &allBatches, allBatches.BatchCount());
    }

    DestroyRestriction restriction;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        PrefetchFinalPass(jobs, i);
        AnimatorJob& job = jobs[i];
        if (job.animator == nullptr)
            continue;
        job.animator->RunFinalPass(EntryDeltaTime(*job.animator, graphDelta,
                                       GetTimeManager() != nullptr ? GetTimeManager()->GetUnscaledDeltaTime() : 0.0f),
            graphDelta);
    }
}
} // namespace

void Animator::UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool prepare, bool evaluate, bool force)
{
    if (prepare)
        RunPrepareStep(outputs, force);
    if (evaluate)
        RunEvaluateStep(outputs, force);
}

namespace
{
// A newly visible Animator catches up on its own output at once, so it does not show a stale pose
// for a frame.
void CatchUpAnimator(Animator& animator, bool withPrepare)
{
    PlayableOutput* output = ResolvePlayableOutputHandle(animator.GetOutputHandle());
    if (output == nullptr)
        return;
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    Animator::UpdateAnimators(outputs, withPrepare, true, true);
}

const bool s_CatchUpInstalled = (Animator::s_CatchUpDriver = &CatchUpAnimator, true);
} // namespace

void AnimatorPrepareCallback(const dynamic_array<PlayableOutput*>& outputs)
{
    Animator::UpdateAnimators(outputs, true, false, false);
}

void AnimatorEvaluateCallback(const dynamic_array<PlayableOutput*>& outputs)
{
    Animator::UpdateAnimators(outputs, false, true, false);
}

bool Animator::Prepare()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!IsInitialized() && !HasStateFlag(kAnimatorInFinalWritePass) && gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        ClearEvaluation();
        BuildAvatar();
        if (m_Evaluation.m_Built)
            Bind();
    }
    if (GetRuntimeAnimatorController() != nullptr && m_InternalControllerPlayable != nullptr)
        m_InternalControllerPlayable->SetSpeed(double(m_Speed));
    return IsInitialized();
}

void Animator::PrepareOutputForEvaluation(AnimationPlayableOutput& output)
{
    if (!IsInitialized())
        return;
    if (Playable* input = ResolveAnimatorInput(output))
        if (AnimationPlayable* animation = AnimationPlayable::FromPlayable(input))
            PrepareFamilyPlayableInputs(*animation, m_PlayableContext.m_Settings);
}

void Animator::UpdateManually(float deltaTime)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    Prepare();
    if (m_InternalControllerPlayable == nullptr)
        return;
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr)
        return;
    graph->IncrementFrameCounter();
    graph->PrepareFrame(3, 0, 0, double(deltaTime), false);
    graph->IncrementFrameCounter();
    if (m_InternalControllerPlayable == nullptr)
        return;
    m_InternalControllerPlayable->AdvanceFirstEvaluation();
    PlayableOutput* output = ResolvePlayableOutputHandle(m_Output);
    if (output == nullptr)
        return;
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    UpdateAnimators(outputs, true, true, true);
}

void Animator::RunIKCallback(int32_t layer)
{
    SetStateFlag(kAnimatorInIKPass, true);
    const int32_t id = GetInstanceID();
    if (GameObject* gameObject = GetGameObjectPtr())
        if (gameObject->HandlesMessage(g_OnAnimatorIKMessage))
        {
            MessageData data = MessageData::Make(g_OnAnimatorIKMessage.m_ParameterType, layer);
            gameObject->SendMessageToComponents(g_OnAnimatorIKMessage, data);
        }
    // Immediate destruction is allowed in the message: the script may have destroyed this Animator.
    if (!IsStillRegistered(id, *this))
        return;
    if (m_HasStateMachineBehaviours)
    {
        DestroyRestriction restriction;
        DispatchBehaviours(kMessageOnStateIK);
    }
    SetStateFlag(kAnimatorInIKPass, false);
}

void Animator::RunFinalPass(float deltaTime, float graphDelta)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    SetStateFlag(kAnimatorInFinalWritePass, true);
    AnimatorEvaluation& evaluation = m_Evaluation;
    const AvatarOutput* pose = evaluation.m_PoseMemory;
    if (IsInitialized() && evaluation.m_CurveBindings != nullptr && pose != nullptr && !pose->values.IsNull())
    {
        evaluation.m_CurveBindings->WriteFloats(*pose->values);
        evaluation.m_CurveBindings->WriteObjectReferences(*pose->values);
    }
    if (Transform* root = gameObject->GetTransform())
        if (m_HasTransformHierarchy || evaluation.m_Built)
            SendRootChanges(*root, m_UpdateMode == kUpdateAnimatePhysicsMode);
    if (GetRuntimeAnimatorController() != nullptr && m_InternalControllerPlayable != nullptr &&
        m_RecorderMode == kRecorderRecord && !(m_Speed < 0.0f) && evaluation.m_Scratch != nullptr)
        m_Recorder.RecordFrame(*evaluation.m_Scratch, m_InternalControllerPlayable->GetControllerMemory(), deltaTime * m_Speed);
    if (evaluation.m_Scratch != nullptr && graphDelta != 0.0f)
        evaluation.m_Scratch->m_FirstEval = 0;
    SetStateFlag(kAnimatorInFinalWritePass, false);
}
