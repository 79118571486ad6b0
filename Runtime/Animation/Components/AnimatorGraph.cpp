// How an Animator is bound: its own graph and output, the controller playable made for its
// controller, the outputs of other graphs that target it, and the evaluation record (avatar part
// and curve bindings) those playables are evaluated into. Main thread.
#include <algorithm>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayable.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
// A material property curve: its renderer's property block carries the animated value.
bool IsMaterialPropertyCurve(const BoundCurve& curve)
{
    // Handler kinds are turned away first, so MaterialKindOf is asked only about kinds outside
    // that range.
    if (curve.kind >= kBindFirstHandler && curve.kind <= kBindLastHandler)
        return false;
    const uint32_t kind = MaterialKindOf(curve.kind);
    return kind == kBindMaterialFloat || kind == kBindMaterialVectorComponent || kind == kBindMaterialScaleOffsetComponent;
}

// Goes through the stored handle on each call instead of keeping a pointer. The result is null
// when the handle no longer resolves or names a playable of another family, so callers test it.
AnimationPlayable* SourceOf(const AnimatorBoundOutput& bound)
{
    return AnimationPlayable::FromPlayable(ResolvePlayableHandle(bound.m_SourcePlayable));
}

// Frees a playable tree's evaluation memory: it was laid out for bindings that are gone.
void UnbindTree(AnimationPlayable& playable)
{
    // kRebind is added to the flags already set, which stay as they are. The walk then goes into
    // each connected animation input, so the whole tree below loses its memory, not just the
    // source.
    playable.ReleaseBindings();
    playable.SetFlags(uint8_t(playable.GetFlags() | AnimatorOutputPlayable::kRebind));
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = playable.GetAnimationInput(i))
            UnbindTree(*input);
}

// Has the shape m_AnimationSetRelease expects. It is stored there only for a set this Animator
// built itself, never for one borrowed from a controller.
void ReleaseAnimationSet(AnimationSetBindings* set, BlobAllocator& allocator)
{
    DestroyAnimationSetBindings(set, allocator);
}

// Only update mode 1 gives a mask, and only while a dispatch exists. In other modes it is 0, and
// the transform writes name no physics systems.
uint64_t PhysicsChangeSystems(int32_t updateMode)
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return updateMode == 1 && dispatch != nullptr ? dispatch->GetSystemsForKinds(kAnimatedWithPhysics) : 0;
}

bool IsActiveGameObject(const GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The graph and the controller playable

void Animator::CreateGraph()
{
    // Overwrites m_Graph without looking at the old handle, so callers first check that it is not
    // valid.
    PlayableGraphManager& manager = GetPlayableGraphManager();
    m_Graph = manager.CreateGraph();
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr)
        return;
    AnimationPlayableOutput* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, kAnimatorOutputNameHash);
    m_Output = output->Handle();
    output->SetTarget(this);
    if (m_InternalControllerPlayable != nullptr)
        output->SetSourcePlayable(m_InternalControllerPlayable);
    // Two settings follow from m_UpdateMode. Mode 0 gives update mode 1 and time mode 3, mode 1
    // gives 1 and 0, and mode 2 gives 2 and 3.
    graph->SetUpdateMode(m_UpdateMode == 2 ? 2 : 1);
    ApplyUpdateModeToGraph(*graph);
}

void Animator::ApplyUpdateModeToGraph(PlayableGraph& graph) const
{
    graph.SetTimeUpdateMode(m_UpdateMode == 1 ? 0 : 3);
}

void Animator::SetOutputWeight(float weight)
{
    // Does nothing when the output no longer resolves, for instance before CreateGraph has made
    // one.
    if (PlayableOutput* output = ResolvePlayableOutputHandle(m_Output))
        output->SetWeight(weight);
}

