/*
 * Plays an animator controller as one playable, with its own run-time memory and an internal
 * graph: a layer mixer, a state mixer for each layer and two clip mixers below each of those.
 * PrepareFrame evaluates the state machines, which steer the mixers through protocol objects, and
 * the root motion and pose passes then evaluate the graph they have set up. Parameters animated by
 * clips travel between the controller's values and the Animator's floats through a map made in
 * AllocateEvaluationMemory. Setup makes memory, then graph, then behaviours, and release runs the
 * other way round, because each stage uses the one before. The constant, the clip table and the
 * behaviour list belong to the controller and are only borrowed.
 */
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <functional>

#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPoseSnapshotPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerProtocol.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/StateEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineBuilders.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // A graph releases every playable before destroying it; this covers one that never was.
    ReleaseEvaluationData();
    // ReleaseEvaluationData leaves the curve map and the override values alone, as they belong to
    // the evaluation memory, so they are freed separately.
    FreeCurveParameterData();
}

Object* AnimatorControllerPlayable::GetAnimationAsset() const
{
    return m_Controller;
}

// Writes, for each parameter that a float binding drives, the index of that binding into map.
// Entries without a binding are not written, so the caller has to size the map to the layout and
// preset it to -1. When two bindings name the same parameter, the later one wins. Example: with
// parameter IDs 7 and 9 and a matching binding at index 2 whose attribute is 9, a map of {-1, -1}
// becomes {-1, 2}.
void FindParameterCurveBindings(const ValueArrayConstant& layout, uint32_t bindingCount, const GenericBinding* bindings,
    int32_t* map)
{
    for (uint32_t b = 0; b < bindingCount; ++b)
    {
        // An Animator property that is no built-in attribute is a parameter, named by its ID.
        const GenericBinding& binding = bindings[b];
        if (binding.typeID != kClipAnimatorClassID || binding.customType != 0)
            continue;
        const int32_t parameter = FindValueIndex(&layout, binding.attribute);
        if (parameter >= 0)
            map[parameter] = int32_t(b);
    }
}

namespace
{
// The float of a curve-driven parameter: its slot in the controller's values and in the
// Animator's; false for a parameter that is no float or a slot outside either array.
bool CurveParameterSlots(const ValueConstant& parameter, int32_t binding, const ValueArray& controllerValues,
    const ValueArray& animatorValues, uint32_t& own, uint32_t& bound)
{
    // m_Index counts within the array of the parameter's own value type, not within the layout: a
    // float listed third, after an int and another float, can have slot 1 in m_Floats.
    own = parameter.m_Index;
    // The index of a float binding is also its slot in the Animator's floats. Callers drop -1
    // beforehand; cast here it would become 4294967295 and fail the range check below.
    bound = uint32_t(binding);
    return parameter.m_Type == kValueTypeFloat && own < controllerValues.m_Floats.size() && bound < animatorValues.m_Floats.size();
}
} // namespace

void AnimatorControllerPlayable::AllocateEvaluationMemory(const AnimatorEvaluationSettings& settings)
{
    if (IsMemoryAllocated() || m_Controller == nullptr || !IsValid())
        return;
    FreeCurveParameterData();
    const ValueArrayConstant* layout = m_Constant->m_Values.Get();
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    if (layout != nullptr && layout->m_ValueArray.size() != 0)
    {
        // -1 stands for a parameter that no curve drives. Without parameters the map stays empty,
        // which the evaluation passes take as the sign that there is nothing to carry over.
        m_ParameterCurveBindings.resize_initialized(layout->m_ValueArray.size(), -1);
        if (bindings != nullptr && bindings->floatBindings != nullptr)
            FindParameterCurveBindings(*layout, bindings->floatBindingCount, bindings->floatBindings, m_ParameterCurveBindings.data());
    }
    for (uint32_t l = 0; m_LayerMixer != nullptr && l < m_Constant->m_LayerCount && int32_t(l) < m_LayerMixer->GetInputCount(); ++l)
    {
        const LayerConstant& layer = *m_Constant->GetLayer(l);
        const HumanPoseMask body{layer.m_BodyMaskWord0, layer.m_BodyMaskWord1, layer.m_BodyMaskWord2};
        m_LayerMixer->SetLayerMasks(int32_t(l), body, layer.m_SkeletonMask.IsNull() ? nullptr : layer.m_SkeletonMask.Get());
    }
    // A private copy of the Animator's defaults: parameter values are written into it below, and
    // the array in the settings must not change with them.
    if (settings.values != nullptr && settings.defaultValues != nullptr)
        m_DefaultValuesOverride = CreateValueArray(*settings.values, m_Allocator);
    // A controller without parameters has no value array: nothing of it can be curve-driven.
    if (m_DefaultValuesOverride != nullptr)
        ValueArrayCopy(*settings.defaultValues, *m_DefaultValuesOverride);
    if (m_DefaultValuesOverride != nullptr && !m_Memory->m_Values.IsNull())
    {
        const ValueArray& values = *m_Memory->m_Values.Get();
        for (size_t p = 0; p < m_ParameterCurveBindings.size(); ++p)
        {
            uint32_t own = 0, bound = 0;
            // Puts the parameter's present value in place of the Animator's default, as the passes
            // use this copy for their blend defaults. A parameter at 3.0 driven by binding 5 sets
            // m_Floats[5] to 3.0. The layout can be used without a null check because the map has
            // no entries when there is none.
            if (m_ParameterCurveBindings[p] >= 0 &&
                CurveParameterSlots(layout->m_ValueArray[p], m_ParameterCurveBindings[p], values, *m_DefaultValuesOverride, own, bound))
                m_DefaultValuesOverride->m_Floats[bound] = values.m_Floats[own];
        }
    }
    AnimationPlayable::AllocateEvaluationMemory(settings);
}

void AnimatorControllerPlayable::DeallocateEvaluationMemory()
{
    if (IsMemoryAllocated())
        FreeCurveParameterData();
    AnimationPlayable::DeallocateEvaluationMemory();
}

// May be called when nothing is held, and repeatedly, because it leaves the map empty and the
// pointer null. AllocateEvaluationMemory relies on that to start from a clean state.
void AnimatorControllerPlayable::FreeCurveParameterData()
{
    m_ParameterCurveBindings.clear();
    m_ParameterCurveBindings.shrink_to_fit();
    if (m_DefaultValuesOverride != nullptr)
        BlobFree(m_DefaultValuesOverride, m_Allocator);
    m_DefaultValuesOverride = nullptr;
}

