/*
 * Allocates the constant and runtime records of a state machine as zeroed blocks from one
 * BlobAllocator and links the constants with self-relative pointers. Construction runs bottom-up:
 * conditions go into transitions, transitions and blend trees into states, states and selectors
 * into the machine constant, and that constant then sizes the memory and the workspace. A record
 * that cannot be allocated comes back as null, while a failed inner array leaves its record in
 * place with that array empty. Teardown runs the other way, inner arrays before the record that
 * points at them.
 */
#include "Runtime/Animation/StateMachine/StateMachineBuilders.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"

namespace
{
// Clears the whole block first, padding included, then constructs in place so that default member
// initializers still apply: a new TransitionConstant starts with an m_ExitTime of 0.9, not 0.
// Returns null when the allocator has no memory, which callers pass on.
template<typename T>
T* CreateRecord(BlobAllocator& allocator, size_t alignment = 8)
{
    void* memory = allocator.Allocate(sizeof(T), alignment);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// An array of self-relative pointers to the given elements (0 for a missing one).
template<typename T>
OffsetPtr<T>* BuildPointerArray(T* const* elements, uint32_t count, BlobAllocator& allocator)
{
    // An empty list costs no allocation and gives null, the same result as a failed one; callers
    // turn both into a count of 0.
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(OffsetPtr<T>) * count, 8);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(OffsetPtr<T>) * count);
    auto* slots = static_cast<OffsetPtr<T>*>(memory);
    // A slot stores its distance to the target, so it has to be set at its final address and
    // cannot be filled in a temporary array and copied over bytewise. Null elements keep their
    // position, which keeps the indices of the others valid.
    for (uint32_t i = 0; i < count; ++i)
        slots[i].Set(elements != nullptr ? elements[i] : nullptr);
    return slots;
}

// Takes the count from the outcome rather than from the request, so a failed allocation yields an
// empty array and not a count without data behind it.
template<typename T>
void SetPointerArray(BlobPointerArray<T>& array, T* const* elements, uint32_t count, BlobAllocator& allocator)
{
    OffsetPtr<T>* slots = BuildPointerArray(elements, count, allocator);
    array.m_Data.Set(slots);
    array.m_Count = slots == nullptr ? 0 : count;
}

// Releases the pointer array alone and then resets the fields, so a second call on the same array
// finds null and does nothing. The elements stay allocated.
template<typename T>
void FreeArray(BlobArray<T>& array, BlobAllocator& allocator)
{
    if (!array.m_Data.IsNull())
        allocator.Deallocate(array.data());
    array.m_Data.Set(nullptr);
    array.m_Count = 0;
}

// Modes 1 to 4 are consecutive and can be tested as a range; 5 is not a ConditionMode, so 6 and 7
// are named one by one.
bool StoresParameter(uint32_t mode)
{
    return (mode >= kConditionIf && mode <= kConditionLess) || mode == kConditionEquals || mode == kConditionNotEqual;
}

// The modes that compare a number. The two boolean modes, 1 and 2, have no use for a threshold.
bool StoresThreshold(uint32_t mode)
{
    return mode == kConditionGreater || mode == kConditionLess || mode == kConditionEquals || mode == kConditionNotEqual;
}

// Visits the tree of each motion set through the state's index array, so a motion set without a
// motion is skipped. Null states are skipped too, since a state array may hold missing entries.
template<typename Visit>
void ForEachStateTree(const StateMachineConstant& constant, Visit visit)
{
    for (uint32_t s = 0; s < constant.m_StateConstantArray.size(); ++s)
    {
        const StateConstant* state = constant.m_StateConstantArray[s].Get();
        if (state == nullptr)
            continue;
        for (uint32_t m = 0; m < state->m_BlendTreeConstantIndexArray.size(); ++m)
            if (const BlendTreeConstant* tree = GetStateBlendTree(*state, m))
                visit(*tree);
    }
}
}

// Goes through two levels: the motion set picks an index, and the index picks a tree. Either level
// may be out of range, for example when a state was built for fewer motion sets than the machine
// has, and the result is then null.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    // The sign is tested before the cast, so −1 is recognised as "no tree" and a positive index is
    // compared unsigned with the array size.
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantArray.size())
        return nullptr;
    return state.m_BlendTreeConstantArray[static_cast<uint32_t>(index)].Get();
}

