/*
 * Decodes Ogg Vorbis through vorbisfile, which reads the kit's file by way of the read, seek and
 * tell callbacks here. A sound is either decoded whole into one growing block of floats, or opened
 * as a stream that is read and moved piece by piece. Both ways turn vorbisfile's separate channel
 * arrays into interleaved frames and apply the same limits on channels and rate.
 */
#include "Modules/Audio/Kit/AudioKitOggVorbis.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitFile.h"

namespace
{
constexpr int kAudioKitOggMaxChannels = 8;

size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    FMOD::AudioKitFile& file = *static_cast<FMOD::AudioKitFile*>(source);
    const uint64_t bytes = static_cast<uint64_t>(size) * count;
    // A zero size would divide by zero below, and the file takes a 32-bit byte count.
    if (size == 0 || bytes > UINT32_MAX)
        return 0;
    uint32_t read = 0;
    const FMOD_RESULT result = file.Read(buffer, static_cast<uint32_t>(bytes), read);
    // Reaching the end of the file is no failure: the bytes that came before it still count.
    if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        return 0;
    return read / size;
}

// Follows fseek's contract, 0 for success and -1 for refusal, with 64-bit sums so that negative
// offsets work.
int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    FMOD::AudioKitFile& file = *static_cast<FMOD::AudioKitFile*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = file.Position();
    else if (whence == SEEK_END)
        base = file.Length();
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + offset;
    // The length itself is a valid target, as vorbisfile seeks to the end to learn the size.
    if (target < 0 || target > static_cast<int64_t>(file.Length()))
        return -1;
    return file.Seek(static_cast<uint32_t>(target)) == FMOD_OK ? 0 : -1;
}

bool IsUsableAudioKitVorbisInfo(const vorbis_info* info)
{
    return info != nullptr && info->channels >= 1 && info->channels <= kAudioKitOggMaxChannels && info->rate > 0 &&
        info->rate <= 384000;
}

long OggTell(void* source)
{
    return static_cast<long>(static_cast<FMOD::AudioKitFile*>(source)->Position());
}
}

namespace FMOD
{
bool IsAudioKitOggVorbis(AudioKitFile& file)
{
    uint8_t magic[4];
    uint32_t read = 0;
    const bool matches = file.Seek(0) == FMOD_OK && file.Read(magic, sizeof(magic), read) == FMOD_OK &&
        read == sizeof(magic) && memcmp(magic, "OggS", 4) == 0;
    // Rewinds whatever the outcome, so the next format check or decoder starts at the first byte.
    file.Seek(0);
    return matches;
}

// Grows `sound` as packets are decoded. After a failure it may still hold the frames decoded so
// far, which its destructor frees, so the result must be checked before the samples are used.
FMOD_RESULT DecodeAudioKitOggVorbis(AudioKitFile& file, AudioKitOggVorbisSound& sound)
{
    if (file.Seek(0) != FMOD_OK)
        return FMOD_ERR_FILE_BAD;
    // The close callback is null because the file belongs to the caller: ov_clear must leave it
    // open.
    const ov_callbacks callbacks = {&OggRead, &OggSeek, nullptr, &OggTell};
    OggVorbis_File vorbis;
    const int opened = ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks);
    // A failed open has already cleared vorbisfile's state, so no ov_clear is needed here.
    if (opened != 0)
        return opened == OV_ENOTVORBIS ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD;
    FMOD_RESULT result = FMOD_OK;
    const vorbis_info* info = ov_info(&vorbis, -1);
    if (!IsUsableAudioKitVorbisInfo(info))
        result = FMOD_ERR_FORMAT;
    else
    {
        sound.channels = info->channels;
        sound.frequency = static_cast<int>(info->rate);
        const size_t channels = static_cast<size_t>(sound.channels);
        // The total the headers promise only sizes the first block; the decode decides. One frame
        // more lets a sample keep the block as its frames (with the frame it interpolates past the
        // end) instead of copying it.
        const ogg_int64_t promised = ov_pcm_total(&vorbis, -1);
        // A mono stream promising 44100 frames starts with room for 44101 floats; a missing or
        // oversized promise starts with 4096 frames.
        size_t wanted = promised > 0 && (static_cast<uint64_t>(promised) + 1) * channels <= kAudioKitOggMaxSamples
            ? (static_cast<size_t>(promised) + 1) * channels
            : 4096 * channels;
        int section = 0;
        for (;;)
        {
            float** pcm = nullptr;
            const long got = ov_read_float(&vorbis, &pcm, 4096, &section);
            if (got == 0)
                break;
            // A hole is a gap in the data that the decoder can get past, so decoding goes on
            // behind it.
            if (got == OV_HOLE)
                continue;
            if (got < 0)
            {
                result = FMOD_ERR_FILE_BAD;
                break;
            }
            // A chained stream that changes its layout is not one sound.
            const vorbis_info* current = ov_info(&vorbis, section);
            if (current == nullptr || current->channels != sound.channels)
            {
                result = FMOD_ERR_FORMAT;
                break;
            }
            const size_t needed = sound.count + static_cast<size_t>(got) * channels;
            if (needed > kAudioKitOggMaxSamples)
            {
                result = FMOD_ERR_MEMORY;
                break;
            }
            if (needed > sound.capacity)
            {
                // The first block takes the promised size and later ones at least double, which
                // keeps the copying low. A stereo stream without a promise starts at 8192 floats,
                // then grows to 16384. Capping the size is harmless, since `needed` was checked
                // against the same limit.
                const size_t grown = std::max(needed, std::max(wanted, sound.capacity * 2));
                wanted = 0;
                float* block = static_cast<float*>(
                    AudioKitAllocate(std::min<size_t>(grown, kAudioKitOggMaxSamples) * sizeof(float),
                        FMOD_MEMORY_SAMPLEDATA, "decoded sound"));
                // The old block stays with `sound` here, so its destructor still frees it.
                if (block == nullptr)
                {
                    result = FMOD_ERR_MEMORY;
                    break;
                }
                if (sound.count != 0)
                    memcpy(block, sound.samples, sound.count * sizeof(float));
                // Freed only after its samples were copied; on the first pass the pointer is null,
                // which is ignored.
                AudioKitFree(sound.samples, FMOD_MEMORY_SAMPLEDATA, "decoded sound");
                sound.samples = block;
                sound.capacity = std::min<size_t>(grown, kAudioKitOggMaxSamples);
            }
            float* out = sound.samples + sound.count;
            for (long frame = 0; frame < got; ++frame)
            {
                for (size_t channel = 0; channel < channels; ++channel)
                    *out++ = pcm[channel][frame];
            }
            sound.count = needed;
        }
        // Headers without a single decoded frame do not make a sound.
        if (result == FMOD_OK && sound.count == 0)
            result = FMOD_ERR_FILE_BAD;
    }
    ov_clear(&vorbis);
    return result;
}
}