// Wraps the base evaluation in two transfers for curve-driven parameters: defaults go into the
// output before it, and the evaluated floats go into the controller's values after it. A parameter
// animated in this pass therefore affects transitions at the next UpdateStateMachines, not in the
// one that has already run.
void AnimatorControllerPlayable::EvaluateRootMotion(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    ValueArray* output = target.output != nullptr ? target.output->values.Get() : nullptr;
    const bool curves = !m_ParameterCurveBindings.empty() && IsValid() && output != nullptr;
    const ValueArrayConstant* layout = curves ? m_Constant->m_Values.Get() : nullptr;
    const ValueArray* defaults = curves ? m_Constant->m_DefaultValues.Get() : nullptr;
    if (curves && layout != nullptr && defaults != nullptr)
    {
        for (size_t p = 0; p < m_ParameterCurveBindings.size(); ++p)
        {
            const int32_t binding = m_ParameterCurveBindings[p];
            uint32_t own = 0, bound = 0;
            if (binding < 0)
                continue;
            // Turned on here and off in EvaluatePose, so that the parameter curves take part in
            // this pass and stay out of the pose pass.
            if (context.mask != nullptr && uint32_t(binding) < context.mask->m_Floats.size())
                context.mask->m_Floats[size_t(binding)] = 1;
            context.evaluateGravityWeight = true;
            // Presets the slot so that a binding no input writes yields the controller's default
            // after the pass and not a value left in the output from before.
            if (CurveParameterSlots(layout->m_ValueArray[p], binding, *defaults, *output, own, bound))
                output->m_Floats[bound] = defaults->m_Floats[own];
        }
    }
    // Only the inputs may see the replaced blend defaults, so the change goes into a copy of the
    // context. The mask and input pointers are the same in both, so what is written through them
    // still reaches the caller.
    AnimatorPassContext inputs = context;
    if (m_DefaultValuesOverride != nullptr)
        inputs.blendDefaults = m_DefaultValuesOverride;
    AnimationPlayable::EvaluateRootMotion(settings, inputs, target);
    // A match asked for during a transition ends with it: the frame that finished the transition
    // must not go on pulling the root towards the old target.
    if (IsValid() && context.input != nullptr && m_Constant->m_StateMachineCount != 0)
        if (const StateMachineMemory* machine = m_Memory->GetStateMachineMemory(0); machine != nullptr && machine->m_CleanAfterTransition)
            context.input->targetIndex = -1;
    // The clips have evaluated the parameters' curves: the state machines see those values next.
    if (curves && layout != nullptr && IsValid())
    {
        ValueArray& values = *m_Memory->m_Values.Get();
        for (size_t p = 0; p < m_ParameterCurveBindings.size(); ++p)
        {
            uint32_t own = 0, bound = 0;
            if (m_ParameterCurveBindings[p] >= 0 &&
                CurveParameterSlots(layout->m_ValueArray[p], m_ParameterCurveBindings[p], values, *output, own, bound))
                values.m_Floats[own] = output->m_Floats[bound];
        }
    }
}

// Takes the curve-driven parameters out of the mask and evaluates the inputs with the override
// defaults. No parameter values are copied back here, as EvaluateRootMotion does that.
void AnimatorControllerPlayable::EvaluatePose(const AnimatorEvaluationSettings& settings, AnimatorPassContext& context,
    AnimatorNodeResult& target)
{
    for (const int32_t binding : m_ParameterCurveBindings)
    {
        if (binding < 0)
            continue;
        if (context.mask != nullptr && uint32_t(binding) < context.mask->m_Floats.size())
            context.mask->m_Floats[size_t(binding)] = 0;
        context.evaluateGravityWeight = true;
    }
    AnimatorPassContext inputs = context;
    if (m_DefaultValuesOverride != nullptr)
        inputs.blendDefaults = m_DefaultValuesOverride;
    AnimationPlayable::EvaluatePose(settings, inputs, target);
}

void AnimatorControllerPlayable::RegisterAssetUser(ObjectLinkList& user)
{
    if (m_Controller != nullptr)
        m_Controller->GetUsers().AddLink(user);
    AnimationPlayable::RegisterAssetUser(user);
}

void AnimatorControllerPlayable::GatherAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid() || m_Controller == nullptr)
        return;
    // Appends to the list and skips IDs that do not resolve to a clip, so positions in the result
    // need not match the controller's clip indices. A clip stored twice is added twice.
    for (int32_t id : m_Controller->GetAnimationClips())
        if (Object* clip = ResolveReferenceOfClass(id, AnimationClip::GetClassTypeRecord()))
            clips.push_back(static_cast<AnimationClip*>(clip));
}

// Walks layers, sides and clips and hands each clip the product of all weights on its path. With
// an incoming weight of 1, layer 0.5, side 0.4 and clip 0.5, the clip collects its events with
// weight 0.1; a zero anywhere on the path leaves it out.
void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    if (!IsValid() || m_LayerMixer == nullptr)
        return;
    for (uint32_t l = 0; l < m_Constant->m_LayerCount && int32_t(l) < m_LayerMixer->GetInputCount(); ++l)
    {
        AnimationStateMixerPlayable* mixer = GetLayerStateMixer(int32_t(l));
        const float layerWeight = m_LayerMixer->GetLayerWeight(int32_t(l));
        if (mixer == nullptr || layerWeight == 0.0f)
            continue;
        // The current side only in the normal configuration: while interrupted, input 0 is the
        // frozen pose, which plays no clips.
        for (int32_t side = mixer->IsInterrupted() ? 1 : 0; side < 2; ++side)
        {
            AnimationPlayable* clips = mixer->GetAnimationInput(side);
            if (clips == nullptr)
                continue;
            const float sideWeight = mixer->GetInputWeight(side);
            // The last input is left out because BuildInternalGraph puts a pose snapshot there.
            // With three blend tree nodes a clip mixer has four inputs and this loop visits 0 to
            // 2.
            for (int32_t k = 0; k + 1 < clips->GetInputCount(); ++k)
            {
                const float clipWeight = clips->GetInputWeight(k);
                const float product = weight * layerWeight * sideWeight * clipWeight;
                if (clipWeight == 0.0f || product == 0.0f)
                    continue;
                AnimationPlayable* clip = clips->GetAnimationInput(k);
                if (auto* played = dynamic_cast<AnimationClipPlayable*>(clip))
                    played->CollectAnimationEvents(ranges, product, StateClipAsset(*played));
                else if (clip != nullptr)
                    clip->CollectAnimationEvents(ranges, product);
            }
        }
    }
}

