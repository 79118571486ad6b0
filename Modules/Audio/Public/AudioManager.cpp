/*
 * Starts, configures, drives and closes the FMOD system. ApplyLoadedState brings it up through
 * InitializeFMOD and InitOutput, and ReloadFMOD closes and rebuilds it when settings or the device
 * change. Update passes listeners, scheduled sources, sources, mixers and reverb zones to the kit
 * in that order, lets the kit run, then acts on resets and change notices that were noted
 * meanwhile. Many entry points test m_FMODSystem first, since it is null while there is no kit.
 * Listeners, sources and zones are held as plain pointers, so each must be removed before it is
 * destroyed.
 */
#include "Modules/Audio/Public/AudioManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioClipStreamCallbacks.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/Filters/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioKitFileCallbacks.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Modules/Audio/Public/mixer/MixerEffectRegistry.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

// The audio module registers the class in its own order (AudioModule.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioManager, 11)

namespace
{
// QUELT_AUDIO_KIT_CHECKED picks this name up by its exact spelling, so the constant must exist
// wherever the macro is used.
constexpr const char* kAudioKitCallUnit = "Modules/Audio/Public/AudioManager";
// How deep InvokeOnAudioConfigurationChanged may nest before it gives up.
constexpr int32_t kAudioManagerRecursionLimit = 2;

// Shared by the master DSP, which advances the clock as it processes, and the main thread, which
// refreshes rate and flags. Its members are atomics, so neither side takes a lock.
AudioDSPClockRecord g_AudioDSPClockRecord;

// Chooses the memory label from the low 16 bits of the type, so higher bits do not disturb the
// match. Allocation, reallocation and freeing all go through it, which keeps a block's label the
// same from birth to release as long as the kit passes the same type.
MemLabelIdentifier AudioKitMemoryLabel(FMOD_MEMORY_TYPE type)
{
    switch (type & 0xFFFF)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE: return kMemFMODStream;
    case FMOD_MEMORY_SAMPLEDATA: return kMemFMODSample;
    case FMOD_MEMORY_DSP_OUTPUTBUFFER: return kMemFMODExtraDSP;
    default: return kMemFMOD;
    }
}

void* AudioKitAllocateCallback(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    // 16-byte alignment, and null when memory runs out, so the kit sees the failure and can return
    // an error code.
    return AllocateMemory(size, 16, AudioKitMemoryLabel(type), kAllocateOptionReturnNullIfOutOfMemory);
}

void* AudioKitReallocateCallback(void* pointer, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return ReallocateMemory(pointer, size, 16, AudioKitMemoryLabel(type), kAllocateOptionReturnNullIfOutOfMemory);
}

void AudioKitFreeCallback(void* pointer, FMOD_MEMORY_TYPE type, const char*)
{
    FreeMemory(pointer, AudioKitMemoryLabel(type));
}

// The master DSP: passes the mix on unchanged and advances the engine's clock by each block.
int32_t AudioMasterDSPProcess(AudioEffectState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    // `length` counts frames, not floats: a block of 1024 frames in 2 channels copies 2048 floats,
    // while the clock moves on by 1024.
    memcpy(out, in, static_cast<size_t>(length) * static_cast<size_t>(inChannels) * sizeof(float));
    // Relaxed order is enough because the addition itself is atomic and no other data is published
    // through it.
    g_AudioDSPClockRecord.clock.fetch_add(length, std::memory_order_relaxed);
    return 0;
}

template<class T>
T ClampSetting(T value, T low, T high)
{
    // Strict comparisons: a NaN stays as it is.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// Null and all zeros are treated alike, as a request for no particular device.
bool IsZeroGUID(const FMOD_GUID* guid)
{
    static const FMOD_GUID kZero{};
    return guid == nullptr || memcmp(guid, &kZero, sizeof(kZero)) == 0;
}

// Copies both GUIDs into words and compares those; memcpy avoids reading the structure through a
// pointer of another type.
bool SameGUID(const FMOD_GUID& a, const FMOD_GUID& b)
{
    uint32_t wordsA[4];
    uint32_t wordsB[4];
    memcpy(wordsA, &a, sizeof(wordsA));
    memcpy(wordsB, &b, sizeof(wordsB));
    return wordsA[0] == wordsB[0] && wordsA[1] == wordsB[1] && wordsA[2] == wordsB[2] && wordsA[3] == wordsB[3];
}

// Used only for the console line. Output types not listed, the silent one included, print as
// "Unknown".
const char* AudioOutputTypeName(FMOD_OUTPUTTYPE type)
{
    switch (type)
    {
    case FMOD_OUTPUTTYPE_OSS: return "OSS";
    case FMOD_OUTPUTTYPE_ALSA: return "ALSA";
    case FMOD_OUTPUTTYPE_ESD: return "ESD";
    case FMOD_OUTPUTTYPE_PULSEAUDIO: return "PulseAudio";
    default: return "Unknown";
    }
}
} // namespace

AudioDSPClockRecord& GetAudioDSPClockRecord()
{
    return g_AudioDSPClockRecord;
}

// Dereferences without a test, so it may be called only while the manager exists;
// GetAudioManagerPtr is for callers that cannot be sure.
AudioManager& GetAudioManager()
{
    return *GetAudioManagerPtr();
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetGlobalManagerByIndex(kGlobalManagerAudioManager));
}

AudioManager::AudioManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

// Both calls do nothing when ReleaseBeforeDestroy has already run, since that leaves a null system
// and an empty list.
AudioManager::~AudioManager()
{
    ReleaseFMODSystem();
    ReleaseEffectDefinitions();
}

// CloseFMOD has to come first: it lets go of the objects made from the system while the system is
// still there.
void AudioManager::ReleaseFMODSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    m_FMODSystem->release();
    m_FMODSystem = nullptr;
}