namespace FMOD
{
AudioKitOggVorbisStream::~AudioKitOggVorbisStream()
{
    if (m_Vorbis == nullptr)
        return;
    ov_clear(static_cast<OggVorbis_File*>(m_Vorbis));
    AudioKitFree(m_Vorbis, FMOD_MEMORY_STREAM_DECODE, "vorbis decoder");
}

// Opens once only: a second call is refused, even when the first failed after the decoder was
// stored.
FMOD_RESULT AudioKitOggVorbisStream::Open(AudioKitFile& file)
{
    if (m_Vorbis != nullptr || file.Seek(0) != FMOD_OK)
        return FMOD_ERR_FILE_BAD;
    OggVorbis_File* vorbis =
        static_cast<OggVorbis_File*>(AudioKitAllocate(sizeof(OggVorbis_File), FMOD_MEMORY_STREAM_DECODE, "vorbis decoder"));
    if (vorbis == nullptr)
        return FMOD_ERR_MEMORY;
    const ov_callbacks callbacks = {&OggRead, &OggSeek, nullptr, &OggTell};
    const int opened = ov_open_callbacks(&file, vorbis, nullptr, 0, callbacks);
    if (opened != 0)
    {
        AudioKitFree(vorbis, FMOD_MEMORY_STREAM_DECODE, "vorbis decoder");
        return opened == OV_ENOTVORBIS ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD;
    }
    // Stored before the checks below, so that the destructor clears the decoder when one of them
    // refuses the stream.
    m_Vorbis = vorbis;
    const vorbis_info* info = ov_info(vorbis, -1);
    if (!IsUsableAudioKitVorbisInfo(info))
        return FMOD_ERR_FORMAT;
    // The length comes from the last page's granule, which the file may lie about: a stream
    // that promises nothing is refused, and one that promises more than it holds reads as
    // silence past its real end.
    const ogg_int64_t total = ov_pcm_total(vorbis, -1);
    // The decoded length in bytes must fit 32 bits: a stereo stream may hold up to 536870911
    // frames, at 8 bytes each.
    if (total <= 0 || static_cast<uint64_t>(total) * static_cast<uint64_t>(info->channels) * sizeof(float) > UINT32_MAX)
        return FMOD_ERR_FILE_BAD;
    channels = info->channels;
    frequency = static_cast<int>(info->rate);
    frames = static_cast<uint64_t>(total);
    return FMOD_OK;
}

// Needs a successful Open. vorbisfile may return fewer frames than asked, so the loop goes on
// until `wanted` is met or the stream ends. An error gives -1 even when earlier passes already
// wrote frames to `destination`.
long AudioKitOggVorbisStream::Read(float* destination, unsigned int wanted)
{
    OggVorbis_File* vorbis = static_cast<OggVorbis_File*>(m_Vorbis);
    const size_t channelCount = static_cast<size_t>(channels);
    unsigned int done = 0;
    while (done < wanted)
    {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(vorbis, &pcm, static_cast<int>(std::min(wanted - done, 4096u)), &section);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue;
        if (got < 0)
            return -1;
        // A chained stream that changes its layout is not one sound.
        const vorbis_info* current = ov_info(vorbis, section);
        if (current == nullptr || current->channels != channels)
            return -1;
        float* out = destination + static_cast<size_t>(done) * channelCount;
        for (long frame = 0; frame < got; ++frame)
        {
            for (size_t channel = 0; channel < channelCount; ++channel)
                *out++ = pcm[channel][frame];
        }
        done += static_cast<unsigned int>(got);
    }
    return static_cast<long>(done);
}

bool AudioKitOggVorbisStream::Seek(uint64_t frame)
{
    // A target equal to `frames` is allowed and stands for the end of the stream.
    if (m_Vorbis == nullptr || frame > frames)
        return false;
    return ov_pcm_seek(static_cast<OggVorbis_File*>(m_Vorbis), static_cast<ogg_int64_t>(frame)) == 0;
}
}
