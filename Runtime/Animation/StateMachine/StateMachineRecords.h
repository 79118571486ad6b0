#pragma once
// The runtime records of one state machine step: the memory that persists between steps, the input
// the controller fills before each step, the goto request of a layer, the output and the scratch
// workspace. The playables they point at are the controller's (StatePlayables.h).
#include <cstdint>

#include "Runtime/Animation/Blobs/OffsetPtr.h"

struct AnimationSet;
struct BlendTreeInput;
struct BlendTreeOutput;
struct BlendTreeWorkspace;
struct ValueArray;
struct ValueArrayConstant;
class StateMixerPlayable;
class StateBehaviourDispatcher;

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    /// −1: the any-state list.
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;
};
static_assert(sizeof(StateMachineMemory) == 120, "the state machine memory is 120 bytes");

struct GotoStateRequest
{
    /// 0: the transition the step itself has just started.
    int32_t stateId = 0;
    float normalizedOffset = 0.0f;
    float transitionDuration = 0.0f;
    float transitionTime = 0.0f;
    float carriedSeconds = 0.0f;
    bool fixedDuration = false;
};
static_assert(sizeof(GotoStateRequest) == 24, "a goto request is 24 bytes");

struct StateMachineInput
{
    float deltaTime = 0.0f;
    const AnimationSet* clipTable = nullptr;
    float speed = 1.0f;
    ValueArray* values = nullptr;
    /// One per motion set.
    const float* motionSetTimingWeights = nullptr;
    GotoStateRequest* gotoRequest = nullptr;
    int32_t firstEval = 0;
    StateBehaviourDispatcher* dispatcher = nullptr;
    int32_t layerIndex = 0;
};

struct StateMachineOutput
{
    int32_t currentActivity = 128;
    int32_t nextActivity = 128;
    int32_t interruptedActivity = 128;
    /// One per motion set, the caller's.
    StateMixerPlayable* const* mixers = nullptr;
    bool ikOnFeet = false;
    bool fallbackActive = false;
    bool interrupted = false;
    bool transitionCompleted = false;
};
static_assert(sizeof(StateMachineOutput) == 32, "the state machine output is 32 bytes");

/// Per motion set one blend-tree input, output and workspace.
struct BlendTreeWorkspaceSet
{
    BlendTreeInput** m_Inputs = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
    uint32_t m_MotionSetCount = 0;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspaceSet* blendTreeWorkspaces = nullptr;
    const ValueArrayConstant* valueConstant = nullptr;
    /// Controller-wide, one byte per value index of bools and triggers.
    uint8_t* consumedTriggers = nullptr;
    int32_t outputSlotCount = 0;
};
static_assert(sizeof(StateMachineWorkspace) == 32 && sizeof(BlendTreeWorkspaceSet) == 32, "the workspaces are 32 bytes");

struct TransitionTiming
{
    const ValueArray* values = nullptr;
    float timeNow = 0.0f;
    float timeBefore = 0.0f;
};

struct TransitionResult
{
    bool matched = false;
    float exitOffset = 0.0f;
};