void Animator::CreateInternalControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // An existing playable is kept, so Bind can call this each time without restarting a running
    // controller.
    if (controller == nullptr || m_InternalControllerPlayable != nullptr)
        return;
    // The graph comes first because CreateGraph also makes the output that the new playable is
    // connected to further down.
    if (!m_Graph.IsValid())
        CreateGraph();
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr)
        return;
    AnimatorControllerPlayable* playable = CreatePlayable<AnimatorControllerPlayable>(*graph);
    playable->SetBehaviourAnimator(this);
    playable->SetAnimatorController(controller);
    playable->SetSpeed(m_Speed);
    // The graph is asked to check its job safety again only when the new playable differs from
    // what the graph currently reports.
    if (playable->IsJobSafe() != graph->IsJobSafe())
        graph->RequestJobSafetyCheck();
    m_InternalControllerPlayable = playable;
    if (PlayableOutput* output = ResolvePlayableOutputHandle(m_Output))
        output->SetSourcePlayable(playable);
    TellPlayablesCulled();
    // The old link is cleared before the new one is added, so the Animator stays linked to one
    // controller at a time.
    m_ControllerLink.Clear();
    m_ControllerLink.AddLink(controller->GetUsers());
    // An Animator outside the manager gets its playable, but its graph is not started here.
    if (IsAddedToManager())
        graph->Play();
}

void Animator::ClearInternalControllerPlayable()
{
    // Worked on through a local copy: detaching the source can reach RemoveBoundOutput, which
    // nulls the member. The handle is likewise taken before the detach, so the playable can still
    // be destroyed afterwards.
    AnimatorControllerPlayable* playable = m_InternalControllerPlayable;
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (playable != nullptr && graph != nullptr)
    {
        const PlayableHandle handle = playable->Handle();
        // Detaching the source removes the bound output first, while the playable still lives.
        if (PlayableOutput* output = ResolvePlayableOutputHandle(m_Output))
            output->SetSourcePlayable(nullptr);
        graph->DestroyPlayable(handle);
    }
    m_InternalControllerPlayable = nullptr;
    m_ControllerLink.Clear();
    // m_ControllerPlayables holds raw pointers, so it is gathered again to drop the one just
    // destroyed.
    CollectControllerPlayables();
}

// ---------------------------------------------------------------------------------------------
// Bound outputs

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    // An output already in the list is left alone, so adding it twice neither duplicates the entry
    // nor frees the bindings. The source handle and port are copied at this moment and are not
    // updated by this method later.
    const PlayableOutputHandle handle = output.Handle();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (bound.m_Output == handle)
            return;
    AnimatorBoundOutput entry;
    entry.m_Output = handle;
    entry.m_SourcePlayable = output.GetSourceHandle();
    entry.m_SourcePort = output.GetSourceInputPort();
    m_BoundOutputs.push_back(entry);
    // The animation set now spans another source: rebuilt on the next bind.
    ReleaseCurveBindings();
    CollectControllerPlayables();
    TellPlayablesCulled();
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    const PlayableOutputHandle handle = output.Handle();
    for (size_t i = 0; i < m_BoundOutputs.size(); ++i)
    {
        if (!(m_BoundOutputs[i].m_Output == handle))
            continue;
        // Losing the output fed by the Animator's own playable also forgets that playable. It is
        // not destroyed here; ClearInternalControllerPlayable does that through the handle it
        // kept.
        if (m_InternalControllerPlayable != nullptr &&
            m_BoundOutputs[i].m_SourcePlayable == m_InternalControllerPlayable->Handle())
        {
            m_RecorderMode = kRecorderOffline;
            m_InternalControllerPlayable = nullptr;
            m_ControllerLink.Clear();
        }
        // The method returns right after the erase, so the loop never goes on over the shifted
        // entries.
        m_BoundOutputs.erase_at(i);
        CollectControllerPlayables();
        return;
    }
}

void Animator::CollectControllerPlayables()
{
    // Rebuilt from nothing on each call, so it has to run after a change to the outputs or their
    // trees. Sources with 2, 5 and 1 layers give a maximum of 5; no sources give 0.
    m_ControllerPlayables.clear();
    m_MaxLayerCount = 0;
    dynamic_array<AnimationPlayable*> found(kMemTempAlloc);
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = SourceOf(bound))
            source->GatherControllerPlayables(found);
    for (AnimationPlayable* playable : found)
    {
        // The cast is unchecked and relies on GatherControllerPlayables adding nothing but
        // controller playables.
        AnimatorControllerPlayable* controller = static_cast<AnimatorControllerPlayable*>(playable);
        m_ControllerPlayables.push_back(controller);
        m_MaxLayerCount = std::max(m_MaxLayerCount, controller->GetLayerCount());
    }
}

