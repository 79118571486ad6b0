#pragma once
// "Send" copies its input, at its ramped level, into the side-chain buffer of another effect of the
// mixer and passes the input on; "Receive" adds its own side-chain buffer to its input. Both work
// in the block's input channels and take the effect's `MixerEffectMemory` as effect data; the host
// clears a receive's buffer around its blocks, so what the sends added is heard once.
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"

int32_t SendProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t outChannels);
int32_t ReceiveProcess(AudioEffectState* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t outChannels);

const AudioEffectDefinition& GetSendDefinition();
const AudioEffectDefinition& GetReceiveDefinition();