void AudioManager::ReleaseBeforeDestroy()
{
    ReleaseFMODSystem();
    ReleaseEffectDefinitions();
    Super::ReleaseBeforeDestroy();
}

// The manager owns the entries in this list. Shrinking also gives back the storage, so a later
// GetEffectDefinitions sees capacity 0 and reserves again.
void AudioManager::ReleaseEffectDefinitions()
{
    for (MixerEffectEntry* entry : m_EffectDefinitions)
        DeleteMixerEffectEntry(entry);
    m_EffectDefinitions.clear();
    m_EffectDefinitions.shrink_to_fit();
}

// Puts the stored settings back to their defaults without touching the running kit. Sample rate
// and DSP buffer size of 0 mean the kit's own values, which InitOutput resolves.
void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_ActiveInputDriverGUID = FMOD_GUID{};
    m_ActiveOutputDriverGUID = FMOD_GUID{};
}

// Forces stored settings into the ranges InitOutput relies on. 0 stays legal for sample rate and
// buffer size because it has a meaning there, whereas both voice counts must be at least 1.
void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampSetting(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampSetting(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampSetting(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = ClampSetting(m_DefaultSpeakerMode, 1, kMaxSpeakerMode);
    m_SampleRate = ClampSetting(m_SampleRate, 0, kMaxSampleRate);
    m_DSPBufferSize = ClampSetting(m_DSPBufferSize, 0, kMaxDSPBufferSize);
    m_VirtualVoiceCount = ClampSetting(m_VirtualVoiceCount, 1, kMaxVirtualVoices);
    m_RealVoiceCount = ClampSetting(m_RealVoiceCount, 1, kMaxRealVoices);
}

// Only stores the values, with no clamping and no restart. They take effect when ApplyLoadedState
// finds that they differ from the active ones, or when the kit is next started.
void AudioManager::SetStoredSettings(float volume, int32_t speakerMode, int32_t sampleRate, int32_t dspBufferSize,
    int32_t virtualVoices, int32_t realVoices)
{
    m_Volume = volume;
    m_DefaultSpeakerMode = speakerMode;
    m_SampleRate = sampleRate;
    m_DSPBufferSize = dspBufferSize;
    m_VirtualVoiceCount = virtualVoices;
    m_RealVoiceCount = realVoices;
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of the fields below refers to another object, so a pass that only remaps object
    // references has nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        // The names and their order belong to the stored format, mixed spellings such as "Rolloff
        // Scale" included; changing either would stop existing data from matching.
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_RolloffScale, "Rolloff Scale");
        transfer.Transfer(m_DopplerFactor, "Doppler Factor");
        transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
        transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
        transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
        transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
        transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
        transfer.Transfer(m_DisableAudio, "m_DisableAudio");
        transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
        // The fields end in two bools, so the stream is padded to its alignment before whatever
        // follows.
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioManager)

bool AudioManager::ReportFMODError(FMOD_RESULT result, const char* message)
{
    // Keeps the error for later queries, logs `message` followed by the kit's text, and returns
    // false so that a failing step can return this call directly.
    m_LastErrorString = AudioKitErrorText(result);
    m_LastFMODErrorResult = result;
    core::string text(message);
    text += AudioKitErrorText(result);
    ReportError(text.c_str());
    return false;
}

// Short form for chains of steps: true on success without logging anything, otherwise the reported
// false.
bool AudioManager::CheckFMODResult(FMOD_RESULT result, const char* message)
{
    return result == FMOD_OK || ReportFMODError(result, message);
}

// Sets up the output in the order the kit needs: speaker mode, buffer size, sample format and
// voice count have to be set before init. A refused speaker mode, sample rate or device has a
// fallback; other failures end the setup with a reported false.
bool AudioManager::InitOutput()
{
    CheckConsistency();
    int driverCount = 0;
    FMOD_RESULT result = m_FMODSystem->getNumDrivers(&driverCount);
    if (result != FMOD_OK)
    {
        ReportFMODError(result, "FMOD failed to get number of drivers ... ");
        driverCount = 0;
    }
    // With no driver, or with audio disabled, the silent output is selected and setup carries on,
    // so the rest of the engine still has a working system.
    if (driverCount == 0 || m_DisableAudio)
    {
        result = m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if (result != FMOD_OK)
            return ReportFMODError(result, "FMOD failed to initialize nosound device ... ");
    }
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    FMOD_CAPS caps = FMOD_CAPS_NONE;
    FMOD_SPEAKERMODE driverMode = FMOD_SPEAKERMODE_STEREO;
    result = m_FMODSystem->getDriverCaps(driver, &caps, nullptr, &driverMode);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to get driver capabilities ... ");
    m_DriverSpeakerMode = driverMode;

    // These hold the requested settings, not what the driver grants. ApplyLoadedState compares
    // them with the stored ones; holding a lowered speaker mode here would make it see a
    // difference and reload each time.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    int32_t speakerMode = m_DefaultSpeakerMode;
    // Lowers the mode to the driver's by number: a stored 6 on a driver reporting 2 becomes 2.
    // Prologic is exempt, as its number does not place it in that order.
    if (m_DriverSpeakerMode < speakerMode && speakerMode != FMOD_SPEAKERMODE_PROLOGIC)
        speakerMode = m_DriverSpeakerMode;
    result = m_FMODSystem->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(speakerMode));
    if (result != FMOD_OK)
    {
        ReportWarning("FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
                      "stereo.");
        result = m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO);
        if (result != FMOD_OK)
            return ReportFMODError(result, "FMOD failed to set speaker mode ... ");
    }
    // Read once, before setDSPBufferSize below changes the answer. Read later, a restart with
    // setting 0 would get the previously chosen size and not the kit's default.
    if (m_DefaultDSPBufferSize == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferSize, nullptr);
    int bufferCount = 0;
    // Only the length of the buffers is configurable; their number is read so it can be passed
    // back unchanged.
    result = m_FMODSystem->getDSPBufferSize(nullptr, &bufferCount);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to get number of DSP buffers");
    const unsigned int bufferLength =
        m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_DSPBufferSize) : m_DefaultDSPBufferSize;
    result = m_FMODSystem->setDSPBufferSize(bufferLength, bufferCount);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to set DSP Buffer size ... ");
    int outputRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    result = m_FMODSystem->getSoftwareFormat(&outputRate, &format, nullptr, nullptr, &resampler, nullptr);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to get driver capabilities ... ");
    // A setting of 0 takes the rate the kit reports. The format and resampler read above are
    // handed back as they were.
    const int rate = m_ActiveSampleRate != 0 ? m_ActiveSampleRate : outputRate;
    result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    // A rate the output refuses falls back to the output's own, without an error.
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(outputRate, format, 0, 8, resampler);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to get driver capabilities ... ");
    // Real voices limit what is mixed at once; the virtual count passed to init limits how many
    // channels can exist.
    result = m_FMODSystem->setSoftwareChannels(m_RealVoiceCount);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to set software channel count ... ");
    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    if (result != FMOD_OK)
    {
        // A device that will not open is not fatal: the same init is tried once more on the silent
        // output, and only a second failure is returned.
        ReportError("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
        if (result != FMOD_OK)
            return ReportFMODError(result, "FMOD failed to initialize ... ");
    }
    // Asks for the output in use, since autodetection or the fallback above may have chosen it.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    m_FMODSystem->getOutput(&output);
    char driverName[8192] = {};
    FMOD_GUID guid{};
    m_FMODSystem->getDriverInfo(driver, driverName, sizeof(driverName), &guid);
    PrintConsole("AudioManager: Using %s: %s\n", AudioOutputTypeName(output), driverName);
    return true;
}

