#pragma once
// A mixer group's fader: "EmbeddedFader" where the group's attenuation sits in its chain,
// "VUFader" at the end of a group without one (always on the master). It ramps the group's gain
// across each block and follows the output's level, which the mixer's suspension reads.
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitState.h"

/// Gives the level follower the factor that covers 99 % of a step in 0.3 s at `sampleRate`.
void InitGroupFaderState(GroupFaderState& state, float sampleRate);

/// The process callback of both names; the effect data is the group's `GroupFaderState`. Works in
/// the output channels.
int32_t GroupFaderProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t outChannels);

const AudioEffectDefinition& GetEmbeddedFaderDefinition();
const AudioEffectDefinition& GetVUFaderDefinition();