// ---------------------------------------------------------------------------------------------
// The evaluation record

void Animator::BuildAvatarPart(AnimatorEvaluation& evaluation, AvatarConstant* constant, bool forSampling)
{
    // Builds everything that depends on the avatar but not on the clips. m_Built turns true only
    // when all five pieces exist, so other methods can test that one flag. The early returns leave
    // it false.
    evaluation.m_AvatarConstant = constant;
    evaluation.m_BlobAllocator = &m_EvaluationAllocator;
    evaluation.m_SecondAllocator = &m_EvaluationAllocator;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (own == nullptr)
        return;
    if (constant == nullptr)
    {
        // With neither an avatar nor a transform hierarchy there is nothing to lay a pose out for.
        if (!m_HasTransformHierarchy)
            return;
        // A bare hierarchy: an empty constant with an identity root stands in for the avatar.
        constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, Xform(), m_EvaluationAllocator);
        if (constant == nullptr)
            return;
        evaluation.m_AvatarConstant = constant;
        evaluation.m_OwnsConstant = true;
    }
    BlobAllocator& allocator = m_EvaluationAllocator;
    evaluation.m_Scratch = CreateAvatarMemory(allocator);
    evaluation.m_FrameInput = CreateAvatarInput(allocator);
    evaluation.m_PoseOutput = CreateAvatarWorkspace(*constant, allocator);
    evaluation.m_PoseMemory = CreateAvatarOutput(*constant, forSampling, allocator);
    Transform* root = GetAvatarRoot();
    if (root == nullptr)
        root = own;
    // With a hierarchy, transforms are bound from the avatar root; without one, the exposed
    // transforms are bound from the Animator's own transform.
    evaluation.m_BoundTransforms = m_HasTransformHierarchy ? BoundTransformSet::Create(*root, *constant, allocator)
                                                           : BoundTransformSet::CreateExposed(*own, *constant, allocator);
    if (evaluation.m_Scratch == nullptr || evaluation.m_FrameInput == nullptr || evaluation.m_PoseOutput == nullptr ||
        evaluation.m_PoseMemory == nullptr || evaluation.m_BoundTransforms == nullptr)
    {
        // One failed allocation undoes the others, so the record is never left half built.
        ReleaseAvatarPart(evaluation);
        return;
    }
    evaluation.m_Built = true;
    // The avatar's starting transform is the object's current local one, so evaluation does not
    // begin from the origin.
    Xform rootX;
    const Vector3f position = own->GetLocalPosition();
    const Quaternionf rotation = own->GetLocalRotation();
    const Vector3f scale = own->GetLocalScale();
    rootX.t = BlobFloat3{position.x, position.y, position.z, 0.0f};
    rootX.q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
    rootX.s = BlobFloat3{scale.x, scale.y, scale.z, 0.0f};
    evaluation.m_Scratch->m_AvatarX = rootX;
}

// Frees in an order that follows the dependencies and leaves the record empty for the next
// BuildAvatarPart. Curve bindings are not touched, so ReleaseCurveBindings has to run before this,
// as ClearEvaluation does.
void Animator::ReleaseAvatarPart(AnimatorEvaluation& evaluation)
{
    BlobAllocator& allocator = m_EvaluationAllocator;
    // The values hang off m_PoseMemory, so they go before the block that points to them.
    if (evaluation.m_PoseMemory != nullptr)
        AvatarOutputDestroyValues(evaluation.m_PoseMemory, allocator);
    DestroyAvatarOutput(evaluation.m_PoseMemory, allocator);
    DestroyAvatarWorkspace(evaluation.m_PoseOutput, allocator);
    DestroyAvatarInput(evaluation.m_FrameInput, allocator);
    DestroyAvatarMemory(evaluation.m_Scratch, allocator);
    BoundTransformSet::Destroy(evaluation.m_BoundTransforms, allocator);
    // The constant goes last, after the pieces that were created from it, and only when this
    // record owns it.
    if (evaluation.m_OwnsConstant && evaluation.m_AvatarConstant != nullptr)
        DestroyAvatarConstant(evaluation.m_AvatarConstant, allocator);
    evaluation.m_PoseMemory = nullptr;
    evaluation.m_PoseOutput = nullptr;
    evaluation.m_FrameInput = nullptr;
    evaluation.m_Scratch = nullptr;
    evaluation.m_BoundTransforms = nullptr;
    evaluation.m_AvatarConstant = nullptr;
    evaluation.m_OwnsConstant = false;
    evaluation.m_Built = false;
}

