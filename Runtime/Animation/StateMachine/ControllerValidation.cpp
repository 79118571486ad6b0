/*
 * Checks a controller constant before it is used, so that evaluation can follow its indices and
 * pointers without testing them again. The walk goes from the layer and state machine arrays down
 * through states, transitions, conditions and blend trees, and ends with the parameter layout and
 * its defaults. Each finder returns an empty string for no fault or a text for the first one it
 * meets, and callers put the place in front where they know it. The order of checks matters:
 * counts and pointers are tested before the elements behind them are read.
 */
#include "Runtime/Animation/StateMachine/ControllerValidation.h"

#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Destinations share one number range: below kSelectorStateBase they index the states, from there
// on the selectors. With three selectors, kSelectorStateBase + 2 is the last valid one. The range
// is chosen before subtracting, as the unsigned difference would wrap for a plain state.
bool IsDestination(const StateMachineConstant& stateMachine, uint32_t destination)
{
    const uint32_t states = stateMachine.m_StateConstantArray.size();
    const uint32_t selectors = stateMachine.m_SelectorStateConstantArray.size();
    if (destination < kSelectorStateBase)
        return destination < states;
    return destination - kSelectorStateBase < selectors;
}

// The size has to match exactly, and a non-empty array needs data. The count is 64 bits wide so
// that a pair count n x n can be compared without being cut.
template<typename T>
bool HasCount(const BlobArray<T>& array, uint64_t count)
{
    return array.size() == count && (count == 0 || !array.m_Data.IsNull());
}

// Checks the nodes in array order and stops at the first fault. Leaves are checked for their clip
// and child indices, blend nodes also for the arrays their blend type reads.
core::string FindTreeFault(const BlendTreeConstant& tree, uint32_t clipCount)
{
    if (tree.m_NodeCount != 0 && tree.m_NodeArray.IsNull())
        return FormatString("a blend tree holds %u nodes without a node array", tree.m_NodeCount);
    for (uint32_t j = 0; j < tree.m_NodeCount; ++j)
    {
        const BlendTreeNodeConstant* node = tree.GetNode(j);
        if (node == nullptr)
            return FormatString("blend tree node %u is missing", j);
        // With five clips, ids 0 to 4 pass and 5 is refused; with no clips any leaf is a fault.
        if (node->IsLeaf() && node->m_ClipID >= clipCount)
            return FormatString("blend tree node %u plays clip %u of %u", j, node->m_ClipID, clipCount);
        // A leaf's children too: the tree's analyses follow every node's children.
        const uint32_t n = node->m_ChildCount;
        if (n != 0 && node->m_ChildIndices.IsNull())
            return FormatString("blend tree node %u holds %u children without an index array", j, n);
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t child = node->m_ChildIndices[k];
            // A child has to come after its parent. This rules out cycles, so a walk down the
            // children always ends, and one pass in node order meets a parent before its children.
            // Node 3 may name node 4 but not 3 or 2.
            if (child <= j || child >= tree.m_NodeCount)
                return FormatString("blend tree node %u names child %u (children follow their parent among %u nodes)", j,
                    child, tree.m_NodeCount);
        }
        // A node without children has no weights to compute, and a leaf plays its clip, so neither
        // needs blend data.
        if (n == 0 || node->IsLeaf())
            continue;
        switch (node->m_BlendType)
        {
            case kBlendTree1D:
            {
                const Blend1dDataConstant* data = node->m_Blend1dData.Get();
                if (data == nullptr || !HasCount(data->m_ChildThresholdArray, n))
                    return FormatString("blend tree node %u has %u children but not as many thresholds", j, n);
                break;
            }
            case kBlendTreeSimpleDirectional2D:
            case kBlendTreeFreeformDirectional2D:
            case kBlendTreeFreeformCartesian2D:
            {
                const Blend2dDataConstant* data = node->m_Blend2dData.Get();
                if (data == nullptr || !HasCount(data->m_ChildPositionArray, n))
                    return FormatString("blend tree node %u has %u children but not as many positions", j, n);
                // Simple directional nodes need only the positions; the pair arrays and neighbour
                // lists are computed for the freeform types.
                if (node->m_BlendType == kBlendTreeSimpleDirectional2D)
                    break;
                // Widened before multiplying: 70000 children make 4900000000 pairs, which in 32
                // bits would wrap to 605032704 and let a far too small array match.
                const uint64_t pairs = uint64_t(n) * n;
                // Magnitudes are asked of the directional type alone. Both freeform types need the
                // n x n pair arrays, addressed as i + j·n, and one neighbour list per child.
                if ((node->m_BlendType == kBlendTreeFreeformDirectional2D && !HasCount(data->m_ChildMagnitudeArray, n)) ||
                    !HasCount(data->m_ChildPairVectorArray, pairs) || !HasCount(data->m_ChildPairAvgMagInvArray, pairs) ||
                    !HasCount(data->m_ChildNeighborListArray, n))
                    return FormatString("blend tree node %u: its 2D arrays do not hold %u or %u x %u elements", j, n, n, n);
                // Neighbour entries are child indices of this same node, so they are limited by n
                // and not by the tree's node count.
                for (uint32_t i = 0; i < n; ++i)
                    for (uint32_t neighbor : data->m_ChildNeighborListArray[i].m_NeighborArray)
                        if (neighbor >= n)
                            return FormatString("blend tree node %u: child %u names neighbour %u of %u", j, i, neighbor, n);
                break;
            }
            case kBlendTreeDirect:
            {
                const BlendDirectDataConstant* data = node->m_BlendDirectData.Get();
                if (data == nullptr || !HasCount(data->m_ChildBlendEventIDArray, n))
                    return FormatString("blend tree node %u has %u children but not as many parameters", j, n);
                break;
            }
            default:
                break;
        }
    }
    return core::string();
}

