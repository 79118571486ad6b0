/*
 * Runs the audio engine behind the FMOD-style System interface: it is configured, then
 * initialized, then hands out sounds, channels, groups, DSP units and reverbs that it keeps in
 * lists and frees in close(). The output calls MixBlock(), which pulls one block through the root
 * unit under m_Lock and adds the reverbs. The caller drives update() for reclaiming channels,
 * recording and device callbacks. One extra thread opens non-blocking sounds and decodes streams
 * ahead, sharing the pending list and the stream list under their own locks. Settings that size
 * buffers are refused once init() has succeeded.
 */
#include "Modules/Audio/Kit/System.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitDriverGUID.h"
#include "Modules/Audio/Kit/AudioKitFaults.h"
#include "Modules/Audio/Kit/AudioKitRecordDrivers.h"
#include "Modules/Audio/Kit/AudioKitRecorder.h"
#include "Modules/Audio/Kit/AudioOutput.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/BiquadFilterDSP.h"
#include "Modules/Audio/Kit/ChorusDSP.h"
#include "Modules/Audio/Kit/DistortionDSP.h"
#include "Modules/Audio/Kit/EchoDSP.h"
#include "Modules/Audio/Kit/Reverb.h"
#include "Modules/Audio/Kit/SfxReverbDSP.h"
#include "Modules/Audio/Kit/SDLAudioOutput.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Runtime/Memory/Text/Unicode.h"

namespace
{
constexpr unsigned int kAudioKitVersion = 0x00010000;
// Bounds both the output and the input channel counts in setSoftwareFormat().
constexpr int kAudioKitMaxMixChannels = 8;
// Bounds the channel array made by init() as well as the count of real voices in
// setSoftwareChannels().
constexpr int kAudioKitMaxVoices = 4096;

// Gives the mix width for a speaker mode by table lookup; init() uses it when no explicit channel
// count was set. Index 3 gives 4 channels, for example, and a mode outside the table gives 2.
int AudioKitSpeakerModeChannels(FMOD_SPEAKERMODE mode)
{
    static constexpr int kChannels[FMOD_SPEAKERMODE_MAX] = {2, 1, 2, 4, 5, 6, 8, 2};
    return mode >= 0 && mode < FMOD_SPEAKERMODE_MAX ? kChannels[mode] : 2;
}

// Tells the outputs that go through SDLAudioOutput from those that need no device. Driver listing,
// driver info and caps branch on this, so a new device type has to be added here to be enumerated.
bool AudioKitIsDeviceOutput(FMOD_OUTPUTTYPE type)
{
    switch (type)
    {
    case FMOD_OUTPUTTYPE_AUTODETECT:
    case FMOD_OUTPUTTYPE_UNKNOWN:
    case FMOD_OUTPUTTYPE_OSS:
    case FMOD_OUTPUTTYPE_ESD:
    case FMOD_OUTPUTTYPE_ALSA:
    case FMOD_OUTPUTTYPE_PULSEAUDIO: return true;
    default: return false;
    }
}

// Removes the first match only and keeps the order of the rest; an item that is not in the list
// changes nothing. It returns straight after erase() because the iterator is no longer valid then.
template<typename List, typename Item>
void AudioKitErase(List& list, Item* item)
{
    for (auto at = list.begin(); at != list.end(); ++at)
    {
        if (*at == item)
        {
            list.erase(at);
            return;
        }
    }
}
}

namespace FMOD
{
FMOD_RESULT System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Anything but FMOD_OK from TakeAudioKitFault() becomes the result of the call. The other
    // methods that ask it do so under their own name.
    if (FMOD_RESULT fault = TakeAudioKitFault("System_Create"); fault != FMOD_OK)
        return fault;
    *system = AudioKitNew<System>("system");
    return *system != nullptr ? FMOD_OK : FMOD_ERR_MEMORY;
}

FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_ERR_UNSUPPORTED;
}

FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL)
{
    return FMOD_ERR_UNSUPPORTED;
}

System::System() = default;

// The subsystem hold is given back only after close() has destroyed the output. It belongs to the
// object and not to an init/close cycle, since listing drivers can take it before init().
System::~System()
{
    close();
    if (m_HoldsSubsystem)
        SDLAudioOutput::ReleaseSubsystem();
}

// Deletes this object, so the pointer is dead when the call returns; the destructor does the
// closing.
FMOD_RESULT System::release()
{
    AudioKitDelete(this, "system");
    return FMOD_OK;
}

// The environment variable outranks m_OutputType, and an unset, empty or unrecognized value falls
// back to it. Callers that want only the type pass null for fileName; init() passes its own
// string, which the "wav-fast:" form overwrites.
FMOD_OUTPUTTYPE System::ResolveOutput(std::string* fileName) const
{
    const char* chosen = getenv("QUELT_AUDIO_KIT_OUTPUT");
    if (chosen == nullptr || *chosen == '\0')
        return m_OutputType;
    if (strcmp(chosen, "nosound") == 0)
        return FMOD_OUTPUTTYPE_NOSOUND;
    if (strcmp(chosen, "nosound-fast") == 0)
        return FMOD_OUTPUTTYPE_NOSOUND_NRT;
    if (strncmp(chosen, "wav-fast:", 9) == 0)
    {
        // The prefix is 9 characters long, so "wav-fast:out.wav" leaves "out.wav".
        if (fileName != nullptr)
            *fileName = chosen + 9;
        return FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    }
    return m_OutputType;
}

// Takes at most one hold however often it is called, which matches the single ReleaseSubsystem()
// in the destructor. After a failure the flag stays false and the next call tries again.
bool System::EnsureSubsystem()
{
    if (!m_HoldsSubsystem)
        m_HoldsSubsystem = SDLAudioOutput::AcquireSubsystem();
    return m_HoldsSubsystem;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    // A range check on the order of the enum, with AUTODETECT as the lowest accepted value and
    // PULSEAUDIO as the highest.
    if (output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_PULSEAUDIO)
        return FMOD_ERR_INVALID_PARAM;
    m_OutputType = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // A running output reports its own type, which can differ from the one asked for; before that,
    // the answer is what init() would ask for now.
    if (m_Initialized && m_Output != nullptr)
        *output = m_Output->ReportedType();
    else
        *output = ResolveOutput(nullptr);
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (FMOD_RESULT fault = TakeAudioKitFault("getNumDrivers"); fault != FMOD_OK)
        return fault;
    const FMOD_OUTPUTTYPE type = ResolveOutput(nullptr);
    // Outputs without a device present themselves as one driver, so id 0 is valid for them.
    if (!AudioKitIsDeviceOutput(type))
    {
        *count = 1;
        return FMOD_OK;
    }
    *count = EnsureSubsystem() ? SDLAudioOutput::DriverCount() : 0;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid)
{
    int count = 0;
    // The result can be ignored: on failure count stays 0, and the range check below then refuses
    // every id.
    getNumDrivers(&count);
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_OUTPUTTYPE type = ResolveOutput(nullptr);
    if (AudioKitIsDeviceOutput(type))
    {
        SDLAudioOutput::DriverInfo(id, name, nameLength, guid);
        return FMOD_OK;
    }
    const char* shown = type == FMOD_OUTPUTTYPE_WAVWRITER_NRT ? "wav" : "nosound";
    if (name != nullptr && nameLength > 0)
    {
        // Leaves one byte for the terminator. With nameLength 4, "nosound" is cut to "nos" plus
        // the zero; with nameLength 1 only the zero is written.
        const size_t length = strnlen(shown, static_cast<size_t>(nameLength - 1));
        memcpy(name, shown, length);
        name[length] = '\0';
    }
    if (guid != nullptr)
        *guid = AudioKitDriverGUID(shown);
    return FMOD_OK;
}

