/*
 * Opens sounds from files, banks, memory or a user callback and serves them to the mixer as
 * interleaved 32-bit float frames. The opening paths fill m_Info, set up a source and end in Open,
 * which decodes a sample whole but leaves a stream with one empty block. Reads go through
 * FetchFrame or FrameRun, and for a stream on through DecodeThrough to the block that holds the
 * frame. Once a stream is attached, DecodeAhead fills a ring of blocks on the stream thread and
 * TakeStreamBlock empties it, with m_StreamLock guarding the state they share. Changes to a
 * sample's frames or to its loop points are made under the system's DSP lock.
 */
#include "Modules/Audio/Kit/Sound.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitAiffFormat.h"
#include "Modules/Audio/Kit/AudioKitFile.h"
#include "Modules/Audio/Kit/AudioKitImaAdpcm.h"
#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitOggVorbis.h"
#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/AudioKitSampleFormat.h"
#include "Modules/Audio/Kit/AudioKitSoundBank.h"
#include "Modules/Audio/Kit/AudioKitWavFormat.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/System.h"

namespace
{
// The block a stream decodes at a time when the caller sets no decodebuffersize.
constexpr unsigned int kAudioKitDefaultDecodeFrames = 400;
constexpr int kAudioKitMaxSoundChannels = 8;
// The blocks a stream decodes ahead: as many as the stream buffer's bytes of stored data fill,
// within these bounds.
constexpr size_t kAudioKitMinAheadBlocks = 2;
constexpr size_t kAudioKitMaxAheadBlocks = 256;
// The kit's sound type numbers, as getFormat tells them.
constexpr int kAudioKitSoundTypeAIFF = 2;
constexpr int kAudioKitSoundTypeFSB = 8;
constexpr int kAudioKitSoundTypeOggVorbis = 14;
constexpr int kAudioKitSoundTypeRaw = 16;
constexpr int kAudioKitSoundTypeUser = 19;
constexpr int kAudioKitSoundTypeWAV = 20;

// Codec numbers from a bank are compared directly with the sound format values. The PCM ones are
// read as raw data, while ADPCM is decoded when the sub-sound opens.
bool IsDecodedBankCodec(int codec)
{
    return codec == FMOD_SOUND_FORMAT_PCM8 || codec == FMOD_SOUND_FORMAT_PCM16 || codec == FMOD_SOUND_FORMAT_PCMFLOAT ||
        codec == FMOD_SOUND_FORMAT_IMAADPCM;
}
}