// Takes a bare pointer and count, so that state transitions and selector transitions, which store
// their conditions differently, share one check.
core::string FindConditionsFault(const OffsetPtr<ConditionConstant>* conditions, uint32_t count)
{
    if (count != 0 && conditions == nullptr)
        return FormatString("a transition holds %u conditions without an array", count);
    for (uint32_t i = 0; i < count; ++i)
        if (conditions[i].IsNull())
            return FormatString("condition %u of a transition is missing", i);
    return core::string();
}

// Serves both the states' own lists and the any-state list; owner and ownerIndex only go into the
// message.
core::string FindTransitionsFault(const StateMachineConstant& stateMachine, const BlobPointerArray<TransitionConstant>& list,
    const char* owner, uint32_t ownerIndex)
{
    if (list.size() != 0 && list.m_Data.IsNull())
        return FormatString("%s %u holds %u transitions without an array", owner, ownerIndex, list.size());
    for (uint32_t t = 0; t < list.size(); ++t)
    {
        const TransitionConstant* transition = list[t].Get();
        if (transition == nullptr)
            return FormatString("transition %u of %s %u is missing", t, owner, ownerIndex);
        if (!IsDestination(stateMachine, transition->m_DestinationState))
            return FormatString("transition %u of %s %u leads to %u, neither a state nor a selector", t, owner, ownerIndex,
                transition->m_DestinationState);
        core::string fault =
            FindConditionsFault(transition->m_ConditionConstantArray.data(), transition->m_ConditionConstantArray.size());
        if (!fault.empty())
            return fault;
    }
    return core::string();
}