// Accepts -1 for the default, even when there are no drivers, and stores it as 0. Other values
// must be below the present driver count.
FMOD_RESULT System::setDriver(int driver)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("setDriver"); fault != FMOD_OK)
        return fault;
    int count = 0;
    getNumDrivers(&count);
    if (driver < -1 || driver >= count)
        return FMOD_ERR_INVALID_PARAM;
    m_Driver = driver < 0 ? 0 : driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = m_Driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* outputRate, FMOD_SPEAKERMODE* speakerMode)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("getDriverCaps"); fault != FMOD_OK)
        return fault;
    int count = 0;
    getNumDrivers(&count);
    if (id < 0 || id >= count)
        return FMOD_ERR_INVALID_PARAM;
    // These stand for outputs without a device; for a device, DriverFormat() is given the chance
    // to replace them.
    int rate = 48000;
    int channels = 2;
    if (AudioKitIsDeviceOutput(ResolveOutput(nullptr)))
        SDLAudioOutput::DriverFormat(id, &rate, &channels);
    if (caps != nullptr)
        *caps = FMOD_CAPS_NONE;
    if (outputRate != nullptr)
        *outputRate = rate;
    if (speakerMode != nullptr)
    {
        // Indexed by channel count, from 0 to 8. Counts without a mode of their own take a smaller
        // layout: 3 becomes stereo and 7 becomes 5.1. A count of 0 or above 8 is reported as
        // stereo.
        static constexpr FMOD_SPEAKERMODE kModes[] = {FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_MONO,
            FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_QUAD, FMOD_SPEAKERMODE_SURROUND,
            FMOD_SPEAKERMODE_5POINT1, FMOD_SPEAKERMODE_5POINT1, FMOD_SPEAKERMODE_7POINT1};
        *speakerMode = channels >= 0 && channels <= 8 ? kModes[channels] : FMOD_SPEAKERMODE_STEREO;
    }
    return FMOD_OK;
}

// Checks everything before storing anything, so a refused call leaves the old format whole. An
// outputChannels of 0 is valid and leaves the width to the speaker mode, which init() looks up.
FMOD_RESULT System::setSoftwareFormat(int sampleRate, FMOD_SOUND_FORMAT format, int outputChannels,
    int maxInputChannels, FMOD_DSP_RESAMPLER resampler)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("setSoftwareFormat"); fault != FMOD_OK)
        return fault;
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (sampleRate < 8000 || sampleRate > 192000 || outputChannels < 0 || outputChannels > kAudioKitMaxMixChannels ||
        maxInputChannels < 0 || maxInputChannels > kAudioKitMaxMixChannels)
        return FMOD_ERR_INVALID_PARAM;
    m_SampleRate = sampleRate;
    m_Format = format;
    m_OutputChannels = outputChannels;
    m_MaxInputChannels = maxInputChannels;
    m_Resampler = resampler;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* sampleRate, FMOD_SOUND_FORMAT* format, int* outputChannels,
    int* maxInputChannels, FMOD_DSP_RESAMPLER* resampler, int* bits)
{
    if (sampleRate != nullptr)
        *sampleRate = m_SampleRate;
    if (format != nullptr)
        *format = m_Format;
    if (outputChannels != nullptr)
        *outputChannels = m_OutputChannels;
    if (maxInputChannels != nullptr)
        *maxInputChannels = m_MaxInputChannels;
    if (resampler != nullptr)
        *resampler = m_Resampler;
    // A constant, whatever m_Format holds: the mix itself is made of 32-bit floats.
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}

// Sets how many playing channels count as real; IsChannelVirtual() ranks the rest as virtual. This
// is separate from the number of channel slots, which init() receives.
FMOD_RESULT System::setSoftwareChannels(int count)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (count < 0 || count > kAudioKitMaxVoices)
        return FMOD_ERR_INVALID_PARAM;
    m_SoftwareChannels = count;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = m_SoftwareChannels;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int length, int count)
{
    // The block length must not move while running: the buffers of the units and the reverb send
    // are allocated to it, and MixBlock() copies by it.
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (length < 64 || length > 8192 || count < 2 || count > 16)
        return FMOD_ERR_INVALID_PARAM;
    m_BlockLength = length;
    m_BlockCount = count;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* length, int* count)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("getDSPBufferSize"); fault != FMOD_OK)
        return fault;
    if (length != nullptr)
        *length = m_BlockLength;
    if (count != nullptr)
        *count = m_BlockCount;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE mode)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("setSpeakerMode"); fault != FMOD_OK)
        return fault;
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (mode < FMOD_SPEAKERMODE_RAW || mode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Has no effect on the mix width if setSoftwareFormat() gave a non-zero output channel count.
    m_SpeakerMode = mode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_SpeakerMode;
    return FMOD_OK;
}

// Needs no init() check because no buffer is sized here; the value is read when
// StreamBufferBytes() is asked.
FMOD_RESULT System::setStreamBufferSize(unsigned int size, FMOD_TIMEUNIT unit)
{
    if (size == 0 || (unit != FMOD_TIMEUNIT_MS && unit != FMOD_TIMEUNIT_PCM && unit != FMOD_TIMEUNIT_PCMBYTES &&
                         unit != FMOD_TIMEUNIT_RAWBYTES))
        return FMOD_ERR_INVALID_PARAM;
    m_StreamBufferSize = size;
    m_StreamBufferUnit = unit;
    return FMOD_OK;
}

// Turns the stored size into bytes for a given frame size and rate. 100 ms at 44100 Hz with 4-byte
// frames is 100 * 44100 / 1000 = 4410 frames, or 17640 bytes. Dividing before multiplying by the
// frame size keeps the result a whole number of frames; sizes already in bytes are returned as
// they are.
uint64_t System::StreamBufferBytes(uint64_t frameBytes, int rate) const
{
    switch (m_StreamBufferUnit)
    {
    case FMOD_TIMEUNIT_PCM: return m_StreamBufferSize * frameBytes;
    case FMOD_TIMEUNIT_MS: return m_StreamBufferSize * static_cast<uint64_t>(rate) / 1000 * frameBytes;
    default: return m_StreamBufferSize;
    }
}