// Builds everything that hangs on the system: callbacks, output, clock record, master DSP, channel
// groups and sound manager. It also runs after CloseFMOD, which keeps the system object, so
// creation is skipped when one exists.
bool AudioManager::InitializeFMOD()
{
    FMOD_DEBUGLEVEL level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != GetEngineAudioKitDebugLevel() &&
        FMOD::Debug_SetLevel(GetEngineAudioKitDebugLevel()) == FMOD_ERR_UNSUPPORTED)
        ReportError("This version of FMOD does not support debug output. Please rebuild Quelt with the Debug (-D "
                    "postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    if (m_FMODSystem == nullptr)
    {
        // The memory callbacks must be in place before the first system is created; otherwise
        // blocks from the kit's own allocator could later reach the engine's free.
        FMOD::Memory_Initialize(nullptr, 0, &AudioKitAllocateCallback, &AudioKitReallocateCallback,
            &AudioKitFreeCallback, FMOD_MEMORY_ALL);
        FMOD_RESULT result = FMOD::System_Create(&m_FMODSystem);
        if (result != FMOD_OK)
        {
            m_FMODSystem = nullptr;
            return ReportFMODError(result, "FMOD failed to initialize ... ");
        }
        // From here on the kit opens sound files through the engine's file callbacks.
        m_FMODSystem->setFileSystem(&AudioKitFileOpen, &AudioKitFileClose, &AudioKitFileRead, &AudioKitFileSeek,
            nullptr, nullptr, -1);
    }
    unsigned int version = 0;
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->getVersion(&version));
    FMOD_RESULT result = m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to initialize ... ");
    result = m_FMODSystem->setCallback(&AudioManager::SystemCallback);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to setup system callbacks ... ");
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->set3DRolloffCallback(&AudioManager::RolloffCallback));
    // With no usable output at all, the system is released and audio marked disabled, so
    // ApplyLoadedState will not try again and Update returns at once.
    if (!InitOutput())
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    result = m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster);
    if (result != FMOD_OK)
        return ReportFMODError(result, "FMOD failed to setup channel groups ... ");

    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int bufferLength = 0;
    m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    unsigned int high = 0;
    unsigned int low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    // Seeds the record from the kit before the master DSP is attached, so that unit adds its
    // blocks on top of the right start. The clock comes in two 32-bit halves: high 1 and low 5
    // make 4294967301.
    g_AudioDSPClockRecord.sampleRate.store(rate);
    g_AudioDSPClockRecord.dspBufferSize.store(bufferLength);
    g_AudioDSPClockRecord.clock.store(static_cast<uint64_t>(high) << 32 | low);

    // The clock unit is described as if it were a plug-in effect, so it can be made by the same
    // code as the mixer's effects.
    AudioEffectDefinition master{};
    master.structureSize = kAudioEffectDefinitionSize;
    master.parameterDefinitionSize = kAudioEffectParameterDefinitionSize;
    snprintf(master.name, sizeof(master.name), "%s", "MasterDSP");
    master.process = &AudioMasterDSPProcess;
    MixerEffectEntry masterEntry;
    masterEntry.SetPluginDefinition(master);
    m_MasterDSP = masterEntry.CreateInstance(*m_FMODSystem, nullptr, nullptr, nullptr, nullptr);
    // The units hold their own references: the temporary entry lets go of its one here.
    masterEntry.Release();
    if (m_MasterDSP == nullptr)
        return ReportFMODError(FMOD_ERR_MEMORY, "FMOD failed to setup channel groups ... ");
    QUELT_AUDIO_KIT_CHECKED(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    struct GroupStep
    {
        const char* name;
        FMOD::ChannelGroup** group;
    };
    // Two branches under the master: FX, where listener filters are attached, and NoFX, which
    // passes them by. Within each, UseVol is a child of IgnoreVol, so listener volume set on
    // UseVol spares sounds played straight into IgnoreVol, while filters on FX_IgnoreVol also
    // process FX_UseVol.
    const GroupStep groups[] = {
        {"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume},
        {"FX_UseVol", &m_ChannelGroup_FX_UseVolume},
        {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume},
        {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume},
    };
    for (const GroupStep& step : groups)
    {
        if (!CheckFMODResult(m_FMODSystem->createChannelGroup(step.name, step.group),
                "FMOD failed to setup channel groups ... "))
            return false;
    }
    if (!CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume),
            "FMOD failed to setup channel groups ... ") ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume),
            "FMOD failed to setup channel groups ... ") ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume),
            "FMOD failed to setup channel groups ... ") ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume),
            "FMOD failed to setup channel groups ... "))
        return false;

    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    m_ActiveSampleRate = m_SampleRate;
    m_ActiveDSPBufferSize = m_DSPBufferSize;
    m_ActiveVirtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveRealVoiceCount = m_RealVoiceCount;
    // If the allocation fails, the manager runs on with no sound manager; CreateUserSound tests
    // for that and returns null.
    if (void* memory = AllocateMemory(sizeof(SoundManager), alignof(SoundManager), kMemAudio,
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__))
        m_SoundManager = new (memory) SoundManager(*m_FMODSystem);
    return true;
}