core::string FindStateMachineFault(const StateMachineConstant& stateMachine, uint32_t clipCount)
{
    const uint32_t stateCount = stateMachine.m_StateConstantArray.size();
    if (stateCount != 0 && stateMachine.m_StateConstantArray.m_Data.IsNull())
        return FormatString("a state machine holds %u states without an array", stateCount);
    // The default may be a selector as well as a state. A state machine without states is not
    // asked for one.
    if (stateCount != 0 && !IsDestination(stateMachine, stateMachine.m_DefaultState))
        return FormatString("default state %u is neither a state nor a selector", stateMachine.m_DefaultState);
    core::string fault = FindTransitionsFault(stateMachine, stateMachine.m_AnyStateTransitionConstantArray, "the any-state list", 0);
    if (!fault.empty())
        return fault;
    for (uint32_t s = 0; s < stateCount; ++s)
    {
        const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
        if (state == nullptr)
            return FormatString("state %u is missing", s);
        fault = FindTransitionsFault(stateMachine, state->m_TransitionConstantArray, "state", s);
        if (!fault.empty())
            return fault;
        const uint32_t treeCount = state->m_BlendTreeConstantArray.size();
        // Both arrays are tested here because the loops below index them directly.
        if ((treeCount != 0 && state->m_BlendTreeConstantArray.m_Data.IsNull()) ||
            (state->m_BlendTreeConstantIndexArray.size() != 0 && state->m_BlendTreeConstantIndexArray.m_Data.IsNull()))
            return FormatString("state %u holds blend tree arrays without data", s);
        // Trees are reached through a motion set's entry in the index array, so trees without any
        // motion set are refused.
        if (treeCount != 0 && stateMachine.m_MotionSetCount == 0)
            return FormatString("state %u has blend trees but the state machine has no motion set", s);
        for (uint32_t m = 0; m < state->m_BlendTreeConstantIndexArray.size(); ++m)
        {
            const int32_t index = state->m_BlendTreeConstantIndexArray[m];
            // -1 is accepted and means no tree for that motion set. With two trees the valid
            // entries are -1, 0 and 1.
            if (index < -1 || index >= static_cast<int32_t>(treeCount))
                return FormatString("state %u names blend tree %d of %u for motion set %u", s, index, treeCount, m);
        }
        for (uint32_t t = 0; t < treeCount; ++t)
        {
            const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get();
            // An empty tree slot is allowed, unlike a missing state, transition or condition.
            if (tree == nullptr)
                continue;
            fault = FindTreeFault(*tree, clipCount);
            if (!fault.empty())
                return FormatString("state %u: %s", s, fault.c_str());
        }
    }
    // Selectors lead on to states or to other selectors, so their transitions pass the same
    // destination and condition checks as those of states.
    for (uint32_t i = 0; i < stateMachine.m_SelectorStateConstantArray.size(); ++i)
    {
        const SelectorStateConstant* selector = stateMachine.m_SelectorStateConstantArray[i].Get();
        if (selector == nullptr)
            return FormatString("selector %u is missing", i);
        for (uint32_t t = 0; t < selector->m_TransitionConstantArray.size(); ++t)
        {
            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
            if (transition == nullptr)
                return FormatString("transition %u of selector %u is missing", t, i);
            if (!IsDestination(stateMachine, transition->m_Destination))
                return FormatString("transition %u of selector %u leads to %u, neither a state nor a selector", t, i,
                    transition->m_Destination);
            fault = FindConditionsFault(transition->m_ConditionConstantArray.Get(), transition->m_ConditionCount);
            if (!fault.empty())
                return fault;
        }
    }
    return core::string();
}

// The number of values of each kind a layout addresses (the sizes its value array has).
struct KindCounts
{
    // Bools and triggers share the last count, since both are stored in the bool array.
    uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
};

// A layout of two floats, an int, a bool and a trigger gives floats 2, ints 1 and bools 2. Types
// outside the listed ones are not counted.
KindCounts CountKinds(const ValueArrayConstant& layout)
{
    KindCounts counts;
    for (const ValueConstant& value : layout.m_ValueArray)
        switch (value.m_Type)
        {
            case kValueTypePosition: ++counts.positions; break;
            case kValueTypeQuaternion: ++counts.quaternions; break;
            case kValueTypeScale: ++counts.scales; break;
            case kValueTypeFloat: ++counts.floats; break;
            case kValueTypeInt: ++counts.ints; break;
            case kValueTypeBool:
            case kValueTypeTrigger: ++counts.bools; break;
            default: break;
        }
    return counts;
}
}

