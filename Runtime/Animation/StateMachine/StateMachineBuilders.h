#pragma once
// Builders of state machine constants in memory (the engine's own controllers, tests and tools),
// and the creation of the per-state-machine runtime records. Every record comes from the given
// allocator. A container's destroyer frees its own arrays, not the elements: whoever built the
// elements frees them.
#include <cstdint>

class BlobAllocator;
struct BlendTreeConstant;
struct ConditionConstant;
struct SelectorStateConstant;
struct SelectorTransitionConstant;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineMemory;
struct StateMachineOutput;
struct StateMachineWorkspace;
struct BlendTreeWorkspaceSet;
struct TransitionConstant;

/// The parameter id is kept for modes 1-4, 6 and 7, the threshold for modes 3, 4, 6 and 7.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t parameterId, float threshold, BlobAllocator& allocator);
void DestroyConditionConstant(ConditionConstant* condition, BlobAllocator& allocator);

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t count,
    uint32_t destination, BlobAllocator& allocator);
void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, BlobAllocator& allocator);

SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t count,
    uint32_t fullPathId, bool isEntry, BlobAllocator& allocator);
void DestroySelectorStateConstant(SelectorStateConstant* selector, BlobAllocator& allocator);

struct TransitionDescription
{
    uint32_t destination = 0;
    bool hasExitTime = false;
    bool hasFixedDuration = false;
    int32_t interruptionSource = 0;
    float duration = 0.0f;
    float offset = 0.0f;
    float exitTime = 0.9f;
    bool orderedInterruption = true;
    bool canTransitionToSelf = false;
    uint32_t fullPathId = 0;
    uint32_t id = 0;
    uint32_t userId = 0;
};
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t count,
    const TransitionDescription& description, BlobAllocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, BlobAllocator& allocator);

struct StateDescription
{
    uint32_t speedParamId = 0;
    bool ikOnFeet = false;
    bool writeDefaultValues = false;
    bool mirror = false;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    uint32_t mirrorParamId = 0;
    uint32_t cycleOffsetParamId = 0;
    uint32_t timeParamId = 0;
    uint32_t nameId = 0;
    uint32_t pathId = 0;
    uint32_t fullPathId = 0;
    uint32_t tagId = 0;
    bool loop = false;
};
/// `blendTrees` holds one entry per motion set, null where the motion set has none.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t count, const StateDescription& description,
    BlendTreeConstant* const* blendTrees, uint32_t motionSetCount, BlobAllocator& allocator);
void DestroyStateConstant(StateConstant* state, BlobAllocator& allocator);

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
    TransitionConstant* const* anyStateTransitions, uint32_t anyStateCount, SelectorStateConstant* const* selectors,
    uint32_t selectorCount, uint32_t motionSetCount, BlobAllocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* constant, BlobAllocator& allocator);

/// The memory of a state machine at its default state, one zeroed auto weight per motion set.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, BlobAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator);

/// The largest node count of any blend tree of any state in any motion set (0 for none).
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& constant);
/// The largest GetMaxBlendedClipCount of those trees.
uint32_t GetLargestBlendedClipCount(const StateMachineConstant& constant);

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputSlotCount,
    BlobAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator);
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCount, uint32_t outputSlotCount,
    BlobAllocator& allocator);
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, BlobAllocator& allocator);

StateMachineOutput* CreateStateMachineOutput(BlobAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator);