// Finds the clip asset behind an input of a clip mixer. An input that knows its asset answers
// directly; otherwise the position of its entry in the clip table is looked up in m_ClipIDs, so an
// entry at m_Clips->m_Clips + 3 gives m_ClipIDs[3]. This holds only while the table and the ID
// list come from the same controller, which is why they are refreshed together.
AnimationClip* AnimatorControllerPlayable::StateClipAsset(const AnimationPlayable& input) const
{
    if (Object* asset = input.GetAnimationAsset())
        return asset->IsDerivedFrom(*AnimationClip::GetClassTypeRecord()) ? static_cast<AnimationClip*>(asset) : nullptr;
    const auto* clip = dynamic_cast<const AnimationClipPlayable*>(&input);
    const AnimationSetClip* entry = clip != nullptr ? clip->GetClip() : nullptr;
    // The entry may lie outside this table, and the built-in < gives no reliable order for
    // pointers into different arrays; std::less does. The subtraction below is valid only once the
    // entry is known to be inside.
    const std::less<const AnimationSetClip*> before;
    if (entry == nullptr || m_Clips == nullptr || before(entry, m_Clips->m_Clips) || !before(entry, m_Clips->m_Clips + m_Clips->m_ClipCount))
        return nullptr;
    const size_t index = size_t(entry - m_Clips->m_Clips);
    return index < m_ClipIDs.size()
        ? static_cast<AnimationClip*>(ResolveReferenceOfClass(m_ClipIDs[index], AnimationClip::GetClassTypeRecord()))
        : nullptr;
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    // The order of these calls matters. The graph takes its shape and layer weights from the
    // memory, and the behaviours come last because their Awake runs script code, which may reach
    // this playable and should find both in place.
    CreateControllerMemory();
    BuildInternalGraph();
    InvalidateMemory();
    InitializeStateMachineBehaviours();
    const bool multiThreaded = controller != nullptr && controller->GetMultiThreadedStateMachine();
    if (multiThreaded != m_MultiThreadedStateMachine)
    {
        m_MultiThreadedStateMachine = multiThreaded;
        if (PlayableGraph* graph = GetGraph())
            graph->UpdateRegistration();
    }
}

// Exchanges the clips under a running state machine. m_Constant, the memory and the graph are
// kept, so the new controller has to fit the constant already in use; a controller with other
// states or parameters needs SetAnimatorController.
void AnimatorControllerPlayable::ReplaceAnimatorController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    InvalidateMemory();
    // The running state stays; the clips the states play are the new controller's.
    if (IsValid() && controller != nullptr)
    {
        const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
        m_Clips = bindings != nullptr ? bindings->curveMaps : nullptr;
        m_ClipIDs = controller->GetAnimationClips();
        BindStateClips();
    }
}

void AnimatorControllerPlayable::BindStateClips()
{
    if (!IsValid())
        return;
    StateMachineInput input;
    input.clipTable = m_Clips;
    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount && i < m_StateMachines.size(); ++i)
    {
        const StateMachineConstant& constant = *m_Constant->GetStateMachine(i);
        const StateMachineMemory& memory = *m_Memory->GetStateMachineMemory(i);
        // A copy on purpose: its mixers pointer is redirected below, at last to the local list,
        // which is gone at the end of this round. Changing the workspace's own record would leave
        // it pointing there.
        StateMachineOutput output = *m_Workspace->m_StateMachineOutputs[i];
        StateMachineSlot& slot = m_StateMachines[i];
        output.mixers = slot.protocolPointers.data();
        ::BindStateClips(constant, input, output, memory, false);
        // An interrupted mixer's current input is the frozen pose: it plays no clips.
        std::vector<StateMixerPlayable*> normal(slot.protocolPointers.size(), nullptr);
        // Interrupted mixers keep their place as null entries and are not removed, since the index
        // in this list is the motion set index.
        for (size_t m = 0; m < normal.size() && m < slot.mixers.size(); ++m)
            if (slot.mixers[m] != nullptr && !slot.mixers[m]->IsInterrupted())
                normal[m] = slot.protocolPointers[m];
        output.mixers = normal.data();
        ::BindStateClips(constant, input, output, memory, true);
    }
}

void AnimatorControllerPlayable::CreateControllerMemory()
{
    if (m_Controller == nullptr)
        return;
    m_Constant = m_Controller->GetControllerConstant(true);
    // m_Constant stays null for a controller without a usable blob, and BuildInternalGraph then
    // builds nothing. A very long controller name is cut by the fixed buffer, not written past it.
    if (m_Constant == nullptr)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
            "The Animator Controller (%s) you have used is not valid. Animations will not play", m_Controller->GetName());
        ReportLogEntry(message, 0, "", 0, kLogModeWarning, 0);
        return;
    }
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    m_Clips = bindings != nullptr ? bindings->curveMaps : nullptr;
    m_ClipIDs = m_Controller->GetAnimationClips();
    m_Requests = CreateControllerRequests(*m_Constant, m_Allocator);
    m_Memory = ::CreateControllerMemory(*m_Constant, m_Allocator);
    m_Workspace = CreateControllerWorkspace(*m_Constant, m_Allocator);
    // Zero marks memory made piece by piece. FreeControllerMemory chooses how to free it by this
    // value, so it has to change together with m_Memory.
    m_MemorySize = 0;
    // If one of the three could not be made, the other two are released as well, so no half-built
    // set is left for later calls to work on.
    if (m_Requests == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
        ReleaseEvaluationData();
}

// Checks each pointer separately, so it also cleans up after a partly failed
// CreateControllerMemory, and a second call does nothing. The constant and the clip table are not
// freed because the controller owns them.
void AnimatorControllerPlayable::ReleaseEvaluationData()
{
    if (m_Requests != nullptr)
        DestroyControllerRequests(m_Requests, m_Allocator);
    if (m_Workspace != nullptr)
        DestroyControllerWorkspace(m_Workspace, m_Allocator);
    FreeControllerMemory();
    m_Requests = nullptr;
    m_Workspace = nullptr;
}