// Fields that the mode does not use keep their zero defaults whatever the caller passed. An If
// condition built with threshold 0.5 stores 0, for instance.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t parameterId, float threshold, BlobAllocator& allocator)
{
    // The record holds four 4-byte fields and no pointer, so 4-byte alignment is enough; the
    // records with pointers use the default of 8.
    ConditionConstant* condition = CreateRecord<ConditionConstant>(allocator, 4);
    if (condition == nullptr)
        return nullptr;
    condition->m_ConditionMode = mode;
    if (StoresParameter(mode))
        condition->m_EventID = parameterId;
    if (StoresThreshold(mode))
        condition->m_EventThreshold = threshold;
    return condition;
}

void DestroyConditionConstant(ConditionConstant* condition, BlobAllocator& allocator)
{
    if (condition != nullptr)
        allocator.Deallocate(condition);
}

// The count sits directly in this record instead of in a BlobPointerArray, so SetPointerArray
// cannot be used and pointer and count are set by hand, under the same rule that no array means a
// count of 0.
SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t count,
    uint32_t destination, BlobAllocator& allocator)
{
    SelectorTransitionConstant* transition = CreateRecord<SelectorTransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    transition->m_Destination = destination;
    OffsetPtr<ConditionConstant>* slots = BuildPointerArray(conditions, count, allocator);
    transition->m_ConditionConstantArray.Set(slots);
    transition->m_ConditionCount = slots == nullptr ? 0 : count;
    return transition;
}

void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, BlobAllocator& allocator)
{
    if (transition == nullptr)
        return;
    // The array is reached through a pointer inside the record, so it must be released before the
    // record is.
    if (!transition->m_ConditionConstantArray.IsNull())
        allocator.Deallocate(transition->m_ConditionConstantArray.Get());
    allocator.Deallocate(transition);
}

// The order of `transitions` is their priority: ResolveDestination takes the first one whose
// conditions pass.
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t count,
    uint32_t fullPathId, bool isEntry, BlobAllocator& allocator)
{
    SelectorStateConstant* selector = CreateRecord<SelectorStateConstant>(allocator);
    if (selector == nullptr)
        return nullptr;
    SetPointerArray(selector->m_TransitionConstantArray, transitions, count, allocator);
    selector->m_FullPathID = fullPathId;
    selector->m_IsEntry = isEntry;
    return selector;
}

void DestroySelectorStateConstant(SelectorStateConstant* selector, BlobAllocator& allocator)
{
    if (selector == nullptr)
        return;
    FreeArray(selector->m_TransitionConstantArray, allocator);
    allocator.Deallocate(selector);
}

// The order of `conditions` does not affect the outcome, as they must all hold. The description is
// copied without range checks; its destination may be a state index or a selector number from
// kSelectorStateBase up.
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t count,
    const TransitionDescription& description, BlobAllocator& allocator)
{
    TransitionConstant* transition = CreateRecord<TransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    SetPointerArray(transition->m_ConditionConstantArray, conditions, count, allocator);
    transition->m_DestinationState = description.destination;
    transition->m_FullPathID = description.fullPathId;
    transition->m_ID = description.id;
    transition->m_UserID = description.userId;
    transition->m_TransitionDuration = description.duration;
    transition->m_TransitionOffset = description.offset;
    transition->m_ExitTime = description.exitTime;
    transition->m_HasExitTime = description.hasExitTime;
    transition->m_HasFixedDuration = description.hasFixedDuration;
    transition->m_InterruptionSource = description.interruptionSource;
    transition->m_OrderedInterruption = description.orderedInterruption;
    transition->m_CanTransitionToSelf = description.canTransitionToSelf;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, BlobAllocator& allocator)
{
    if (transition == nullptr)
        return;
    FreeArray(transition->m_ConditionConstantArray, allocator);
    allocator.Deallocate(transition);
}

