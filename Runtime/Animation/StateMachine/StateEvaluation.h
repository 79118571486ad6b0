#pragma once
// One state's part of a state machine step: its normalized time advanced by the effective speed,
// its blend trees evaluated once per motion set, and the clip playables of its mixer side given
// their weights, times and settings. Allocates nothing.
#include <cstdint>

struct BlendTreeWorkspaceSet;
struct StateConstant;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct StateMachineOutput;
struct ValueArrayConstant;
class StateMixerPlayable;

/// 0.5 for a mirrored state (its leaves' cycles shift by half a loop), else 0.
inline float MirrorCycleOffset(bool mirror)
{
    return mirror ? 0.5f : 0.0f;
}

/// Stores the speed multiplier in the side's modifier field and returns |m_Speed| × multiplier ×
/// the input's speed.
float ComputeStateSpeed(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
    StateMachineMemory& memory, bool currentSide);

/// Sets the leaf weights and clip settings of every motion set's side; returns the base duration
/// in seconds from the motion sets' timing weights.
float EvaluateStateMotions(const StateConstant& state, StateMixerPlayable* const* mixers, uint32_t motionSetCount,
    BlendTreeWorkspaceSet& workspaces, const ValueArrayConstant* layout, const StateMachineInput& input, bool currentSide);

/// Advances the state on the given side; `activity` is the output's code slot for that side.
void EvaluateState(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
    StateMachineOutput& output, StateMachineMemory& memory, int32_t& activity, BlendTreeWorkspaceSet& workspaces,
    bool currentSide, bool startFromGoto);

/// Gives the side's inputs the clips of the bound state's leaves in leaf order; the remaining
/// inputs but the fallback lose their clip.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
    const StateMachineMemory& memory, bool currentSide);

/// Sets `code` on the clip playables of the side's weighted inputs.
void DispatchActivity(int32_t code, const StateMachineMemory& memory, StateMachineOutput& output, bool currentSide);