void AnimatorControllerPlayable::FreeControllerMemory()
{
    if (m_Memory != nullptr)
    {
        // Held the way it was made: one block once contiguous, else piece by piece.
        if (m_MemorySize != 0)
            m_Allocator.Deallocate(m_Memory);
        else
            DestroyControllerMemory(m_Memory, m_Allocator);
    }
    m_Memory = nullptr;
    m_MemorySize = 0;
}

// Flattens the memory into one allocated block and leaves the source as it is. The bytes are used
// in place as a ControllerMemory, hence the aligned allocation and the plain byte copy. A null
// result comes with size 0.
ControllerMemory* AnimatorControllerPlayable::CopyControllerMemoryToBlock(ControllerMemory& memory, uint64_t& size)
{
    size = 0;
    dynamic_array<uint8_t> bytes;
    WriteControllerMemoryBlob(memory, bytes);
    if (bytes.empty())
        return nullptr;
    void* block = m_Allocator.Allocate(bytes.size(), 16);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    size = bytes.size();
    return static_cast<ControllerMemory*>(block);
}

// The copy is complete before the old pieces are destroyed, so a failure leaves the running memory
// as it was. On success, pointers taken into the old memory, for example to its values, no longer
// hold and must be fetched again.
bool AnimatorControllerPlayable::MakeControllerMemoryContiguous()
{
    if (m_Memory == nullptr)
        return false;
    if (m_MemorySize != 0)
        return true;
    uint64_t size = 0;
    ControllerMemory* block = CopyControllerMemoryToBlock(*m_Memory, size);
    if (block == nullptr)
        return false;
    DestroyControllerMemory(m_Memory, m_Allocator);
    m_Memory = block;
    m_MemorySize = size;
    return true;
}

// Compares shapes: the numbers of state machines and layers, the motion sets of each machine and
// the array size of each value type. These are the counts by which the rest of the class indexes
// the memory. The caller must have made sure that m_Constant and m_Memory exist.
bool AnimatorControllerPlayable::MatchesController(const ControllerMemory& memory) const
{
    if (memory.m_StateMachineCount != m_Constant->m_StateMachineCount || memory.m_LayerCount != m_Constant->m_LayerCount ||
        memory.m_StateMachineMemory.IsNull() || (memory.m_LayerCount != 0 && memory.m_LayerWeights.IsNull()))
        return false;
    for (uint32_t i = 0; i < memory.m_StateMachineCount; ++i)
    {
        const StateMachineMemory* machine = memory.GetStateMachineMemory(i);
        if (machine == nullptr || machine->m_MotionSetCount != m_Constant->GetStateMachine(i)->m_MotionSetCount)
            return false;
    }
    const ValueArray* values = memory.m_Values.Get();
    const ValueArray* own = m_Memory->m_Values.Get();
    // Past this test either both value arrays exist or neither does, so checking one pointer is
    // enough for the size comparisons below.
    if ((values == nullptr) != (own == nullptr))
        return false;
    return values == nullptr ||
           (values->m_Positions.size() == own->m_Positions.size() && values->m_Quaternions.size() == own->m_Quaternions.size() &&
               values->m_Scales.size() == own->m_Scales.size() && values->m_Floats.size() == own->m_Floats.size() &&
               values->m_Ints.size() == own->m_Ints.size() && values->m_Bools.size() == own->m_Bools.size());
}

