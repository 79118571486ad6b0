#pragma once
// The kit's system: the output it plays through, the software mixer and the objects it owns. The
// mixer pulls the DSP network from the master group in blocks of the DSP buffer length, on the
// output's thread (SDL's audio callback, or the kit's own thread for the real-time no-sound
// output), or inside System::update for the two offline outputs. Every call but lockDSP,
// unlockDSP and getDSPClock belongs to one thread, the one that created the system.
//
// The environment variable QUELT_AUDIO_KIT_OUTPUT, read by System::init and getNumDrivers,
// replaces the output the caller chose: "nosound", "nosound-fast" or "wav-fast:FILE".
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/AudioKitFile.h"
#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

struct FMOD_DSP_DESCRIPTION;
class AudioKitRecorder;
class AudioOutput;

namespace FMOD
{
/// Makes a system (not yet initialised).
FMOD_RESULT System_Create(System** system);
/// The kit has no diagnostic build: both answer FMOD_ERR_UNSUPPORTED.
FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level);
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);

class System
{
public:
    FMOD_RESULT release();

    // Before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* count);
    FMOD_RESULT getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* outputRate, FMOD_SPEAKERMODE* speakerMode);
    FMOD_RESULT setSoftwareFormat(int sampleRate, FMOD_SOUND_FORMAT format, int outputChannels, int maxInputChannels,
        FMOD_DSP_RESAMPLER resampler);
    FMOD_RESULT getSoftwareFormat(int* sampleRate, FMOD_SOUND_FORMAT* format, int* outputChannels,
        int* maxInputChannels, FMOD_DSP_RESAMPLER* resampler, int* bits);
    FMOD_RESULT setSoftwareChannels(int count);
    FMOD_RESULT getSoftwareChannels(int* count);
    FMOD_RESULT setDSPBufferSize(unsigned int length, int count);
    FMOD_RESULT getDSPBufferSize(unsigned int* length, int* count);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE mode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* mode);
    FMOD_RESULT setStreamBufferSize(unsigned int size, FMOD_TIMEUNIT unit);
    /// The four callbacks through which sounds open files (all null: the kit reads the disk itself).
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK open, FMOD_FILE_CLOSECALLBACK close,
        FMOD_FILE_READCALLBACK read, FMOD_FILE_SEEKCALLBACK seek, FMOD_FILE_ASYNCREADCALLBACK asyncRead,
        FMOD_FILE_ASYNCCANCELCALLBACK asyncCancel, int blockAlign);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    /// Where the one listener (index 0) is and faces; a non-finite component is refused.
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
        FMOD_VECTOR* forward, FMOD_VECTOR* up);
    FMOD_RESULT getVersion(unsigned int* version);

    /// Starts the output. `extraDriverData` names the file of the WAV writer.
    FMOD_RESULT init(int maxChannels, FMOD_INITFLAGS flags, void* extraDriverData);
    /// Stops the output and frees every group, unit, sound and channel; the system may init again.
    FMOD_RESULT close();
    /// Raises pending system callbacks and, on an offline output, mixes one block.
    FMOD_RESULT update();

    FMOD_RESULT getMasterChannelGroup(ChannelGroup** group);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    /// Plays a unit as a sound: a channel whose samples are the unit's read callback run on
    /// silence, `DescribedChannels` (1 to 8; 0: the mixer's) channels at the mix rate until the
    /// channel's frequency says otherwise. The channel is looping and 3D like a sound's channel
    /// set so; the unit keeps the stream behind it until it is released.
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX index, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    /// A 3D reverb (Reverb.h), active, silent until its properties are set.
    FMOD_RESULT createReverb(Reverb** reverb);
    /// Adds a unit at the head of the master group.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX index, Sound* sound, bool paused, Channel** channel);
    /// The codec (an FMOD_SOUND_FORMAT number) of the sound bank that the last blocking
    /// createSound refused because the kit cannot decode it; 0 when it refused none.
    int getLastRefusedBankCodec() const { return m_LastRefusedBankCodec; }
    /// A bank of `codec` was refused. The thread that creates sounds.
    void NoteRefusedBankCodec(int codec) { m_LastRefusedBankCodec = codec; }

    // Recording, over the installed record drivers (AudioKitRecordDrivers.h; none by default).
    // A recording writes the driver's mono frames into a user sample from its first frame on, at
    // each update; it ends at the sample's end, or goes round again from its start with `loop`.
    FMOD_RESULT getRecordNumDrivers(int* count);
    FMOD_RESULT getRecordDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid);
    /// The name as UTF-16 units (`nameLength` of them, the terminator included).
    FMOD_RESULT getRecordDriverInfoW(int id, short* name, int nameLength, FMOD_GUID* guid);
    FMOD_RESULT getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minFrequency, int* maxFrequency);
    /// `sound` must be an open sample; a driver already recording starts over into it.
    FMOD_RESULT recordStart(int id, Sound* sound, bool loop);
    FMOD_RESULT recordStop(int id);
    /// The frame of its sound the driver writes next.
    FMOD_RESULT getRecordPosition(int id, unsigned int* position);
    FMOD_RESULT isRecording(int id, bool* recording);

    /// Frames mixed so far, as two 32-bit words. Any thread.
    FMOD_RESULT getDSPClock(unsigned int* high, unsigned int* low);
    /// Holds the mixer between blocks while the caller changes the network. Any thread, nests.
    FMOD_RESULT lockDSP();
    FMOD_RESULT unlockDSP();
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);

    // The kit's own side.
    System();
    ~System();
    bool IsInitialized() const { return m_Initialized; }
    unsigned int BlockLength() const { return m_BlockLength; }
    int MixChannels() const { return m_MixChannels; }
    /// Floats one side-chain buffer holds: a block of the wider of the mix and the widest input a
    /// unit may be handed, so a unit working in input channels never runs past it.
    size_t SideChainBufferFloats() const
    {
        const int channels = m_MixChannels > m_MaxInputChannels ? m_MixChannels : m_MaxInputChannels;
        return static_cast<size_t>(m_BlockLength) * static_cast<size_t>(channels);
    }
    /// Listener 0's position, velocity, forward and up. Under the lock.
    const FMOD_VECTOR* ListenerAttributes() const { return m_Listener; }
    FMOD_3D_ROLLOFFCALLBACK RolloffCallback() const { return m_RolloffCallback; }
    int MixRate() const { return m_SampleRate; }
    uint64_t ClockAtBlockStart() const { return m_Clock.load(std::memory_order_relaxed); }
    /// Mixes one block into `output` (block length × mix channels floats) and advances the clock.
    /// The output's thread.
    void MixBlock(float* output);
    void Unlink(DSP& dsp);
    void Unlink(ChannelGroup& group);
    void Unlink(Sound& sound);
    void Unlink(Reverb& reverb);
    /// Stops every channel that holds `sound`. Under the DSP lock.
    void StopChannelsHolding(const Sound& sound);
    /// A number for each channel start, rising.
    uint64_t NextChannelSerial() { return ++m_ChannelSerial; }
    /// True when at least the software channel count of playing channels come before `channel`
    /// (a lower priority number, or the same and started earlier). Under the DSP lock.
    bool IsChannelVirtual(const Channel& channel) const;
    /// A channel started, ended, stopped or changed priority: the virtual voices are ranked
    /// again at the next question. Any thread (a stopped channel ends outside the DSP lock).
    void TouchVoices() { m_VoiceGeneration.fetch_add(1, std::memory_order_relaxed); }
    uint64_t VoiceGeneration() const { return m_VoiceGeneration.load(std::memory_order_relaxed); }
    /// Hands a non-blocking sound to the open thread, which opens it as `name` (null: a user
    /// sound) and marks it ready or failed.
    FMOD_RESULT QueueOpen(Sound& sound, const char* name);
    /// Returns once the open thread is done with `sound`. Main thread.
    void AwaitOpen(const Sound& sound);
    /// Hands a prepared file stream to the stream thread (started when it is not running).
    FMOD_RESULT AttachStream(Sound& sound);
    /// Takes `sound` from the stream thread; returns once the thread is done with it.
    void DetachStream(Sound& sound);
    /// Returns once no block of any stream is being decoded.
    void AwaitStreamDecode()
    {
        m_DecodeGate.Lock();
        m_DecodeGate.Unlock();
    }
    /// The stream thread has a block to decode or a sound to open. Any thread.
    void WakeStreamThread() { m_OpenSignal.Signal(); }
    /// True when a stream's reader waits for the stream thread: on the offline outputs, whose
    /// output must not depend on timing. The mixer thread.
    bool StreamsWait() const { return m_Output == nullptr || OutputIsOffline(); }
    /// The stream buffer size, in bytes of a stream stored with `frameBytes` per frame at `rate`.
    uint64_t StreamBufferBytes(uint64_t frameBytes, int rate) const;
    /// The output's device list changed: the next update raises the callback. Any thread.
    void NoteDeviceListChanged() { m_DeviceListChanged.store(true); }