// Releases everything made from the system, users first and shared groups last, then closes it.
// The system object survives, so ReloadFMOD can initialize it again; ReleaseFMODSystem is what
// gives it up.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // The listeners' filter units, its sounds and channels are kit objects: they go before the
    // kit closes.
    for (size_t index = 0; index < m_Listeners.size(); ++index)
        m_Listeners[index]->Cleanup();
    // Every zone's reverb, listed or not: a disabled zone keeps its reverb for a later enable.
    dynamic_array<Object*> zones(kMemTempAlloc);
    // Searches all objects of the type, because m_ReverbZones names only the registered zones.
    FindObjectsOfType(AudioReverbZone::GetClassTypeRecord(), zones);
    for (Object* zone : zones)
        static_cast<AudioReverbZone*>(zone)->ReleaseReverb();
    // Mixers build their instance again on next use.
    AudioMixer::ReleaseAllRuntimes();
    // Every source with groups or filter units holds kit objects, playing or not.
    dynamic_array<Object*> sources(kMemTempAlloc);
    // Likewise wider than m_Sources, which holds just the sources added for updates.
    FindObjectsOfType(AudioSource::GetClassTypeRecord(), sources);
    for (Object* source : sources)
        static_cast<AudioSource*>(source)->ReleaseKitObjects();
    // So do the playable graphs' groups and mixer units, which the kit would free under them.
    ReleaseAudioPlayableKitObjects();
    // Made with placement new, so destroyed by hand and freed under its label. This happens before
    // close because the sound manager was built on the system.
    if (m_SoundManager != nullptr)
    {
        m_SoundManager->~SoundManager();
        FreeMemory(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
        &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    // Each pointer is cleared after its release, so an early return in a later InitializeFMOD
    // cannot leave an old group behind.
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group belongs to the kit: it is forgotten here, not released.
    m_ChannelGroup_FMODMaster = nullptr;
    m_FMODSystem->close();
}

// Restarts the kit in place, then rebuilds the listed zones' reverbs that CloseFMOD released.
// Script handlers run before it returns, so callers must look at m_FMODSystem again afterwards.
void AudioManager::ReloadFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    if (!m_DisableAudio)
        InitializeFMOD();
    for (size_t index = 0; index < m_ReverbZones.size(); ++index)
        m_ReverbZones[index]->CreateReverb();
    m_ConfigurationChangePending = true;
    InvokeOnAudioConfigurationChanged();
}

// Applies loaded settings: starts the kit if there is none, restarts it if a setting fixed at
// startup has changed, then sends what can be changed while it runs.
void AudioManager::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        InitializeFMOD();
        m_IsPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    // Only these five need a restart. A new real voice count of 64 against an active 32 reloads,
    // while a new volume or rolloff scale goes through the calls below.
    if (m_DefaultSpeakerMode != m_ActiveSpeakerMode || m_SampleRate != m_ActiveSampleRate ||
        m_DSPBufferSize != m_ActiveDSPBufferSize || m_VirtualVoiceCount != m_ActiveVirtualVoiceCount ||
        m_RealVoiceCount != m_ActiveRealVoiceCount)
    {
        ReloadFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    // Loading replaces a volume set by SetVolume with the stored one.
    m_ListenerVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(m_ListenerVolume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(m_ListenerVolume);
    // The first argument is the kit's own Doppler scale; at 0 the kit shifts no pitch by itself.
    m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale);
}

// Reports the running state, or a default record without a kit. Buffer size and sample rate are
// asked of the kit, so a setting of 0 shows up as the real value; the speaker mode and voice
// counts are those last requested.
AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration config;
    if (m_FMODSystem == nullptr)
        return config;
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL));
    config.sampleRate = m_ActiveSampleRate;
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL));
    config.speakerMode = m_ActiveSpeakerMode;
    config.numRealVoices = m_ActiveRealVoiceCount;
    config.numVirtualVoices = m_ActiveVirtualVoiceCount;
    return config;
}

