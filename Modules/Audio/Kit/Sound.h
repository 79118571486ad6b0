#pragma once
// A sound the kit can play: a user sound (FMOD_OPENUSER), whose read callback gives its data, or a
// file, read through the system's file callbacks: an "FSB5" sound bank (its sub-sounds are sounds
// of their own, and the bank itself plays its first), an Ogg Vorbis stream, a RIFF WAVE or AIFF
// file, or raw PCM laid out as the record says when it suggests FMOD_SOUND_TYPE_RAW. A sample
// reads its whole length when it is created. A file stream is read and decoded on the kit's
// stream thread, a few blocks ahead of its channel, so that neither file reading nor decoding
// runs on the mixer thread; a user stream's callback runs as the mixer reads. Main thread, but for
// the mixer's frame reads.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace FMOD
{
class AudioKitFile;
class AudioKitOggVorbisStream;
struct AudioKitSoundBankEntry;
struct AudioKitFileCallbacks;

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getFormat(int* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT unit);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);
    FMOD_RESULT getSystemObject(System** system);
    /// The bytes the sound holds of the memory types in `memoryBits` (FMOD_MEMORY_*), its
    /// sub-sounds included; `details` must be null.
    FMOD_RESULT getMemoryInfo(unsigned int memoryBits, unsigned int eventMemoryBits, unsigned int* memoryUsed,
        void* details);
    FMOD_RESULT getNumSubSounds(int* count);
    /// A bank's sub-sound; it belongs to the bank and goes when the bank is released.
    FMOD_RESULT getSubSound(int index, Sound** subSound);
    FMOD_RESULT getName(char* name, int length);
    /// A sample's stored bytes [offset, offset + length), as two parts when the range runs past
    /// the end (the second from the start of the sound). Offsets and lengths are whole samples.
    /// The bytes are the sound's format; writes to them reach the sound at unlock.
    FMOD_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
        unsigned int* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
    FMOD_RESULT getLoopPoints(unsigned int* start, FMOD_TIMEUNIT startUnit, unsigned int* end, FMOD_TIMEUNIT endUnit);
    /// PCM frames; a looping channel plays on from `start` once it reaches `end` (past the sound's
    /// end: the end).
    FMOD_RESULT setLoopPoints(unsigned int start, FMOD_TIMEUNIT startUnit, unsigned int end, FMOD_TIMEUNIT endUnit);
    /// `percentBuffered` and `starving` may be null.
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* state, unsigned int* percentBuffered, bool* starving);

    // The kit's own side.
    Sound(System& system, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& info);
    ~Sound();
    /// Checks the record and allocates the buffers (a sample is read in full).
    FMOD_RESULT Open();
    /// Opens the file `name` (the record's fileoffset and length choose a range of it, length 0 to
    /// its end), reads its layout into the record, then opens as Open does.
    FMOD_RESULT OpenFile(const char* name, const AudioKitFileCallbacks& callbacks);
    /// The open thread takes the sound from here; FinishOpen ends the wait with its result.
    void MarkOpening() { m_OpenState.store(FMOD_OPENSTATE_LOADING, std::memory_order_release); }
    void FinishOpen(FMOD_RESULT result)
    {
        m_OpenState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR, std::memory_order_release);
    }
    bool IsOpen() const { return m_OpenState.load(std::memory_order_acquire) == FMOD_OPENSTATE_READY; }
    int Channels() const { return m_Channels; }
    int Frequency() const { return m_Frequency; }
    uint64_t LengthFrames() const { return m_LengthFrames; }
    /// Where a looping channel that has played `index` frames reads: past the loop end it goes
    /// round between the loop points.
    uint64_t LoopedFrame(uint64_t index) const
    {
        if (index <= m_LoopEnd || m_LoopEnd < m_LoopStart)
            return index;
        const uint64_t span = static_cast<uint64_t>(m_LoopEnd) - m_LoopStart + 1;
        return m_LoopStart + (index - m_LoopStart) % span;
    }
    /// The last frame of the loop.
    unsigned int LoopEnd() const { return m_LoopEnd; }
    bool IsStream() const { return (m_Mode & FMOD_CREATESTREAM) != 0; }
    bool Loops() const { return (m_Mode & FMOD_LOOP_NORMAL) != 0; }
    bool Is3D() const { return (m_Mode & FMOD_3D) != 0; }
    /// Frame `index` (channels floats) of the sound: a sample reads any frame; a stream reads frames
    /// in order, one behind the last read included. False past what can be read. Mixer thread.
    bool FetchFrame(uint64_t index, float* frame);
    /// The frames from `index` on that lie together in the sound's buffer: their count (0 past
    /// what can be read) and, in `frames`, the first. The same reading rules as FetchFrame.
    unsigned int FrameRun(uint64_t index, const float** frames);
    /// Back to the first frame (a stream tells its callback). Mixer or main thread, under the lock.
    void Rewind() { SeekTo(0); }
    /// A stream decodes on from `frame` (its file seeks there, or its callback is told); a sample
    /// reads any frame anyway. Mixer or main thread, under the lock.
    void SeekTo(uint64_t frame);
    /// The channel that plays this stream (a stream plays on one channel at a time).
    Channel* m_StreamChannel = nullptr;
    // Set while a channel plays the stream or a reader waits for its blocks: only then does the
    // stream thread read its file, whose callbacks may reach data its owner frees once the
    // stream has stopped (a download the clip let go of, with the sound's release still to come).
    std::atomic<bool> m_StreamWanted{false};
    /// True for a stream whose blocks the stream thread decodes (a file stream).
    bool DecodesOnStreamThread() const { return IsStream() && m_File != nullptr; }
    /// A recording's mono `frames` written from frame `first` on (into every channel), stored as
    /// the sound's format holds them; nothing past the end. A sample only. The system's thread.
    void WriteRecordedFrames(uint64_t first, const float* frames, unsigned int count);
    /// Gives such a stream its blocks ahead and hands it to the stream thread, which decodes on
    /// from the frame the stream reads next. Main thread, before the stream first plays.
    FMOD_RESULT PrepareStream();
    /// Decodes the next block ahead when one is free; true when it decoded one. The stream thread.
    bool DecodeAhead();

