/*
 * Links the kit's calls on a unit to the effect definition behind it. The instance state that
 * CreateInstance stored as user data carries everything the callbacks share: the definition, the
 * clock fields, the side-chain buffer and the spatializer block. Create completes the state and
 * release frees it, and the calls between them look it up anew each time. Read also clears the
 * side-chain buffer around the effect's processing.
 */
#include "Modules/Audio/Public/mixer/MixerEffectUnitCallbacks.h"

#include <cstring>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioEffectSideChain.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The unit's state, or the kit's result of asking for it (36 for a state already let go).
FMOD_RESULT MixerEffectUnitState(FMOD_DSP_STATE* kitState, AudioEffectState*& state)
{
    void* userData = nullptr;
    const FMOD_RESULT result = kitState->instance->getUserData(&userData);
    if (result != FMOD_OK)
        return result;
    state = static_cast<AudioEffectState*>(userData);
    return state != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

void CopyEngineClock(AudioEffectState& state)
{
    const AudioDSPClockRecord& clock = GetAudioDSPClockRecord();
    // Only the two lowest bits follow the engine, and the others stay as set on the state: state
    // flags 1101 with clock flags 10 give 1110 in binary.
    state.flags = (state.flags & ~3u) | (clock.flags.load(std::memory_order_relaxed) & 3u);
    state.currentClock = clock.clock.load(std::memory_order_relaxed);
    state.sampleRate = static_cast<uint32_t>(clock.sampleRate.load(std::memory_order_relaxed));
    state.dspBlockLength = clock.dspBufferSize.load(std::memory_order_relaxed);
}

// Any non-zero answer becomes the same kit error, so the effect's own code is not passed on. A
// definition without the callback counts as success.
FMOD_RESULT Forwarded(int32_t result)
{
    return result == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}
} // namespace

FMOD_RESULT MixerEffectUnitCreate(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    CopyEngineClock(*state);
    // Set before the effect's own create callback runs, so that callback can already use the unit,
    // the clock and the spatializer block.
    state->unit = kitState->instance;
    const AudioEffectDefinition& effect = state->definition->Effect();
    if ((effect.flags & kAudioEffectFlagSpatializer) != 0)
    {
        float* data = static_cast<float*>(AllocateZeroedMemory(1, kAudioEffectSpatializerDataSize, 16, kMemAudio,
            kAllocateOptionReturnNullIfOutOfMemory));
        if (data != nullptr)
        {
            // Two identity matrices: the listener's and the source's.
            for (int diagonal : {0, 5, 10, 15, 16, 21, 26, 31})
                data[diagonal] = 1.0f;
        }
        // May be null when memory ran out; the effect's create callback is called all the same.
        state->spatializerData = data;
    }
    const int32_t result = effect.create != nullptr ? effect.create(state) : 0;
    kitState->plugindata = state;
    return Forwarded(result);
}

FMOD_RESULT MixerEffectUnitRelease(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    // Cleared before anything is freed, so a later callback on this unit gets the invalid-handle
    // result instead of a pointer to freed memory.
    kitState->instance->setUserData(nullptr);
    MixerEffectDefinition* definition = state->definition;
    const AudioEffectDefinition& effect = definition->Effect();
    // The effect's callback comes first, while its state and spatializer block still exist.
    const int32_t result = effect.release != nullptr ? effect.release(state) : 0;
    if ((effect.flags & kAudioEffectFlagSpatializer) != 0)
        FreeMemory(state->spatializerData, kMemAudio);
    // May destroy the definition, so this must follow the last use of `effect`, including the flag
    // test above.
    definition->Release();
    FreeMemory(state, kMemAudio);
    return Forwarded(result);
}

FMOD_RESULT MixerEffectUnitReset(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    const AudioEffectDefinition& effect = state->definition->Effect();
    return Forwarded(effect.reset != nullptr ? effect.reset(state) : 0);
}

FMOD_RESULT MixerEffectUnitRead(FMOD_DSP_STATE* kitState, float* inBuffer, float* outBuffer, unsigned int length,
    int inChannels, int outChannels)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    CopyEngineClock(*state);
    const bool sideChain = state->sideChainBuffer != nullptr && (state->flags & kAudioEffectStateSideChainTarget) != 0;
    // True when this block starts right where the last one ended: with a previous clock of 4096
    // and a length of 1024, only 5120 counts as consecutive.
    const bool consecutive = state->currentClock - state->previousClock == length;
    // Measured by the same function the send and receive units use, so what is cleared matches
    // what they touch for the same block.
    const size_t sideChainBytes = AudioEffectSideChainSamples(*state, length, inChannels) * sizeof(float);
    // After a missed or repeated block the buffer holds stale samples: it starts this one empty.
    if (sideChain && !consecutive)
        memset(state->sideChainBuffer, 0, sideChainBytes);
    const AudioEffectDefinition& effect = state->definition->Effect();
    const int32_t result =
        effect.process != nullptr ? effect.process(state, inBuffer, outBuffer, length, inChannels, outChannels) : 0;
    // Updated even when the effect failed, so one failed block does not make the next look like a
    // gap.
    state->previousClock = state->currentClock;
    // The samples have been heard, so the buffer is emptied for the sends of the next block. After
    // a gap it was already cleared before processing.
    if (sideChain && consecutive)
        memset(state->sideChainBuffer, 0, sideChainBytes);
    return Forwarded(result);
}

FMOD_RESULT MixerEffectUnitSetPosition(FMOD_DSP_STATE* kitState, unsigned int position)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    const AudioEffectDefinition& effect = state->definition->Effect();
    return Forwarded(effect.setPosition != nullptr ? effect.setPosition(state, position) : 0);
}

// The index passes through unchanged and refers to the same position in both parameter arrays,
// since they are filled in the same order.
FMOD_RESULT MixerEffectUnitSetParameter(FMOD_DSP_STATE* kitState, int index, float value)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    const AudioEffectDefinition& effect = state->definition->Effect();
    return Forwarded(effect.setFloatParameter != nullptr ? effect.setFloatParameter(state, index, value) : 0);
}

FMOD_RESULT MixerEffectUnitGetParameter(FMOD_DSP_STATE* kitState, int index, float* value, char* valueText)
{
    AudioEffectState* state = nullptr;
    if (FMOD_RESULT result = MixerEffectUnitState(kitState, state); result != FMOD_OK)
        return result;
    const AudioEffectDefinition& effect = state->definition->Effect();
    return Forwarded(effect.getFloatParameter != nullptr ? effect.getFloatParameter(state, index, value, valueText) : 0);
}