// A part that is already built is kept, even if the avatar has changed since. A new avatar
// therefore takes effect only after ClearEvaluation has reset m_Built.
void Animator::BuildAvatar()
{
    Avatar* avatar = GetAvatar();
    AvatarConstant* constant = nullptr;
    if (avatar != nullptr)
    {
        m_AvatarLink.LinkTo(avatar->GetUsers());
        constant = const_cast<AvatarConstant*>(avatar->GetAvatarConstant());
    }
    if (!m_Evaluation.m_Built)
        BuildAvatarPart(m_Evaluation, constant, false);
}

// Builds the avatar part on first use. The result can still be null, when there is no avatar and
// no hierarchy to stand in for one.
const AvatarConstant* Animator::GetAvatarConstant()
{
    if (!m_Evaluation.m_Built)
        BuildAvatar();
    return m_Evaluation.m_AvatarConstant;
}

// Chooses an animation set, binds its curves to the hierarchy and creates the value arrays they
// are evaluated into. False before the old bindings are destroyed leaves them in place; false
// after that leaves m_CurveBindings null, with the new set recorded so that ReleaseCurveBindings
// can free it.
bool Animator::BuildCurveBindings()
{
    AnimatorEvaluation& evaluation = m_Evaluation;
    // Nothing plays into an Animator without outputs: there is nothing to bind.
    if (!evaluation.m_Built || m_BoundOutputs.empty())
        return false;
    m_Clips.clear();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = SourceOf(bound))
            source->GatherAnimationClips(m_Clips);

    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    const AnimationSetBindings* chosen = nullptr;
    AnimationSetBindings* built = nullptr;
    // A controller behind a single output lends its own set, which fits all its clips. Otherwise
    // one set must span every source: two outputs with 3 and 4 different clips are bound as one
    // set over those 7.
    if (controller != nullptr && m_BoundOutputs.size() == 1)
        chosen = controller->GetAnimationSetBindings();
    else
    {
        built = BuildAnimationSetBindings(m_Clips.data(), m_Clips.size(), m_EvaluationAllocator);
        chosen = built;
        // The links are rebuilt for the sources and clips that went into the set just built, so
        // links from an earlier bind do not linger.
        m_MotionLinks.Clear();
        for (const AnimatorBoundOutput& bound : m_BoundOutputs)
            if (AnimationPlayable* source = SourceOf(bound))
                source->RegisterAssetUser(m_MotionLinks);
        for (AnimationClip* clip : m_Clips)
            if (clip != nullptr)
                clip->AddObjectUser(m_MotionLinks);
    }
    if (chosen == nullptr)
        return false;

    // The old bindings were created from the old set, so they are destroyed before it is released.
    if (evaluation.m_CurveBindings != nullptr)
        AnimatorBindingSet::Destroy(evaluation.m_CurveBindings, *evaluation.m_SecondAllocator);
    evaluation.m_CurveBindings = nullptr;
    if (evaluation.m_AnimationSetRelease != nullptr && evaluation.m_AnimationSet != nullptr)
        evaluation.m_AnimationSetRelease(evaluation.m_AnimationSet, m_EvaluationAllocator);
    // The values have the layout of the old bindings. m_PoseMemory needs no null test here,
    // because m_Built was checked at the top.
    AvatarOutputDestroyValues(evaluation.m_PoseMemory, m_EvaluationAllocator);
    evaluation.m_AnimationSet = const_cast<AnimationSetBindings*>(chosen);
    // A null release function marks the set as borrowed from the controller, and both places that
    // free sets then leave it alone.
    evaluation.m_AnimationSetRelease = built != nullptr ? &ReleaseAnimationSet : nullptr;

    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Transform* root = GetAvatarRoot();
    if (own == nullptr || root == nullptr)
        return false;
    const bool trim = m_AllowConstantClipSamplingOptimization;
    AnimatorBindingSet* bindings =
        m_HasTransformHierarchy
            ? AnimatorBindingSet::Create(*chosen, *root, evaluation.m_AvatarConstant, trim, m_EvaluationAllocator)
            : AnimatorBindingSet::CreateExposed(*chosen, *own, *evaluation.m_AvatarConstant, *evaluation.m_BoundTransforms, trim,
                  m_EvaluationAllocator);
    if (bindings == nullptr)
        return false;
    evaluation.m_CurveBindings = bindings;

    const AvatarConstant* constant = evaluation.m_AvatarConstant;
    const bool hasRootCurves =
        bindings->rootPositionIndex != -1 || bindings->rootRotationIndex != -1 || bindings->rootScaleIndex != -1;
    // Any one reason is enough. With m_ApplyRootMotion off, no human part and a bone index of -1,
    // a rootRotationIndex of 4 alone still makes this true.
    const bool rootMotion = m_ApplyRootMotion ||
                            (constant != nullptr && (constant->m_Human.Get() != nullptr || constant->m_RootMotionBoneIndex != -1)) ||
                            hasRootCurves;
    if (bindings->valueSet != nullptr && bindings->valueSet->constant != nullptr)
        AvatarOutputCreateValues(*evaluation.m_PoseMemory, rootMotion, *bindings->valueSet->constant, m_EvaluationAllocator);
    RefillPlayableContext();
    return true;
}

