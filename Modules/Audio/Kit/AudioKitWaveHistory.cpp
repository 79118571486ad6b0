/*
 * Keeps a ring of recent interleaved frames. Create allocates the ring and two spectrum buffers,
 * Append writes at the slot `written` points to, and Read counts back from there. `written` is a
 * running total that is reduced to a slot only when used, so it also fixes the age of each frame.
 */
#include "Modules/Audio/Kit/AudioKitWaveHistory.h"

#include <cstring>

#include "Modules/Audio/Kit/AudioKitMemory.h"

AudioKitWaveHistory* AudioKitWaveHistory::Create(int channels)
{
    AudioKitWaveHistory* history = AudioKitNew<AudioKitWaveHistory>("wave history");
    if (history == nullptr)
        return nullptr;
    history->channels = channels;
    // For 2 channels this is 16384 x 2 x 4 = 131072 bytes.
    const size_t bytes = static_cast<size_t>(kAudioKitWaveHistoryFrames) * static_cast<size_t>(channels) * sizeof(float);
    history->frames = static_cast<float*>(AudioKitAllocate(bytes, FMOD_MEMORY_DSP_OUTPUTBUFFER, "wave history frames"));
    history->scratch = static_cast<double*>(
        AudioKitAllocate(2 * kAudioKitWaveHistoryFrames * sizeof(double), FMOD_MEMORY_DSP_OUTPUTBUFFER, "spectrum scratch"));
    history->recent = static_cast<float*>(
        AudioKitAllocate(kAudioKitWaveHistoryFrames * sizeof(float), FMOD_MEMORY_DSP_OUTPUTBUFFER, "spectrum samples"));
    if (history->frames == nullptr || history->scratch == nullptr || history->recent == nullptr)
    {
        // Destroy also serves a half-built history, whose missing buffers are null.
        Destroy(history);
        return nullptr;
    }
    memset(history->frames, 0, bytes);
    return history;
}

void AudioKitWaveHistory::Destroy(AudioKitWaveHistory* history)
{
    if (history == nullptr)
        return;
    AudioKitFree(history->frames, FMOD_MEMORY_DSP_OUTPUTBUFFER, "wave history frames");
    AudioKitFree(history->scratch, FMOD_MEMORY_DSP_OUTPUTBUFFER, "spectrum scratch");
    AudioKitFree(history->recent, FMOD_MEMORY_DSP_OUTPUTBUFFER, "spectrum samples");
    AudioKitDelete(history, "wave history");
}

void AudioKitWaveHistory::Append(const float* block, unsigned int length, int blockChannels)
{
    // Channels the block lacks are written as zeros; surplus block channels are dropped.
    const int kept = blockChannels < channels ? blockChannels : channels;
    for (unsigned int frame = 0; frame < length; ++frame)
    {
        float* slot = frames + (written % kAudioKitWaveHistoryFrames) * static_cast<size_t>(channels);
        const float* from = block + static_cast<size_t>(frame) * static_cast<size_t>(blockChannels);
        for (int channel = 0; channel < channels; ++channel)
            slot[channel] = channel < kept ? from[channel] : 0.0f;
        ++written;
    }
}

void AudioKitWaveHistory::Read(float* out, unsigned int count, int channel) const
{
    // Frames before the first block written read as the zeros the ring started with.
    const size_t end = written + kAudioKitWaveHistoryFrames;
    for (unsigned int index = 0; index < count; ++index)
    {
        // Adding a ring length to `end` keeps the subtraction from going below zero early on. With
        // 2 frames written and a count of 4, the slots read are 16382, 16383, 0 and 1.
        const size_t frame = (end - count + index) % kAudioKitWaveHistoryFrames;
        out[index] = frames[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    }
}
