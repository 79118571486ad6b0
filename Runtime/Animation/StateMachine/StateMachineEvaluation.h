#pragma once
// One step of a state machine: transitions chosen by their conditions and exit times, interrupted
// by the passes their interruption source allows, advanced and completed; goto requests; selector
// nodes followed to a state; the state mixers of every motion set given the blend between the
// current state, the next state and a frozen interrupted pose. Reports no errors: missing
// parameters fail conditions and unresolved destinations give state 0. Allocates nothing.
#include <cstdint>

#include "Runtime/Animation/Blobs/OffsetPtr.h"

struct ConditionConstant;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct StateMachineOutput;
struct StateMachineWorkspace;
struct TransitionConstant;
struct TransitionResult;
struct TransitionTiming;
struct ValueArray;
struct ValueArrayConstant;

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
    StateMachineMemory& memory, StateMachineWorkspace& workspace);
/// Once after the controller graph is built, with a zero time step.
void PrepareStateMachine(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
    StateMachineMemory& memory, StateMachineWorkspace& workspace);

bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray* values);
/// True when every condition passes (an empty list passes).
bool EvaluateConditions(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* layout,
    const ValueArray* values);
void EvaluateTransition(const TransitionConstant& transition, const TransitionTiming& timing, TransitionResult& result,
    const ValueArrayConstant* layout);
/// Follows selectors from `destination` to a state index; at most selector count + 1 of them
/// (a cycle of always-passing selector transitions ends at state 0).
uint32_t ResolveDestination(const StateMachineConstant& constant, const ValueArrayConstant* layout, const ValueArray* values,
    uint32_t destination, const StateMachineInput& input, StateMachineMemory& memory, StateMachineWorkspace& workspace);
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* layout,
    StateMachineWorkspace& workspace);

/// The first state whose full path, path or name id is `id`; −1 for none.
int32_t FindStateIndex(const StateMachineConstant& constant, uint32_t id);
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory);
bool IsAnyStateTransition(const StateMachineMemory& memory);
bool IsDispatcherInvalid(const StateMachineInput& input);

/// Pieces of the interruption passes. List kinds: 0 any state, 1 current state, 2 next state.
uint32_t InterruptionPassCount(int32_t source);
int32_t InterruptionListKind(int32_t source, uint32_t pass);
int32_t InterruptionActivePass(int32_t source, int32_t sourceKind);
int32_t ListStateIndex(int32_t kind, const StateMachineMemory& memory);
const OffsetPtr<TransitionConstant>* ListTransitions(int32_t kind, const StateMachineConstant& constant,
    const StateMachineMemory& memory);
uint32_t ListTransitionCount(int32_t kind, const StateMachineConstant& constant, const StateMachineMemory& memory);
void UpdateCurrentStateDuration(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
    StateMachineMemory& memory);
void CleanAfterTransition(StateMachineOutput& output, StateMachineMemory& memory);
/// 1 for the current side while an interrupted pose is held, else the side's inputs of weight ≠ 0.
uint32_t CountWeightedInputs(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSet,
    bool currentSide);
