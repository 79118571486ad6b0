#pragma once
// The seven kit-side callbacks of every unit made from an engine effect definition: each fetches
// the unit's instance state from its user data (36 when it was cleared), keeps the state's clock
// fields in step with the engine's clock record and forwards to the definition, answering 80 when
// the definition's callback failed. They run on the kit's mixer thread (create and release also
// where the unit is made and freed).
#include "Modules/Audio/Kit/DSP.h"

FMOD_RESULT MixerEffectUnitCreate(FMOD_DSP_STATE* kitState);
FMOD_RESULT MixerEffectUnitRelease(FMOD_DSP_STATE* kitState);
FMOD_RESULT MixerEffectUnitReset(FMOD_DSP_STATE* kitState);
FMOD_RESULT MixerEffectUnitRead(FMOD_DSP_STATE* kitState, float* inBuffer, float* outBuffer, unsigned int length,
    int inChannels, int outChannels);
FMOD_RESULT MixerEffectUnitSetPosition(FMOD_DSP_STATE* kitState, unsigned int position);
FMOD_RESULT MixerEffectUnitSetParameter(FMOD_DSP_STATE* kitState, int index, float value);
FMOD_RESULT MixerEffectUnitGetParameter(FMOD_DSP_STATE* kitState, int index, float* value, char* valueText);
