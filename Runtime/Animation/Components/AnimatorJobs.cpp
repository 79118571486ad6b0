/*
 * Turns a list of playable outputs into per-Animator jobs and groups those jobs for writing.
 * GatherJobs filters the outputs, finds the playable behind each one, and either opens an entry or
 * adds an input to the Animator's existing entry. Outside the prepare pass, a new entry for a
 * human Animator is also copied to the IK list when the caller passes one. AnimatorWriteBatches
 * then works on indices into the finished list, so the list must not be reordered while its
 * batches are in use.
 */
#include "Runtime/Animation/Components/AnimatorJobs.h"

#include <algorithm>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"

namespace
{
constexpr int32_t kJobsAnimatePhysicsMode = 1;

// Linear scan that returns a pointer into the array itself, so the result must not be held across
// an append that may grow the list.
AnimatorJob* FindEntry(dynamic_array<AnimatorJob>& jobs, const Animator* animator)
{
    for (AnimatorJob& job : jobs)
        if (job.animator == animator)
            return &job;
    return nullptr;
}

// Events are not copied: the new entry keeps its own empty list.
void CopyEntry(const AnimatorJob& from, AnimatorJob& to)
{
    to.transform = from.transform;
    to.changeSystemMask = from.changeSystemMask;
    to.animator = from.animator;
    to.inputs.reserve(from.inputs.size());
    for (const AnimatorJobInput& input : from.inputs)
        to.inputs.push_back(input);
}
} // namespace

void AnimatorJob::AddInput(const PlayableHandle& playable, float weight)
{
    // Capacity doubles from 2, so repeated additions reallocate rarely.
    if (inputs.size() == inputs.capacity())
        inputs.reserve(inputs.empty() ? 2 : inputs.capacity() * 2);
    const AnimatorControllerPlayable* internal = animator != nullptr ? animator->GetInternalControllerPlayable() : nullptr;
    // The null test comes first so that a handle resolving to null cannot match an Animator
    // without an internal playable.
    const bool isInternal = internal != nullptr && ResolvePlayableHandle(playable) == static_cast<const Playable*>(internal);
    // A failed append must end here, since shifting an ungrown list would overwrite its last
    // input.
    if (!inputs.push_back(AnimatorJobInput{weight, playable}) || !isInternal)
        return;
    // Shifts from the back to open slot 0: with A, B stored and internal C added, A, B, C becomes
    // A, A, B and then C, A, B.
    for (size_t i = inputs.size() - 1; i > 0; --i)
        inputs[i] = inputs[i - 1];
    inputs[0] = AnimatorJobInput{weight, playable};
}

uint64_t AnimatorChangeSystemMask(int32_t updateMode)
{
    if (updateMode != kJobsAnimatePhysicsMode)
        return 0;
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr ? dispatch->GetSystemsForKinds(kAnimatedWithPhysics) : 0;
}

Playable* ResolveAnimatorInput(const PlayableOutput& output)
{
    Playable* playable = output.GetSourcePlayable();
    const int32_t port = output.GetSourceInputPort();
    while (playable != nullptr && playable->GetKind() != kPlayableKindAnimation)
    {
        if (port < 0 || port >= playable->GetInputCount())
            return nullptr;
        playable = playable->GetInput(port);
    }
    return playable;
}

void Animator::GatherJobs(const dynamic_array<PlayableOutput*>& outputs, dynamic_array<AnimatorJob>& jobs,
    dynamic_array<AnimatorJob>* ikJobs, bool prepare, bool force)
{
    for (PlayableOutput* output : outputs)
    {
        if (output == nullptr || output->GetKind() != kPlayableKindAnimation)
            continue;
        AnimationOutputTarget* target = static_cast<AnimationPlayableOutput*>(output)->GetTarget();
        Animator* animator = target != nullptr ? target->GetTargetAnimator() : nullptr;
        if (animator == nullptr || output->GetSourcePlayable() == nullptr)
            continue;
        // Prepare runs only for an enabled or forced Animator, and a false result drops the
        // output.
        if (!(animator->GetEnabled() || force) || !animator->Prepare())
            continue;

        Playable* input = ResolveAnimatorInput(*output);
        if (input == nullptr)
            continue;
        // A culled playable still takes the first evaluation, so that the Animator starts posed.
        const AvatarMemory* scratch = animator->GetEvaluation().m_Scratch;
        const bool firstEvaluation = scratch != nullptr && scratch->m_FirstEval != 0;
        // The prepare pass goes by the playable's culling, the later pass by the Animator's
        // visibility.
        const bool keep = prepare ? (firstEvaluation || !input->IsCulled()) : animator->IsVisible();
        if (!keep)
            continue;
        const PlayableHandle handle = input->Handle();
        const float weight = output->GetWeight();
        // With a single bound output there is no entry to merge with, so the searches are skipped.
        const bool shared = animator->GetBoundOutputs().size() > 1;

        if (shared)
            if (AnimatorJob* existing = FindEntry(jobs, animator))
            {
                existing->AddInput(handle, weight);
                continue;
            }

        // Looked up before the entry is appended, so an Animator without a Transform leaves no
        // half-filled job behind.
        GameObject* gameObject = animator->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform == nullptr)
            continue;
        AnimatorJob* made = jobs.emplace_back();
        if (made == nullptr)
            continue;
        AnimatorJob& entry = *made;
        entry.transform = transform->GetTransformAccess();
        entry.changeSystemMask = AnimatorChangeSystemMask(animator->GetUpdateMode());
        entry.animator = animator;
        entry.inputs.push_back(AnimatorJobInput{weight, handle});

        if (prepare || ikJobs == nullptr || !animator->IsHuman())
            continue;
        if (shared)
            if (AnimatorJob* existing = FindEntry(*ikJobs, animator))
            {
                existing->AddInput(handle, weight);
                continue;
            }
        AnimatorJob* copy = ikJobs->emplace_back();
        if (copy == nullptr)
            continue;
        CopyEntry(entry, *copy);
        // The workspace flags are raised only once the IK entry exists.
        if (AvatarWorkspace* workspace = animator->GetEvaluation().m_PoseOutput)
        {
            workspace->refreshGoalHints = 1;
            workspace->evaluateIKStep = 1;
        }
    }
}

void AnimatorWriteBatches::Build(const dynamic_array<AnimatorJob>& jobs, const uint8_t* include)
{
    order.clear();
    starts.clear();
    order.reserve(jobs.size());
    starts.reserve(jobs.size() + 1);
    for (uint32_t i = 0; i < jobs.size(); ++i)
        if (include == nullptr || include[i] != 0)
            order.push_back(i);
    // Entries keep their list order within a hierarchy. The index as the second key gives that
    // without std::stable_sort, whose buffer would come from the heap every frame.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const TransformHierarchy* ha = jobs[a].transform.hierarchy;
        const TransformHierarchy* hb = jobs[b].transform.hierarchy;
        return ha != hb ? ha < hb : a < b;
    });
    // A batch starts wherever the hierarchy changes. If jobs 0 to 3 write X, Y, X, Y and X sorts
    // first, order is 0, 2, 1, 3 and starts is 0, 2.
    for (uint32_t i = 0; i < order.size(); ++i)
        if (i == 0 || jobs[order[i]].transform.hierarchy != jobs[order[i - 1]].transform.hierarchy)
            starts.push_back(i);
    // The closing end index lets the last batch be read like the others, making starts 0, 2, 4 for
    // two batches. With no entries starts holds just 0, which BatchCount reports as zero batches.
    starts.push_back(uint32_t(order.size()));
}