private:
    FMOD_OUTPUTTYPE ResolveOutput(std::string* fileName) const;
    bool OutputIsOffline() const;
    /// Starts the stream thread when it is not running.
    FMOD_RESULT EnsureStreamThread();
    /// Decodes at most one block ahead of each stream; true when it decoded any. The stream thread.
    bool DecodeStreams();
    bool EnsureSubsystem();
    /// Gives a new unit its buffers, lists it and runs its create callback (a failing one
    /// releases it); the unit in `dsp`, or the failure.
    FMOD_RESULT AdoptDSP(DSP* made, DSP** dsp);
    void FreeObjects();
    /// Adds the weighted returns of the active reverbs to a mixed block. Under the lock.
    void MixReverbs(float* output);

    bool m_HoldsSubsystem = false;

    Mutex m_Lock;
    FMOD_OUTPUTTYPE m_OutputType = FMOD_OUTPUTTYPE_AUTODETECT;
    AudioOutput* m_Output = nullptr;
    int m_Driver = 0;
    bool m_Initialized = false;
    int m_SampleRate = 48000;
    FMOD_SOUND_FORMAT m_Format = FMOD_SOUND_FORMAT_PCMFLOAT;
    int m_OutputChannels = 0;
    int m_MaxInputChannels = 6;
    FMOD_DSP_RESAMPLER m_Resampler = FMOD_DSP_RESAMPLER_LINEAR;
    int m_MixChannels = 2;
    FMOD_SPEAKERMODE m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    int m_SoftwareChannels = 64;
    unsigned int m_BlockLength = 1024;
    int m_BlockCount = 4;
    int m_MaxChannels = 0;
    FMOD_SYSTEM_CALLBACK m_Callback = nullptr;
    FMOD_3D_ROLLOFFCALLBACK m_RolloffCallback = nullptr;
    // Listener 0: position, velocity, forward, up.
    FMOD_VECTOR m_Listener[4] = {{}, {}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}};
    AudioKitFileCallbacks m_FileCallbacks;
    void* m_UserData = nullptr;
    std::atomic<uint64_t> m_Clock{0};
    uint64_t m_Block = 0;
    std::atomic<bool> m_DeviceListChanged{false};
    uint64_t m_ChannelSerial = 0;
    int m_LastRefusedBankCodec = 0;
    /// The recordings under way (made at the first recordStart).
    AudioKitRecorder* m_Recorder = nullptr;

    unsigned int m_StreamBufferSize = 16384;
    FMOD_TIMEUNIT m_StreamBufferUnit = FMOD_TIMEUNIT_RAWBYTES;
    /// The stream thread opens non-blocking sounds and decodes the file streams ahead. The
    /// streams list is guarded by m_StreamsLock; the thread holds m_DecodeGate while it decodes
    /// a stream's block, so that taking a stream off the list and then passing the gate means
    /// the thread is done with it.
    Mutex m_StreamsLock;
    Mutex m_DecodeGate;
    std::vector<Sound*, AudioKitAllocator<Sound*>> m_Streams;
    /// The open thread and the sounds it still has to open, in order.
    struct PendingOpen
    {
        Sound* sound;
        char* name;
    };
    static void* OpenThreadMain(void* userData);
    void StopOpenThread();
    Thread* m_OpenThread = nullptr;
    Mutex m_OpenLock;
    Semaphore m_OpenSignal;
    std::vector<PendingOpen, AudioKitAllocator<PendingOpen>> m_PendingOpens;
    const Sound* m_Opening = nullptr;
    DSP* m_Root = nullptr;
    ChannelGroup* m_Master = nullptr;
    std::vector<DSP*, AudioKitAllocator<DSP*>> m_DSPs;
    std::vector<ChannelGroup*, AudioKitAllocator<ChannelGroup*>> m_Groups;
    std::vector<Sound*, AudioKitAllocator<Sound*>> m_Sounds;
    std::vector<Reverb*, AudioKitAllocator<Reverb*>> m_Reverbs;
    /// The channels' summed reverb sends of a block (made with the first reverb).
    float* m_ReverbSend = nullptr;
    Channel* m_Channels = nullptr;
    // Which playing channels are virtual, ranked once per change of the voices rather than by a
    // scan of every channel for each question (every source asks for each channel every frame).
    // The ranking is under the DSP lock.
    std::atomic<uint64_t> m_VoiceGeneration{0};
    mutable uint64_t m_RankedGeneration = UINT64_MAX;
    mutable std::vector<uint8_t, AudioKitAllocator<uint8_t>> m_VirtualFlags;
    mutable std::vector<const Channel*, AudioKitAllocator<const Channel*>> m_RankedVoices;
    void RankVoices(uint64_t generation) const;
};
}

/// Holds a system's DSP lock for its lifetime.
class AudioKitDSPLock
{
public:
    explicit AudioKitDSPLock(FMOD::System& system) : m_System(system) { m_System.lockDSP(); }
    ~AudioKitDSPLock() { m_System.unlockDSP(); }
    AudioKitDSPLock(const AudioKitDSPLock&) = delete;
    AudioKitDSPLock& operator=(const AudioKitDSPLock&) = delete;

private:
    FMOD::System& m_System;
};