bool AnimatorControllerPlayable::SetPlaybackControllerMemory(ControllerMemory& recorded)
{
    if (!IsValid() || m_Constant == nullptr)
        return false;
    // A recording of another controller would be indexed with this controller's counts.
    if (!MatchesController(recorded))
    {
        ReportLogEntry("The recorded animator controller memory does not match the playing controller", 0, "", 0, kLogModeError,
            m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
        return false;
    }
    dynamic_array<uint8_t> bytes;
    WriteControllerMemoryBlob(recorded, bytes);
    if (bytes.empty())
        return false;
    // A recording that fits is written over the present block. The noted size then becomes that of
    // the recording: after 800 bytes went into a block of 1000, a recording of 900 gets a new
    // block.
    if (m_MemorySize != 0 && bytes.size() <= m_MemorySize)
        std::memcpy(static_cast<void*>(m_Memory), bytes.data(), bytes.size());
    else
    {
        // Allocated before the old memory is freed, so that a failed allocation leaves the
        // controller running on what it had. FreeControllerMemory also sets the size to 0, which
        // is why the new size is stored only after this branch.
        void* block = m_Allocator.Allocate(bytes.size(), 16);
        if (block == nullptr)
            return false;
        std::memcpy(block, bytes.data(), bytes.size());
        FreeControllerMemory();
        m_Memory = static_cast<ControllerMemory*>(block);
    }
    m_MemorySize = bytes.size();
    // The flag is part of the memory just overwritten, so the recording brought its own value; it
    // must be set again for PrepareFrame to keep its hands off.
    m_Memory->m_InPlayback = true;
    // The mixers belong to the graph and are not part of the recording, so each is switched to the
    // interrupted or normal arrangement that the recorded machine was in.
    for (uint32_t i = 0; i < m_StateMachines.size(); ++i)
    {
        const StateMachineMemory& machine = *m_Memory->GetStateMachineMemory(i);
        const bool footIK = m_Workspace->m_StateMachineOutputs[i]->ikOnFeet;
        for (AnimationStateMixerPlayable* mixer : m_StateMachines[i].mixers)
            if (mixer != nullptr)
                mixer->UpdateInterruption(machine.m_InInterruptedTransition, footIK);
    }
    return true;
}

bool AnimatorControllerPlayable::LayerIsWellFormed(const LayerConstant& layer) const
{
    // The controller's load validated these; a constant built by hand may still be wrong, and a
    // wrong index here would write beside the state mixer table.
    const bool wellFormed = layer.m_StateMachineIndex < m_StateMachines.size() &&
                            layer.m_StateMachineMotionSetIndex < m_StateMachines[layer.m_StateMachineIndex].mixers.size();
    // Where asserts are compiled out, the false result remains and makes BuildInternalGraph skip
    // the layer.
    assert(wellFormed && "a controller layer names a state machine or motion set it does not have");
    return wellFormed;
}

void AnimatorControllerPlayable::DestroyInternalGraph()
{
    // Through the handle: when the whole graph goes, the mixer may already be gone.
    if (m_LayerMixer != nullptr)
    {
        if (PlayableGraph* graph = GetGraph())
            graph->DestroySubgraph(m_LayerMixerHandle);
        m_LayerMixer = nullptr;
    }
    // The slots hold plain pointers to mixers of the subgraph, and protocols made from them, so
    // they go with it. The mixer arrays that the workspace outputs point to vanish here too;
    // BuildInternalGraph sets them anew.
    m_StateMachines.clear();
}

namespace
{
// Creates a playable and connects it to a new last port of the destination. The port number
// follows from the order of the calls, which BuildInternalGraph relies on when it takes port 2 for
// the pose. The reference returned is to a playable of the graph; the caller does not own it.
template<typename T>
T& AddInput(PlayableGraph& graph, Playable& destination, float weight)
{
    T* playable = CreatePlayable<T>(graph);
    if (!playable->IsJobSafe())
        graph.UpdateRegistration();
    const int32_t port = destination.GetInputCount();
    destination.SetInputCount(port + 1);
    graph.Connect(playable, &destination, 0, port);
    destination.SetInputWeight(port, weight);
    return *playable;
}
} // namespace

// Replaces any earlier internal graph. Each state mixer gets clip mixers on ports 0 and 1 and a
// pose snapshot on port 2, and each clip mixer gets one clip playable per node of the largest
// blend tree plus a snapshot at the end. For a tree of three nodes that makes two times four
// inputs below the clip mixers. The number of inputs is fixed here, so state changes need no new
// playables.
void AnimatorControllerPlayable::BuildInternalGraph()
{
    DestroyInternalGraph();
    PlayableGraph* graph = GetGraph();
    if (m_Controller == nullptr || m_Constant == nullptr || m_Memory == nullptr || graph == nullptr)
        return;

    m_LayerMixer = CreatePlayable<AnimationLayerMixerPlayable>(*graph);
    m_LayerMixerHandle = m_LayerMixer->Handle();
    if (!m_LayerMixer->IsJobSafe())
        graph->UpdateRegistration();
    if (GetInputCount() == 0)
        SetInputCount(1);
    graph->Connect(m_LayerMixer, this, 0, 0);
    SetInputWeight(0, 1.0f);

    // All slots are sized before the first layer is placed: LayerIsWellFormed checks against these
    // sizes, and the workspace later keeps the address of protocolPointers, which must not move
    // after that.
    m_StateMachines.resize(m_Constant->m_StateMachineCount);
    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        const uint32_t motionSets = m_Constant->GetStateMachine(i)->m_MotionSetCount;
        StateMachineSlot& slot = m_StateMachines[i];
        slot.mixers.assign(motionSets, nullptr);
        slot.protocols.resize(motionSets);
        slot.protocolPointers.assign(motionSets, nullptr);
        slot.timingWeights.assign(motionSets, 0.0f);
    }

    for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
    {
        const LayerConstant& layer = *m_Constant->GetLayer(l);
        if (!LayerIsWellFormed(layer))
            continue;
        const StateMachineConstant& machine = *m_Constant->GetStateMachine(layer.m_StateMachineIndex);
        // The new mixer starts in the normal arrangement, so the memory must not go on saying that
        // a transition is interrupted.
        m_Memory->GetStateMachineMemory(layer.m_StateMachineIndex)->m_InInterruptedTransition = false;

        auto& mixer = AddInput<AnimationStateMixerPlayable>(*graph, *m_LayerMixer, l == 0 ? 1.0f : m_Memory->m_LayerWeights.Get()[l]);
        AnimationMixerPlayable* clipMixers[2] = {&AddInput<AnimationMixerPlayable>(*graph, mixer, 1.0f),
            &AddInput<AnimationMixerPlayable>(*graph, mixer, 0.0f)};
        AddInput<AnimationPoseSnapshotPlayable>(*graph, mixer, 0.0f);
        mixer.SetPoseInputIndex(2);
        const uint32_t nodes = GetLargestBlendTreeNodeCount(machine);
        for (uint32_t n = 0; n < nodes; ++n)
            for (AnimationMixerPlayable* clipMixer : clipMixers)
                AddInput<AnimationClipPlayable>(*graph, *clipMixer, 0.0f);
        for (AnimationMixerPlayable* clipMixer : clipMixers)
            AddInput<AnimationPoseSnapshotPlayable>(*graph, *clipMixer, 0.0f);
        mixer.ResetFrameState(AnimatorEvaluationSettings{}, nullptr);

        StateMachineSlot& slot = m_StateMachines[layer.m_StateMachineIndex];
        const uint32_t set = layer.m_StateMachineMotionSetIndex;
        slot.mixers[set] = &mixer;
        // The slot owns the protocol here, while protocolPointers holds the plain pointer array
        // that the state machine functions take. A motion set for which no mixer was made keeps a
        // null entry.
        slot.protocols[set] = std::make_unique<AnimationStateMixerProtocol>(mixer);
        slot.protocolPointers[set] = slot.protocols[set].get();
    }
    ResetFrameState(AnimatorEvaluationSettings{}, nullptr);

    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        StateMachineOutput& output = *m_Workspace->m_StateMachineOutputs[i];
        StateMachineWorkspace& workspace = *m_Workspace->m_StateMachineWorkspaces[i];
        output.mixers = m_StateMachines[i].protocolPointers.data();
        workspace.valueConstant = m_Constant->m_Values.Get();
        workspace.consumedTriggers = m_Workspace->m_ConsumedTriggers;
    }

    // Every state machine shows its default state before the first frame, without advancing time
    // or firing transitions.
    const ValueArray* values = m_Memory->m_Values.Get();
    const uint32_t boolCount = values != nullptr ? values->m_Bools.size() : 0;
    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        // The marks start from zero for each machine, so that none sees triggers consumed by the
        // one before. Unlike UpdateStateMachines, this loop does not clear the marked values
        // afterwards.
        for (uint32_t b = 0; b < boolCount && m_Workspace->m_ConsumedTriggers != nullptr; ++b)
            m_Workspace->m_ConsumedTriggers[b] = 0;
        StateMachineInput input;
        FillInput(i, 0.0f, input);
        PrepareStateMachine(*m_Constant->GetStateMachine(i), input, *m_Workspace->m_StateMachineOutputs[i],
            *m_Memory->GetStateMachineMemory(i), *m_Workspace->m_StateMachineWorkspaces[i]);
    }
    ApplyLayerWeights();
}

