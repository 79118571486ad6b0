#pragma once
// The live side of one mixer: the kit channel groups and units built from its constant, and the
// parameter values blended from its snapshots each frame. Every array comes from the owning
// mixer's blob allocator at creation; nothing is allocated per frame. Only parameters whose value
// changed since the last frame reach the kit. Main thread; the units read their state records
// from the mixer thread without locks.
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitState.h"

class BlobAllocator;
struct MixerEffectEntry;
namespace FMOD
{
class ChannelGroup;
class System;
}

/// The mixer's own unit kinds, made once per instance.
enum AudioMixerBuiltinUnit : uint32_t
{
    kAudioMixerUnitEmbeddedFader,
    kAudioMixerUnitVUFader,
    kAudioMixerUnitSend,
    kAudioMixerUnitReceive,
    kAudioMixerUnitDuckVolume,
    kAudioMixerBuiltinUnitCount
};

struct AudioMixerMemory
{
    FMOD::ChannelGroup** channelGroups = nullptr;
    FMOD::DSP** vuDSPs = nullptr;
    GroupFaderState* faderStates = nullptr;
    GroupFaderState* vuStates = nullptr;
    MixerEffectMemory* effects = nullptr;
    uint64_t numParameters = 0;
    float* sourceValues = nullptr;
    float* currentValues = nullptr;
    float* appliedValues = nullptr;
    uint8_t* changedFlags = nullptr;
    float* exposedValues = nullptr;
    float transitionProgress = 1.0f;
    float transitionDuration = 0.0f;
    float* blendTargetValues = nullptr;
    uint8_t blendToTarget = 0;
    int32_t targetSnapshot = 0;
    uint8_t* silencedGroups = nullptr;
    FMOD::ChannelGroup* muteGroup = nullptr;
    float* sideChainBuffers = nullptr;
    const AudioMixerConstant* constant = nullptr;

    // The instance's own bookkeeping.
    MixerEffectEntry* builtinUnits[kAudioMixerBuiltinUnitCount] = {};
    /// Floats per side-chain buffer, and the buffers made (no more than there are readers).
    uint64_t sideChainFloats = 0;
    uint32_t sideChainBufferCount = 0;
    /// Kit calls made to apply parameters (gains, pitches, mixes, unit parameters, bypasses) since
    /// creation; what the changed-only rule saves is read from it.
    uint64_t parameterKitCalls = 0;
};

/// Builds the instance of a validated constant on `system`: groups, units, dry paths, the start
/// snapshot applied in full. Null when the allocator refuses a block. `startSnapshot` is clamped
/// to the snapshots.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System& system,
    BlobAllocator& allocator, int32_t startSnapshot, bool enableSuspend);
/// Releases the units and groups and gives every block back. Null does nothing.
void DestroyAudioMixerMemory(AudioMixerMemory* memory, FMOD::System& system, BlobAllocator& allocator);

/// The per-frame step: transition progress, interpolation, overrides, the changed values to the
/// kit and suspension. `suspendThreshold` is a mean-square power (0: never suspend).
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System& system,
    float deltaTime, float suspendThreshold);
void SetMixerSuspended(AudioMixerMemory& memory, bool suspend);
/// True while the master group's processing is stopped.
bool IsMixerSuspended(const AudioMixerMemory& memory);

/// Starts a transition to one snapshot; to the one already approached it changes only the time.
void TransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float duration);
/// Starts a linear transition to the weighted sum of snapshots (negative weights count as 0,
/// weights summing to 0 drive every parameter to 0). Indices must be valid.
void TransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int32_t* snapshots,
    const float* weights, uint32_t count, float duration);

void SetExposedParameter(AudioMixerMemory& memory, int32_t exposed, float value);
void ClearExposedParameter(AudioMixerMemory& memory, int32_t exposed);
void ClearExposedParameters(const AudioMixerConstant& constant, AudioMixerMemory& memory);
/// The override when one is set, else the current value the exposed parameter drives.
float GetMixerParameterValue(const AudioMixerConstant& constant, const AudioMixerMemory& memory, int32_t exposed);

/// The channel group sources aimed at the group should join: "MuteGroup" while it is silenced,
/// null for an unknown GUID.
FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerMemory& memory,
    const GUID& group);
/// Moves the master channel group under `output`.
void ConnectMixerToOutput(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* output);
void SetGroupSilenced(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group, bool silenced);
void UpdateEffectBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);

/// The level meter of the group with this GUID, in dB of its smoothed mean-square output level,
/// no lower than -80; false for an unknown GUID. A group is metered from its first reading on
/// (only the master is metered for suspension before that), so that reading is -80.
bool GetGroupVUInfo(const AudioMixerConstant& constant, AudioMixerMemory& memory, const GUID& group,
    float& decibels);

/// dB to linear gain as the mixer's units take it: 0 at or below -80 dB.
float AudioMixerDecibelsToGain(float decibels);