// Needs a live m_Output, so it may be called only between the creation of the output in init() and
// its end in close().
bool System::OutputIsOffline() const
{
    return m_Output->IsOffline();
}

// The asynchronous callbacks and the last argument are ignored. The stored set serves blocking
// opens that bring no callbacks of their own, and the opens done on the stream thread.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK open, FMOD_FILE_CLOSECALLBACK close,
    FMOD_FILE_READCALLBACK read, FMOD_FILE_SEEKCALLBACK seek, FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK,
    int)
{
    // All four or none: a partial set would open files it cannot read.
    if (open == nullptr || close == nullptr || read == nullptr || seek == nullptr)
        m_FileCallbacks = AudioKitFileCallbacks{};
    else
        m_FileCallbacks = AudioKitFileCallbacks{open, close, read, seek};
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    m_Callback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    m_RolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return FMOD_ERR_INVALID_FLOAT;
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = kAudioKitVersion;
    return FMOD_OK;
}

// Builds the channel array, the root unit and the master fader, then starts the output last,
// because mixing may begin as soon as it starts. A failure on the way tears down what was built,
// so the caller can try again.
FMOD_RESULT System::init(int maxChannels, FMOD_INITFLAGS, void* extraDriverData)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("init"); fault != FMOD_OK)
        return fault;
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxChannels < 0 || maxChannels > kAudioKitMaxVoices)
        return FMOD_ERR_INVALID_PARAM;
    // extraDriverData is read as a C string naming the output file; ResolveOutput() may replace it
    // from the environment.
    std::string fileName = extraDriverData != nullptr ? static_cast<const char*>(extraDriverData) : "";
    const FMOD_OUTPUTTYPE type = ResolveOutput(&fileName);
    m_MixChannels = m_OutputChannels != 0 ? m_OutputChannels : AudioKitSpeakerModeChannels(m_SpeakerMode);
    m_MaxChannels = maxChannels;
    // Raw memory with the channels constructed in place, so FreeObjects() must run the destructors
    // itself. A maxChannels of 0 still allocates one slot, so a null result can only mean that
    // memory ran out.
    m_Channels = static_cast<Channel*>(
        AudioKitAllocate(sizeof(Channel) * static_cast<size_t>(maxChannels > 0 ? maxChannels : 1), FMOD_MEMORY_NORMAL,
            "channels"));
    if (m_Channels == nullptr)
        return FMOD_ERR_MEMORY;
    for (int index = 0; index < maxChannels; ++index)
        new (&m_Channels[index]) Channel();
    m_Root = AudioKitNew<DSP>("DSP", *this, DSP::Kind::kMixer, nullptr);
    DSP* masterFader = AudioKitNew<DSP>("DSP", *this, DSP::Kind::kMixer, nullptr);
    if (m_Root == nullptr || masterFader == nullptr || !m_Root->AllocateBuffers(m_BlockLength, m_MixChannels) ||
        !masterFader->AllocateBuffers(m_BlockLength, m_MixChannels))
    {
        // The fader is not in m_DSPs yet, so FreeObjects() would not find it and it has to be
        // deleted here.
        AudioKitDelete(masterFader, "DSP");
        FreeObjects();
        return FMOD_ERR_MEMORY;
    }
    m_Root->RunCreate();
    masterFader->RunCreate();
    // From here the list owns the fader, and FreeObjects() releases it with the other units.
    m_DSPs.push_back(masterFader);
    m_Master = AudioKitNew<ChannelGroup>("channel group", *this, *masterFader, "master", true);
    m_Initialized = true;
    m_Root->addInput(masterFader, nullptr);
    // Clock and block number restart at 0 on every init(), before an output exists that could
    // advance them.
    m_Clock.store(0);
    m_Block = 0;
    m_Output = CreateAudioOutput(type, fileName.c_str());
    FMOD_RESULT result =
        m_Output != nullptr ? m_Output->Start(*this, m_SampleRate, m_MixChannels, m_BlockLength, m_BlockCount)
                            : FMOD_ERR_MEMORY;
    if (result != FMOD_OK)
    {
        // m_Root is set by now, so close() does the full teardown, including an output that was
        // created but did not start.
        close();
        // Running out of memory keeps its own code; any other failure of the output is reported as
        // FMOD_ERR_OUTPUT_INIT.
        return result == FMOD_ERR_MEMORY ? result : FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
}

// Tears down in order of use: channels before the sounds they play, reverbs and groups before the
// units they hold. It also serves the failure path of init(), so each pointer may still be null.
// The loops end only because release() takes the object out of its list, which is what the
// Unlink() overloads are for.
void System::FreeObjects()
{
    for (int index = 0; m_Channels != nullptr && index < m_MaxChannels; ++index)
    {
        if (m_Channels[index].InUse())
            m_Channels[index].stop();
        m_Channels[index].~Channel();
    }
    AudioKitFree(m_Channels, FMOD_MEMORY_NORMAL, "channels");
    // Cleared before the sounds go, because StopChannelsHolding() and IsChannelVirtual() test this
    // pointer to learn that there are no channels left.
    m_Channels = nullptr;
    // The streams units play through are the units' to release.
    for (DSP* dsp : m_DSPs)
        dsp->ReleaseGeneratorSound();
    while (!m_Sounds.empty())
        m_Sounds.back()->release();
    while (!m_Reverbs.empty())
        m_Reverbs.back()->release();
    AudioKitFree(m_ReverbSend, FMOD_MEMORY_DSP_OUTPUTBUFFER, "reverb send");
    m_ReverbSend = nullptr;
    while (!m_Groups.empty())
        m_Groups.back()->release();
    while (!m_DSPs.empty())
        m_DSPs.back()->release();
    // The master group is not in m_Groups, so the loop above did not reach it.
    AudioKitDelete(m_Master, "channel group");
    m_Master = nullptr;
    if (m_Root != nullptr)
        m_Root->disconnectAll(true, true);
    AudioKitDelete(m_Root, "DSP");
    m_Root = nullptr;
    // The shrinking hands the memory of the emptied lists back as well, so a closed system keeps
    // none of it.
    m_DSPs.clear();
    m_DSPs.shrink_to_fit();
    m_Groups.shrink_to_fit();
    m_Sounds.shrink_to_fit();
}

// The order matters: first the output, so that no more blocks are pulled, then the stream thread,
// which may be opening or decoding a sound, and only then the objects both of them use. A second
// call finds nothing left and returns FMOD_OK.
FMOD_RESULT System::close()
{
    if (m_Output != nullptr)
    {
        m_Output->Stop();
        DestroyAudioOutput(m_Output);
        m_Output = nullptr;
    }
    StopOpenThread();
    // m_Root is tested too, so that a partly built system is still freed.
    if (!m_Initialized && m_Root == nullptr)
        return FMOD_OK;
    FreeObjects();
    // Every recording went with its sound.
    AudioKitDelete(m_Recorder, "recorder");
    m_Recorder = nullptr;
    m_Initialized = false;
    return FMOD_OK;
}