// Stores the new settings, clamps them and restarts the kit at once, which also tells the change
// handlers. Out-of-range values are therefore adjusted, not refused.
bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (IsOffMainThread("AudioManager::SetConfiguration") || m_FMODSystem == nullptr)
        return false;
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    CheckConsistency();
    ReloadFMOD();
    // The restart may have left no system, or one that was never initialized; the update call
    // tells the second case apart.
    return m_FMODSystem != nullptr && m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    // The flags are copied and cleared before any handler runs, so a change that a handler causes
    // stays noted for the next Update.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    m_ConfigurationChangePending = false;
    // The depth comes back down on every path, whatever a listener does.
    struct DepthScope
    {
        int32_t& depth;
        explicit DepthScope(int32_t& value) : depth(value) { ++depth; }
        ~DepthScope() { --depth; }
    } scope(m_ConfigurationChangedDepth);
    // A handler that calls SetConfiguration comes back here through ReloadFMOD. The depth is 1 for
    // the first call and 2 for the one its handler causes; a third nested call reaches 3 and is
    // stopped.
    if (m_ConfigurationChangedDepth > kAudioManagerRecursionLimit)
    {
        ReportError("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
        return;
    }
    GetCallbackRegistry().audioConfigurationChanged.Invoke();
    // A handler that throws is logged by the call; the depth still comes back down.
    InvokeAudioConfigurationChanged(deviceWasChanged);
}

int AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    if (!QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->getNumDrivers(&numDrivers)))
        return 0;
    return numDrivers;
}

// Switches output to the device with this GUID. Devices are matched by GUID because an index can
// shift when the list changes. False means off the main thread, no kit, device not found, or a
// device that would not open.
bool AudioManager::SetActiveOutputDriver(const FMOD_GUID* guid)
{
    if (IsOffMainThread("AudioManager::SetActiveOutputDriver") || m_FMODSystem == nullptr)
        return false;
    // No particular device means driver 0, and the stored choice is cleared, so later device
    // changes follow driver 0 too.
    if (IsZeroGUID(guid))
    {
        m_ActiveOutputDriverGUID = FMOD_GUID{};
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int count = 0;
    if (m_FMODSystem->getNumDrivers(&count) != FMOD_OK)
        return false;
    int current = -1;
    if (m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID id{};
    // Already on the wanted device: success, with no change noted and so no handler called.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &id) == FMOD_OK && SameGUID(id, *guid))
        return true;
    for (int index = 0; index < count; ++index)
    {
        if (m_FMODSystem->getDriverInfo(index, name, sizeof(name), &id) != FMOD_OK || !SameGUID(id, *guid))
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(index);
        // The device was found but would not open, so the driver in use before is put back.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
        if (result == FMOD_OK)
        {
            // Handlers are not called here; Update does it on seeing the pending flag.
            m_DeviceWasChanged = true;
            m_ConfigurationChangePending = true;
            m_ActiveOutputDriverGUID = *guid;
            return true;
        }
    }
    return false;
}

// Only records the choice, with null stored as the empty GUID; nothing in the kit changes here.
void AudioManager::SetActiveInputDriver(const FMOD_GUID* guid)
{
    m_ActiveInputDriverGUID = guid != nullptr ? *guid : FMOD_GUID{};
}

// Called by the kit when the list of devices changes; other callback types are ignored. It tries
// to select the stored device again and notes the outcome for Update.
FMOD_RESULT AudioManager::SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    int count = 0;
    // With no device left there is nothing to switch to, so the current state stays.
    if (system->getNumDrivers(&count) != FMOD_OK || count == 0)
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerPtr();
    // Ignores a system that is not the manager's current one, such as one being replaced.
    if (manager == nullptr || manager->m_FMODSystem != system)
        return FMOD_OK;
    if (manager->SetActiveOutputDriver(&manager->m_ActiveOutputDriverGUID))
    {
        // Set here as well because the call above also succeeds without marking a change, as for
        // driver 0 or a device already current.
        manager->m_DeviceWasChanged = true;
        manager->m_ConfigurationChangePending = true;
    }
    else
    {
        char message[256];
        snprintf(message, sizeof(message),
            "Default audio device was changed, but the audio system failed to initialize it (%s). Attempting to "
            "reset sound system.",
            AudioKitErrorText(FMOD_ERR_OUTPUT_INIT));
        ReportWarning(message);
        // Only a note: reloading here would close the system inside its own callback. Update does
        // it once the kit's update has returned.
        manager->m_ResetPending = true;
    }
    return FMOD_OK;
}

namespace
{
template<class T>
void RemoveFromOrderedList(dynamic_array<T*>& list, const T& item);
} // namespace

// The order matters: positions, starts and volumes are sent first, so the kit's update near the
// end works with this frame's values, and resets wait until after it.
void AudioManager::Update()
{
    if (IsOffMainThread("AudioManager::Update") || m_FMODSystem == nullptr)
        return;
    // Oldest first: the active listener's values are the ones the kit keeps.
    for (size_t index = 0; index < m_Listeners.size(); ++index)
        m_Listeners[index]->FrameUpdateHook();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_AudioDSPClockRecord.sampleRate.store(rate);
    // Replaces the two low bits and keeps the others: flags of 6 become 5 while the player runs
    // and 7 while it does not.
    const uint32_t kept = g_AudioDSPClockRecord.flags.load() & ~3u;
    g_AudioDSPClockRecord.flags.store(kept | (GetPlayerPauseState() != kPlayerRunning ? 3u : 1u));
    // Scheduled sources start against the clock of this update, before the kit mixes on.
    // A source off the list is no longer waiting: its start lets the channel run.
    const uint64_t now = GetDSPClock();
    // Takes from the front until the list is empty, so a source scheduled by another's start is
    // handled in the same pass. All share one `now`, which keeps sources scheduled together
    // aligned. RemoveAudioSource would not do here, as it also drops the source from the updated
    // ones.
    while (!m_ScheduledSources.empty())
    {
        AudioSource* source = m_ScheduledSources[0];
        RemoveFromOrderedList(m_ScheduledSources, *source);
        AddAudioSource(*source);
        source->StartScheduled(now);
    }
    // Comes after the scheduled starts, so a source that has just started gets its first update in
    // this frame.
    UpdateSources();
    if (const TimeManager* time = GetTimeManager(); time != nullptr && !m_DisableAudio)
        AudioMixer::UpdateAll(time->GetDeltaTime(), time->GetUnscaledDeltaTime());
    for (size_t index = 0; index < m_ReverbZones.size(); ++index)
        m_ReverbZones[index]->UpdatePosition();
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->update());
    // The kit's update above may have set this through SystemCallback. The flag is cleared before
    // the reload, so the reload happens once.
    if (m_ResetPending)
    {
        m_ResetPending = false;
        ReloadFMOD();
    }
    // ReloadFMOD has already called the handlers and cleared this flag, so a reset does not notify
    // twice.
    if (m_ConfigurationChangePending)
        InvokeOnAudioConfigurationChanged();
    InvokeAudioManagerUpdate();
}

