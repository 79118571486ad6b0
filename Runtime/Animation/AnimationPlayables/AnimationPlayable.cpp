/*
 * Supplies the default behaviour of an animation node: passes, gathers and queries recurse through
 * the animation inputs, and a derived class overrides the ones it takes part in. Two kinds of
 * state steer the Animator's work. The topology flag is raised by connecting and lowered by a
 * frame-state reset, while the memory flags record whether bindings are allocated, stale or stale
 * somewhere below. Allocation clears a playable's own stale flag, and InvalidateMemory sets it and
 * reports to the top of the chain.
 */
#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"

#include "Runtime/Animation/AnimationPlayables/AnimationClipEventRange.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"

AnimationPlayable::AnimationPlayable() : Playable(kPlayableKindAnimation)
{
    // Nothing is stale before the first allocation: unallocated memory is prepared anyway.
    SetFlags(0);
    // Stored as an AnimationPlayable pointer, the type that FromPlayable and GetAnimationInput
    // cast back to.
    SetKindObject(this);
}

AnimationPlayable::~AnimationPlayable()
{
    // During destruction this runs the base version, so a derived class that owns memory must free
    // it in its own destructor, as AnimationPoseSnapshotPlayable does.
    DeallocateEvaluationMemory();
    // What is left of the object from here on is a plain playable.
    SetKindObject(nullptr);
}

AnimationPlayable* AnimationPlayable::FromPlayable(Playable* playable)
{
    if (playable == nullptr || playable->GetKind() != kPlayableKindAnimation)
        return nullptr;
    return static_cast<AnimationPlayable*>(playable->GetKindObject());
}

void AnimationPlayable::ReleaseScriptInstance()
{
    // The object is still whole here, so the call reaches the derived override and frees its
    // memory too.
    DeallocateEvaluationMemory();
    Playable::ReleaseScriptInstance();
}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t port)
{
    // A refused connection leaves the topology flag as it was.
    if (!Playable::ConnectInput(source, port))
        return false;
    m_TopologyChanged = true;
    return true;
}

AnimationPlayable* AnimationPlayable::AnimationInputThrough(const Playable& other, int32_t index)
{
    const Playable* current = &other;
    for (;;)
    {
        // The qualified call reads the raw port. The index stays the same at every level, so input
        // 1 seen through a playable that has just one input gives null.
        Playable* input = current->Playable::GetInput(index);
        if (input == nullptr)
            return nullptr;
        if (input->GetKind() == kPlayableKindAnimation)
            return FromPlayable(input);
        current = input;
    }
}

void AnimationPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    // All inputs receive the same target, so a later input works on what an earlier one left
    // there. A class that blends has to override this and give its inputs separate results.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->EvaluateRootMotion(settings, context, target);
}

void AnimationPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->EvaluatePose(settings, context, target);
}

void AnimationPlayable::RegisterAssetUser(ObjectLinkList& user)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->RegisterAssetUser(user);
}

void AnimationPlayable::GatherAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->GatherAnimationClips(clips);
}

void AnimationPlayable::ResetFrameState(const AnimatorEvaluationSettings& settings, AnimationNodeOutput* result)
{
    // Ends the report of a topology change: HasTopologyChanged stays true from a connection until
    // this reset.
    m_TopologyChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->ResetFrameState(settings, result);
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    // Weights multiply on the way down: a weight of 0.5 arriving here and an input weight of 0.4
    // pass 0.2 on.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationEvents(ranges, weight * GetInputWeight(i));
}

void AnimationPlayable::GatherControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->GatherControllerPlayables(playables);
}

void AnimationPlayable::GatherPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    // The base does not add itself; a class that wants to be listed must override this.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->GatherPlayables(playables);
}

void AnimationPlayable::AllocateEvaluationMemory(const AnimatorEvaluationSettings&)
{
    // The base has no memory of its own and just records the state, so overrides call it after
    // allocating.
    SetMemoryAllocated(true);
}

void AnimationPlayable::DeallocateEvaluationMemory()
{
    // The stale flag is left alone; a later allocation clears it.
    SetFlags(uint8_t(GetFlags() & ~kBound));
}

void AnimationPlayable::SetMemoryAllocated(bool allocated)
{
    if (allocated)
        SetFlags(uint8_t((GetFlags() | kBound) & ~kRebind));
    else
        SetFlags(uint8_t(GetFlags() & ~kBound));
}

bool AnimationPlayable::HasTopologyChanged() const
{
    if (m_TopologyChanged)
        return true;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = GetAnimationInput(i); input != nullptr && input->HasTopologyChanged())
            return true;
    return false;
}

bool AnimationPlayable::RequiresMotionXToDelta() const
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (const AnimationPlayable* input = GetAnimationInput(i); input != nullptr && input->RequiresMotionXToDelta())
            return true;
    return false;
}

void AnimationPlayable::PrepareRootMotion()
{
    // The Animator's root-motion pass asks only while a state reset is pending; the reset has no
    // result to freeze.
    if (IsStateResetRequested())
    {
        // The settings are empty and the result is null, so overrides of ResetFrameState must
        // accept both. The request flag is not cleared here.
        static const AnimatorEvaluationSettings kNoSettings{};
        ResetFrameState(kNoSettings, nullptr);
    }
}

void AnimationPlayable::SetStateResetRequested(bool requested)
{
    SetFlags(requested ? uint8_t(GetFlags() | kRootMotionHook) : uint8_t(GetFlags() & ~kRootMotionHook));
}

void AnimationPlayable::InvalidateMemory()
{
    // Set before the walk, so this playable is marked stale even when the walk gives up.
    SetFlags(uint8_t(GetFlags() | kRebind));
    // Up the single-output chain to the topmost animation playable; playables of other kinds on
    // the way are looked through, as the input walk looks through them.
    Playable* current = this;
    AnimationPlayable* top = this;
    for (;;)
    {
        // With several outputs there is no single top, so no other playable is flagged.
        if (current->GetOutputCount() > 1)
            return;
        Playable* destination = current->GetOutputCount() == 1 ? current->GetOutput(0) : nullptr;
        if (destination == nullptr)
            break;
        if (AnimationPlayable* animation = FromPlayable(destination))
            top = animation;
        current = destination;
    }
    // For a clip under a mixer under an offset, all with one output, the clip becomes stale, the
    // offset is marked dirty and the mixer is untouched. A playable that is its own top gets no
    // dirty mark.
    if (top != this)
        top->SetFlags(uint8_t(top->GetFlags() | kDirty));
}

bool AnimationPlayable::ConnectInternal(AnimationPlayable& destination, int32_t sourcePort, int32_t destinationPort)
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return false;
    const bool connected = graph->Connect(this, &destination, sourcePort, destinationPort);
    // Cleared after the graph call because ConnectInput raises the flag. This also drops an
    // earlier unreported change on either playable, even if the connection failed.
    m_TopologyChanged = false;
    destination.m_TopologyChanged = false;
    return connected;
}

void AnimationPlayable::DisconnectInternal(int32_t inputPort)
{
    if (PlayableGraph* graph = GetGraph())
        graph->Disconnect(this, inputPort);
    m_TopologyChanged = false;
}

void AnimationPlayable::SetAssetReference(const Object* asset)
{
    // Instance ID 0 stands for no asset.
    m_AssetReference = AssetReferenceHandle(asset != nullptr ? asset->GetInstanceID() : 0);
}