namespace FMOD
{
// Stores the settings and opens nothing. m_Info is a working copy which the opening paths
// overwrite with what the file says.
Sound::Sound(System& system, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& info)
    : m_System(system), m_Mode(mode), m_Info(info)
{
    m_UserData = info.userdata;
    m_Type = kAudioKitSoundTypeUser;
}

// The stream is detached before anything is freed, because DecodeAhead uses the ring, the decoder
// and the file from the stream thread.
Sound::~Sound()
{
    if (m_StreamAttached)
        m_System.DetachStream(*this);
    // Passes true because a sub-sound refuses a release that does not come from its bank.
    for (Sound* subSound : m_SubSounds)
        subSound->Release(true);
    AudioKitFree(m_Raw, FMOD_MEMORY_STREAM_DECODE, "sound data");
    AudioKitFree(m_Frames, FMOD_MEMORY_SAMPLEDATA, "sound frames");
    AudioKitFree(m_Ahead, FMOD_MEMORY_STREAM_DECODE, "stream blocks");
    // The decoder reads through the file: it goes first.
    AudioKitDelete(m_Vorbis, "vorbis stream");
    AudioKitDelete(m_File, "sound file");
    AudioKitFree(m_Memory, FMOD_MEMORY_SAMPLEDATA, "decoded sound");
    AudioKitFree(m_Lock, FMOD_MEMORY_NORMAL, "sound lock");
}

// Tries the containers in a fixed order: bank, Ogg Vorbis, then AIFF, with WAV for the rest. A raw
// sound skips the probes and keeps the caller's format, channels and frequency. OpenSubSound
// relies on that, as it comes back here with the raw type set so that a sub-sound's data is not
// taken for a container.
FMOD_RESULT Sound::OpenFile(const char* name, const AudioKitFileCallbacks& callbacks)
{
    m_File = AudioKitNew<AudioKitFile>("sound file", callbacks);
    if (m_File == nullptr)
        return FMOD_ERR_MEMORY;
    FMOD_RESULT result = m_File->Open(name, m_Info.fileoffset, m_Info.length);
    if (result != FMOD_OK)
        return result;
    if (m_Info.suggestedsoundtype != kAudioKitSoundTypeRaw && IsAudioKitSoundBank(*m_File))
        return OpenBank(name, callbacks);
    // A bank was promised and the content is something else: the caller tries again without it.
    if (m_Info.suggestedsoundtype == kAudioKitSoundTypeFSB)
        return FMOD_ERR_FORMAT;
    if (m_Info.suggestedsoundtype != kAudioKitSoundTypeRaw && IsAudioKitOggVorbis(*m_File))
        return OpenOggVorbis();
    if (m_Info.suggestedsoundtype == kAudioKitSoundTypeRaw)
    {
        m_Type = kAudioKitSoundTypeRaw;
        m_DataOffset = 0;
        // Open takes the frame count from this length, so the caller's value is replaced by that
        // of the opened range.
        m_Info.length = m_File->Length();
    }
    else
    {
        AudioKitWavLayout layout;
        // Content that is not AIFF goes to the WAV reader, whose error is then the answer for an
        // unknown format.
        m_Type = IsAudioKitAiff(*m_File) ? kAudioKitSoundTypeAIFF : kAudioKitSoundTypeWAV;
        if ((result = m_Type == kAudioKitSoundTypeAIFF ? ReadAudioKitAiffLayout(*m_File, layout)
                                                       : ReadAudioKitWavLayout(*m_File, layout)) != FMOD_OK)
            return result;
        // Byte order and unsigned bytes are only noted here; Decode corrects them on each block it
        // reads.
        m_BigEndian = layout.bigEndian;
        m_Info.format = layout.format;
        m_Info.numchannels = layout.channels;
        m_Info.defaultfrequency = layout.frequency;
        m_Info.length = layout.dataLength;
        m_DataOffset = layout.dataOffset;
        m_UnsignedBytes = layout.unsignedBytes;
    }
    // Probing and parsing have moved the file position, and Decode reads on from wherever the file
    // stands.
    if ((result = m_File->Seek(m_DataOffset)) != FMOD_OK)
        return result;
    result = Open();
    // Open has turned a sample's data into frames by now, so its file can close. A stream reads
    // from the file for as long as it plays.
    if (result == FMOD_OK && !IsStream())
    {
        AudioKitDelete(m_File, "sound file");
        m_File = nullptr;
    }
    return result;
}

// A stream keeps the file and a decoder. A sample is decoded to floats at once and handed to Open
// as memory.
FMOD_RESULT Sound::OpenOggVorbis()
{
    if (IsStream())
    {
        // A stream keeps its decoder, which the stream thread runs as the stream plays.
        m_Vorbis = AudioKitNew<AudioKitOggVorbisStream>("vorbis stream");
        if (m_Vorbis == nullptr)
            return FMOD_ERR_MEMORY;
        const FMOD_RESULT opened = m_Vorbis->Open(*m_File);
        if (opened != FMOD_OK)
            return opened;
        m_Type = kAudioKitSoundTypeOggVorbis;
        m_Info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        m_Info.numchannels = m_Vorbis->channels;
        m_Info.defaultfrequency = m_Vorbis->frequency;
        // The length is counted in decoded bytes, since Open divides it by the size of a float
        // frame: 480000 stereo frames make 3840000 bytes.
        m_Info.length = static_cast<unsigned int>(m_Vorbis->frames * static_cast<uint64_t>(m_Vorbis->channels) * sizeof(float));
        // getFormat reports this value, while m_Info.format stays the float format the decoder
        // delivers.
        m_StoredFormat = FMOD_SOUND_FORMAT_VORBIS;
        return Open();
    }
    AudioKitOggVorbisSound decoded;
    FMOD_RESULT result = DecodeAudioKitOggVorbis(*m_File, decoded);
    AudioKitDelete(m_File, "sound file");
    m_File = nullptr;
    if (result != FMOD_OK)
        return result;
    m_Type = kAudioKitSoundTypeOggVorbis;
    m_MemoryBytes = decoded.count * sizeof(float);
    // m_Info.length has 32 bits, so a larger sound is refused before the cast below could cut it.
    if (m_MemoryBytes > UINT32_MAX)
        return FMOD_ERR_MEMORY;
    // Tells Open whether the block has room for one more frame, in which case it becomes m_Frames
    // without a copy.
    m_MemoryCapacity = decoded.capacity * sizeof(float);
    m_Memory = reinterpret_cast<uint8_t*>(decoded.TakeSamples());
    m_Info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    m_Info.numchannels = decoded.channels;
    m_Info.defaultfrequency = decoded.frequency;
    m_Info.length = static_cast<unsigned int>(m_MemoryBytes);
    result = Open();
    // When Open has taken the block over as m_Frames, m_Memory is null by this point and the
    // frames stay.
    if (result == FMOD_OK)
    {
        // A sample reads its frames from now on: the decoded copy is not needed twice.
        AudioKitFree(m_Memory, FMOD_MEMORY_SAMPLEDATA, "decoded sound");
        m_Memory = nullptr;
        m_MemoryBytes = 0;
        m_MemoryCapacity = 0;
    }
    return result;
}

// Makes one sub-sound per entry and then opens the bank object itself on entry 0, so that playing
// the bank plays its first sound.
FMOD_RESULT Sound::OpenBank(const char* name, const AudioKitFileCallbacks& callbacks)
{
    AudioKitSoundBank bank;
    FMOD_RESULT result = ReadAudioKitSoundBank(*m_File, bank);
    if (result != FMOD_OK)
        return result;
    if (!IsDecodedBankCodec(bank.codec))
    {
        // The refused codec is noted for blocking opens only; both kinds return the same error.
        if ((m_Mode & FMOD_NONBLOCKING) == 0)
            m_System.NoteRefusedBankCodec(bank.codec);
        return FMOD_ERR_FORMAT;
    }
    // The sub-sounds open the file themselves, and the last call below may set m_File anew, so the
    // handle used for the directory has to go first.
    AudioKitDelete(m_File, "sound file");
    m_File = nullptr;
    // Entry offsets count from the start of the bank, which may itself lie inside a larger file.
    const uint64_t bankOffset = m_Info.fileoffset;
    m_SubSounds.reserve(bank.entries.size());
    for (const AudioKitSoundBankEntry& entry : bank.entries)
    {
        Sound* subSound = AudioKitNew<Sound>("sound", m_System, m_Mode, m_Info);
        if (subSound == nullptr)
            return FMOD_ERR_MEMORY;
        subSound->m_Bank = this;
        // Listed before it is opened, so that the destructor releases it if the open fails.
        m_SubSounds.push_back(subSound);
        if ((result = subSound->OpenSubSound(name, callbacks, entry, bank.codec, bankOffset)) != FMOD_OK)
            return result;
        // Set after the open, because OpenFile marks a PCM sub-sound as raw on its way.
        subSound->m_Type = kAudioKitSoundTypeFSB;
    }
    result = OpenSubSound(name, callbacks, bank.entries[0], bank.codec, bankOffset);
    m_Type = kAudioKitSoundTypeFSB;
    return result;
}

// Rewrites m_Info to describe the entry as a plain range of raw data. PCM then goes through
// OpenFile, whereas ADPCM is read and decoded here and goes to Open as memory.
FMOD_RESULT Sound::OpenSubSound(const char* name, const AudioKitFileCallbacks& callbacks,
    const AudioKitSoundBankEntry& entry, int codec, uint64_t bankOffset)
{
    // A sub-sound reads only its own byte range of the bank.
    const bool adpcm = codec == FMOD_SOUND_FORMAT_IMAADPCM;
    const uint64_t offset = bankOffset + entry.dataOffset;
    const uint64_t length = adpcm ? AudioKitImaAdpcmBytes(entry.lengthFrames, entry.channels)
                                  : entry.lengthFrames * AudioKitSoundBankFrameBytes(codec, entry.channels);
    // A sum smaller than bankOffset means the 64-bit addition wrapped. The length must also fit
    // the 32 bits of m_Info.length.
    if (offset < bankOffset || length == 0 || length > UINT32_MAX)
        return FMOD_ERR_FILE_BAD;
    m_Info.suggestedsoundtype = kAudioKitSoundTypeRaw;
    m_Info.fileoffset = offset;
    m_Info.length = static_cast<unsigned int>(length);
    // ADPCM is described as 16-bit PCM because that is what Open will find in memory;
    // m_StoredFormat keeps the bank's codec for getFormat.
    m_Info.format = adpcm ? FMOD_SOUND_FORMAT_PCM16 : static_cast<FMOD_SOUND_FORMAT>(codec);
    m_Info.numchannels = entry.channels;
    m_Info.defaultfrequency = entry.frequency;
    m_StoredFormat = static_cast<FMOD_SOUND_FORMAT>(codec);
    memcpy(m_Name, entry.name, sizeof(entry.name));
    m_LoopStart = entry.hasLoop ? entry.loopStart : 0;
    // The loop end is the last frame played, not one past it: an entry of 1000 frames without a
    // loop gets 999.
    m_LoopEnd = entry.hasLoop ? entry.loopEnd : static_cast<unsigned int>(std::min<uint64_t>(entry.lengthFrames - 1, UINT32_MAX));
    if (!adpcm)
        return OpenFile(name, callbacks);
    // ADPCM blocks are decoded once, into the 16-bit frames the sound then reads as it would a file.
    if (entry.lengthFrames > (1u << 28))
        return FMOD_ERR_MEMORY;
    AudioKitFile file(callbacks);
    FMOD_RESULT result = file.Open(name, m_Info.fileoffset, m_Info.length);
    if (result != FMOD_OK)
        return result;
    std::vector<uint8_t, AudioKitAllocator<uint8_t>> blocks(static_cast<size_t>(length));
    uint32_t read = 0;
    result = file.Read(blocks.data(), static_cast<uint32_t>(length), read);
    file.Close();
    // Reaching the end of the file is fine as long as all the bytes came; a short read would leave
    // blocks that cannot be decoded.
    if ((result != FMOD_OK && result != FMOD_ERR_FILE_EOF) || read != length)
        return FMOD_ERR_FILE_BAD;
    m_MemoryBytes = static_cast<size_t>(entry.lengthFrames) * static_cast<size_t>(entry.channels) * sizeof(int16_t);
    m_Memory = static_cast<uint8_t*>(AudioKitAllocate(m_MemoryBytes, FMOD_MEMORY_SAMPLEDATA, "decoded sound"));
    if (m_Memory == nullptr)
        return FMOD_ERR_MEMORY;
    int16_t* samples = reinterpret_cast<int16_t*>(m_Memory);
    DecodeAudioKitImaAdpcm(blocks.data(), entry.lengthFrames, entry.channels, samples);
    // Replaces the ADPCM byte count with the decoded one, so that Open finds the right number of
    // frames: 1000 stereo frames are 4000 bytes.
    m_Info.length = static_cast<unsigned int>(m_MemoryBytes);
    return Open();
}

// The last step of the opening paths. It expects a complete m_Info and a source in place, works
// out the frame count and allocates the block that reads are served from.
FMOD_RESULT Sound::Open()
{
    m_Channels = m_Info.numchannels;
    m_Frequency = m_Info.defaultfrequency;
    m_BytesPerSample = AudioKitBytesPerSample(m_Info.format);
    // A format without a fixed sample size cannot be split into frames here, so it is refused
    // together with unusable channel counts.
    if (m_BytesPerSample == 0 || m_Channels < 1 || m_Channels > kAudioKitMaxSoundChannels)
        return FMOD_ERR_FORMAT;
    // A user sample without a reader starts silent: a recording or a lock fills it.
    const bool silentUser = (m_Mode & FMOD_OPENUSER) != 0 && !IsStream();
    if (m_Frequency <= 0 ||
        (m_Info.pcmreadcallback == nullptr && m_File == nullptr && m_Memory == nullptr && !silentUser))
        return FMOD_ERR_INVALID_PARAM;
    const unsigned int frameBytes = static_cast<unsigned int>(m_BytesPerSample * m_Channels);
    // The division drops an incomplete last frame: 1001 bytes of 4-byte frames give 250 frames.
    m_LengthFrames = m_Info.length / frameBytes;
    if (m_LengthFrames == 0)
        return FMOD_ERR_INVALID_PARAM;
    if (IsStream())
    {
        m_DecodeFrames = m_Info.decodebuffersize != 0 ? m_Info.decodebuffersize : kAudioKitDefaultDecodeFrames;
        // A caller's block size is cut to 1048576 frames, which bounds what a stream allocates per
        // block.
        m_DecodeFrames = std::min<unsigned int>(m_DecodeFrames, 1u << 20);
    }
    else
    {
        // A sample is held whole; 1 << 28 frames is where a user sample stops being sensible.
        if (m_LengthFrames > (1u << 28))
            return FMOD_ERR_MEMORY;
        m_DecodeFrames = static_cast<unsigned int>(m_LengthFrames);
    }
    // One frame more than a block holds the frame before the block for interpolation.
    const size_t floats = static_cast<size_t>(m_DecodeFrames + 1) * static_cast<size_t>(m_Channels);
    // Applies when the block has exactly one spare frame and the sound fills the rest. m_Previous
    // then fits behind the frames, and the size getMemoryInfo works out for m_Frames is still
    // right.
    if (!IsStream() && m_Memory != nullptr && m_Info.format == FMOD_SOUND_FORMAT_PCMFLOAT &&
        m_MemoryCapacity == floats * sizeof(float) && m_MemoryBytes == m_LengthFrames * frameBytes)
    {
        // A decoded Ogg Vorbis sample's block is its frames already: keeping it spares a second
        // block as large as the sound and the copy into it.
        m_Frames = reinterpret_cast<float*>(m_Memory);
        m_Memory = nullptr;
        m_MemoryBytes = 0;
        m_MemoryCapacity = 0;
        // The decoder filled the sound's own frames only, so the spare one behind them is cleared
        // here.
        m_Previous = m_Frames + static_cast<size_t>(m_DecodeFrames) * static_cast<size_t>(m_Channels);
        memset(m_Previous, 0, static_cast<size_t>(m_Channels) * sizeof(float));
        // A loop end of 0 means that none was set, and the loop then spans the whole sound. A loop
        // end from a bank entry is kept.
        if (m_LoopEnd == 0)
            m_LoopEnd = static_cast<unsigned int>(std::min<uint64_t>(m_LengthFrames - 1, UINT32_MAX));
        m_DecodedFrames = m_DecodeFrames;
        return FMOD_OK;
    }
    // Holds one block in its stored format before conversion, which for a sample is the whole
    // sound.
    m_RawBytes = static_cast<size_t>(m_DecodeFrames) * frameBytes;
    m_Raw = static_cast<uint8_t*>(AudioKitAllocate(m_RawBytes, FMOD_MEMORY_STREAM_DECODE, "sound data"));
    m_Frames = static_cast<float*>(AudioKitAllocate(floats * sizeof(float), FMOD_MEMORY_SAMPLEDATA, "sound frames"));
    if (m_Raw == nullptr || m_Frames == nullptr)
        return FMOD_ERR_MEMORY;
    if (m_LoopEnd == 0)
        m_LoopEnd = static_cast<unsigned int>(std::min<uint64_t>(m_LengthFrames - 1, UINT32_MAX));
    memset(m_Frames, 0, floats * sizeof(float));
    m_Previous = m_Frames + static_cast<size_t>(m_DecodeFrames) * static_cast<size_t>(m_Channels);
    // A stream decodes nothing yet: its first block comes with the first read.
    if (!IsStream())
    {
        if (!Decode(0, m_DecodeFrames, m_Frames))
            return FMOD_ERR_FILE_BAD;
        m_DecodedFrames = m_DecodeFrames;
        // A sample's bytes live on as frames only.
        AudioKitFree(m_Raw, FMOD_MEMORY_STREAM_DECODE, "sound data");
        m_Raw = nullptr;
        m_RawBytes = 0;
    }
    return FMOD_OK;
}

// Converts the next frames of the source, in the order vorbis, memory, file, callback. firstFrame
// is not used: the source continues where it stands, so a caller that jumps has to move it first.
// For an attached stream this runs on the stream thread, and the reader takes finished blocks
// instead of calling it.
bool Sound::Decode(uint64_t firstFrame, unsigned int frames, float* destination)
{
    (void)firstFrame;
    const unsigned int frameBytes = static_cast<unsigned int>(m_BytesPerSample * m_Channels);
    const unsigned int bytes = frames * frameBytes;
    if (m_Vorbis != nullptr)
    {
        // Past the real end of a stream that promised more, silence.
        const long got = m_Vorbis->Read(destination, frames);
        // A negative count is a decoding error, while a short one is the end: 150 frames for a
        // request of 400 leave 250 frames of silence.
        if (got < 0)
            return false;
        memset(reinterpret_cast<uint8_t*>(destination) + static_cast<size_t>(got) * frameBytes, 0,
            static_cast<size_t>(frames - static_cast<unsigned int>(got)) * frameBytes);
        return true;
    }
    if (m_Memory != nullptr && m_Info.format == FMOD_SOUND_FORMAT_PCMFLOAT)
    {
        // Decoded floats (an Ogg Vorbis sound) are the frames already; past the end is silence.
        const size_t count = std::min<size_t>(bytes, m_MemoryBytes - m_MemoryPosition);
        memcpy(destination, m_Memory + m_MemoryPosition, count);
        memset(reinterpret_cast<uint8_t*>(destination) + count, 0, bytes - count);
        m_MemoryPosition += count;
        return true;
    }
    // Cleared first, so that whatever a short source leaves unfilled converts as zero samples. A
    // silent user sample has no source and stays at zero throughout.
    memset(m_Raw, 0, bytes);
    if (m_Memory != nullptr)
    {
        const size_t count = std::min<size_t>(bytes, m_MemoryBytes - m_MemoryPosition);
        memcpy(m_Raw, m_Memory + m_MemoryPosition, count);
        m_MemoryPosition += count;
    }
    else if (m_File != nullptr)
    {
        // The end of a file reads as silence up to the block's end.
        uint32_t read = 0;
        const FMOD_RESULT result = m_File->Read(m_Raw, bytes, read);
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            return false;
        // Flipping the top bit turns unsigned bytes into signed ones: 128 becomes 0 and 255
        // becomes 127. The loop stops at the bytes read, since flipping the cleared rest would
        // turn its silence into full negative level.
        if (m_UnsignedBytes)
        {
            for (uint32_t index = 0; index < read; ++index)
                m_Raw[index] ^= 0x80u;
        }
        // Reverses each sample's bytes, so 12 34 becomes 34 12. An incomplete sample at the end of
        // a read is left as it is.
        if (m_BigEndian)
        {
            const uint32_t width = static_cast<uint32_t>(m_BytesPerSample);
            for (uint32_t index = 0; index + width <= read; index += width)
                std::reverse(m_Raw + index, m_Raw + index + width);
        }
    }
    else if (m_Info.pcmreadcallback != nullptr)
    {
        // A producer with nothing ready yet (a movie behind its decoder) starves the stream: the
        // block sounds as silence and the channel goes on.
        const FMOD_RESULT result = m_Info.pcmreadcallback(this, m_Raw, bytes);
        if (result == FMOD_ERR_NOTREADY)
            memset(m_Raw, 0, bytes);
        else if (result != FMOD_OK)
            return false;
    }
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(m_Channels);
    for (size_t index = 0; index < samples; ++index)
        destination[index] = AudioKitSampleToFloat(m_Raw + index * m_BytesPerSample, m_Info.format);
    return true;
}

// Copies one frame and returns false when there is none at that index. A stream's index keeps
// counting through its loops, so in a sound of 1000 frames index 2400 is frame 400 of the third
// pass.
bool Sound::FetchFrame(uint64_t index, float* frame)
{
    const size_t channels = static_cast<size_t>(m_Channels);
    if (!IsStream())
    {
        if (index >= m_LengthFrames)
            return false;
        memcpy(frame, m_Frames + index * channels, channels * sizeof(float));
        return true;
    }
    if (!DecodeThrough(index))
        return false;
    if (index >= m_DecodeStart)
    {
        memcpy(frame, m_Frames + (index - m_DecodeStart) * channels, channels * sizeof(float));
        return true;
    }
    // Interpolation may still want the frame just before the block after the block has moved on.
    // With a block starting at 800, frame 799 comes from m_Previous and frame 798 can no longer be
    // had.
    if (index + 1 == m_DecodeStart && m_HavePrevious)
    {
        memcpy(frame, m_Previous, channels * sizeof(float));
        return true;
    }
    return false;
}

// Moves the block forward until it holds the index or the sound ends. It does not go back; an
// earlier position needs SeekTo first.
bool Sound::DecodeThrough(uint64_t index)
{
    // A stream read before any channel played it (a virtual channel's first block, a direct read)
    // gets its decoder here.
    if (DecodesOnStreamThread() && !m_StreamAttached && PrepareStream() != FMOD_OK)
        return false;
    const size_t channels = static_cast<size_t>(m_Channels);
    // The channel that plays the stream decides whether it loops.
    const bool loops = m_StreamChannel != nullptr ? m_StreamChannel->Looping() : Loops();
    // A file or memory stream goes back to its first frame at its end; a user stream's callback
    // goes on producing.
    const bool wraps = loops && (m_File != nullptr || m_Memory != nullptr) && m_LengthFrames != 0;
    // Without a loop nothing exists past the last frame, which ends the read before the source is
    // touched.
    if (!loops && index >= m_LengthFrames)
        return false;
    while (index >= m_DecodeStart + m_DecodedFrames)
    {
        // The block is about to be overwritten, so its last frame is saved for FetchFrame. After a
        // seek the block is empty and there is nothing to save.
        if (m_DecodedFrames > 0)
        {
            memcpy(m_Previous, m_Frames + (m_DecodedFrames - 1) * channels, channels * sizeof(float));
            m_HavePrevious = true;
        }
        m_DecodeStart += m_DecodedFrames;
        unsigned int frames = m_DecodeFrames;
        // Blocks are cut at the sound's end: 1000 frames in blocks of 400 come as 400, 400 and
        // 200.
        if (!loops)
            frames = static_cast<unsigned int>(std::min<uint64_t>(frames, m_LengthFrames - m_DecodeStart));
        else if (wraps && m_StreamAttached)
            frames = static_cast<unsigned int>(std::min<uint64_t>(frames, m_LengthFrames - m_DecodeStart % m_LengthFrames));
        else if (wraps)
        {
            // Position within the current pass. An unattached stream rewinds its own source when a
            // pass begins, while for an attached one DecodeAhead does so.
            const uint64_t inPass = m_DecodeStart % m_LengthFrames;
            if (inPass == 0 && m_DecodeStart != 0)
            {
                if (m_File != nullptr && m_File->Seek(m_DataOffset) != FMOD_OK)
                    return false;
                m_MemoryPosition = 0;
            }
            frames = static_cast<unsigned int>(std::min<uint64_t>(frames, m_LengthFrames - inPass));
        }
        // An attached stream takes blocks from the ring and must not call Decode here, as the
        // source's position belongs to the stream thread. A block of 0 frames counts as a failure,
        // which also keeps the loop from running on without progress.
        const bool taken = m_StreamAttached ? frames != 0 && TakeStreamBlock(m_DecodeStart, frames, loops)
                                            : frames != 0 && Decode(m_DecodeStart, frames, m_Frames);
        if (!taken)
        {
            // Leaves the block empty at the same start, so the next read tries this block again
            // instead of skipping it.
            m_DecodedFrames = 0;
            return false;
        }
        m_DecodedFrames = frames;
    }
    return true;
}

// Gives a pointer straight into m_Frames and the number of frames readable from there, or 0. For a
// stream it holds until the next read or seek replaces the block.
unsigned int Sound::FrameRun(uint64_t index, const float** frames)
{
    const size_t channels = static_cast<size_t>(m_Channels);
    if (!IsStream())
    {
        // The cap keeps the count of a very long sample within an unsigned int.
        if (index >= m_LengthFrames)
            return 0;
        *frames = m_Frames + index * channels;
        return static_cast<unsigned int>(std::min<uint64_t>(m_LengthFrames - index, 1u << 30));
    }
    if (!DecodeThrough(index) || index < m_DecodeStart)
        return 0;
    *frames = m_Frames + (index - m_DecodeStart) * channels;
    // With a block of 400 frames starting at 800, index 1000 leaves 200 frames.
    return static_cast<unsigned int>(m_DecodeStart + m_DecodedFrames - index);
}

// A sample is held whole and has no position to move. For a stream the current block is discarded
// and the source is moved, either by request or directly.
void Sound::SeekTo(uint64_t frame)
{
    if (!IsStream())
        return;
    m_DecodeStart = frame;
    m_DecodedFrames = 0;
    // The saved frame belongs to the old position and must not be blended into the new one.
    m_HavePrevious = false;
    // The stream thread may be decoding at this moment, so the file is not moved here; the request
    // tells the decoder where to go on.
    if (m_StreamAttached)
    {
        {
            MutexAutoLock lock(m_StreamLock);
            RequestStreamSeek(frame);
        }
        m_System.WakeStreamThread();
        return;
    }
    const uint64_t byte = frame * static_cast<uint64_t>(m_BytesPerSample * m_Channels);
    // Kept within the memory's size, because Decode subtracts the position from that size in
    // unsigned arithmetic.
    m_MemoryPosition = static_cast<size_t>(std::min<uint64_t>(byte, m_MemoryBytes));
    if (m_File != nullptr)
        m_File->Seek(static_cast<uint32_t>(std::min<uint64_t>(m_DataOffset + byte, UINT32_MAX)));
    else if (m_Info.pcmsetposcallback != nullptr)
        m_Info.pcmsetposcallback(this, 0, static_cast<unsigned int>(frame), FMOD_TIMEUNIT_PCM);
}

// Allocates the ring and hands the stream to the stream thread; a second call on an attached
// stream does nothing. The ring and the first seek request are in place before AttachStream, since
// DecodeAhead may run from then on.
FMOD_RESULT Sound::PrepareStream()
{
    if (m_StreamAttached || !DecodesOnStreamThread())
        return FMOD_OK;
    const size_t channels = static_cast<size_t>(m_Channels);
    // An Ogg Vorbis stream's stored bytes are counted as 16-bit PCM: its packets have no fixed
    // size per frame.
    const uint64_t storedFrameBytes = static_cast<uint64_t>(m_Vorbis != nullptr ? 2 : m_BytesPerSample) * channels;
    // Example: 16-bit stereo in blocks of 400 frames is 1600 bytes a block, so a buffer of 65536
    // bytes gives 40 blocks. A small buffer still gets 2 and a large one at most 256.
    const uint64_t blockBytes = storedFrameBytes * m_DecodeFrames;
    const uint64_t bufferBytes = m_System.StreamBufferBytes(storedFrameBytes, m_Frequency);
    const size_t blocks = static_cast<size_t>(
        std::clamp<uint64_t>(bufferBytes / blockBytes, kAudioKitMinAheadBlocks, kAudioKitMaxAheadBlocks));
    // The ring holds floats whatever the stored format, so it can take more memory than the stream
    // buffer's size suggests.
    const size_t bytes = blocks * m_DecodeFrames * channels * sizeof(float);
    float* ahead = static_cast<float*>(AudioKitAllocate(bytes, FMOD_MEMORY_STREAM_DECODE, "stream blocks"));
    if (ahead == nullptr)
        return FMOD_ERR_MEMORY;
    {
        MutexAutoLock lock(m_StreamLock);
        m_Ahead = ahead;
        m_AheadBytes = bytes;
        m_AheadBlocks.assign(blocks, AheadBlock{});
        m_AheadLoops = m_StreamChannel != nullptr ? m_StreamChannel->Looping() : Loops();
        // Decoding starts at the end of the block the reader already has, which is the first frame
        // it will ask for.
        RequestStreamSeek(m_DecodeStart + m_DecodedFrames);
    }
    const FMOD_RESULT attached = m_System.AttachStream(*this);
    if (attached != FMOD_OK)
        return attached;
    m_StreamAttached = true;
    return FMOD_OK;
}

// Call with m_StreamLock held. The raised generation tells DecodeAhead that its position is out of
// date, and the finished blocks are dropped because they belong to the old position.
void Sound::RequestStreamSeek(uint64_t frame)
{
    m_SeekFrame = frame;
    ++m_SeekGeneration;
    // A block being decoded is dropped by its decoder when it sees the new generation.
    for (AheadBlock& block : m_AheadBlocks)
    {
        // A block in state kDecoding is being written without the lock, so freeing it here could
        // hand out its slot twice.
        if (block.state != AheadState::kDecoding)
            block.state = AheadState::kFree;
    }
}

// Moves the stored data to a running frame number, taken back into one pass: frame 2400 of a sound
// with 1000 frames seeks to 400. DecodeAhead calls it, so it runs where the decoding does.
bool Sound::SeekStored(uint64_t frame)
{
    const uint64_t inPass = m_LengthFrames != 0 ? frame % m_LengthFrames : frame;
    if (m_Vorbis != nullptr)
        return m_Vorbis->Seek(inPass);
    const uint64_t byte = m_DataOffset + inPass * static_cast<uint64_t>(m_BytesPerSample * m_Channels);
    return m_File->Seek(static_cast<uint32_t>(std::min<uint64_t>(byte, UINT32_MAX))) == FMOD_OK;
}

// Decides under m_StreamLock whether the reader should wake; the caller signals m_BlockReady
// afterwards when this returns true. Clearing m_ReaderWaiting makes that one signal per wait.
bool Sound::WakeWaitingReader(bool stalled)
{
    if (!m_ReaderWaiting)
        return false;
    // A block decodes in a few microseconds, less than a sleep and a wake-up: a reader woken for
    // each block would pay a task switch per block. It sleeps until half the ring is ready
    // instead, while the decoder goes on filling the other half, unless the decoder can go no
    // further (the ring full, the stream's end, a failed block), when only the reader can help.
    if (!stalled)
    {
        // Failed blocks count too, since the reader must fetch them to learn of the failure. A
        // ring of 40 wakes the reader at 20 blocks and a ring of 2 at 1.
        size_t ready = 0;
        for (const AheadBlock& block : m_AheadBlocks)
            ready += block.state == AheadState::kReady || block.state == AheadState::kFailed ? 1 : 0;
        if (ready < std::max<size_t>(1, m_AheadBlocks.size() / 2))
            return false;
    }
    m_ReaderWaiting = false;
    return true;
}

// Decodes at most one block: it claims a free slot under the lock, decodes without it and
// publishes the result under it again. False means there was nothing to do, true that a block was
// attempted, even if it failed or was dropped.
bool Sound::DecodeAhead()
{
    // No blocks are made for a stream nobody wants, but a reader still asleep on one has to be
    // woken or it would stay there.
    if (!m_StreamWanted.load())
    {
        bool wake = false;
        {
            MutexAutoLock lock(m_StreamLock);
            wake = WakeWaitingReader(true);
        }
        if (wake)
            m_BlockReady.Signal();
        return false;
    }
    uint64_t start = 0;
    unsigned int frames = 0;
    size_t slot = 0;
    bool seek = false;
    uint64_t generation = 0;
    bool stalled = false;
    bool wake = false;
    {
        MutexAutoLock lock(m_StreamLock);
        // Of several seeks since the last pass just the newest counts. m_SeekPending stays set
        // through stalled passes until a block is claimed, so the seek is not lost while the ring
        // is full.
        if (m_DecoderGeneration != m_SeekGeneration)
        {
            m_DecoderGeneration = m_SeekGeneration;
            m_AheadNext = m_SeekFrame;
            m_SeekPending = true;
        }
        start = m_AheadNext;
        // Slots are taken in whatever order they come free; the reader finds its block by start
        // frame, not by slot.
        while (slot < m_AheadBlocks.size() && m_AheadBlocks[slot].state != AheadState::kFree)
            ++slot;
        // Remembers that the ring was full, which lets TakeStreamBlock put off the wake-up until
        // half the ring is free.
        m_DecoderStalled = slot == m_AheadBlocks.size();
        stalled = (!m_AheadLoops && start >= m_LengthFrames) || m_DecoderStalled;
        if (stalled)
            wake = WakeWaitingReader(true);
        else
        {
            // The same block bounds as a channel reading the stream asks for: a pass ends a block.
            frames = static_cast<unsigned int>(std::min<uint64_t>(m_DecodeFrames, m_LengthFrames - start % m_LengthFrames));
            seek = m_SeekPending;
            m_SeekPending = false;
            generation = m_DecoderGeneration;
            // Marks the slot as taken: the reader skips it and a seek leaves it alone while the
            // decoder writes to it.
            m_AheadBlocks[slot] = AheadBlock{start, frames, AheadState::kDecoding};
        }
    }
    if (stalled)
    {
        if (wake)
            m_BlockReady.Signal();
        return false;
    }
    // From here to the next lock the reader can go on taking other blocks, so slow decoding does
    // not hold it up.
    float* destination = m_Ahead + slot * static_cast<size_t>(m_DecodeFrames) * static_cast<size_t>(m_Channels);
    bool decoded = true;
    // Each new pass of a loop begins with a seek, because the previous block ended at the last
    // stored frame. Start 0 needs none of its own, as the first request already sets the seek
    // flag.
    if (seek || (start % m_LengthFrames == 0 && start != 0))
        decoded = SeekStored(start);
    decoded = decoded && Decode(start, frames, destination);
    {
        MutexAutoLock lock(m_StreamLock);
        // A seek during the decoding makes this block stale. Its slot is freed, and m_AheadNext is
        // left for the next pass to take from the request.
        const bool dropped = generation != m_SeekGeneration;
        if (dropped)
            m_AheadBlocks[slot].state = AheadState::kFree;
        else
        {
            // A failed block is published as well, so that the reader gets an error for this
            // position instead of waiting for data that will not come.
            m_AheadBlocks[slot].state = decoded ? AheadState::kReady : AheadState::kFailed;
            m_AheadNext = start + frames;
        }
        // The stream's end stalls the decoder's next pass, which wakes the reader then.
        wake = WakeWaitingReader(dropped || !decoded);
    }
    if (wake)
        m_BlockReady.Signal();
    return true;
}

// Copies the block that begins at start into m_Frames. If it is not ready, the call either sleeps
// until it is or, when streams do not wait, delivers silence and reports success so that the
// channel keeps playing.
bool Sound::TakeStreamBlock(uint64_t start, unsigned int frames, bool loops)
{
    const bool waits = m_System.StreamsWait();
    const size_t floats = static_cast<size_t>(frames) * static_cast<size_t>(m_Channels);
    for (;;)
    {
        bool found = false;
        bool readable = false;
        bool wakeDecoder = true;
        {
            MutexAutoLock lock(m_StreamLock);
            // The decoder may have stopped at the end of a stream that now loops, or the other way
            // round, so it is told at once.
            if (m_AheadLoops != loops)
            {
                m_AheadLoops = loops;
                m_System.WakeStreamThread();
            }
            for (size_t slot = 0; slot < m_AheadBlocks.size() && !found; ++slot)
            {
                AheadBlock& block = m_AheadBlocks[slot];
                // Running positions are not reset by a loop, so a start frame names one block even
                // when the ring holds parts of several passes.
                if ((block.state != AheadState::kReady && block.state != AheadState::kFailed) || block.start != start)
                    continue;
                found = true;
                // A block with a different length than asked for is treated like a failed one, and
                // its slot is freed all the same.
                readable = block.state == AheadState::kReady && block.frames == frames;
                if (readable)
                    memcpy(m_Frames, m_Ahead + slot * static_cast<size_t>(m_DecodeFrames) * static_cast<size_t>(m_Channels),
                        floats * sizeof(float));
                block.state = AheadState::kFree;
            }
            if (found)
            {
                // The decoder that found the ring full sleeps until half of it is free, so that it
                // decodes several blocks per wake-up rather than one per block read.
                size_t free = 0;
                for (const AheadBlock& block : m_AheadBlocks)
                    free += block.state == AheadState::kFree ? 1 : 0;
                // After a full ring of 40 the decoder is woken once 20 slots are free. If it was
                // not stalled it is still at work or at the stream's end, and needs no call.
                wakeDecoder = m_DecoderStalled && free >= std::max<size_t>(1, m_AheadBlocks.size() / 2);
            }
            if (wakeDecoder)
                m_DecoderStalled = false;
            // The missing block's time is filled with silence, so decoding it now would come too
            // late. With a block of 400 frames missing at 800, the decoder is sent on to 1200.
            if (!found && !waits)
                RequestStreamSeek(start + frames);
            // Set with the search under one lock, so that the decoder cannot finish the block
            // between the two and leave the reader asleep.
            if (!found && waits)
            {
                m_ReaderWaiting = true;
                // A reader without a channel (a direct read) wants the blocks too.
                m_StreamWanted.store(true);
            }
        }
        // Half the ring free, a skip asked for or a reader waiting: the decoder has work.
        if (wakeDecoder)
            m_System.WakeStreamThread();
        if (found)
        {
            // Relaxed order is enough, because the flag is just a status for getOpenState and
            // guards no other data.
            m_Starving.store(false, std::memory_order_relaxed);
            return readable;
        }
        if (!waits)
        {
            m_Starving.store(true, std::memory_order_relaxed);
            memset(m_Frames, 0, floats * sizeof(float));
            return true;
        }
        // Being woken does not prove that this block has arrived, so the loop searches the ring
        // again.
        m_BlockReady.WaitForSignal();
    }
}

FMOD_RESULT Sound::release()
{
    return Release(false);
}

// Stops the channels and unlinks the sound under the DSP lock, then deletes it. The object is gone
// when this returns FMOD_OK, and the pointer with it.
FMOD_RESULT Sound::Release(bool bankGoing)
{
    // A sub-sound belongs to its bank, which still lists it: released alone it would leave the
    // bank a dangling pointer.
    if (m_Bank != nullptr && !bankGoing)
        return FMOD_ERR_INVALID_PARAM;
    // The open thread may be filling it.
    if (m_Bank == nullptr && m_OpenState.load(std::memory_order_acquire) == FMOD_OPENSTATE_LOADING)
        m_System.AwaitOpen(*this);
    {
        AudioKitDSPLock lock(m_System);
        // A sample may sound on several channels at once: none may read it once it is gone.
        m_System.StopChannelsHolding(*this);
        m_System.Unlink(*this);
    }
    AudioKitDelete(this, "sound");
    return FMOD_OK;
}

// The format is the stored one where it differs from the decoded one, but the bits are those of
// the decoded samples: an ADPCM sub-sound of a bank reports the ADPCM format with 16 bits.
FMOD_RESULT Sound::getFormat(int* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (type != nullptr)
        *type = m_Type;
    if (format != nullptr)
        *format = m_StoredFormat != FMOD_SOUND_FORMAT_NONE ? m_StoredFormat : m_Info.format;
    if (channels != nullptr)
        *channels = m_Channels;
    if (bits != nullptr)
        *bits = m_BytesPerSample * 8;
    return FMOD_OK;
}

// Just the frequency comes from the sound; volume, centre pan and priority are the same fixed
// values for all sounds.
FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (frequency != nullptr)
        *frequency = static_cast<float>(m_Frequency);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT unit)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    switch (unit)
    {
    case FMOD_TIMEUNIT_PCM: *length = static_cast<unsigned int>(m_LengthFrames); return FMOD_OK;
    // Bytes of the decoded format, not of the file: for ADPCM this is the size as 16-bit PCM.
    case FMOD_TIMEUNIT_PCMBYTES:
        *length = static_cast<unsigned int>(m_LengthFrames * static_cast<uint64_t>(m_BytesPerSample * m_Channels));
        return FMOD_OK;
    // Rounded down: 100000 frames at 44100 Hz are 2267 ms. The product is made in 64 bits, so long
    // sounds do not overflow it.
    case FMOD_TIMEUNIT_MS:
        *length = static_cast<unsigned int>(m_LengthFrames * 1000 / static_cast<uint64_t>(m_Frequency));
        return FMOD_OK;
    default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_Mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userData)
{
    m_UserData = userData;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userData)
{
    if (userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userData = m_UserData;
    return FMOD_OK;
}

// Adds up the memory kinds whose bits are set, including those of the sub-sounds. A breakdown
// through details is not offered, so a pointer there is an error.
FMOD_RESULT Sound::getMemoryInfo(unsigned int memoryBits, unsigned int eventMemoryBits, unsigned int* memoryUsed,
    void* details)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    (void)eventMemoryBits;
    if (memoryUsed == nullptr || details != nullptr)
        return FMOD_ERR_INVALID_PARAM;
    uint64_t bytes = 0;
    // Plain memory has no bit of its own: any bit beyond the special types asks for it.
    const FMOD_MEMORY_TYPE special =
        FMOD_MEMORY_STREAM_FILE | FMOD_MEMORY_STREAM_DECODE | FMOD_MEMORY_SAMPLEDATA | FMOD_MEMORY_DSP_OUTPUTBUFFER;
    if ((memoryBits & ~special) != 0)
        bytes += sizeof(Sound) + (m_File != nullptr ? sizeof(AudioKitFile) : 0) + m_LockBytes;
    if ((memoryBits & FMOD_MEMORY_SAMPLEDATA) != 0)
    {
        // Counts the extra frame behind the block, to agree with the allocation in Open.
        const uint64_t floats = m_Frames != nullptr ? (static_cast<uint64_t>(m_DecodeFrames) + 1) * m_Channels : 0;
        bytes += floats * sizeof(float) + m_MemoryBytes;
    }
    if ((memoryBits & FMOD_MEMORY_STREAM_DECODE) != 0)
        bytes += m_RawBytes + m_AheadBytes;
    for (Sound* subSound : m_SubSounds)
    {
        // Starts at 0, so that a sub-sound which returns an error adds nothing.
        unsigned int used = 0;
        subSound->getMemoryInfo(memoryBits, 0, &used, nullptr);
        bytes += used;
    }
    *memoryUsed = static_cast<unsigned int>(std::min<uint64_t>(bytes, UINT32_MAX));
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* count)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = static_cast<int>(m_SubSounds.size());
    return FMOD_OK;
}

