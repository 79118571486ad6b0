#pragma once
// The definition record every unit of the mixer's own starts from: zero-filled, the sizes this
// host knows, no versions and the mixer's channel count.
#include <cstdio>

#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"

inline AudioEffectDefinition MakeAudioMixerUnitDefinition(const char* name, uint64_t flags,
    AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition{};
    definition.structureSize = kAudioEffectDefinitionSize;
    definition.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    definition.flags = flags;
    snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.process = process;
    return definition;
}
