#pragma once
// How much of a unit's side-chain buffer one block may touch. Units and the host's clearing work
// in the block's input channels, which can be wider than the mix the buffer was sized for: every
// count is held to the buffer's size when its creator gave one.
#include <cstddef>
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"

inline size_t AudioEffectSideChainSamples(const AudioEffectState& state, uint32_t length, int32_t channels)
{
    if (state.sideChainBuffer == nullptr || channels <= 0)
        return 0;
    const size_t wanted = static_cast<size_t>(length) * static_cast<size_t>(channels);
    if (state.sideChainFloats == 0)
        return wanted;
    return wanted < state.sideChainFloats ? wanted : static_cast<size_t>(state.sideChainFloats);
}