// The sub-sound stays the bank's property: release() on it is refused and the pointer ends with
// the bank.
FMOD_RESULT Sound::getSubSound(int index, Sound** subSound)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (subSound == nullptr || index < 0 || static_cast<size_t>(index) >= m_SubSounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subSound = m_SubSounds[static_cast<size_t>(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::getName(char* name, int length)
{
    if (name == nullptr || length <= 0)
        return FMOD_ERR_INVALID_PARAM;
    // Leaves room for the terminator: a buffer of 5 gets the first 4 characters of a longer name.
    const size_t size = std::min(strlen(m_Name), static_cast<size_t>(length - 1));
    memcpy(name, m_Name, size);
    name[size] = '\0';
    return FMOD_OK;
}

// Hands out a converted copy, because the sound itself keeps floats. Changes become audible with
// unlock. One lock can be held at a time, and a stream has no whole sound to lock.
FMOD_RESULT Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
    unsigned int* len2)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (ptr1 == nullptr || ptr2 == nullptr || len1 == nullptr || len2 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (IsStream() || m_Lock != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    const uint64_t bytesPerSample = static_cast<uint64_t>(m_BytesPerSample);
    const uint64_t total = m_LengthFrames * static_cast<uint64_t>(m_Channels) * bytesPerSample;
    // Offset and length must lie on sample boundaries, though not on frame boundaries, so a lock
    // may begin at the second channel.
    if (length == 0 || offset >= total || offset % bytesPerSample != 0 || length % bytesPerSample != 0)
        return FMOD_ERR_INVALID_PARAM;
    // A range past the end wraps to the start as a second part. With 10 stereo frames of 16 bits
    // (40 bytes), offset 32 and length 16 give 8 bytes at the end and 8 at the start.
    const uint64_t first = std::min<uint64_t>(length, total - offset);
    const uint64_t second = std::min<uint64_t>(length - first, total);
    m_Lock = static_cast<uint8_t*>(AudioKitAllocate(static_cast<size_t>(first + second), FMOD_MEMORY_NORMAL, "sound lock"));
    if (m_Lock == nullptr)
        return FMOD_ERR_MEMORY;
    m_LockBytes = static_cast<unsigned int>(first + second);
    m_LockFirstBytes = static_cast<unsigned int>(first);
    m_LockFirst = offset / bytesPerSample;
    for (uint64_t at = 0; at < m_LockBytes; at += bytesPerSample)
    {
        // Samples of the first part count from m_LockFirst and those of the second from 0. In the
        // 40-byte example the copy's byte 8 is sample 0.
        const uint64_t sample = at < first ? m_LockFirst + at / bytesPerSample : (at - first) / bytesPerSample;
        AudioKitFloatToSample(m_Frames[sample], m_Info.format, m_Lock + at);
    }
    *ptr1 = m_Lock;
    *len1 = m_LockFirstBytes;
    *ptr2 = second != 0 ? m_Lock + first : nullptr;
    *len2 = static_cast<unsigned int>(second);
    return FMOD_OK;
}

// Pointers and lengths must be those lock gave out; otherwise nothing is written and the lock
// stays held. The whole locked range is converted back, whether the caller changed it or not.
FMOD_RESULT Sound::unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2)
{
    if (m_Lock == nullptr || ptr1 != m_Lock || len1 != m_LockFirstBytes || len1 + len2 != m_LockBytes ||
        (len2 != 0 && ptr2 != m_Lock + len1))
        return FMOD_ERR_INVALID_PARAM;
    const unsigned int bytesPerSample = static_cast<unsigned int>(m_BytesPerSample);
    {
        // The mixer may be reading these frames.
        AudioKitDSPLock lock(m_System);
        for (unsigned int at = 0; at < m_LockBytes; at += bytesPerSample)
        {
            const uint64_t sample = at < len1 ? m_LockFirst + at / bytesPerSample : (at - len1) / bytesPerSample;
            m_Frames[sample] = AudioKitSampleToFloat(m_Lock + at, m_Info.format);
        }
    }
    AudioKitFree(m_Lock, FMOD_MEMORY_NORMAL, "sound lock");
    m_Lock = nullptr;
    m_LockBytes = 0;
    return FMOD_OK;
}

// Takes one float per frame and writes it to each of the sound's channels. Frames past the end are
// dropped and do not wrap, so a caller recording in a loop has to split its range there.
void Sound::WriteRecordedFrames(uint64_t first, const float* frames, unsigned int count)
{
    if (IsStream() || m_Frames == nullptr || first >= m_LengthFrames)
        return;
    const uint64_t written = std::min<uint64_t>(count, m_LengthFrames - first);
    const size_t channels = static_cast<size_t>(m_Channels);
    uint8_t stored[8];
    // The mixer may be reading these frames.
    AudioKitDSPLock lock(m_System);
    for (uint64_t frame = 0; frame < written; ++frame)
    {
        // What the sound's format keeps of the sample, as a lock would read it back.
        AudioKitFloatToSample(frames[frame], m_Info.format, stored);
        const float kept = AudioKitSampleToFloat(stored, m_Info.format);
        float* target = m_Frames + (first + frame) * channels;
        for (size_t channel = 0; channel < channels; ++channel)
            target[channel] = kept;
    }
}

// The end is the last frame of the loop. A unit is checked only when its pointer is given.
FMOD_RESULT Sound::getLoopPoints(unsigned int* start, FMOD_TIMEUNIT startUnit, unsigned int* end, FMOD_TIMEUNIT endUnit)
{
    if ((start != nullptr && startUnit != FMOD_TIMEUNIT_PCM) || (end != nullptr && endUnit != FMOD_TIMEUNIT_PCM))
        return FMOD_ERR_INVALID_PARAM;
    if (start != nullptr)
        *start = m_LoopStart;
    if (end != nullptr)
        *end = m_LoopEnd;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = &m_System;
    return FMOD_OK;
}

// An end beyond the sound is cut to its last frame: 500 to 5000 in 1000 frames becomes 500 to 999.
// A start beyond it is refused.
FMOD_RESULT Sound::setLoopPoints(unsigned int start, FMOD_TIMEUNIT startUnit, unsigned int end, FMOD_TIMEUNIT endUnit)
{
    if (!IsOpen())
        return FMOD_ERR_NOTREADY;
    if (startUnit != FMOD_TIMEUNIT_PCM || endUnit != FMOD_TIMEUNIT_PCM || start >= end)
        return FMOD_ERR_INVALID_PARAM;
    const uint64_t last = m_LengthFrames != 0 ? m_LengthFrames - 1 : 0;
    if (start > last)
        return FMOD_ERR_INVALID_PARAM;
    // Both points change under the DSP lock, so a mix does not see a new start with an old end.
    AudioKitDSPLock lock(m_System);
    m_LoopStart = start;
    m_LoopEnd = static_cast<unsigned int>(std::min<uint64_t>(end, last));
    return FMOD_OK;
}

// Leaves out the check for an open sound that other getters make, since it serves to ask while the
// open is still running.
FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* state, unsigned int* percentBuffered, bool* starving)
{
    if (state == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *state = static_cast<FMOD_OPENSTATE>(m_OpenState.load(std::memory_order_acquire));
    // There are no steps between: 100 once the sound is ready and 0 in any other state.
    if (percentBuffered != nullptr)
        *percentBuffered = *state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = m_Starving.load(std::memory_order_relaxed);
    return FMOD_OK;
}
}