// Changes the running volume only. m_Volume, the stored setting, keeps its value, and the
// IgnoreVol groups are left alone.
void AudioManager::SetVolume(float volume)
{
    if (IsOffMainThread("AudioManager::SetVolume") || m_FMODSystem == nullptr)
        return;
    m_ListenerVolume = volume;
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(volume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(volume);
}

int32_t AudioManager::SpeakerModeChannelCount(int32_t speakerMode)
{
    // Indexed by mode minus 1: mode 3 gives 4 channels and mode 6 gives 8. Any mode outside 1 to 6
    // counts as stereo.
    static constexpr int32_t kChannels[] = {1, 2, 4, 5, 6, 8};
    return speakerMode >= 1 && speakerMode <= 6 ? kChannels[speakerMode - 1] : 2;
}

// The kit's clock in output samples, joined from its two halves; 0 without a kit. Pauses are not
// taken out, which is what GetDSPTime does.
uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int high = 0;
    unsigned int low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    return static_cast<uint64_t>(high) << 32 | low;
}

bool AudioManager::ReportOffMainThread(const char* operation)
{
    char message[256];
    snprintf(message, sizeof(message), "Function %s may only be called from main thread!", operation);
    ReportError(message);
    return true;
}

// The fixed-step side of Update: listeners go first, then sources, and nothing is sent to the kit
// directly.
void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (size_t index = 0; index < m_Listeners.size(); ++index)
        m_Listeners[index]->FixedUpdateHook();
    for (size_t index = 0; index < m_Sources.size(); ++index)
        m_Sources[index]->FixedUpdateHook();
}

// Removing first means that a listener added again moves to the end and becomes the active one,
// without being listed twice.
void AudioManager::AddAudioListener(AudioListener& listener)
{
    RemoveAudioListener(listener);
    m_Listeners.push_back(&listener);
}

namespace
{
// The order is the adding order: the rest close up behind the one removed.
template<class T>
void RemoveFromOrderedList(dynamic_array<T*>& list, const T& item)
{
    // `kept` is the next place to write: removing B from A, B, C copies C over B and leaves size
    // 2. Repeated entries of the item would all go, and an item not listed changes nothing.
    size_t kept = 0;
    for (size_t index = 0; index < list.size(); ++index)
    {
        if (list[index] != &item)
            list[kept++] = list[index];
    }
    list.resize_uninitialized(kept);
}

template<class T>
bool IsListed(const dynamic_array<T*>& list, const T& item)
{
    for (size_t index = 0; index < list.size(); ++index)
    {
        if (list[index] == &item)
            return true;
    }
    return false;
}
} // namespace

// A source waits in the list once, however often it is scheduled before the next Update.
void AudioManager::ScheduleSource(AudioSource& source)
{
    if (!IsListed(m_ScheduledSources, source))
        m_ScheduledSources.push_back(&source);
}

// Adds a source and its position slot together. UpdateSources depends on a source and its slot
// having the same index, so the two arrays must change in step.
void AudioManager::AddAudioSource(AudioSource& source)
{
    if (IsListed(m_Sources, source))
        return;
    m_Sources.push_back(&source);
    SourceUpdateSlot slot;
    slot.source = &source;
    m_SourceSlots.push_back(slot);
}

// Takes the source out of the waiting list too, so Update cannot start one that is gone. The slots
// are closed up in the same order as the sources, which keeps their indices matched.
void AudioManager::RemoveAudioSource(AudioSource& source)
{
    RemoveFromOrderedList(m_ScheduledSources, source);
    RemoveFromOrderedList(m_Sources, source);
    size_t kept = 0;
    for (size_t index = 0; index < m_SourceSlots.size(); ++index)
    {
        if (m_SourceSlots[index].source != &source)
            m_SourceSlots[kept++] = m_SourceSlots[index];
    }
    m_SourceSlots.resize_uninitialized(kept);
}

// Works in two passes: all Transforms are read first, then the sources are updated with the
// positions gathered.
void AudioManager::UpdateSources()
{
    for (SourceUpdateSlot& slot : m_SourceSlots)
    {
        const Transform* transform = GetTransformOfObject(slot.source);
        slot.hasPosition = transform != nullptr;
        if (slot.hasPosition)
            slot.position = transform->GetPosition();
    }
    // An update can end a one-shot and so change the list: a slot serves only the source it was
    // gathered for, and any other reads its own Transform.
    for (size_t index = 0; index < m_Sources.size(); ++index)
    {
        // The size is read anew each round and entries are fetched by index, because updates can
        // shrink or grow the array and would invalidate iterators.
        AudioSource* source = m_Sources[index];
        source->DropEndedOneShots();
        const bool gathered = index < m_SourceSlots.size() && m_SourceSlots[index].source == source;
        source->FrameUpdateHook(gathered && m_SourceSlots[index].hasPosition ? &m_SourceSlots[index].position : nullptr);
    }
}

bool AudioManager::HasAudioSource(const AudioSource& source) const
{
    return IsListed(m_Sources, source);
}

bool AudioManager::IsSourceScheduled(const AudioSource& source) const
{
    return IsListed(m_ScheduledSources, source);
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    RemoveFromOrderedList(m_Listeners, listener);
}