void Animator::ReleaseCurveBindings()
{
    // Undoes BuildCurveBindings but keeps the avatar part, so the Animator can bind again without
    // building its avatar anew. As there, the bindings go before the set they were made from.
    AnimatorEvaluation& evaluation = m_Evaluation;
    m_Clips.clear();
    if (evaluation.m_CurveBindings != nullptr)
        AnimatorBindingSet::Destroy(evaluation.m_CurveBindings, m_EvaluationAllocator);
    evaluation.m_CurveBindings = nullptr;
    if (evaluation.m_AnimationSetRelease != nullptr && evaluation.m_AnimationSet != nullptr)
        evaluation.m_AnimationSetRelease(evaluation.m_AnimationSet, m_EvaluationAllocator);
    evaluation.m_AnimationSet = nullptr;
    evaluation.m_AnimationSetRelease = nullptr;
    // Only the values are freed; m_PoseMemory itself stays for the next bind.
    if (evaluation.m_PoseMemory != nullptr)
        AvatarOutputDestroyValues(evaluation.m_PoseMemory, m_EvaluationAllocator);
    // Every source's memory was laid out for the bindings just freed.
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = SourceOf(bound))
            UnbindTree(*source);
    m_MotionLinks.Clear();
    // With m_CurveBindings now null this resets the context, so no playable is handed pointers to
    // the memory just freed.
    RefillPlayableContext();
}