// Has to be called regularly: finished channels become free again only here, recordings are moved
// on by Pump(), and an offline output is asked for one block per call.
FMOD_RESULT System::update()
{
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (m_Output->IsOffline())
        m_Output->RunOfflineBlock();
    if (m_Output->PollDeviceListChanged())
        m_DeviceListChanged.store(true);
    {
        // A channel ends on the mixer thread; it is freed here, between blocks.
        AudioKitDSPLock lock(*this);
        for (int index = 0; index < m_MaxChannels; ++index)
            m_Channels[index].ReclaimIfEnded();
    }
    if (m_Recorder != nullptr)
        m_Recorder->Pump();
    // exchange() comes first in the condition, so the flag is cleared even when no callback is set
    // and a callback installed later does not hear of an old change. The callback runs after the
    // DSP lock has been dropped.
    if (m_DeviceListChanged.exchange(false) && m_Callback != nullptr)
        m_Callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    return FMOD_OK;
}

// Produces one block of m_BlockLength frames. The caller must provide room for m_BlockLength *
// m_MixChannels floats: 1024 frames in stereo are 2048 floats, or 8192 bytes. m_Lock is held
// throughout, so changes to the lists under that lock fall between blocks.
void System::MixBlock(float* output)
{
    MutexAutoLock lock(m_Lock);
    const size_t floats = static_cast<size_t>(m_BlockLength) * static_cast<size_t>(m_MixChannels);
    // Each block gets a new number, which goes down with the pull. MixReverbs() passes the same
    // number to the channels, to ask for what they sent in this very block.
    const float* mixed = m_Root->Pull(++m_Block, m_BlockLength, m_MixChannels);
    memcpy(output, mixed, floats * sizeof(float));
    if (!m_Reverbs.empty())
        MixReverbs(output);
    // The clock counts frames, not samples: a block of 1024 adds 1024 whatever the channel count.
    // Relaxed order is enough, as no other data is published through it.
    m_Clock.fetch_add(m_BlockLength, std::memory_order_relaxed);
}

// Sums what the channels send into one shared buffer, runs each active reverb on that buffer and
// adds its result to the output by weight. It is called with m_Lock held, which keeps m_Reverbs,
// the channels and the listener still.
void System::MixReverbs(float* output)
{
    bool anyActive = false;
    for (const Reverb* reverb : m_Reverbs)
        anyActive = anyActive || reverb->Active();
    if (!anyActive || m_ReverbSend == nullptr)
        return;
    const size_t floats = static_cast<size_t>(m_BlockLength) * static_cast<size_t>(m_MixChannels);
    memset(m_ReverbSend, 0, floats * sizeof(float));
    for (int index = 0; index < m_MaxChannels; ++index)
    {
        float gain = 0.0f;
        const float* sent = m_Channels[index].ReverbSendOfBlock(m_Block, &gain);
        // A null pointer means that the channel has nothing to send for this block.
        if (sent == nullptr || gain == 0.0f)
            continue;
        for (size_t sample = 0; sample < floats; ++sample)
            m_ReverbSend[sample] += sent[sample] * gain;
    }
    for (Reverb* reverb : m_Reverbs)
    {
        if (!reverb->Active())
            continue;
        // The unit runs before its weight is looked at, so it keeps receiving the send while it is
        // inaudible and its inner state does not stop and jump.
        const float* wet = reverb->Unit().ProcessBlock(m_ReverbSend, m_BlockLength, m_MixChannels);
        const float weight = reverb->Weight(m_Listener[0]);
        // A unit that returns its input pointer has made no wet signal; adding it would put the
        // dry send into the mix a second time.
        if (weight == 0.0f || wet == m_ReverbSend)
            continue;
        for (size_t sample = 0; sample < floats; ++sample)
            output[sample] += wet[sample] * weight;
    }
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    *group = m_Master;
    return FMOD_OK;
}

// A group consists of two objects: a mixer unit, its fader, that carries the sound, and the group
// around it. Both are listed separately and under the DSP lock. The new group is not connected to
// the master here.
FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    DSP* fader = AudioKitNew<DSP>("DSP", *this, DSP::Kind::kMixer, nullptr);
    if (fader == nullptr || !fader->AllocateBuffers(m_BlockLength, m_MixChannels))
    {
        AudioKitDelete(fader, "DSP");
        return FMOD_ERR_MEMORY;
    }
    fader->RunCreate();
    ChannelGroup* made = AudioKitNew<ChannelGroup>("channel group", *this, *fader, name, false);
    if (made == nullptr)
    {
        // The fader is not listed until the group exists, so it can be deleted directly.
        AudioKitDelete(fader, "DSP");
        return FMOD_ERR_MEMORY;
    }
    AudioKitDSPLock lock(*this);
    m_DSPs.push_back(fader);
    m_Groups.push_back(made);
    *group = made;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // numparameters is the length of paramdesc, so a positive count without an array is refused
    // before the unit could read it.
    if (description->numparameters < 0 || (description->numparameters > 0 && description->paramdesc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    return AdoptDSP(AudioKitNew<DSP>("DSP", *this, DSP::Kind::kUser, description), dsp);
}

// Takes ownership of made, which may be null when the allocation by the caller failed. *dsp is
// written only on success.
FMOD_RESULT System::AdoptDSP(DSP* made, DSP** dsp)
{
    if (made == nullptr || !made->AllocateBuffers(m_BlockLength, m_MixChannels))
    {
        // Deleted directly because it is not in m_DSPs yet; after the push below, release() is the
        // way out.
        AudioKitDelete(made, "DSP");
        return FMOD_ERR_MEMORY;
    }
    {
        AudioKitDSPLock lock(*this);
        m_DSPs.push_back(made);
    }
    // Runs without the DSP lock taken here, so a slow create callback does not hold up the mixer
    // through it.
    FMOD_RESULT result = made->RunCreate();
    if (result != FMOD_OK)
    {
        made->release();
        return result;
    }
    *dsp = made;
    return FMOD_OK;
}

// The effects are ordinary kUser units made from built-in descriptions, and so take the same path
// as createDSP(); only the mixer has a kind of its own and no description.
FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    const FMOD_DSP_DESCRIPTION* description = nullptr;
    switch (type)
    {
        case FMOD_DSP_TYPE_MIXER:
            return AdoptDSP(AudioKitNew<DSP>("DSP", *this, DSP::Kind::kMixer, nullptr), dsp);
        case FMOD_DSP_TYPE_ECHO:
            description = &GetAudioKitEchoDescription();
            break;
        case FMOD_DSP_TYPE_LOWPASS:
            description = &GetAudioKitLowPassDescription();
            break;
        case FMOD_DSP_TYPE_HIGHPASS:
            description = &GetAudioKitHighPassDescription();
            break;
        case FMOD_DSP_TYPE_DISTORTION:
            description = &GetAudioKitDistortionDescription();
            break;
        case FMOD_DSP_TYPE_CHORUS:
            description = &GetAudioKitChorusDescription();
            break;
        case FMOD_DSP_TYPE_SFXREVERB:
            description = &GetAudioKitSfxReverbDescription();
            break;
        default:
            return FMOD_ERR_UNSUPPORTED;
    }
    return AdoptDSP(AudioKitNew<DSP>("DSP", *this, DSP::Kind::kUser, description, type), dsp);
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (FMOD_RESULT fault = TakeAudioKitFault("createReverb"); fault != FMOD_OK)
        return fault;
    // One buffer serves all reverbs. It is allocated with the first, kept when a later step here
    // fails, and freed in FreeObjects().
    if (m_ReverbSend == nullptr)
    {
        m_ReverbSend = static_cast<float*>(AudioKitAllocate(
            static_cast<size_t>(m_BlockLength) * static_cast<size_t>(m_MixChannels) * sizeof(float),
            FMOD_MEMORY_DSP_OUTPUTBUFFER, "reverb send"));
        if (m_ReverbSend == nullptr)
            return FMOD_ERR_MEMORY;
    }
    DSP* unit = nullptr;
    // The unit is also entered in m_DSPs by AdoptDSP(), so a failure further down has to release()
    // it, not merely delete it.
    if (FMOD_RESULT result = createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &unit); result != FMOD_OK)
        return result;
    Reverb* made = AudioKitNew<Reverb>("reverb", *this, *unit);
    if (made == nullptr)
    {
        unit->release();
        return FMOD_ERR_MEMORY;
    }
    AudioKitDSPLock lock(*this);
    m_Reverbs.push_back(made);
    *reverb = made;
    return FMOD_OK;
}

