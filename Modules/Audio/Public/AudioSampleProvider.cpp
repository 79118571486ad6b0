/*
 * Fills the mixer's blocks for a sample provider from its feed or, without one, from its own ring,
 * and frees providers their source has let go.
 */
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"

FMOD_RESULT AudioSampleProvider::ReadCallback(FMOD_DSP_STATE* state, float*, float* out, unsigned int length, int, int outChannels)
{
    void* userData = nullptr;
    if (state->instance->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    auto& provider = *static_cast<AudioSampleProvider*>(userData);
    const size_t floats = static_cast<size_t>(length) * static_cast<size_t>(outChannels);
    size_t delivered = 0;
    if (provider.feed.read != nullptr)
        delivered = provider.feed.read(provider.feed.context, out, floats, provider.channelCount);
    else if (provider.buffer != nullptr)
    {
        // Only the frames really dropped are subtracted: asked for 1000 with 600 buffered, 400
        // stay owed. Subtracting, where a store would overwrite, also keeps a request added
        // meanwhile.
        if (const uint64_t skip = provider.framesToSkip.load(std::memory_order_acquire))
            provider.framesToSkip.fetch_sub(provider.buffer->Skip(skip), std::memory_order_acq_rel);
        delivered = provider.buffer->Read(out, floats);
    }
    if (delivered < floats)
        memset(out + delivered, 0, (floats - delivered) * sizeof(float));
    return FMOD_OK;
}

void AudioSampleProvider::Free(AudioSampleProvider* provider)
{
    if (provider == nullptr)
        return;
    SampleRingBuffer::Destroy(provider->buffer);
    // Destroyed by hand because the memory goes back through FreeMemory under its own label.
    provider->~AudioSampleProvider();
    FreeMemory(provider, kMemVideo);
}