private:
    FMOD_RESULT OpenBank(const char* name, const AudioKitFileCallbacks& callbacks);
    /// Decodes the file's Ogg Vorbis stream into memory, then opens as Open does.
    FMOD_RESULT OpenOggVorbis();
    /// Opens this sound as the bank entry `entry` of a bank at `bankOffset` of the file.
    FMOD_RESULT OpenSubSound(const char* name, const AudioKitFileCallbacks& callbacks,
        const AudioKitSoundBankEntry& entry, int codec, uint64_t bankOffset);
    FMOD_RESULT Release(bool bankGoing);
    bool Decode(uint64_t firstFrame, unsigned int frames, float* destination);
    /// Decodes stream blocks until `index` lies in the buffer; false when it cannot be read.
    bool DecodeThrough(uint64_t index);
    /// Moves the stream's file or decoder to `frame` of its pass. The stream thread.
    bool SeekStored(uint64_t frame);
    /// Moves block `start` (of `frames`) from the blocks ahead into the frames the mixer reads.
    /// An offline output waits for the stream thread to decode it, so that what it writes never
    /// depends on timing; a real-time output does not wait: the block sounds as silence and the
    /// decoder skips on past it, so the stream keeps its time. False when it cannot be read.
    bool TakeStreamBlock(uint64_t start, unsigned int frames, bool loops);
    /// Whether the decoder should wake the waiting reader now (and no longer counts it as
    /// waiting): `stalled` when the decoder can go no further for it. Under m_StreamLock.
    bool WakeWaitingReader(bool stalled);
    /// Drops the blocks ahead and has the decoder go on from `frame`. Under m_StreamLock.
    void RequestStreamSeek(uint64_t frame);

    System& m_System;
    FMOD_MODE m_Mode;
    FMOD_CREATESOUNDEXINFO m_Info;
    int m_Channels = 0;
    int m_Frequency = 0;
    int m_BytesPerSample = 0;
    uint64_t m_LengthFrames = 0;
    void* m_UserData = nullptr;
    uint8_t* m_Raw = nullptr;
    float* m_Frames = nullptr;
    unsigned int m_DecodeFrames = 0;
    /// The bytes of m_Raw while it is held (a stream's block of stored bytes).
    size_t m_RawBytes = 0;
    uint64_t m_DecodeStart = 0;
    unsigned int m_DecodedFrames = 0;
    float* m_Previous = nullptr;
    bool m_HavePrevious = false;
    /// A file sound's file (a sample's is closed once read), where its samples start and whether
    /// its 8-bit samples are unsigned.
    AudioKitFile* m_File = nullptr;
    uint32_t m_DataOffset = 0;
    bool m_UnsignedBytes = false;
    bool m_BigEndian = false;
    /// A bank's sub-sounds, and for a sub-sound its bank.
    std::vector<Sound*, AudioKitAllocator<Sound*>> m_SubSounds;
    Sound* m_Bank = nullptr;
    char m_Name[257] = {};
    /// The type getFormat tells: user, raw, WAV, AIFF or bank.
    int m_Type = 0;
    /// What getFormat tells when the frames were decoded from another form (ADPCM).
    FMOD_SOUND_FORMAT m_StoredFormat = FMOD_SOUND_FORMAT_NONE;
    /// The bytes of the outstanding lock (a sample holds floats only, so a lock is their copy in the
    /// sound's format) and where its two parts start, in samples.
    uint8_t* m_Lock = nullptr;
    unsigned int m_LockBytes = 0;
    uint64_t m_LockFirst = 0;
    unsigned int m_LockFirstBytes = 0;
    /// Frames decoded at open, which the sound reads as it would a file.
    uint8_t* m_Memory = nullptr;
    size_t m_MemoryBytes = 0;
    /// Bytes of the block behind `m_Memory` when it holds decoded floats a sample may keep as its frames.
    size_t m_MemoryCapacity = 0;
    size_t m_MemoryPosition = 0;
    unsigned int m_LoopStart = 0;
    unsigned int m_LoopEnd = 0;
    std::atomic<int> m_OpenState{FMOD_OPENSTATE_READY};

    /// An Ogg Vorbis stream's decoder, used by the stream thread alone once the sound is open.
    AudioKitOggVorbisStream* m_Vorbis = nullptr;
    /// The stream thread's blocks ahead: each holds m_DecodeFrames frames of m_Ahead.
    enum class AheadState : uint8_t
    {
        kFree,
        kDecoding,
        kReady,
        kFailed,
    };
    struct AheadBlock
    {
        uint64_t start = 0;
        unsigned int frames = 0;
        AheadState state = AheadState::kFree;
    };
    float* m_Ahead = nullptr;
    size_t m_AheadBytes = 0;
    std::vector<AheadBlock, AudioKitAllocator<AheadBlock>> m_AheadBlocks;
    bool m_StreamAttached = false;
    /// Guards the blocks ahead and the fields below, shared by the mixer and the stream thread.
    Mutex m_StreamLock;
    /// Signalled when the stream thread wakes a reader waiting for a block (m_ReaderWaiting).
    Semaphore m_BlockReady;
    /// A reader sleeps on m_BlockReady for a block the decoder has not finished.
    bool m_ReaderWaiting = false;
    /// The decoder found every block ahead taken and waits for the reader to free some.
    bool m_DecoderStalled = false;
    /// The frame the decoder decodes next; seeks are asked for by generation, so that a block
    /// decoded across a seek is dropped rather than read.
    uint64_t m_AheadNext = 0;
    uint64_t m_SeekGeneration = 0;
    uint64_t m_DecoderGeneration = 0;
    uint64_t m_SeekFrame = 0;
    bool m_SeekPending = false;
    /// Whether the channel that reads the stream loops, as the mixer saw it last.
    bool m_AheadLoops = false;
    /// A block was not ready when a real-time output needed it.
    std::atomic<bool> m_Starving{false};
};
}