// Stores the blend trees compactly. With three motion sets holding A, null and B, the index array
// becomes 0, −1, 1 and the tree array holds just A and B. Two allocations are involved, and if
// either fails the state is still returned, with no trees.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t count, const StateDescription& description,
    BlendTreeConstant* const* blendTrees, uint32_t motionSetCount, BlobAllocator& allocator)
{
    StateConstant* state = CreateRecord<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    SetPointerArray(state->m_TransitionConstantArray, transitions, count, allocator);
    if (motionSetCount != 0)
    {
        void* memory = allocator.Allocate(sizeof(int32_t) * motionSetCount, 4);
        if (memory != nullptr)
        {
            auto* indices = static_cast<int32_t*>(memory);
            uint32_t present = 0;
            // `present` hands out consecutive slots and ends as the number of trees to allocate
            // for. A null `blendTrees` gives −1 throughout.
            for (uint32_t m = 0; m < motionSetCount; ++m)
                indices[m] = blendTrees != nullptr && blendTrees[m] != nullptr ? static_cast<int32_t>(present++) : -1;
            state->m_BlendTreeConstantIndexArray.m_Data.Set(indices);
            state->m_BlendTreeConstantIndexArray.m_Count = motionSetCount;
            if (present != 0)
            {
                void* slotsMemory = allocator.Allocate(sizeof(OffsetPtr<BlendTreeConstant>) * present, 8);
                if (slotsMemory != nullptr)
                {
                    std::memset(slotsMemory, 0, sizeof(OffsetPtr<BlendTreeConstant>) * present);
                    auto* slots = static_cast<OffsetPtr<BlendTreeConstant>*>(slotsMemory);
                    uint32_t written = 0;
                    // Walks the motion sets in the same order as the numbering above, so slot
                    // indices[m] receives blendTrees[m]. `blendTrees` cannot be null here, because
                    // `present` would have stayed 0.
                    for (uint32_t m = 0; m < motionSetCount; ++m)
                        if (blendTrees[m] != nullptr)
                            slots[written++].Set(blendTrees[m]);
                    state->m_BlendTreeConstantArray.m_Data.Set(slots);
                    state->m_BlendTreeConstantArray.m_Count = present;
                }
                else
                    std::fill(indices, indices + motionSetCount, -1);
            }
        }
    }
    // The description's values replace the record's defaults, and the two differ: m_IKOnFeet and
    // m_WriteDefaultValues default to true in StateConstant but to false in StateDescription, so a
    // description left untouched turns both off.
    state->m_NameID = description.nameId;
    state->m_PathID = description.pathId;
    state->m_FullPathID = description.fullPathId;
    state->m_TagID = description.tagId;
    state->m_SpeedParamID = description.speedParamId;
    state->m_MirrorParamID = description.mirrorParamId;
    state->m_CycleOffsetParamID = description.cycleOffsetParamId;
    state->m_TimeParamID = description.timeParamId;
    state->m_Speed = description.speed;
    state->m_CycleOffset = description.cycleOffset;
    state->m_IKOnFeet = description.ikOnFeet;
    state->m_WriteDefaultValues = description.writeDefaultValues;
    state->m_Loop = description.loop;
    state->m_Mirror = description.mirror;
    return state;
}

// The blend trees and transitions may still be in use by their owner after this; only the arrays
// made by CreateStateConstant go with the state.
void DestroyStateConstant(StateConstant* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    FreeArray(state->m_BlendTreeConstantArray, allocator);
    FreeArray(state->m_BlendTreeConstantIndexArray, allocator);
    FreeArray(state->m_TransitionConstantArray, allocator);
    allocator.Deallocate(state);
}

// Positions in `states` are what m_DefaultState and the transition destinations refer to, so
// reordering the list changes their meaning. Neither `defaultState` nor `motionSetCount` is
// checked against the states.
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
    TransitionConstant* const* anyStateTransitions, uint32_t anyStateCount, SelectorStateConstant* const* selectors,
    uint32_t selectorCount, uint32_t motionSetCount, BlobAllocator& allocator)
{
    StateMachineConstant* constant = CreateRecord<StateMachineConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    SetPointerArray(constant->m_StateConstantArray, states, stateCount, allocator);
    SetPointerArray(constant->m_AnyStateTransitionConstantArray, anyStateTransitions, anyStateCount, allocator);
    SetPointerArray(constant->m_SelectorStateConstantArray, selectors, selectorCount, allocator);
    constant->m_DefaultState = defaultState;
    constant->m_MotionSetCount = motionSetCount;
    return constant;
}

void DestroyStateMachineConstant(StateMachineConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeArray(constant->m_SelectorStateConstantArray, allocator);
    FreeArray(constant->m_AnyStateTransitionConstantArray, allocator);
    FreeArray(constant->m_StateConstantArray, allocator);
    allocator.Deallocate(constant);
}