// The context holds plain pointers into the evaluation record and owns none of them, so it must be
// refilled whenever bindings, values or bound outputs change. Without bindings only m_Animator is
// set.
void Animator::RefillPlayableContext()
{
    AnimatorPlayableContext& context = m_PlayableContext;
    context = AnimatorPlayableContext();
    context.m_Animator = this;
    const AnimatorBindingSet* bindings = m_Evaluation.m_CurveBindings;
    if (bindings == nullptr || bindings->valueSet == nullptr)
        return;
    const AvatarConstant* constant = m_Evaluation.m_AvatarConstant;
    const AvatarOutput* pose = m_Evaluation.m_PoseMemory;
    context.m_BindingConstant = bindings->valueSet->constant;
    context.m_BindingValues = pose != nullptr ? pose->values.Get() : nullptr;
    context.m_BindingMask = pose != nullptr ? pose->valueMask.Get() : nullptr;
    context.m_AvatarConstant = constant;
    context.m_AnimationSet = m_Evaluation.m_AnimationSet;
    context.m_AnimationSetValues = context.m_BindingValues;
    context.m_AnimationSetDefaults = bindings->valueSet->defaultValues;
    context.m_RootPositionIndex = bindings->rootPositionIndex;
    context.m_RootRotationIndex = bindings->rootRotationIndex;
    context.m_RootScaleIndex = bindings->rootScaleIndex;
    context.m_HasRootCurves = context.m_RootPositionIndex != -1 || context.m_RootRotationIndex != -1 || context.m_RootScaleIndex != -1;
    context.m_BindingsDriveRootMotion = pose != nullptr && pose->rootMotion.Get() != nullptr;
    context.m_IsHuman = constant != nullptr && AvatarIsHumanoid(*constant);
    context.m_GenericWithRootMotion = !context.m_IsHuman && context.m_BindingsDriveRootMotion;
    context.m_LayersAffectMassCenter = m_Evaluation.m_FrameInput != nullptr && m_Evaluation.m_FrameInput->layersAffectMassCenter != 0;
    // Starts true and is cleared by any output with weight above 0 whose source is gone or does
    // not require the conversion. With weights 1 and 0, only the first output's source has a say;
    // with no weighted outputs it stays true.
    context.m_MotionToDelta = true;
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
    {
        const PlayableOutput* output = ResolvePlayableOutputHandle(bound.m_Output);
        const AnimationPlayable* source = SourceOf(bound);
        if (output != nullptr && output->GetWeight() > 0.0f)
            context.m_MotionToDelta = context.m_MotionToDelta && source != nullptr && source->RequiresMotionXToDelta();
    }

    AnimatorEvaluationSettings& settings = context.m_Settings;
    settings.values = context.m_BindingConstant;
    // Each pass makes several records of this layout per frame: counted here, once per bind.
    settings.valueCounts = settings.values != nullptr ? CountValueArrayKinds(*settings.values) : ValueArrayKindCounts{};
    // Records which layout the counts were made for, so they can be matched to it later.
    settings.valueCountsOf = settings.values;
    settings.defaultValues = context.m_AnimationSetDefaults;
    settings.rootPositionIndex = context.m_RootPositionIndex;
    settings.rootRotationIndex = context.m_RootRotationIndex;
    settings.rootScaleIndex = context.m_RootScaleIndex;
    settings.rootTransform = context.m_HasRootCurves;
    settings.hasRootMotion = context.m_BindingsDriveRootMotion;
    settings.isHuman = context.m_IsHuman;
    const AvatarConstant* avatar = m_Evaluation.m_AvatarConstant;
    settings.hasRootMotionNode = avatar != nullptr && avatar->m_RootMotionBoneIndex != -1;
    // A clip's "GravityWeight" curve sets the weight where it has one; without the index the passes
    // never evaluate one, and each clip falls back to its own rule. Its readers check the index
    // against the value arrays they index.
    const AnimationSet* maps = context.m_AnimationSet != nullptr ? context.m_AnimationSet->curveMaps : nullptr;
    settings.gravityWeightIndex = maps != nullptr ? maps->m_FirstIndex : -1;
}

void Animator::BindPlayables()
{
    // The context comes first, since the inputs below are prepared from its settings. The
    // behaviour flag is read from m_ControllerPlayables, so that list must be current before this
    // runs.
    RefillPlayableContext();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = SourceOf(bound))
            PrepareFamilyPlayableInputs(*source, m_PlayableContext.m_Settings);
    m_HasStateMachineBehaviours = false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_HasStateMachineBehaviours = m_HasStateMachineBehaviours || playable->HasStateMachineBehaviours();
}

void Animator::CollectPropertyBlockRenderers()
{
    m_PropertyBlockRenderers.clear();
    const AnimatorBindingSet* bindings = m_Evaluation.m_CurveBindings;
    if (bindings == nullptr)
        return;
    int32_t previous = 0;
    for (uint32_t i = 0; i < bindings->floatCurveCount; ++i)
    {
        const BoundCurve& curve = bindings->floatCurves[i];
        if (!IsMaterialPropertyCurve(curve) || curve.targetObject == nullptr)
            continue;
        const int32_t instanceID = curve.targetObject->GetInstanceID();
        // Only neighbouring repeats are dropped: curves on renderers 7, 7, 9 give 7, 9, while 7,
        // 9, 7 gives all three. The starting 0 stands for no renderer yet.
        if (instanceID != previous)
            m_PropertyBlockRenderers.push_back(instanceID);
        previous = instanceID;
    }
}

bool Animator::Bind()
{
    // CreateInternalControllerPlayable makes a graph only when there is a controller, so an
    // Animator without one gets its graph here.
    if (!m_Graph.IsValid())
        CreateGraph();
    CreateInternalControllerPlayable();
    // BuildCurveBindings gathers clips through the bound outputs, so the controller playable has
    // to be connected before it runs.
    CollectControllerPlayables();
    if (!BuildCurveBindings())
        return false;
    BindPlayables();
    CollectPropertyBlockRenderers();
    return IsInitialized();
}

