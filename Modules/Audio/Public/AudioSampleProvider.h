#pragma once
// A source's sample provider: a ring of interleaved float frames another part of the engine (a
// video's audio track) writes, which the mixer thread plays through a "Video Audio" generator unit
// whose channel sounds in the source's dry group like the source's other channels. The writer
// stops once the provider is detached (its source let it go); it may ask the reader to drop frames
// first (everything buffered before a seek). Main thread, except the ring and the skip count,
// shared with the mixer thread as SampleRingBuffer.h says.
#include <atomic>
#include <cstdint>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/SampleRingBuffer.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

/// A ring another module owns and writes, which a provider's generator reads in place of its own
/// (its `buffer` is then null). The feed answers its own skip requests.
struct AudioSampleFeed
{
    void* context = nullptr;
    /// Up to `floats` floats (whole frames of `channels`) into `out`, after any frames the writer
    /// asked to drop; the floats delivered. Mixer thread.
    size_t (*read)(void* context, float* out, size_t floats, int channels) = nullptr;
    /// The source let the provider go (it was destroyed, or the kit closed): the writer must stop.
    /// Main thread.
    void (*detached)(void* context) = nullptr;
};

struct AudioSampleProvider
{
    FMOD::DSP* dsp = nullptr;
    SoundChannel channel;
    SampleRingBuffer* buffer = nullptr;
    AudioSampleFeed feed;
    int channelCount = 0;
    int sampleRate = 0;
    std::atomic<bool> detached{false};
    std::atomic<uint64_t> framesToSkip{0};

    /// The generator's read: first the frames asked to be skipped (as many as there are; the rest
    /// wait for the next block), then whole frames from the ring; what the ring cannot give is
    /// silence, never old data. Mixer thread.
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
        int outChannels);
    /// Frees a provider its source let go of (detached): its ring and itself.
    static void Free(AudioSampleProvider* provider);
};