// Gathers the input of one state machine from every layer that uses it. The layer with motion set
// 0 supplies the layer index and the goto request and has timing weight 1; layers with other sets
// count towards timing only if flagged to do so. Example: layer 0 has set 0, and layer 2 has set 1
// with weight 0.3. The timing weights are {1, 0.3} with the flag and {1, 0} without it. The input
// points into the memory and the slot, so it is filled anew for each evaluation.
void AnimatorControllerPlayable::FillInput(uint32_t index, float deltaTime, StateMachineInput& input)
{
    StateMachineSlot& slot = m_StateMachines[index];
    input.layerIndex = 0;
    input.gotoRequest = nullptr;
    for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
    {
        const LayerConstant& layer = *m_Constant->GetLayer(l);
        const uint32_t set = layer.m_StateMachineMotionSetIndex;
        if (layer.m_StateMachineIndex != index || set >= slot.timingWeights.size())
            continue;
        if (set == 0)
        {
            input.layerIndex = int32_t(l);
            input.gotoRequest = m_Requests->m_GotoRequests != nullptr ? &m_Requests->m_GotoRequests[l] : nullptr;
            slot.timingWeights[0] = 1.0f;
        }
        else
            slot.timingWeights[set] = layer.m_SyncedLayerAffectsTiming != 0 ? m_Memory->m_LayerWeights.Get()[l] : 0.0f;
    }
    input.deltaTime = deltaTime;
    input.clipTable = m_Clips;
    input.speed = m_Requests->m_Speed;
    input.values = m_Memory->m_Values.Get();
    input.motionSetTimingWeights = slot.timingWeights.data();
    input.firstEval = m_Memory->m_FirstEval;
    input.dispatcher = &m_BehaviourPlayer;
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableTraversalContext& context)
{
    // A culled controller stands still until its Animator is seen again.
    if (!IsValid() || GetInputCount() == 0 || GetAnimationInput(0) == nullptr || m_Memory->m_InPlayback || IsCulled())
        return;
    const float deltaTime = context.m_FrameData != nullptr ? float(context.m_FrameData->m_DeltaTime) : 0.0f;
    // A NaN step counts as a step: it is not equal to 0.
    if (m_Memory->m_FirstEval == 0 && deltaTime != 0.0f)
        m_Memory->m_FirstEval = 1;
    // Has to run before the requests are handed up below, since it withdraws the last reset
    // request and decides whether this frame needs one.
    UpdateStateMachines(deltaTime);

    // Hand the stale-memory and reset requests up to the animation playable that reached this one,
    // through single-output chains, so that the Animator's passes see them at the top.
    Playable* p = context.m_Parent;
    if (p == nullptr || p->GetOutputCount() > 1)
        return;
    const bool stale = IsMemoryInvalid() || !IsMemoryAllocated() || IsSubtreeMemoryInvalid();
    const auto handUp = [&](Playable* target) {
        AnimationPlayable* animation = AnimationPlayable::FromPlayable(target);
        if (animation == nullptr)
            return;
        if (stale)
            animation->SetFlags(uint8_t(animation->GetFlags() | kDirty));
        if (IsStateResetRequested())
            animation->SetStateResetRequested(true);
    };
    // Climbs to the highest animation playable and flags only that one. With the controller below
    // two mixers in a row and no animation playable above them, the upper mixer gets the flags and
    // the lower one is passed over. A branch on the way ends the climb with nothing flagged.
    for (;;)
    {
        Playable* q = p->GetOutputCount() > 0 ? p->GetOutput(0) : nullptr;
        if (q == nullptr || AnimationPlayable::FromPlayable(q) == nullptr)
        {
            handUp(p);
            return;
        }
        if (q->GetOutputCount() > 1)
            return;
        p = q;
    }
}

// While this is set, PrepareFrame leaves the state machines alone and only StepPlayback moves
// them. The flag lives in the controller memory and is lost with it.
void AnimatorControllerPlayable::SetInPlayback(bool playback)
{
    if (IsValid())
        m_Memory->m_InPlayback = playback;
}

bool AnimatorControllerPlayable::IsInPlayback() const
{
    return IsValid() && m_Memory->m_InPlayback;
}

// The counterpart of PrepareFrame for playback: it runs only while the flag is set, also for a
// culled controller, and hands no requests up to the parents.
void AnimatorControllerPlayable::StepPlayback(float deltaTime)
{
    if (!IsInPlayback() || GetInputCount() == 0 || GetAnimationInput(0) == nullptr)
        return;
    if (m_Memory->m_FirstEval == 0 && deltaTime != 0.0f)
        m_Memory->m_FirstEval = 1;
    UpdateStateMachines(deltaTime);
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    SetStateResetRequested(false);
    if (!IsValid())
        return;
    ValueArray* values = m_Memory->m_Values.Get();
    const uint32_t boolCount = values != nullptr ? values->m_Bools.size() : 0;
    uint8_t* consumed = m_Workspace->m_ConsumedTriggers;
    // One array of marks serves all machines of the frame, so it is cleared once here and not
    // between them.
    for (uint32_t b = 0; b < boolCount && consumed != nullptr; ++b)
        consumed[b] = 0;

    for (uint32_t i = 0; i < m_Constant->m_StateMachineCount; ++i)
    {
        StateMachineInput input;
        FillInput(i, deltaTime, input);
        StateMachineMemory& memory = *m_Memory->GetStateMachineMemory(i);
        EvaluateStateMachine(*m_Constant->GetStateMachine(i), input, *m_Workspace->m_StateMachineOutputs[i], memory,
            *m_Workspace->m_StateMachineWorkspaces[i]);
        if (memory.m_InInterruptedTransition || memory.m_ResetPlayableGraph)
            SetStateResetRequested(true);
        memory.m_ResetPlayableGraph = false;
        // A behaviour may have destroyed the controller data during a message.
        if (!m_BehaviourPlayer.IsValid())
            return;
    }

    // Triggers are cleared only now, so that every state machine of the frame saw the same values.
    const ValueArrayConstant* layout = m_Constant->m_Values.Get();
    // The type test is needed because m_Index counts per value type: without it, an int parameter
    // with index 2 would be matched against bool slot 2. If slot 2 is marked consumed, the trigger
    // stored there goes back to 0, while unmarked bools keep their values.
    if (layout != nullptr && values != nullptr && consumed != nullptr)
        for (const ValueConstant& value : layout->m_ValueArray)
            if ((value.m_Type == kValueTypeTrigger || value.m_Type == kValueTypeBool) && value.m_Index < boolCount &&
                consumed[value.m_Index] != 0)
                values->m_Bools[value.m_Index] = 0;
    ApplyLayerWeights();
}

