#pragma once
// The constant data of a state machine as the controller asset stores it: states with their
// transitions and blend trees, the any-state transitions, and the selector nodes (entries and exits
// of sub-state machines) that a destination of 30000 or more names. Arrays of records hold one
// self-relative pointer per element; the step reads them in place.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"

struct BlendTreeConstant;

/// Destinations from this value on name selector (destination − 30000).
constexpr uint32_t kSelectorStateBase = 30000;

enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

/// Activity codes: masks of the behaviour messages a clip playable's state is in.
enum StateActivity : int32_t
{
    kActivityStateEnter = 1,
    kActivityStateExit = 2,
    kActivityStateUpdate = 4,
    kActivityStateMove = 8,
    kActivityStateIK = 16,
    kActivityStateMachineEnter = 32,
    kActivityStateMachineExit = 64,
    kActivityEnter = 25,
    kActivityExit = 26,
    kActivityUpdate = 28,
    kActivityNone = 128,
};

template<typename T>
using BlobPointerArray = BlobArray<OffsetPtr<T>>;

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    /// Kept with the data; the step does not read it.
    float m_ExitTime = 0.0f;
};

struct TransitionConstant
{
    BlobPointerArray<ConditionConstant> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    // Count beside the destination (not in a padded array record): the record is 16 bytes.
    uint32_t m_ConditionCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    const ConditionConstant* GetCondition(uint32_t index) const { return m_ConditionConstantArray.Get()[index].Get(); }
};

struct SelectorStateConstant
{
    BlobPointerArray<SelectorTransitionConstant> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct StateConstant
{
    BlobPointerArray<TransitionConstant> m_TransitionConstantArray;
    /// Per motion set an index into m_BlendTreeConstantArray, −1 when it has no motion here.
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobPointerArray<BlendTreeConstant> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    /// Parameter ids, 0 for none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
};

struct StateMachineConstant
{
    BlobPointerArray<StateConstant> m_StateConstantArray;
    BlobPointerArray<TransitionConstant> m_AnyStateTransitionConstantArray;
    BlobPointerArray<SelectorStateConstant> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
};

static_assert(sizeof(ConditionConstant) == 16 && alignof(ConditionConstant) == 4 && sizeof(TransitionConstant) == 56 &&
                  sizeof(SelectorTransitionConstant) == 16 && sizeof(SelectorStateConstant) == 24 &&
                  sizeof(StateConstant) == 96 && sizeof(StateMachineConstant) == 56,
    "the state machine constants' sizes");

/// The tree of `motionSet` in `state`, null when it has none there.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);
