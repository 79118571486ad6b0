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
    int channels = 0;
    int frequency = 0;
    /// channels floats per frame.
    std::vector<float, AudioKitAllocator<float>> frames;
};

/// Decodes the whole stream from the start of the range.
FMOD_RESULT DecodeAudioKitOggVorbis(AudioKitFile& file, AudioKitOggVorbisSound& sound);
}
