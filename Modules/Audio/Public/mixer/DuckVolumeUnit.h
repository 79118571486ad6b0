#pragma once
// "Duck Volume": a compressor whose level detector listens to a mix of its side-chain (what the
// sends of the mixer put there) and its own input. The detector follows every frame; the gain
// target is worked out every 8 frames and reached linearly over them.
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"

/// The parameters in index order.
enum DuckVolumeParameter : int32_t
{
    kDuckVolumeThreshold,
    kDuckVolumeRatio,
    kDuckVolumeAttackTime,
    kDuckVolumeReleaseTime,
    kDuckVolumeMakeUpGain,
    kDuckVolumeKnee,
    kDuckVolumeSideChainMix,
    kDuckVolumeParameterCount
};

/// The unit's effect data, made by its create callback (label "Audio").
struct DuckVolumeState
{
    float envelope;
    float gain;
    float gainStep;
    /// In parameter order: threshold (dB), ratio, attack and release (s), make-up gain and knee
    /// (dB), side-chain mix (0 to 1).
    float parameters[kDuckVolumeParameterCount];
    int32_t countdown;
};

int32_t DuckVolumeCreate(AudioEffectState* state);
int32_t DuckVolumeRelease(AudioEffectState* state);
int32_t DuckVolumeProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t outChannels);
int32_t DuckVolumeSetFloatParameter(AudioEffectState* state, int32_t index, float value);

const AudioEffectDefinition& GetDuckVolumeDefinition();
