#pragma once
// Ogg Vorbis sounds: vorbisfile decodes the stream, reading the sound's file range through the
// kit's file callbacks. The whole stream is decoded when the sound opens, into interleaved floats
// the sound then reads as it would a file. A stream that lies about its sizes or breaks off is
// refused (FMOD_ERR_FORMAT when it is not Vorbis at all, FMOD_ERR_FILE_BAD when it is damaged).
#include <cstdint>
#include <vector>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
class AudioKitFile;

/// The most samples (frames × channels) a decoded stream may hold: a few bytes of packets can
/// describe minutes of sound, and a stream beyond this is refused with FMOD_ERR_MEMORY.
constexpr uint64_t kAudioKitOggMaxSamples = 1u << 27;

/// True when the range starts with an Ogg page ("OggS").
bool IsAudioKitOggVorbis(AudioKitFile& file);

struct AudioKitOggVorbisSound
{
    AudioKitOggVorbisSound() = default;
    AudioKitOggVorbisSound(const AudioKitOggVorbisSound&) = delete;
    AudioKitOggVorbisSound& operator=(const AudioKitOggVorbisSound&) = delete;
    ~AudioKitOggVorbisSound() { AudioKitFree(samples, FMOD_MEMORY_SAMPLEDATA, "decoded sound"); }

    /// Hands the samples over (kit memory, FMOD_MEMORY_SAMPLEDATA); the record keeps none.
    float* TakeSamples()
    {
        float* taken = samples;
        samples = nullptr;
        return taken;
    }

    int channels = 0;
    int frequency = 0;
    /// `count` floats, channels per frame, in a block of `capacity`.
    float* samples = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

/// Decodes the whole stream from the start of the range.
FMOD_RESULT DecodeAudioKitOggVorbis(AudioKitFile& file, AudioKitOggVorbisSound& sound);
}