void Animator::ClearEvaluation()
{
    // Listeners are told while the evaluation still exists. The fence is synced next, before any
    // memory is freed, so work it covers is not left using freed blocks.
    InvokeEventCallbacks(kObjectEventAnimation);
    SyncFence(m_Evaluation.m_Fence);
    ReleaseCurveBindings();
    ReleaseAvatarPart(m_Evaluation);
    // ReleaseCurveBindings reaches only trees found through bound outputs; this covers the
    // controller playable when it is not among them.
    if (m_InternalControllerPlayable != nullptr)
        UnbindTree(*m_InternalControllerPlayable);
    // An Animator in the manager keeps its graph and controller playable, so the controller is not
    // started over by this call. Outside the manager both the playing and the playable end here.
    if (!IsAddedToManager())
        if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
        {
            graph->Stop();
            ClearInternalControllerPlayable();
        }
    m_RecorderMode = kRecorderOffline;
    m_AvatarLink.Unlink();
}

void Animator::WriteDefaultValues()
{
    // Writes through the current bindings and does nothing without them, so callers run it before
    // the bindings are released. Afterwards there would be no record of which properties had been
    // animated.
    const AnimatorBindingSet* bindings = m_Evaluation.m_CurveBindings;
    const BoundTransformSet* bound = m_Evaluation.m_BoundTransforms;
    if (bindings == nullptr || bound == nullptr || bindings->valueSet == nullptr || bindings->valueSet->defaultValues == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (own == nullptr)
        return;
    const uint64_t systems = PhysicsChangeSystems(m_UpdateMode);
    const ValueArray& defaults = *bindings->valueSet->defaultValues;
    // The human default pose is written first, so the curve defaults below win where both cover
    // the same transform.
    if (IsHuman() && bound->m_DefaultPose != nullptr)
        bound->WritePose(*bound->m_DefaultPose, 1, systems);
    bindings->WriteTransforms(defaults, *own, systems);
    bindings->WriteRoot(defaults, *own, m_ApplyRootMotion, m_UpdateMode == 1);
    bindings->WriteFloats(defaults);
    bindings->WriteObjectReferences(defaults);
}

void Animator::OnBoundSourceChanged(Playable* playable, int32_t port)
{
    if (!IsActiveGameObject(GetGameObjectPtr()))
        return;
    AnimationPlayable* animation = AnimationPlayable::FromPlayable(playable);
    // The input at the port is examined when there is one, otherwise the playable itself. Port 2
    // on a playable with 2 inputs is out of range, so the playable is used.
    if (animation != nullptr && port >= 0 && port < animation->GetInputCount() && animation->GetAnimationInput(port) != nullptr)
        animation = animation->GetAnimationInput(port);
    if (animation != nullptr && animation->HasTopologyChanged())
    {
        // Nothing is bound yet, so there is nothing to rebuild; the lists are refreshed and a
        // later Bind does the rest.
        if (!IsInitialized())
        {
            CollectControllerPlayables();
            TellPlayablesCulled();
            return;
        }
        // Defaults go out through the old bindings first, so a property the new tree no longer
        // animates does not keep its last animated value.
        WriteDefaultValues();
        ReleaseCurveBindings();
        if (BuildCurveBindings())
            BindPlayables();
    }
    // Needed even when the topology is unchanged, because m_MotionToDelta depends on the sources
    // and their weights.
    if (IsInitialized())
        RefillPlayableContext();
    CollectControllerPlayables();
    TellPlayablesCulled();
}

// ---------------------------------------------------------------------------------------------
// Setters that rebind

void Animator::RebuildAfterSetter()
{
    // Returns before anything is freed while the final write pass is running, since that pass may
    // be using the evaluation.
    if (HasStateFlag(kAnimatorInFinalWritePass))
        return;
    if (IsActiveGameObject(GetGameObjectPtr()))
    {
        // The order is fixed: BuildAvatar keeps a part that is still built, and Bind can bind
        // nothing until one exists. An inactive object skips all three and keeps what it has.
        ClearEvaluation();
        BuildAvatar();
        if (m_Evaluation.m_Built)
            Bind();
    }
    RecomputeCulling();
}

void Animator::SetAvatar(Avatar* avatar)
{
    const int32_t instanceID = avatar != nullptr ? avatar->GetInstanceID() : 0;
    // Setting the same avatar again costs nothing and leaves the running state alone. Null counts
    // as ID 0, so clearing an avatar that is not set also ends here.
    if (instanceID == m_Avatar.m_InstanceID)
        return;
    m_Avatar.m_InstanceID = instanceID;
    WriteDefaultValues();
    // The controller playable is destroyed, not reused; on an active object Bind then makes a new
    // one, so the controller starts over.
    ClearInternalControllerPlayable();
    RebuildAfterSetter();
}

void Animator::Rebind(bool)
{
    // Has no equality test, unlike the setters, so the defaults are written and the controller
    // playable replaced even when nothing has changed.
    WriteDefaultValues();
    ClearInternalControllerPlayable();
    RebuildAfterSetter();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    const int32_t instanceID = controller != nullptr ? controller->GetInstanceID() : 0;
    if (instanceID == m_Controller.m_InstanceID)
        return;
    const AnimatorOverrideControllerOperations* overrides = GetAnimatorOverrideControllerOperations();
    // An override that leads to no plain controller is turned down before m_Controller changes, so
    // the current controller keeps running. Without the operations table this test is skipped.
    if (controller != nullptr && overrides != nullptr && overrides->isOverrideController(*controller) &&
        ResolvePlainController(controller) == nullptr)
    {
        const core::string message = FormatString(
            "Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no AnimatorController to override.",
            controller->GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    // Fetched before the ID is overwritten, because the comparison below needs the old controller.
    RuntimeAnimatorController* previous = GetRuntimeAnimatorController();
    m_Controller.m_InstanceID = instanceID;
    // Another override of the same controller: the running state stays, only the clips change.
    if (controller != nullptr && previous != nullptr && ResolvePlainController(controller) == ResolvePlainController(previous) &&
        m_Evaluation.m_Built && m_InternalControllerPlayable != nullptr)
    {
        m_ControllerLink.Clear();
        m_ControllerLink.AddLink(controller->GetUsers());
        m_InternalControllerPlayable->ReplaceAnimatorController(controller);
        ReapplyOverrideClips();
        return;
    }
    // Reached for a different controller, for null, or when nothing is built yet. With null the
    // rebuild makes no controller playable, since there is no controller to make one for.
    WriteDefaultValues();
    ClearInternalControllerPlayable();
    RebuildAfterSetter();
}

void Animator::ReapplyOverrideClips()
{
    // The playables take their new clips first, because BuildCurveBindings gathers the clips from
    // them.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->BindStateClips();
    ReleaseCurveBindings();
    if (BuildCurveBindings())
        BindPlayables();
}

// ---------------------------------------------------------------------------------------------
// Every Animator at once

void Animator::RebuildAllAnimators()
{
    // Unlike the setters, this writes no default values and does not itself destroy controller
    // playables, so Animators in the manager keep theirs through the rebuild.
    dynamic_array<Object*> animators(kMemTempAlloc);
    FindObjectsOfType(GetClassTypeRecord(), animators);
    for (Object* object : animators)
    {
        Animator& animator = *static_cast<Animator*>(object);
        if (animator.HasStateFlag(kAnimatorInFinalWritePass))
            continue;
        // Raised for the whole rebuild of this one Animator, including its culling, and lowered
        // before the next one starts.
        animator.SetStateFlag(kAnimatorBeingRebuilt, true);
        if (IsActiveGameObject(animator.GetGameObjectPtr()))
        {
            animator.ClearEvaluation();
            animator.BuildAvatar();
            if (animator.m_Evaluation.m_Built)
                animator.Bind();
        }
        animator.RecomputeCulling();
        animator.SetStateFlag(kAnimatorBeingRebuilt, false);
    }
}

void Animator::RegisterRebuildCallback()
{
    GetCallbackRegistry().animationEvent.Register(&Animator::RebuildAllAnimators);
}

// Passes the same static function as RegisterRebuildCallback, which is how the registry can tell
// which entry to remove.
void Animator::UnregisterRebuildCallback()
{
    GetCallbackRegistry().animationEvent.Unregister(&Animator::RebuildAllAnimators);
}