void AudioManager::AddAudioReverbZone(AudioReverbZone& zone)
{
    RemoveFromOrderedList(m_ReverbZones, zone);
    m_ReverbZones.push_back(&zone);
    // Opens the front by shifting: with X, Y listed, adding Z goes from X, Y, Z to X, X, Y, and
    // the last store makes it Z, X, Y. The newest zone is therefore first, the reverse of the
    // listeners.
    for (size_t index = m_ReverbZones.size() - 1; index > 0; --index)
        m_ReverbZones[index] = m_ReverbZones[index - 1];
    m_ReverbZones[0] = &zone;
}

void AudioManager::RemoveAudioReverbZone(AudioReverbZone& zone)
{
    RemoveFromOrderedList(m_ReverbZones, zone);
}

AudioListener* AudioManager::GetActiveAudioListener() const
{
    // The last one added wins; removing it hands the role to the listener added before it.
    return m_Listeners.empty() ? nullptr : m_Listeners.back();
}

void AudioManager::UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
    const Vector3f& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    const FMOD_VECTOR kitPosition{position.x, position.y, position.z};
    const FMOD_VECTOR kitVelocity{velocity.x, velocity.y, velocity.z};
    const FMOD_VECTOR kitForward{forward.x, forward.y, forward.z};
    const FMOD_VECTOR kitUp{up.x, up.y, up.z};
    // The kit takes forward before up, while this method receives up before forward. Listener 0 is
    // the one used.
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp));
}

// This is the pause that sources may opt out of; SetPausedByPlayer is the one they may not.
// Setting the same value again changes nothing.
void AudioManager::SetPause(bool paused)
{
    if (m_IsPaused == paused)
        return;
    m_IsPaused = paused;
    UpdatePauseState();
}

void AudioManager::SetPausedByPlayer(bool paused)
{
    if (m_IsPausedByPlayer == paused)
        return;
    m_IsPausedByPlayer = paused;
    UpdatePauseState();
}

// Measures paused time on the DSP clock, which keeps running. Overlapping pauses count once: a
// script pause at 1000 and a player pause at 2000, both over by 5000, add 4000 ticks.
void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    const bool paused = m_IsPaused || m_IsPausedByPlayer;
    // A start of 0 means no pause is being timed, so a second reason to pause does not move the
    // start.
    if (paused && m_PauseStartTicks == 0)
        m_PauseStartTicks = now;
    if (!paused && m_PauseStartTicks != 0)
    {
        m_AccumulatedPauseTicks += now - m_PauseStartTicks;
        m_PauseStartTicks = 0;
    }
    // Each listed source then settles its own channels against the new state.
    for (size_t index = 0; index < m_Sources.size(); ++index)
        m_Sources[index]->UpdatePauseState();
}

// `ignoreListenerPause` excuses a sound from the script pause only; when the player itself is
// paused, it stops as well.
bool AudioManager::ShouldChannelBePaused(bool ignoreListenerPause) const
{
    return m_IsPausedByPlayer || (m_IsPaused && !ignoreListenerPause);
}

double AudioManager::GetDSPTime() const
{
    const int rate = GetOutputSampleRate();
    if (m_FMODSystem == nullptr || rate <= 0)
        return 0.0;
    if (m_IsPaused || m_IsPausedByPlayer)
        return static_cast<double>(static_cast<int64_t>(m_PauseStartTicks - m_AccumulatedPauseTicks)) / rate;
    return static_cast<double>(GetDSPClock() - m_AccumulatedPauseTicks) / rate;
}

// The rate the kit really runs at, which can differ from the stored setting; 0 means no kit, and
// GetDSPTime checks for that before dividing.
int AudioManager::GetOutputSampleRate() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

int AudioManager::GetRunningDSPBufferSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    QUELT_AUDIO_KIT_CHECKED(m_FMODSystem->getDSPBufferSize(&blockSize, NULL));
    return static_cast<int>(blockSize);
}

// Falls back to stereo without a kit, so callers do not get a count of 0.
int32_t AudioManager::GetSpeakerModeChannelCount() const
{
    return m_FMODSystem != nullptr ? SpeakerModeChannelCount(m_ActiveSpeakerMode) : 2;
}

// Turns a schedule time into a raw clock value. Positive is a point on the GetDSPTime scale,
// negative is a delay from `now`, and 0 is `now` itself. At 48000, time 2.0 with 24000 paused
// ticks gives 120000, and -0.5 at clock 100000 gives 124000. On false, `clock` is left untouched.
bool AudioManager::ComputeScheduledStartClock(double time, uint64_t now, uint64_t& clock) const
{
    if (time == 0.0)
    {
        clock = now;
        return true;
    }
    const double rate = static_cast<double>(GetOutputSampleRate());
    // The product must land inside the clock's range before it is converted.
    const double samples = time > 0.0 ? rate * time : -time * rate;
    // Written as a negated comparison so that a NaN product is refused too. The limit lies just
    // below 2 to the power 64, about 1.845e19.
    if (!std::isfinite(time) || !(samples < 1.8e19))
    {
        ReportWarning("A scheduled time that is not a finite number of seconds within the DSP clock's range was ignored.");
        return false;
    }
    clock = time > 0.0 ? static_cast<uint64_t>(samples) + m_AccumulatedPauseTicks : now + static_cast<uint64_t>(samples);
    return true;
}

dynamic_array<MixerEffectEntry*>& AudioManager::GetEffectDefinitions()
{
    // Capacity 0 marks the first use, or the first after ReleaseEffectDefinitions; reserving up
    // front avoids repeated growth while definitions are added.
    if (m_EffectDefinitions.capacity() == 0)
        m_EffectDefinitions.reserve(1024);
    return m_EffectDefinitions;
}

