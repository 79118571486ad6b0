#pragma once
// The last frames a channel group's fader put out, kept for getWaveData and getSpectrum: a ring of
// kAudioKitWaveHistoryFrames frames of the mixer's channels, written by the mixer thread after the
// fader runs and read by the main thread, both under the system's DSP lock. A group keeps one from
// the first time it is asked for its data, so groups nobody reads cost nothing; until the mixer
// has written the history holds zeros.
#include <cstddef>
#include <cstdint>

inline constexpr unsigned int kAudioKitWaveHistoryFrames = 16384;

struct AudioKitWaveHistory
{
    /// Null when the memory could not be had.
    static AudioKitWaveHistory* Create(int channels);
    static void Destroy(AudioKitWaveHistory* history);

    /// Appends a block of `length` interleaved frames of `channels` (the mixer's) channels.
    void Append(const float* block, unsigned int length, int channels);
    /// The newest `count` samples of `channel`, oldest first (count <= kAudioKitWaveHistoryFrames).
    void Read(float* out, unsigned int count, int channel) const;

    int channels = 0;
    size_t written = 0;
    float* frames = nullptr;
    /// Scratch for the spectrum: one channel's samples (kAudioKitWaveHistoryFrames floats) and its
    /// transform (2 x kAudioKitWaveHistoryFrames doubles).
    float* recent = nullptr;
    double* scratch = nullptr;
};
