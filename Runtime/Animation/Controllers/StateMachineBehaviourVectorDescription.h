#pragma once
// Where a controller's state machine behaviours sit on its states: one range of behaviour indices
// per (state, layer), the ranges sorted by state id (unsigned) and then layer (signed) so that a
// state's behaviours are found by a binary search. The controller playable's message dispatch and
// the Animator's behaviour queries both look states up here. Any thread (read only).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// The behaviours of one state on one layer: indices[start] … indices[start + count - 1].
struct StateMachineBehaviourRange
{
    uint32_t stateId;
    int32_t layerIndex;
    uint32_t start;
    uint32_t count;
};

struct StateMachineBehaviourVectorDescription
{
    /// Sorted by stateId, then layerIndex.
    dynamic_array<StateMachineBehaviourRange> ranges;
    /// Indices into the controller's behaviour list.
    dynamic_array<uint32_t> indices;
};

/// The slice of `indices` that belongs to a state.
struct StateMachineBehaviourSlice
{
    uint32_t start;
    uint32_t count;
};

/// The range stored for (stateId, layerIndex); {0, 0} when the description has none.
StateMachineBehaviourSlice FindStateMachineBehaviourRange(const StateMachineBehaviourVectorDescription& description,
    uint32_t stateId, int32_t layerIndex);