// The text has no controller name; ValidateControllerConstant adds it.
core::string FindControllerConstantFault(const ControllerConstant& constant, uint32_t clipCount)
{
    if ((constant.m_LayerCount != 0 && constant.m_LayerArray.IsNull()) ||
        (constant.m_StateMachineCount != 0 && constant.m_StateMachineArray.IsNull()))
        return core::string("its layer or state machine array is missing");
    // Has to run before the layer loop, which reads the motion set count of the state machine each
    // layer names.
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        if (constant.GetStateMachine(i) == nullptr)
            return FormatString("state machine %u is missing", i);
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = constant.GetLayer(i);
        if (layer == nullptr)
            return FormatString("layer %u is missing", i);
        if (layer->m_StateMachineIndex >= constant.m_StateMachineCount)
            return FormatString("layer %u runs state machine %u of %u", i, layer->m_StateMachineIndex, constant.m_StateMachineCount);
        const StateMachineConstant* stateMachine = constant.GetStateMachine(layer->m_StateMachineIndex);
        // A state machine with no motion sets accepts any motion set index here;
        // FindStateMachineFault then makes sure that its states hold no blend trees.
        if (layer->m_StateMachineMotionSetIndex >= stateMachine->m_MotionSetCount && stateMachine->m_MotionSetCount != 0)
            return FormatString("layer %u plays motion set %u of %u", i, layer->m_StateMachineMotionSetIndex,
                stateMachine->m_MotionSetCount);
    }
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        core::string fault = FindStateMachineFault(*constant.GetStateMachine(i), clipCount);
        if (!fault.empty())
            return FormatString("state machine %u: %s", i, fault.c_str());
    }
    const ValueArrayConstant* layout = constant.m_Values.Get();
    // A controller without parameters is valid, but default values need a layout to say what they
    // are.
    if (layout == nullptr)
        return constant.m_DefaultValues.IsNull() ? core::string() : core::string("it has default values without a layout");
    if (layout->m_ValueArray.size() != 0 && layout->m_ValueArray.m_Data.IsNull())
        return core::string("its parameter layout has no entries");
    const KindCounts counts = CountKinds(*layout);
    // An index counts within its own kind, not over the whole layout: with two floats and one
    // bool, a float may have index 0 or 1 and the bool only 0.
    for (uint32_t i = 0; i < layout->m_ValueArray.size(); ++i)
    {
        const ValueConstant& value = layout->m_ValueArray[i];
        uint32_t limit = 0;
        switch (value.m_Type)
        {
            case kValueTypePosition: limit = counts.positions; break;
            case kValueTypeQuaternion: limit = counts.quaternions; break;
            case kValueTypeScale: limit = counts.scales; break;
            case kValueTypeFloat: limit = counts.floats; break;
            case kValueTypeInt: limit = counts.ints; break;
            case kValueTypeBool:
            case kValueTypeTrigger: limit = counts.bools; break;
            // Uncounted types have no array to be limited by, so only the index 0xFFFFFFFF is
            // refused for them.
            default: limit = 0xFFFFFFFFu; break;
        }
        if (value.m_Index >= limit)
            return FormatString("parameter %u has index %u of %u", i, value.m_Index, limit);
    }
    // Missing defaults are fine. Present ones have to match the layout kind by kind, because
    // CreateControllerMemory copies them into a value array made from that layout.
    if (const ValueArray* defaults = constant.m_DefaultValues.Get())
        if (!HasCount(defaults->m_Positions, counts.positions) || !HasCount(defaults->m_Quaternions, counts.quaternions) ||
            !HasCount(defaults->m_Scales, counts.scales) || !HasCount(defaults->m_Floats, counts.floats) ||
            !HasCount(defaults->m_Ints, counts.ints) || !HasCount(defaults->m_Bools, counts.bools))
            return core::string("its default values do not match its parameter layout");
    return core::string();
}

// Logs at most one error per call, for the first fault found, and returns false then. The constant
// is only read, so a refused one stays as it was for its owner to free.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, const char* name)
{
    const core::string fault = FindControllerConstantFault(constant, clipCount);
    if (fault.empty())
        return true;
    const core::string message = FormatString("Animator controller '%s' is invalid: %s", name, fault.c_str());
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
    return false;
}