// The motion set count is written together with the weight array, so memory whose weights could
// not be allocated does not claim entries it lacks. Evaluation loops use this count rather than
// the constant's.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, BlobAllocator& allocator)
{
    StateMachineMemory* memory = CreateRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    if (constant.m_MotionSetCount != 0)
    {
        void* weights = allocator.Allocate(sizeof(float) * constant.m_MotionSetCount, 4);
        if (weights != nullptr)
        {
            std::memset(weights, 0, sizeof(float) * constant.m_MotionSetCount);
            memory->m_MotionSetAutoWeightArray.Set(static_cast<float*>(weights));
            memory->m_MotionSetCount = constant.m_MotionSetCount;
        }
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_MotionSetAutoWeightArray.IsNull())
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

// Gives the node capacity that lets one workspace per motion set serve whichever state is being
// evaluated.
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    ForEachStateTree(constant, [&](const BlendTreeConstant& tree) { largest = std::max(largest, tree.m_NodeCount); });
    return largest;
}

uint32_t GetLargestBlendedClipCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    ForEachStateTree(constant, [&](const BlendTreeConstant& tree) { largest = std::max(largest, GetMaxBlendedClipCount(tree)); });
    return largest;
}

// Fills in the slot count and the blend tree workspaces; the parameter layout and the consumed
// trigger buffer, which evaluation also reads from this record, are not set here. If the workspace
// set cannot be created the record is still returned, and evaluation checks that pointer before
// use.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputSlotCount,
    BlobAllocator& allocator)
{
    StateMachineWorkspace* workspace = CreateRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->outputSlotCount = static_cast<int32_t>(outputSlotCount);
    workspace->blendTreeWorkspaces =
        CreateBlendTreeWorkspaceSet(constant.m_MotionSetCount, GetLargestBlendTreeNodeCount(constant), outputSlotCount, allocator);
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyBlendTreeWorkspaceSet(workspace->blendTreeWorkspaces, allocator);
    allocator.Deallocate(workspace);
}

// The three pointer arrays exist together or not at all, and m_MotionSetCount is set after all of
// them have been obtained. The destroyer relies on this: a nonzero count tells it that the arrays
// are there to free.
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCount, uint32_t outputSlotCount,
    BlobAllocator& allocator)
{
    BlendTreeWorkspaceSet* set = CreateRecord<BlendTreeWorkspaceSet>(allocator);
    if (set == nullptr || motionSetCount == 0)
        return set;
    const size_t bytes = sizeof(void*) * motionSetCount;
    void* inputs = allocator.Allocate(bytes, 8);
    void* outputs = allocator.Allocate(bytes, 8);
    void* workspaces = allocator.Allocate(bytes, 8);
    // One missing array makes the other two useless, so they are given back and the set is
    // returned without motion sets.
    if (inputs == nullptr || outputs == nullptr || workspaces == nullptr)
    {
        allocator.Deallocate(inputs);
        allocator.Deallocate(outputs);
        allocator.Deallocate(workspaces);
        return set;
    }
    std::memset(inputs, 0, bytes);
    std::memset(outputs, 0, bytes);
    std::memset(workspaces, 0, bytes);
    set->m_Inputs = static_cast<BlendTreeInput**>(inputs);
    set->m_Outputs = static_cast<BlendTreeOutput**>(outputs);
    set->m_Workspaces = static_cast<BlendTreeWorkspace**>(workspaces);
    set->m_MotionSetCount = motionSetCount;
    for (uint32_t m = 0; m < motionSetCount; ++m)
    {
        set->m_Inputs[m] = CreateBlendTreeInput(allocator);
        set->m_Outputs[m] = CreateBlendTreeOutput(outputSlotCount, allocator);
        set->m_Workspaces[m] = CreateBlendTreeWorkspace(nodeCount, allocator);
    }
    return set;
}

// Unlike the constants' destroyers this one frees the elements as well, because
// CreateBlendTreeWorkspaceSet made them. They have to go before the arrays through which they are
// found.
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t m = 0; m < set->m_MotionSetCount; ++m)
    {
        DestroyBlendTreeInput(set->m_Inputs[m], allocator);
        DestroyBlendTreeOutput(set->m_Outputs[m], allocator);
        DestroyBlendTreeWorkspace(set->m_Workspaces[m], allocator);
    }
    if (set->m_MotionSetCount != 0)
    {
        allocator.Deallocate(set->m_Inputs);
        allocator.Deallocate(set->m_Outputs);
        allocator.Deallocate(set->m_Workspaces);
    }
    allocator.Deallocate(set);
}

// Allocates the record alone, without a mixer array; accordingly the destroyer releases nothing
// but the record.
StateMachineOutput* CreateStateMachineOutput(BlobAllocator& allocator)
{
    return CreateRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}