// Brings the layer mixer in line with the memory. The input weight includes the machine's
// automatic weight for the motion set, while the layer weight is the stored one alone: an
// automatic weight of 0.5 and a stored weight of 0.8 give an input weight of 0.4 and a layer
// weight of 0.8.
void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (m_LayerMixer == nullptr || !IsValid())
        return;
    const float* weights = m_Memory->m_LayerWeights.Get();
    for (uint32_t l = 0; l < m_Constant->m_LayerCount && int32_t(l) < m_LayerMixer->GetInputCount(); ++l)
    {
        const LayerConstant& layer = *m_Constant->GetLayer(l);
        if (layer.m_StateMachineIndex >= m_Memory->m_StateMachineCount)
            continue;
        const StateMachineMemory& memory = *m_Memory->GetStateMachineMemory(layer.m_StateMachineIndex);
        const float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
        const float autoWeight = autoWeights != nullptr && layer.m_StateMachineMotionSetIndex < memory.m_MotionSetCount
                                     ? autoWeights[layer.m_StateMachineMotionSetIndex]
                                     : 0.0f;
        // Layer 0 is never weighted or blended down, whatever its stored weight.
        m_LayerMixer->SetInputWeight(int32_t(l), l == 0 ? 1.0f : autoWeight * weights[l]);
        m_LayerMixer->SetLayerWeight(int32_t(l), l == 0 ? 1.0f : weights[l]);
        m_LayerMixer->SetLayerAdditive(int32_t(l), layer.m_LayerBlendingMode == 1);
    }
}