// Supplies the attenuation already stored in the channel's instance, so the kit's distance is not
// used. A channel with no user data, or with user data of another type, plays at full level.
float AudioManager::RolloffCallback(FMOD::Channel* channel, float distance)
{
    (void)distance;
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return 1.0f;
    auto* instance = static_cast<SoundChannelInstance*>(
        SoundUserDataGeneric::OwnerIf(userData, SoundChannelInstance::UserDataTypeId()));
    return instance != nullptr ? instance->m_DistanceAttenuation.load(std::memory_order_relaxed) : 1.0f;
}

void AudioManager::MakeUserSoundRecord(const void* data, int32_t type, FMOD_SOUND_FORMAT format, int32_t frequency,
    int32_t channels, bool stream, bool compressed, FMOD_MODE& mode, FMOD_CREATESOUNDEXINFO& info)
{
    info = FMOD_CREATESOUNDEXINFO{};
    // The kit requires the structure's own size here and uses it to tell which layout it was
    // given.
    info.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    info.format = format;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.decodebuffersize = 16384;
    info.suggestedsoundtype = type;
    // The same pointer CreateUserSound passes as the sound's name, so the user callbacks can reach
    // the source data.
    info.userdata = const_cast<void*>(data);
    info.useropen = &AudioClipStreamOpen;
    info.userclose = &AudioClipStreamClose;
    info.userread = &AudioClipStreamRead;
    info.userseek = &AudioClipStreamSeek;
    mode = type == 13 ? 0x00008051u : 0x02000051u;
    // Exactly one of three values is added, and `stream` wins over `compressed`. None of their
    // bits is set in either base, so adding acts like an or: 0x8051 with `stream` becomes 0x80D1.
    mode += stream ? 0x80u : (compressed ? 0x200u : 0x100u);
    if (type == 16)
        mode += 0x1000u;
}

// Creates a sound whose data arrives through the clip stream callbacks. A failure is remembered in
// the last-error fields but not logged, and the caller gets null.
SoundHandle::Instance* AudioManager::CreateUserSound(const void* data, int32_t type, FMOD_SOUND_FORMAT format,
    int32_t frequency, int32_t channels, bool stream, bool compressed, SoundClipInterface* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return nullptr;
    FMOD_MODE mode = 0;
    FMOD_CREATESOUNDEXINFO info{};
    MakeUserSoundRecord(data, type, format, frequency, channels, stream, compressed, mode, info);
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = m_SoundManager->CreateFMODSoundInstance(&instance, static_cast<const char*>(data), mode,
        clip, 0, 0, &info);
    if (result != FMOD_OK)
    {
        m_LastErrorString = AudioKitErrorText(result);
        m_LastFMODErrorResult = result;
        return nullptr;
    }
    return instance;
}

// Describes a 16-bit PCM sound fed by `readCallback`, which can find `clip` as the sound's user
// data. The length is the largest the field can hold.
void AudioManager::MakeMovieSoundRecord(void* clip, int32_t frequency, int32_t channels,
    FMOD_SOUND_PCMREADCALLBACK readCallback, FMOD_MODE& mode, FMOD_CREATESOUNDEXINFO& info)
{
    info = FMOD_CREATESOUNDEXINFO{};
    info.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 4096;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.userdata = clip;
    info.pcmreadcallback = readCallback;
    mode = 0x020004D1u;
}

namespace
{
// Looks a plug-in up by name among the definitions collected for `flags`. An empty name means none
// is configured and skips the search.
MixerEffectEntry* FindPluginDefinition(const core::string& name, uint64_t flags)
{
    if (name.empty())
        return nullptr;
    dynamic_array<MixerEffectEntry*> collected(kMemTempAlloc);
    CollectMixerEffectDefinitions(flags, collected);
    for (MixerEffectEntry* entry : collected)
    {
        // The name field has a fixed size, so the comparison is bounded by it. The length test
        // then refuses names that would fill the field, which otherwise could match on their first
        // part alone.
        if (strncmp(entry->definition->Effect().name, name.c_str(), sizeof(entry->definition->Effect().name)) == 0 &&
            name.size() < sizeof(entry->definition->Effect().name))
            return entry;
    }
    return nullptr;
}

// Returns the configured name once a matching plug-in has been found, or else `s_None`. The result
// is a reference to one of those two strings, so no copy is made.
const core::string& PluginNameInUse(const core::string& configured, core::string& cached, uint64_t flags)
{
    static const core::string s_None;
    // A name that was found before is answered from the cache, without collecting the definitions
    // again.
    if (!configured.empty() && configured == cached)
        return configured;
    if (FindPluginDefinition(configured, flags) == nullptr)
        return s_None;
    cached = configured;
    return configured;
}
} // namespace

// Searches on each call, so the result follows a change of the configured name at once; null when
// nothing matches.
MixerEffectEntry* AudioManager::GetSpatializerDefinition()
{
    return FindPluginDefinition(m_SpatializerPlugin, kAudioEffectFlagSpatializer);
}

// Here the caller chooses the flags to search by, whereas GetAmbisonicDecoderPluginNameInUse
// always uses the ambisonic decoder flag.
MixerEffectEntry* AudioManager::GetAmbisonicDecoderDefinition(uint64_t flags)
{
    return FindPluginDefinition(m_AmbisonicDecoderPlugin, flags);
}

const core::string& AudioManager::GetSpatializerPluginNameInUse()
{
    return PluginNameInUse(m_SpatializerPlugin, m_CachedSpatializerPlugin, kAudioEffectFlagSpatializer);
}

const core::string& AudioManager::GetAmbisonicDecoderPluginNameInUse()
{
    return PluginNameInUse(m_AmbisonicDecoderPlugin, m_CachedAmbisonicDecoderPlugin, kAudioEffectFlagAmbisonicDecoder);
}
