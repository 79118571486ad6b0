#pragma once
// Ogg Vorbis sounds: vorbisfile decodes the stream, reading the sound's file range through the
// kit's file callbacks. A sample is decoded whole when it opens, into interleaved floats; a stream
// keeps its decoder and is decoded block by block on the kit's stream thread. A stream that lies
// about its sizes or breaks off is refused (FMOD_ERR_FORMAT when it is not Vorbis at all,
// FMOD_ERR_FILE_BAD when it is damaged).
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

/// A stream decoded as it is read. The file must outlive it; one thread at a time.
class AudioKitOggVorbisStream
{
public:
    AudioKitOggVorbisStream() = default;
    AudioKitOggVorbisStream(const AudioKitOggVorbisStream&) = delete;
    AudioKitOggVorbisStream& operator=(const AudioKitOggVorbisStream&) = delete;
    ~AudioKitOggVorbisStream();

    /// Reads the headers and the length the last page promises; the decoder starts at frame 0.
    FMOD_RESULT Open(AudioKitFile& file);
    /// Up to `frames` interleaved frames from the decoder's position: the count decoded (fewer at
    /// the end of the stream), or -1 when the stream is damaged or changes its layout.
    long Read(float* destination, unsigned int frames);
    /// Moves the decoder to `frame`, exactly; false when the stream cannot go there.
    bool Seek(uint64_t frame);

    int channels = 0;
    int frequency = 0;
    uint64_t frames = 0;

private:
    /// vorbisfile's state (an OggVorbis_File), kit memory.
    void* m_Vorbis = nullptr;
};
}