FMOD_RESULT System::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // Adds to the master group, so the unit acts on the whole mix before the reverbs are added in
    // MixBlock().
    return m_Master->addDSP(dsp, connection);
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
    const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    // There is one listener, with index 0.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_VECTOR* given[4] = {position, velocity, forward, up};
    // All vectors are checked before one is stored, so a refused call does not leave the listener
    // half moved.
    for (const FMOD_VECTOR* vector : given)
    {
        if (vector != nullptr && !(std::isfinite(vector->x) && std::isfinite(vector->y) && std::isfinite(vector->z)))
            return FMOD_ERR_INVALID_FLOAT;
    }
    // MixReverbs() reads the position in m_Listener[0] on the mixing side, so the vectors are
    // replaced between blocks.
    AudioKitDSPLock lock(*this);
    for (int index = 0; index < 4; ++index)
    {
        if (given[index] != nullptr)
            m_Listener[index] = *given[index];
    }
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
    FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_VECTOR* wanted[4] = {position, velocity, forward, up};
    AudioKitDSPLock lock(*this);
    for (int index = 0; index < 4; ++index)
    {
        if (wanted[index] != nullptr)
            *wanted[index] = m_Listener[index];
    }
    return FMOD_OK;
}

// Checks the arguments, then opens either here or on the stream thread. With FMOD_NONBLOCKING the
// sound is returned before it is open, FMOD_OK means only that the open was queued, and
// playSound() answers FMOD_ERR_NOTREADY until it is done. Without it, a failed open deletes the
// sound and *sound is left alone.
FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    const bool user = (mode & FMOD_OPENUSER) != 0;
    // The size field must match the structure this code was built with, since the whole of it is
    // copied below.
    if (exinfo != nullptr && exinfo->cbsize != static_cast<int>(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    // A user sound is described by exinfo alone and needs no name; any other sound needs the name
    // to open.
    if ((user && exinfo == nullptr) || (!user && name == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    // A sound's own file callbacks come as a set, and the open thread only knows the system's.
    const bool ownFile = exinfo != nullptr && (exinfo->useropen != nullptr || exinfo->userclose != nullptr ||
                                                  exinfo->userread != nullptr || exinfo->userseek != nullptr);
    if (ownFile && (exinfo->useropen == nullptr || exinfo->userclose == nullptr || exinfo->userread == nullptr ||
                       exinfo->userseek == nullptr || (mode & FMOD_NONBLOCKING) != 0))
        return FMOD_ERR_INVALID_PARAM;
    // Zeroed, so a call without exinfo gives the sound the same kind of structure with nothing
    // set.
    FMOD_CREATESOUNDEXINFO info{};
    if (exinfo != nullptr)
        info = *exinfo;
    info.cbsize = static_cast<int>(sizeof(info));
    Sound* made = AudioKitNew<Sound>("sound", *this, mode, info);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    if ((mode & FMOD_NONBLOCKING) == 0)
        m_LastRefusedBankCodec = 0;
    if ((mode & FMOD_NONBLOCKING) != 0)
    {
        // A null name is how the stream thread tells a user sound, which needs Open(), from a
        // file, which needs OpenFile().
        FMOD_RESULT queued = QueueOpen(*made, user ? nullptr : name);
        if (queued != FMOD_OK)
        {
            // Nothing was queued in this case, so the stream thread does not know the sound and it
            // can be deleted at once.
            AudioKitDelete(made, "sound");
            return queued;
        }
        AudioKitDSPLock lock(*this);
        // The open may already be running, or even be over, when the sound is listed here.
        m_Sounds.push_back(made);
        *sound = made;
        return FMOD_OK;
    }
    const AudioKitFileCallbacks callbacks =
        ownFile ? AudioKitFileCallbacks{exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek}
                : m_FileCallbacks;
    FMOD_RESULT result = user ? made->Open() : made->OpenFile(name, callbacks);
    if (result != FMOD_OK)
    {
        AudioKitDelete(made, "sound");
        return result;
    }
    AudioKitDSPLock lock(*this);
    m_Sounds.push_back(made);
    *sound = made;
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// A non-negative index takes exactly that slot and stops what plays there. A negative one takes
// the first slot not in use; no playing channel is taken over, so with all slots busy the result
// is FMOD_ERR_CHANNEL_ALLOC.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX index, Sound* sound, bool paused, Channel** channel)
{
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (!sound->IsOpen())
        return FMOD_ERR_NOTREADY;
    Channel* chosen = nullptr;
    if (index >= 0)
    {
        if (index >= m_MaxChannels)
            return FMOD_ERR_INVALID_PARAM;
        chosen = &m_Channels[index];
        if (chosen->InUse())
            chosen->stop();
    }
    else
    {
        for (int at = 0; at < m_MaxChannels && chosen == nullptr; ++at)
        {
            if (!m_Channels[at].InUse())
                chosen = &m_Channels[at];
        }
        if (chosen == nullptr)
            return FMOD_ERR_CHANNEL_ALLOC;
    }
    FMOD_RESULT result = chosen->Start(*this, *sound, *m_Master, paused);
    if (result != FMOD_OK)
        return result;
    *channel = chosen;
    return FMOD_OK;
}

namespace
{
// Bridges a stream to a DSP unit: playDSP() stores the unit as the user data of the sound, and
// this callback fetches it and lets it fill the buffer. length is in bytes, so 4096 bytes of
// stereo floats ask for 4096 / (2 * 4) = 512 frames.
FMOD_RESULT ReadGeneratorUnit(Sound* sound, void* data, unsigned int length)
{
    void* userData = nullptr;
    sound->getUserData(&userData);
    auto* unit = static_cast<DSP*>(userData);
    int channels = 0;
    sound->getFormat(nullptr, nullptr, &channels, nullptr);
    if (unit == nullptr || channels <= 0)
        return FMOD_ERR_INVALID_PARAM;
    return unit->Generate(static_cast<float*>(data), length / (static_cast<unsigned int>(channels) * sizeof(float)), channels);
}
} // namespace

// Plays a unit by wrapping it in an endless user stream whose data comes from ReadGeneratorUnit().
// The stream is made on the first call and kept on the unit, so later calls reuse it. Units
// without a read callback are refused, as they could not fill it.
FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX index, DSP* dsp, bool paused, Channel** channel)
{
    if (dsp == nullptr || channel == nullptr || !dsp->HasReadCallback())
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // A unit that does not describe a width generates at the width of the mix.
    const int channels = dsp->DescribedChannels() > 0 ? dsp->DescribedChannels() : m_MixChannels;
    if (channels > 8)
        return FMOD_ERR_INVALID_PARAM;
    if (dsp->GetGeneratorSound() == nullptr)
    {
        // The length is rounded down to whole frames: in stereo, 2147483647 / 8 * 8 = 2147483640
        // bytes. A part of a frame at the end would shift the channels at the loop.
        const unsigned int frameBytes = static_cast<unsigned int>(channels) * sizeof(float);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        // As long as 32 bits count; the channel loops round it.
        info.length = 0x7FFFFFFFu / frameBytes * frameBytes;
        info.numchannels = channels;
        info.defaultfrequency = m_SampleRate;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        // One mix block per decode, so the unit is asked for its data in portions of the size the
        // mixer uses.
        info.decodebuffersize = m_BlockLength;
        info.pcmreadcallback = &ReadGeneratorUnit;
        info.userdata = dsp;
        Sound* sound = nullptr;
        // The name is not used to open anything, because FMOD_OPENUSER takes the path without a
        // file.
        const FMOD_RESULT made = createStream("generator", FMOD_OPENUSER | FMOD_LOOP_NORMAL, &info, &sound);
        if (made != FMOD_OK)
            return made;
        dsp->SetGeneratorSound(sound);
    }
    FMOD_RESULT result = playSound(index, dsp->GetGeneratorSound(), paused, channel);
    if (result == FMOD_OK)
        dsp->setActive(true);
    return result;
}

FMOD_RESULT System::getDSPClock(unsigned int* high, unsigned int* low)
{
    if (high == nullptr || low == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Read once, so both halves belong to the same moment. A clock of 0x100000200 gives a high
    // part of 1 and a low part of 512.
    const uint64_t clock = m_Clock.load(std::memory_order_relaxed);
    *high = static_cast<unsigned int>(clock >> 32);
    *low = static_cast<unsigned int>(clock);
    return FMOD_OK;
}

// Takes the mutex that MixBlock() holds for a whole block, so mixing stands still until
// unlockDSP(). Each call needs its matching unlock, and the time between should be short.
FMOD_RESULT System::lockDSP()
{
    m_Lock.Lock();
    return FMOD_OK;
}

FMOD_RESULT System::unlockDSP()
{
    m_Lock.Unlock();
    return FMOD_OK;
}

FMOD_RESULT System::setUserData(void* userData)
{
    m_UserData = userData;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userData)
{
    if (userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userData = m_UserData;
    return FMOD_OK;
}

void System::Unlink(DSP& dsp)
{
    AudioKitErase(m_DSPs, &dsp);
}

void System::Unlink(ChannelGroup& group)
{
    AudioKitErase(m_Groups, &group);
}

void System::Unlink(Reverb& reverb)
{
    AudioKitDSPLock lock(*this);
    AudioKitErase(m_Reverbs, &reverb);
}

// The recorder is told as well, so it does not go on writing into a sound that is going away. This
// is why close() deletes the recorder after the sounds.
void System::Unlink(Sound& sound)
{
    AudioKitErase(m_Sounds, &sound);
    if (m_Recorder != nullptr)
        m_Recorder->Forget(sound);
}

namespace
{
// The common gate of the recording calls: it is false when there are no driver services or the id
// is out of range, and description is then not filled in.
bool DescribeRecordDriver(int id, AudioKitRecordDriverDescription& description)
{
    AudioKitRecordDriverServices* drivers = GetAudioKitRecordDriverServices();
    if (drivers == nullptr || id < 0 || id >= drivers->Count())
        return false;
    drivers->Describe(id, description);
    // Ends the name by force, so the strlen() and strnlen() calls made on it later stay within the
    // array.
    description.name[sizeof(description.name) - 1] = '\0';
    return true;
}
}

FMOD_RESULT System::getRecordNumDrivers(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (FMOD_RESULT fault = TakeAudioKitFault("getRecordNumDrivers"); fault != FMOD_OK)
        return fault;
    AudioKitRecordDriverServices* drivers = GetAudioKitRecordDriverServices();
    *count = drivers != nullptr ? std::max(drivers->Count(), 0) : 0;
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid)
{
    AudioKitRecordDriverDescription description;
    if (!DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && nameLength > 0)
    {
        const size_t length = strnlen(description.name, static_cast<size_t>(nameLength - 1));
        memcpy(name, description.name, length);
        name[length] = '\0';
    }
    if (guid != nullptr)
        *guid = description.guid;
    return FMOD_OK;
}

// The same as getRecordDriverInfo() but with a UTF-16 name; nameLength counts 16-bit units,
// terminator included, not bytes.
FMOD_RESULT System::getRecordDriverInfoW(int id, short* name, int nameLength, FMOD_GUID* guid)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("getRecordDriverInfoW"); fault != FMOD_OK)
        return fault;
    AudioKitRecordDriverDescription description;
    if (!DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && nameLength > 0)
    {
        // One unit per byte is enough, because UTF-8 never needs fewer bytes than UTF-16 needs
        // units: a two-byte character becomes one unit and a four-byte character two.
        UTF16 units[sizeof(description.name)];
        size_t count = 0;
        if (!UTF8ToUTF16(description.name, strlen(description.name), units, count))
            return FMOD_ERR_FORMAT;
        count = std::min(count, static_cast<size_t>(nameLength - 1));
        memcpy(name, units, count * sizeof(UTF16));
        name[count] = 0;
    }
    if (guid != nullptr)
        *guid = description.guid;
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minFrequency, int* maxFrequency)
{
    if (FMOD_RESULT fault = TakeAudioKitFault("getRecordDriverCaps"); fault != FMOD_OK)
        return fault;
    AudioKitRecordDriverDescription description;
    if (!DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = description.caps;
    if (minFrequency != nullptr)
        *minFrequency = description.minFrequency;
    if (maxFrequency != nullptr)
        *maxFrequency = description.maxFrequency;
    return FMOD_OK;
}

FMOD_RESULT System::recordStart(int id, Sound* sound, bool loop)
{
    AudioKitRecordDriverDescription description;
    if (sound == nullptr || !DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (!sound->IsOpen())
        return FMOD_ERR_NOTREADY;
    // A recording writes frames anywhere in its sound, which only a sample holds whole.
    if (sound->IsStream())
        return FMOD_ERR_UNSUPPORTED;
    // The recorder is made at the first recording and lives until close(); the stop, position and
    // state calls therefore treat a null recorder as nothing being recorded.
    if (m_Recorder == nullptr)
    {
        m_Recorder = AudioKitNew<AudioKitRecorder>("recorder");
        if (m_Recorder == nullptr)
            return FMOD_ERR_MEMORY;
    }
    return m_Recorder->Start(id, *sound, loop);
}

// Stopping a valid driver that is not recording succeeds; only an unknown id is an error.
FMOD_RESULT System::recordStop(int id)
{
    AudioKitRecordDriverDescription description;
    if (!DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    if (m_Recorder != nullptr)
        m_Recorder->Stop(id);
    return FMOD_OK;
}

FMOD_RESULT System::getRecordPosition(int id, unsigned int* position)
{
    AudioKitRecordDriverDescription description;
    if (position == nullptr || !DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    *position = m_Recorder != nullptr ? m_Recorder->Position(id) : 0;
    return FMOD_OK;
}

FMOD_RESULT System::isRecording(int id, bool* recording)
{
    AudioKitRecordDriverDescription description;
    if (recording == nullptr || !DescribeRecordDriver(id, description))
        return FMOD_ERR_INVALID_PARAM;
    *recording = m_Recorder != nullptr && m_Recorder->IsRecording(id);
    return FMOD_OK;
}

// Goes through all slots without stopping at the first match, since one sound can play on several
// channels at once.
void System::StopChannelsHolding(const Sound& sound)
{
    // A closed system has no channels.
    for (int index = 0; m_Channels != nullptr && index < m_MaxChannels; ++index)
    {
        if (m_Channels[index].Holds(sound))
            m_Channels[index].stop();
    }
}

// Tells whether a playing channel falls outside the m_SoftwareChannels best ones. With 2 real
// voices and playing priorities 10, 128 and 128, the later started of the two 128s is virtual. The
// ranking is remembered, so asking about every channel does not compare each with all others each
// time.
bool System::IsChannelVirtual(const Channel& channel) const
{
    // With as many real voices as slots no channel can be left over, so no ranking is needed.
    if (m_SoftwareChannels >= m_MaxChannels || m_Channels == nullptr)
        return false;
    // The position in the array is the key to m_VirtualFlags; the range check below keeps an
    // object from elsewhere out of it.
    const ptrdiff_t slot = &channel - m_Channels;
    if (channel.Playing() && slot >= 0 && slot < m_MaxChannels)
    {
        const uint64_t generation = m_VoiceGeneration.load(std::memory_order_relaxed);
        // The flags hold only for the generation they were made for; a different number means they
        // must be worked out again.
        if (m_RankedGeneration != generation)
            RankVoices(generation);
        if (m_RankedGeneration == generation)
            return m_VirtualFlags[static_cast<size_t>(slot)] != 0;
    }
    // A channel that does not play is not ranked: count those before it (as without the memory).
    int ahead = 0;
    for (int index = 0; index < m_MaxChannels; ++index)
    {
        const Channel& other = m_Channels[index];
        if (&other == &channel || !other.Playing())
            continue;
        if (other.Priority() < channel.Priority() ||
            (other.Priority() == channel.Priority() && other.StartSerial() < channel.StartSerial()))
        {
            // Stops counting as soon as enough channels are ahead to fill the real voices.
            if (++ahead >= m_SoftwareChannels)
                return true;
        }
    }
    return false;
}

// Sets one flag per slot for the channels beyond the real voices. It is const because it only
// refreshes remembered results. m_RankedGeneration is written last, so leaving early does not pass
// old flags off as current.
void System::RankVoices(uint64_t generation) const
{
    const size_t count = static_cast<size_t>(m_MaxChannels);
    // Allocated once, at the first question: a failure leaves the ranking stale, and the question
    // falls back to counting.
    if (m_VirtualFlags.size() != count)
    {
        m_VirtualFlags.assign(count, 0);
        m_RankedVoices.reserve(count);
        // Checked by size and capacity, because the failure of these lists to grow shows only
        // there. With the capacity secured, the push_back() calls below do not allocate.
        if (m_VirtualFlags.size() != count || m_RankedVoices.capacity() < count)
            return;
    }
    m_RankedVoices.clear();
    for (size_t index = 0; index < count; ++index)
    {
        m_VirtualFlags[index] = 0;
        if (m_Channels[index].Playing())
            m_RankedVoices.push_back(&m_Channels[index]);
    }
    const size_t real = static_cast<size_t>(m_SoftwareChannels);
    if (m_RankedVoices.size() > real)
    {
        // The same order as the count: a lower priority number first, then the earlier start.
        auto before = [](const Channel* a, const Channel* b) {
            return a->Priority() != b->Priority() ? a->Priority() < b->Priority() : a->StartSerial() < b->StartSerial();
        };
        // Only the split matters, not the order within each side, so a full sort is not needed.
        // With 5 playing and 3 real, positions 0 to 2 hold the best three and positions 3 and 4
        // get the flag. The size check above keeps the split point inside the list.
        std::nth_element(m_RankedVoices.begin(), m_RankedVoices.begin() + static_cast<ptrdiff_t>(real), m_RankedVoices.end(), before);
        for (size_t index = real; index < m_RankedVoices.size(); ++index)
            m_VirtualFlags[static_cast<size_t>(m_RankedVoices[index] - m_Channels)] = 1;
    }
    m_RankedGeneration = generation;
}

// Hands an open to the stream thread. On failure nothing is queued and the sound stays with the
// caller.
FMOD_RESULT System::QueueOpen(Sound& sound, const char* name)
{
    char* copy = nullptr;
    if (name != nullptr)
    {
        const size_t length = strlen(name);
        // The name is copied because the caller's string may be gone when the thread gets to it.
        // The thread frees the copy after the open, or AwaitOpen() or StopOpenThread() does if the
        // open never begins.
        copy = static_cast<char*>(AudioKitAllocate(length + 1, FMOD_MEMORY_NORMAL, "sound name"));
        if (copy == nullptr)
            return FMOD_ERR_MEMORY;
        memcpy(copy, name, length + 1);
    }
    const FMOD_RESULT started = EnsureStreamThread();
    if (started != FMOD_OK)
    {
        AudioKitFree(copy, FMOD_MEMORY_NORMAL, "sound name");
        return started;
    }
    // Marked before it is queued: the thread may take the entry at once, and a mark set afterwards
    // could overwrite the finished state.
    sound.MarkOpening();
    {
        MutexAutoLock lock(m_OpenLock);
        m_PendingOpens.push_back(PendingOpen{&sound, copy});
    }
    // Sent after the entry is in the list, so the woken thread finds it.
    m_OpenSignal.Signal();
    return FMOD_OK;
}

// One thread serves both queued opens and streams, and is started when either first needs it.
// m_OpenThread is set before Run(), because OpenThreadMain() reads it to check for the quit
// signal; a failed start clears it again so that a later call can retry.
FMOD_RESULT System::EnsureStreamThread()
{
    if (m_OpenThread != nullptr)
        return FMOD_OK;
    m_OpenThread = AudioKitNew<Thread>("stream thread");
    if (m_OpenThread == nullptr)
        return FMOD_ERR_MEMORY;
    m_OpenThread->SetName("Audio Kit Stream");
    if (!m_OpenThread->Run(&System::OpenThreadMain, this))
    {
        AudioKitDelete(m_OpenThread, "stream thread");
        m_OpenThread = nullptr;
        return FMOD_ERR_MEMORY;
    }
    return FMOD_OK;
}

// Enters the stream for decoding ahead and wakes the thread for its first blocks. If the thread
// cannot be started, the entry is taken back and the error returned.
FMOD_RESULT System::AttachStream(Sound& sound)
{
    {
        MutexAutoLock lock(m_StreamsLock);
        m_Streams.push_back(&sound);
    }
    const FMOD_RESULT started = EnsureStreamThread();
    if (started != FMOD_OK)
    {
        DetachStream(sound);
        return started;
    }
    m_OpenSignal.Signal();
    return FMOD_OK;
}

// When this returns, the stream thread no longer touches the sound, so its owner may free it. The
// stream lock is released before waiting at the gate, because DecodeStreams() takes the gate while
// holding that lock and the reverse order could leave both waiting.
void System::DetachStream(Sound& sound)
{
    {
        MutexAutoLock lock(m_StreamsLock);
        m_Streams.erase(std::remove(m_Streams.begin(), m_Streams.end(), &sound), m_Streams.end());
    }
    // Any block of it under way finishes before the gate opens.
    m_DecodeGate.Lock();
    m_DecodeGate.Unlock();
}

// Gives each listed stream one turn and reports whether one of them decoded something. The list is
// locked only to pick the next entry, not during decoding, and its size is read afresh each round
// because it can change in between.
bool System::DecodeStreams()
{
    bool decoded = false;
    for (size_t index = 0;; ++index)
    {
        Sound* sound = nullptr;
        {
            MutexAutoLock lock(m_StreamsLock);
            if (index >= m_Streams.size())
                break;
            sound = m_Streams[index];
            // Taken while the list is still locked. A DetachStream() therefore either removes the
            // sound before it is picked or finds the gate closed and waits; there is no gap
            // between picking and decoding.
            m_DecodeGate.Lock();
        }
        // The call stands on the left of the ||, so an earlier success does not skip the decoding
        // of this stream.
        decoded = sound->DecodeAhead() || decoded;
        m_DecodeGate.Unlock();
    }
    return decoded;
}

// Each pass does at most one open and then a round of decoding, so a long queue of opens does not
// leave playing streams without data.
void* System::OpenThreadMain(void* userData)
{
    System& system = *static_cast<System*>(userData);
    // Each signal asks for one pass; a pass that did work is followed by another without one,
    // until the streams' blocks ahead are full and nothing is left to open.
    bool worked = false;
    for (;;)
    {
        if (!worked)
            system.m_OpenSignal.WaitForSignal();
        // Checked right after waking, before new work is taken; what is still pending is left to
        // StopOpenThread().
        if (system.m_OpenThread->IsQuitSignaled())
            return nullptr;
        worked = false;
        PendingOpen next{};
        {
            MutexAutoLock lock(system.m_OpenLock);
            if (!system.m_PendingOpens.empty())
            {
                next = system.m_PendingOpens.front();
                system.m_PendingOpens.erase(system.m_PendingOpens.begin());
                // Set under the same lock that removes the entry, so AwaitOpen() sees the sound
                // either as pending or as being opened, never as neither while the work is still
                // ahead.
                system.m_Opening = next.sound;
            }
        }
        if (next.sound != nullptr)
        {
            next.sound->FinishOpen(next.name != nullptr ? next.sound->OpenFile(next.name, system.m_FileCallbacks)
                                                        : next.sound->Open());
            AudioKitFree(next.name, FMOD_MEMORY_NORMAL, "sound name");
            // m_Opening is cleared only after FinishOpen(), since AwaitOpen() takes the change to
            // mean that the thread is done with the sound.
            MutexAutoLock lock(system.m_OpenLock);
            system.m_Opening = nullptr;
            worked = true;
        }
        worked = system.DecodeStreams() || worked;
    }
}

// Returns when the stream thread has no open left to do on this sound: a pending one is cancelled,
// one under way is waited for, and a sound in neither state returns at once. A cancelled open does
// not get a FinishOpen() call.
void System::AwaitOpen(const Sound& sound)
{
    for (;;)
    {
        {
            MutexAutoLock lock(m_OpenLock);
            for (auto at = m_PendingOpens.begin(); at != m_PendingOpens.end(); ++at)
            {
                if (at->sound == &sound)
                {
                    // Not begun: it never will be.
                    AudioKitFree(at->name, FMOD_MEMORY_NORMAL, "sound name");
                    m_PendingOpens.erase(at);
                    return;
                }
            }
            if (m_Opening != &sound)
                return;
        }
        // Sleeps outside the lock, which the thread needs in order to clear m_Opening.
        Thread::Sleep(0.001);
    }
}

// Ends and joins the thread, then settles the opens it did not reach. Without a thread there can
// be nothing pending, as QueueOpen() adds an entry only once the thread runs.
void System::StopOpenThread()
{
    if (m_OpenThread == nullptr)
        return;
    // The quit flag is set before the wake-up; the other way round, the thread could wake, see no
    // quit and go back to waiting while this call waits for it to end.
    m_OpenThread->SignalQuit();
    m_OpenSignal.Signal();
    m_OpenThread->WaitForExit(false);
    AudioKitDelete(m_OpenThread, "stream thread");
    m_OpenThread = nullptr;
    for (PendingOpen& pending : m_PendingOpens)
    {
        // Sounds still waiting get a final failure, so they do not stay in the opening state for
        // good.
        pending.sound->FinishOpen(FMOD_ERR_FILE_NOTFOUND);
        AudioKitFree(pending.name, FMOD_MEMORY_NORMAL, "sound name");
    }
    m_PendingOpens.clear();
    m_PendingOpens.shrink_to_fit();
    MutexAutoLock lock(m_StreamsLock);
    m_Streams.shrink_to_fit();
    // Drops a signal that nobody consumed, so a thread started after the next init() does not
    // begin with a stale one.
    m_OpenSignal.Recreate();
}
}