// Second step of a three-stage counter: m_FirstEval is 0 until a step with nonzero time, then 1,
// and 2 from here on. In the other stages this call changes nothing, so a frame without time does
// not use up the first evaluation.
void AnimatorControllerPlayable::AdvanceFirstEvaluation()
{
    if (IsValid() && m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

// Passes the reset on to each layer's mixer together with the state the layer mixer keeps for that
// layer, then withdraws the reset request as served. The result argument plays no part.
void AnimatorControllerPlayable::ResetFrameState(const AnimatorEvaluationSettings& settings, AnimationNodeOutput* result)
{
    (void)result;
    if (!IsValid() || GetInputCount() == 0)
        return;
    ClearTopologyChanged();
    if (m_LayerMixer != nullptr)
        for (int32_t i = 0; i < m_LayerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* mixer = m_LayerMixer->GetAnimationInput(i))
                mixer->ResetFrameState(settings, m_LayerMixer->GetLayerState(i));
    SetStateResetRequested(false);
}

AnimationStateMixerPlayable* AnimatorControllerPlayable::GetLayerStateMixer(int32_t layer) const
{
    if (m_Constant == nullptr || layer < 0 || uint32_t(layer) >= m_Constant->m_LayerCount)
        return nullptr;
    const LayerConstant& constant = *m_Constant->GetLayer(uint32_t(layer));
    // Checked against the slots and not the constant's count, because the slots are empty after
    // DestroyInternalGraph while m_Constant remains set.
    if (constant.m_StateMachineIndex >= m_StateMachines.size())
        return nullptr;
    const StateMachineSlot& slot = m_StateMachines[constant.m_StateMachineIndex];
    return constant.m_StateMachineMotionSetIndex < slot.mixers.size() ? slot.mixers[constant.m_StateMachineMotionSetIndex] : nullptr;
}

const StateMachineConstant* AnimatorControllerPlayable::GetLayerStateMachineConstant(int32_t layer) const
{
    if (m_Constant == nullptr || layer < 0 || uint32_t(layer) >= m_Constant->m_LayerCount)
        return nullptr;
    const uint32_t index = m_Constant->GetLayer(uint32_t(layer))->m_StateMachineIndex;
    return index < m_Constant->m_StateMachineCount ? m_Constant->GetStateMachine(index) : nullptr;
}

// Needs live memory, whereas GetLayerStateMachineConstant is content with the constant. Layers
// that share a state machine get the same memory, so a change made through one layer shows in the
// others.
StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int32_t layer) const
{
    if (!IsValid() || layer < 0 || uint32_t(layer) >= m_Constant->m_LayerCount)
        return nullptr;
    const uint32_t index = m_Constant->GetLayer(uint32_t(layer))->m_StateMachineIndex;
    return index < m_Memory->m_StateMachineCount ? m_Memory->GetStateMachineMemory(index) : nullptr;
}

// Built from pointers into the constant, the memory and the curve map, so it should be made afresh
// and not kept across calls that replace the memory. Without valid memory all of them are null and
// only the controller is passed on; a null map means that no parameter is curve-driven.
ControllerPlayableParameters AnimatorControllerPlayable::Parameters() const
{
    const bool valid = IsValid() && m_Constant != nullptr;
    return ControllerPlayableParameters(valid ? m_Constant->m_Values.Get() : nullptr,
        valid ? m_Constant->m_DefaultValues.Get() : nullptr, valid ? m_Memory->m_Values.Get() : nullptr,
        valid && !m_ParameterCurveBindings.empty() ? m_ParameterCurveBindings.data() : nullptr, m_Controller);
}

void AnimatorControllerPlayable::ReleaseScriptInstance()
{
    // The behaviours go first, because their OnDestroy may still reach this playable and then
    // finds graph and memory in place. The graph follows before the evaluation data whose
    // workspace refers to it.
    DestroyStateMachineBehaviours();
    DestroyInternalGraph();
    ReleaseEvaluationData();
    AnimationPlayable::ReleaseScriptInstance();
}

namespace
{
// The script class of a behaviour entry; null for 0, an entry that does not resolve or a missing
// script. `object` receives what the entry resolved to.
ScriptingClassPtr BehaviourScriptClass(int32_t id, MonoBehaviour*& object)
{
    object = id != 0 ? static_cast<MonoBehaviour*>(ResolveReferenceOfClass(id, MonoBehaviour::GetClassTypeRecord())) : nullptr;
    return object != nullptr ? object->GetClass() : nullptr;
}

// If the attribute class is not available, no behaviour counts as shared and every one with a
// script gets its own copy.
bool IsSharedBetweenAnimators(ScriptingClassPtr klass)
{
    const ScriptingClassPtr attribute = GetAnimationModuleClasses().sharedBetweenAnimatorsAttribute;
    return attribute != nullptr && ScriptingClassHasAttribute(klass, attribute);
}

// Hidden from scripts and the scene, never saved, never unloaded as unused.
constexpr uint32_t kBehaviourCopyHideFlags = 61;
} // namespace

const StateMachineBehaviourVectorDescription& AnimatorControllerPlayable::BehaviourOwner::GetStateMachineBehaviourVectorDescription() const
{
    // The method returns a reference, so something has to exist to refer to when there is no
    // controller: an empty description that lasts for the whole run.
    static const StateMachineBehaviourVectorDescription s_None;
    return m_Playable.m_Controller != nullptr ? m_Playable.m_Controller->GetStateMachineBehaviourVectorDescription() : s_None;
}

// Makes the behaviours once; a list that is already filled is left alone. The result is true as
// well when there is no valid memory, and false for a controller that has no behaviours, so it
// does not tell whether any exist.
bool AnimatorControllerPlayable::InitializeStateMachineBehaviours()
{
    if (IsValid() && m_BehaviourInstances.empty())
        return InstantiateStateMachineBehaviours();
    return true;
}

// Fills m_BehaviourInstances in step with the controller's list, index for index. Shared
// behaviours and those without a script keep the stored ID, and a failed copy leaves 0 so that
// later entries do not shift. Example: for {10, 20, 30} with 20 shared and the copy of 30 failing,
// the result is the ID of 10's copy, then 20, then 0.
bool AnimatorControllerPlayable::InstantiateStateMachineBehaviours()
{
    if (m_Controller == nullptr)
        return false;
    m_BehaviourInstances.reserve(m_Controller->GetStateMachineBehaviours().size());
    // Set before the first copy is made, because the Awake of a copy already runs inside the loop.
    m_BehaviourPlayer.SetPlayable(Handle());
    core::string lastClassName;
    // The list is read again after every copy: a copy's Awake runs script code, which may reset
    // the controller and free the list.
    for (size_t i = 0; i < m_Controller->GetStateMachineBehaviours().size(); ++i)
    {
        const int32_t id = m_Controller->GetStateMachineBehaviours()[i];
        MonoBehaviour* source = nullptr;
        const ScriptingClassPtr klass = BehaviourScriptClass(id, source);
        if (klass == nullptr)
        {
            m_BehaviourInstances.push_back(id);
            continue;
        }
        // Noted before the copy is made: after its Awake the source may no longer be there to name
        // in the error message.
        lastClassName = source->GetScriptFullClassName();
        if (IsSharedBetweenAnimators(klass))
        {
            m_BehaviourInstances.push_back(id);
            continue;
        }
        Object* copy = CloneObject(*source);
        MonoBehaviour* behaviour = copy != nullptr && copy->IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord())
            ? static_cast<MonoBehaviour*>(copy) : nullptr;
        // Entered even if Awake has just reset the controller, so that the cleanup after the loop
        // also finds this copy.
        m_BehaviourInstances.push_back(behaviour != nullptr ? behaviour->GetInstanceID() : 0);
        if (copy != nullptr)
            copy->SetHideFlags(kBehaviourCopyHideFlags);
        // Must come before the loop condition is evaluated again, since that follows m_Controller
        // without checking it.
        if (m_Controller == nullptr || m_Controller->GetStateMachineBehaviours().empty())
            break;
    }
    // Copies without a controller list mean that the list vanished while the loop ran. A
    // controller that had no behaviours to begin with leaves both lists empty and is not reported.
    if ((m_Controller == nullptr || m_Controller->GetStateMachineBehaviours().empty()) && !m_BehaviourInstances.empty())
    {
        // The copies made so far would otherwise stay alive, hidden, with nothing to reach them.
        DestroyStateMachineBehaviours();
        ReleaseEvaluationData();
        const core::string message = FormatString(
            "An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", lastClassName.c_str());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError);
    }
    return !m_BehaviourInstances.empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    // Taken first: a destroyed copy's OnDestroy may reach this playable again.
    dynamic_array<int32_t> instances(kMemDynamicArray);
    instances.swap(m_BehaviourInstances);
    for (const int32_t id : instances)
    {
        MonoBehaviour* object = nullptr;
        const ScriptingClassPtr klass = BehaviourScriptClass(id, object);
        // Shared behaviours were never copied, so their IDs name the controller's own objects;
        // destroying those would take them from everyone else who uses the controller.
        if (klass == nullptr || IsSharedBetweenAnimators(klass))
            continue;
        DestroyObject(object, false);
    }
}

// Returns the IDs in list order for scripts of this class or one derived from it. A null class
// matches nothing, and entries that no longer resolve or have no script are passed over.
dynamic_array<int32_t> AnimatorControllerPlayable::GetBehavioursOfClass(ScriptingClassPtr klass) const
{
    dynamic_array<int32_t> found(kMemDynamicArray);
    for (const int32_t id : m_BehaviourInstances)
    {
        MonoBehaviour* object = nullptr;
        const ScriptingClassPtr script = BehaviourScriptClass(id, object);
        if (script != nullptr && klass != nullptr && (script == klass || IsScriptingSubclassOf(script, klass)))
            found.push_back(id);
    }
    return found;
}

// Uses the same test as GetBehavioursOfClass but stops at the first hit, so an instance of a
// derived class that stands earlier in the list wins over an exact match further on.
Object* AnimatorControllerPlayable::GetBehaviourOfClass(ScriptingClassPtr klass) const
{
    for (const int32_t id : m_BehaviourInstances)
    {
        MonoBehaviour* object = nullptr;
        const ScriptingClassPtr script = BehaviourScriptClass(id, object);
        if (script != nullptr && klass != nullptr && (script == klass || IsScriptingSubclassOf(script, klass)))
            return object;
    }
    return nullptr;
}
