/*
 * Gives a clip its sound from one of several sources: the stored resource, a download, a movie's
 * decoded audio or a script. The legacy record, made on demand, tells them apart; a clip without
 * one is a stored clip. InitMovieStream, InitStream and InitScriptClip fill that record and then
 * reach CreateSound, which picks the source by its flags. The kit later calls the static
 * callbacks, which find their clip through the sound's user data. Movie PCM passes from
 * QueueAudioData to GetQueuedAudioData through a queue that must be touched under
 * s_AudioClipQueueLock.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Bindings/AudioScriptClipReader.h"
#include "Modules/Audio/Public/Movies/MoviePlayback.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/MovieDataStream.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StreamedResourceTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioClip, 83)

namespace
{
// Guards every clip's PCM queue: the movie decoder fills it on the main thread while the kit's
// stream thread drains it. Made before main, so a clip loaded at any time finds it.
Mutex s_AudioClipQueueLock;

void RefuseNonLegacy(const AudioClip& clip, const char* function)
{
    char message[256];
    snprintf(message, sizeof(message), "Trying to call %s on non-legacy AudioClip!", function);
    ReportFixedPlace(message, kLogModeError, "", 0, clip.GetInstanceID());
}
} // namespace

// Walks from the kit's sound to its user data, the sound instance, the sample clip and at last the
// AudioClip. Any link may be missing and the answer is then null, so each callback checks for it
// before it touches the clip.
AudioClip* AudioClip::ClipOfSound(FMOD::Sound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    auto* instance = static_cast<SoundHandle::Instance*>(
        SoundUserDataGeneric::OwnerIf(userData, SoundHandle::Instance::UserDataTypeId()));
    SoundClipInterface* clip = instance != nullptr ? instance->GetSampleClip() : nullptr;
    return clip != nullptr ? clip->GetSoundAudioClip() : nullptr;
}

// Serves a read whole or not at all: with fewer bytes queued than asked for, nothing is copied,
// the queue keeps what it has for a later read, and the kit is told FMOD_ERR_NOTREADY.
FMOD_RESULT AudioClip::moviepcmread(FMOD::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    if (clip->m_LegacyData == nullptr)
    {
        RefuseNonLegacy(*clip, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)");
        return FMOD_ERR_FILE_NOTFOUND;
    }
    void* destination = data;
    return clip->GetQueuedAudioData(&destination, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    const AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        RefuseNonLegacy(*clip, "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)");
        return FMOD_ERR_FILE_EOF;
    }
    // The domain and object were stored by SetScriptCallbacks. The read reports FMOD_OK whatever
    // the script did, so only a missing clip or legacy record ends the sound with an error.
    ReadScriptClipSamples(legacy->m_ScriptDomain, legacy->m_ScriptObject, clip->GetInstanceID(), data, length);
    return FMOD_OK;
}

FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subSound, unsigned int position,
    FMOD_TIMEUNIT unit)
{
    (void)subSound;
    (void)unit;
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    const AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        RefuseNonLegacy(*clip, "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned "
                               "int, FMOD_TIMEUNIT)");
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    // The position goes to the script as it came, without a conversion by unit.
    SetScriptClipPosition(legacy->m_ScriptDomain, legacy->m_ScriptObject, static_cast<int32_t>(position));
    return FMOD_OK;
}

// The match is exact and expects no dot: "ogg" gives 14, while "OGG" and ".ogg" give 0, which
// InitStream treats as a type it could not determine.
int32_t GetAudioTypeFromExtension(const char* extension)
{
    struct Row
    {
        const char* extension;
        int32_t type;
    };
    static constexpr Row kTypes[] = {
        {"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12},
    };
    if (extension == nullptr)
        return 0;
    for (const Row& row : kTypes)
    {
        if (strcmp(extension, row.extension) == 0)
            return row.type;
    }
    return 0;
}

bool IsSupportedURLAudioType(int32_t audioType)
{
    // 0 is the unknown type and 13 is what the table above gives for mp2 and mp3; InitStream
    // refuses the same two.
    return audioType != 0 && audioType != 13;
}

AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    if (m_LegacyData != nullptr)
    {
        // A movie outliving its clip must not hand PCM to a freed queue.
        if (MoviePlayback* movie = m_LegacyData->m_MoviePlayback; movie != nullptr && movie->GetAudioClip() == this)
        {
            // Reached only when the movie still points at this clip, so a movie that has since
            // been given another clip keeps it.
            m_LegacyData->m_MoviePlayback = nullptr;
            movie->SetAudioClip(nullptr);
        }
        if (m_LegacyData->m_DownloadStream != nullptr)
            m_LegacyData->m_DownloadStream->Release();
        // The record was built with placement new in EnsureLegacyData, so its destructor is called
        // by hand before the memory goes back under the same label, kMemAudio.
        m_LegacyData->~AudioClipLegacyData();
        FreeMemory(m_LegacyData, kMemAudio);
        m_LegacyData = nullptr;
    }
    // A sound opened while loading and never handed over.
    SoundHandle::Instance::Delete(m_PendingSoundInstance);
}

void AudioClip::ReleaseBeforeDestroy()
{
    // The sound goes first, because a download clip's sound was made from the stream released
    // below. Setting the stream pointer to null then keeps the destructor from releasing it a
    // second time.
    ReleaseSound();
    if (m_LegacyData != nullptr && m_LegacyData->m_DownloadStream != nullptr)
    {
        m_LegacyData->m_DownloadStream->Release();
        m_LegacyData->m_DownloadStream = nullptr;
    }
    Super::ReleaseBeforeDestroy();
}

void AudioClip::ReleaseSound()
{
    // The clip's own handle is dropped even with audio off. The manager is asked to unload only
    // when audio is on and the clip has a stored resource.
    m_Sound.Release();
    if (!IsAudioOff() && HasResource())
        GetAudioManager().GetSoundManager()->UnloadClip(this);
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    // The order of the fields and the places of the Align calls are the layout of the stored data,
    // so changing either makes existing data read wrongly. A PPtrRemapTransfer sees only the base
    // class's fields.
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_LoadType, "m_LoadType");
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
        transfer.Transfer(m_Ambisonic, "m_Ambisonic");
        transfer.Align();
        transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
        transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
        transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
        transfer.Transfer(m_Legacy3D, "m_Legacy3D");
        transfer.Align();
        transfer.Transfer(m_Resource, "m_Resource");
        transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioClip)

void AudioClip::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if (IsAudioOff())
        return;
    // A sound already opened during loading is taken over instead of being loaded again, so this
    // path returns before the preload check below.
    if ((mode & 2) != 0 && m_PendingSoundInstance != nullptr)
    {
        const FMOD_MODE soundMode = CalculateFMODMode();
        m_Sound = GetAudioManager().GetSoundManager()->IntegrateFMODSound(m_PendingSoundInstance, m_Resource,
            GetSoundFlags(soundMode), m_SubsoundIndex, SoundHandleShared::kLoadStateLoadingContainer);
        // The sound manager has the instance now; if the pointer stayed set, the destructor would
        // delete an instance still in use.
        m_PendingSoundInstance = nullptr;
        return;
    }
    // A clip set to stream is not loaded here even when it asks for preloading.
    if (m_PreloadAudioData && m_LoadType != kAudioClipStream)
        LoadSound();
}

void AudioClip::EnsureLegacyData()
{
    // Once the record exists the clip counts as legacy: the getters at the end answer from the
    // live sound instead of the stored fields, and IsReadyToPlay follows other rules. Calling this
    // again keeps the existing record and its settings.
    if (m_LegacyData != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(AudioClipLegacyData), alignof(AudioClipLegacyData), kMemAudio);
    m_LegacyData = new (memory) AudioClipLegacyData();
}

// Returns the sound in two ways. The stored and script branches fill m_Sound themselves and fall
// through to the last return, while the movie and download branches return a new handle; callers
// assign the result to m_Sound, so both end alike. A movie is preferred to a download, and a
// stream source that has neither gets m_Sound as it stands.
SoundHandle AudioClip::CreateSound()
{
    if (IsAudioOff())
        return SoundHandle();
    // Download and movie clips make their sounds through their producers; a stored clip (or a
    // legacy one without a producer) keeps what the sound manager has.
    if (m_LegacyData == nullptr || (!m_LegacyData->m_IsStreamSource && !m_LegacyData->m_IsUserClip))
        AcquireStoredSound();
    else if (m_LegacyData->m_IsStreamSource && m_LegacyData->m_MoviePlayback != nullptr)
        return CreateMovieSound();
    else if (m_LegacyData->m_IsStreamSource && m_LegacyData->m_DownloadStream != nullptr)
        return CreateDownloadSound();
    else if (!m_LegacyData->m_IsStreamSource && m_LegacyData->m_IsUserClip)
        CreateScriptSound();
    return m_Sound;
}

// An empty handle here can simply mean "not yet": LoadSound then answers false, and IsReadyToPlay
// tries again as long as m_SoundPending is not 0.
SoundHandle AudioClip::CreateDownloadSound()
{
    MovieDataStream* stream = m_LegacyData->m_DownloadStream;
    // A clip that is not streamed decodes the whole file at open, which only a finished download has.
    if (!m_LegacyData->m_DownloadIsStream && !stream->IsDone())
        return SoundHandle();
    SoundHandle::Instance* instance = GetAudioManager().CreateUserSound(stream, m_LegacyData->m_AudioType,
        static_cast<FMOD_SOUND_FORMAT>(m_LegacyData->m_Format), m_Frequency, m_Channels, m_LegacyData->m_DownloadIsStream,
        m_LegacyData->m_DownloadIsCompressed, this);
    if (instance == nullptr)
        return SoundHandle();
    return GetAudioManager().GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
}

SoundHandle AudioClip::CreateMovieSound()
{
    FMOD_MODE mode = 0;
    FMOD_CREATESOUNDEXINFO info{};
    // The record is built around moviepcmread, so the sound holds no samples of its own and pulls
    // them from the PCM queue. The rate and channel count must already have been taken from the
    // movie by SetMoviePlayback.
    AudioManager::MakeMovieSoundRecord(this, m_Frequency, m_Channels, &AudioClip::moviepcmread, mode, info);
    SoundHandle handle;
    CheckAudioKitCall(GetAudioManager().GetSoundManager()->CreateSoundInternal(GetName(), mode, &info, handle, 0, this),
        "Modules/Audio/Public/AudioClip", __LINE__,
        "GetSoundManager()->CreateSoundInternal(GetName(), mode, &info, handle, 0, this)");
    return handle;
}

void AudioClip::SetMoviePlayback(MoviePlayback* playback)
{
    // Null only breaks the link: the sound, the queue and the format fields stay as they are. No
    // legacy record is made just to clear a pointer in it.
    if (playback == nullptr)
    {
        if (m_LegacyData != nullptr)
            m_LegacyData->m_MoviePlayback = nullptr;
        return;
    }
    if (IsAudioOff())
        return;
    EnsureLegacyData();
    m_LegacyData->m_MoviePlayback = playback;
    // A clip has one producer at a time, so a movie displaces the download and gives up the
    // reference InitStream took.
    if (m_LegacyData->m_DownloadStream != nullptr)
    {
        m_LegacyData->m_DownloadStream->Release();
        m_LegacyData->m_DownloadStream = nullptr;
    }
    // Movie audio is queued as 16-bit PCM. These fields must be set before the sound is made,
    // since CreateMovieSound describes the sound to the kit with the channel count and rate stored
    // here.
    m_LegacyData->m_Format = FMOD_SOUND_FORMAT_PCM16;
    m_BitsPerSample = 16;
    m_Channels = static_cast<int16_t>(playback->GetMovieAudioChannelCount());
    m_Frequency = playback->GetMovieAudioRate();
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (m_LegacyData == nullptr)
    {
        RefuseNonLegacy(*this, "MoviePlayback* AudioClip::GetMoviePlayback()");
        return nullptr;
    }
    return m_LegacyData->m_MoviePlayback;
}

bool AudioClip::InitMovieStream(MoviePlayback* playback)
{
    SetMoviePlayback(playback);
    // With audio off SetMoviePlayback returns before making the legacy record, so there may be
    // none to fill in.
    if (m_LegacyData == nullptr || playback == nullptr)
        return false;
    m_LegacyData->m_IsStreamSource = true;
    {
        // The queue gets its full capacity before LoadSound makes the sound whose callback reads
        // from it. The lock is let go at the end of this block, so it is not held while the kit
        // opens the sound.
        MutexAutoLock lock(s_AudioClipQueueLock);
        if (m_LegacyData->m_PCMQueue.capacity() < kPCMQueueBytes)
            m_LegacyData->m_PCMQueue.reserve(kPCMQueueBytes);
    }
    return LoadSound();
}

bool AudioClip::IsMovieSoundReady(const MoviePlayback* playback) const
{
    // The movie has to match as well, so a clip that has since been given to another movie answers
    // false to the first one.
    return !IsAudioOff() && m_LegacyData != nullptr && m_LegacyData->m_MoviePlayback == playback && m_Sound.IsValid();
}

bool AudioClip::InitStream(MovieDataStream* stream, const char* url, bool streamed, bool compressed, int32_t audioType)
{
    EnsureLegacyData();
    // Without a stream the call only turns the clip into a legacy one and counts as a success.
    if (stream == nullptr)
        return true;
    const core::string extension = GetPathNameExtension(core::string(url != nullptr ? url : ""));
    // A type given by the caller wins over the extension of the URL, which is consulted only when
    // the type is 0.
    const int32_t type = audioType != 0 ? audioType : GetAudioTypeFromExtension(extension.c_str());
    m_LegacyData->m_AudioType = type;
    char message[1024];
    // An empty message means the type is accepted. Type 21 (xm) is refused when streamed but
    // passes as a full download, while type 13 (mp3) is refused either way. A refusal returns
    // before the stream and its flags are changed.
    message[0] = '\0';
    if (type == 0)
        snprintf(message, sizeof(message), "Unable to determine the audio type from the URL (%s) . Please specify the type.",
            url != nullptr ? url : "");
    else if (streamed && (type == 10 || type == 12 || type == 17 || type == 21))
        snprintf(message, sizeof(message), "%s",
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.");
    else if (type == 13)
        snprintf(message, sizeof(message), "Streaming of '%s' on this platform is not supported", extension.c_str());
    if (message[0] != '\0')
    {
        ReportFixedPlace(message, kLogModeError, "", 0, GetInstanceID());
        return false;
    }
    // The new reference is taken before the old one is dropped; if both are the same stream,
    // releasing first could destroy it.
    stream->AddRef();
    if (m_LegacyData->m_DownloadStream != nullptr)
        m_LegacyData->m_DownloadStream->Release();
    m_LegacyData->m_DownloadStream = stream;
    m_LegacyData->m_IsStreamSource = true;
    m_LegacyData->m_DownloadIsStream = streamed;
    m_LegacyData->m_DownloadIsCompressed = compressed;
    {
        MutexAutoLock lock(s_AudioClipQueueLock);
        if (m_LegacyData->m_PCMQueue.capacity() < kPCMQueueBytes)
            m_LegacyData->m_PCMQueue.reserve(kPCMQueueBytes);
    }
    // The result is ignored on purpose of the return value's meaning: true says the stream was
    // accepted, not that it can play. A clip that must be fully downloaded usually has no sound
    // yet at this point, and IsReadyToPlay can load it later.
    LoadSound();
    return true;
}

// Describes a sound whose samples come from the script callbacks. Its length is in bytes, 4 for
// each float sample: 48000 samples of 2 channels make 384000.
void AudioClip::CreateScriptSound()
{
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = sizeof(exinfo);
    // InitScriptClip held the product to 32 bits.
    exinfo.length = static_cast<unsigned int>(m_LegacyData->m_UserLengthSamples) * 4u * static_cast<unsigned int>(m_Channels);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = static_cast<FMOD_SOUND_FORMAT>(m_LegacyData->m_Format);
    exinfo.suggestedsoundtype = m_LegacyData->m_AudioType;
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    // Both modes share 0x452 and differ in one bit each: 0x80 for a streamed clip, 0x100 for one
    // that is not.
    const FMOD_MODE mode = m_LegacyData->m_UserStream ? 0x4D2u : 0x552u;
    CheckAudioKitCall(GetAudioManager().GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this),
        "Modules/Audio/Public/AudioClip", __LINE__,
        "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)");
}

bool AudioClip::InitScriptClip(const char* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    if (IsAudioOff())
        return false;
    // The kit is told the clip's bytes in 32 bits, and a frame holds at most eight channels.
    char message[256];
    // All checks run before the clip is touched, so a refused call leaves its old sound and
    // settings in place. The product is worked out in 64 bits, where it cannot wrap: 8 channels
    // take 32 bytes a frame, so 134217727 samples still pass and 134217728 are refused.
    message[0] = '\0';
    if (lengthSamples <= 0)
        snprintf(message, sizeof(message), "AudioClip '%s' cannot be created with a length of %d samples; the length must be above 0.",
            name != nullptr ? name : "", lengthSamples);
    else if (channels < 1 || channels > 8)
        snprintf(message, sizeof(message), "AudioClip '%s' cannot be created with %d channels; a clip has 1 to 8 channels.",
            name != nullptr ? name : "", channels);
    else if (static_cast<uint64_t>(lengthSamples) * 4u * static_cast<uint64_t>(channels) > UINT32_MAX)
        snprintf(message, sizeof(message),
            "AudioClip '%s' cannot be created with %d samples of %d channels; its samples would take more than 4 GiB.",
            name != nullptr ? name : "", lengthSamples, channels);
    if (message[0] != '\0')
    {
        ReportFixedPlace(message, kLogModeError, "", 0, GetInstanceID());
        return false;
    }
    EnsureLegacyData();
    Reset();
    // The old sound is let go before the fields that describe it change.
    ReleaseSound();
    m_Frequency = frequency;
    m_Channels = static_cast<int16_t>(channels);
    m_BitsPerSample = 32;
    m_LegacyData->m_IsUserClip = true;
    m_LegacyData->m_UserLengthSamples = lengthSamples;
    m_LegacyData->m_UserStream = stream;
    m_LegacyData->m_Format = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name != nullptr ? name : "");
    // Must come before CreateSound: the read callback takes its domain and object from the legacy
    // record, and the kit may call it as soon as the sound is made.
    SetScriptCallbacks();
    m_Sound = CreateSound();
    return true;
}

void AudioClip::SetScriptCallbacks()
{
    EnsureLegacyData();
    // A player without scripts has no domain: the clip then reads silence.
    const bool scripting = IsThreadInScriptingDomain();
    m_LegacyData->m_ScriptDomain = scripting ? GetCurrentScriptingDomain() : nullptr;
    m_LegacyData->m_ScriptObject = scripting ? GetOrCreateManagedWrapper(this) : nullptr;
}

bool AudioClip::LoadSound()
{
    if (IsAudioOff())
        return false;
    // The old sound is released before the new one is made, so a failed load leaves the clip with
    // no sound rather than with its previous one.
    ReleaseSound();
    m_Sound = CreateSound();
    if (!m_Sound.IsValid())
        return false;
    if (m_LegacyData != nullptr)
        m_LegacyData->m_SoundPending = 0;
    return true;
}

// Adopts a sound that was made elsewhere. The clip's format fields are not set, because the legacy
// record makes the getters read length, channels and rate from the sound itself. With audio off
// the call returns false and does not touch the instance.
bool AudioClip::InitFromSoundInstance(SoundHandle::Instance* instance)
{
    if (IsAudioOff())
        return false;
    EnsureLegacyData();
    ReleaseSound();
    SetScriptCallbacks();
    m_Sound = GetAudioManager().GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
    m_LegacyData->m_SoundPending = 0;
    return true;
}

// More than a query: for a stream source whose sound is still pending, each call tries to load it.
// A stored clip is ready once its sound reports the loaded state, while script clips and legacy
// clips without a stream source are ready at once.
bool AudioClip::IsReadyToPlay()
{
    if (IsAudioOff())
        return false;
    if (m_LegacyData == nullptr)
        return m_Sound.GetLoadState() == SoundHandleShared::kLoadStateLoaded;
    if (!m_LegacyData->m_IsStreamSource || m_LegacyData->m_IsUserClip || m_LegacyData->m_SoundPending == 0)
        return true;
    const bool ready = LoadSound();
    // Any value but 0 makes the next call try again; 0 stops further attempts.
    m_LegacyData->m_SoundPending = ready ? 0 : 3;
    return ready;
}

bool AudioClip::QueueAudioData(const void* data, unsigned int size)
{
    if (m_LegacyData == nullptr)
    {
        RefuseNonLegacy(*this, "bool AudioClip::QueueAudioData(const void*, unsigned int)");
        return false;
    }
    MutexAutoLock lock(s_AudioClipQueueLock);
    dynamic_array<uint8_t>& queue = m_LegacyData->m_PCMQueue;
    const size_t queued = queue.size();
    // The block is taken whole or refused, and a refusal leaves the queue as it was. The sum is
    // made in 64 bits so that a large size cannot wrap. The queue stays below its limit: with
    // kPCMQueueBytes - 100 bytes queued, 99 more fit and 100 do not.
    if (static_cast<uint64_t>(queued) + size >= kPCMQueueBytes)
        return false;
    if (!queue.resize_uninitialized(queued + size, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    if (size != 0)
        memcpy(queue.data() + queued, data, size);
    return true;
}

bool AudioClip::GetQueuedAudioData(void** buffer, unsigned int size)
{
    if (m_LegacyData == nullptr)
    {
        RefuseNonLegacy(*this, "bool AudioClip::GetQueuedAudioData(void**, unsigned int)");
        return false;
    }
    MutexAutoLock lock(s_AudioClipQueueLock);
    dynamic_array<uint8_t>& queue = m_LegacyData->m_PCMQueue;
    if (buffer == nullptr || queue.size() < size)
        return false;
    if (size != 0)
    {
        memcpy(*buffer, queue.data(), size);
        // Closes the gap at the front so that the oldest byte is again at index 0: with 10 bytes
        // queued and 4 taken, the last 6 move down. The ranges can overlap, which memmove allows
        // and memcpy does not.
        memmove(queue.data(), queue.data() + size, queue.size() - size);
        queue.resize_uninitialized(queue.size() - size);
    }
    return true;
}

void AudioClip::ClearQueue()
{
    if (m_LegacyData == nullptr)
    {
        RefuseNonLegacy(*this, "void AudioClip::ClearQueue()");
        return;
    }
    // The lock makes a read that is under way finish its copy before the bytes are dropped.
    MutexAutoLock lock(s_AudioClipQueueLock);
    m_LegacyData->m_PCMQueue.resize_uninitialized(0);
}

size_t AudioClip::GetQueuedByteCount() const
{
    // Unlike the other queue methods this one logs no error for a clip without a legacy record; it
    // just has nothing queued.
    if (m_LegacyData == nullptr)
        return 0;
    MutexAutoLock lock(s_AudioClipQueueLock);
    return m_LegacyData->m_PCMQueue.size();
}

float AudioClip::GetLengthSec() const
{
    // The handle may be empty, so the pointer is tested before use. A legacy clip answers from its
    // sound, 1500 ms giving 1.5, and 0 while it has none; a stored clip, or any clip with audio
    // off, uses the base class's value. The next three getters follow the same rule.
    const SoundHandleAPI* sound = m_Sound.operator->();
    if (m_LegacyData == nullptr || IsAudioOff())
        return Super::GetLengthSec();
    return sound != nullptr ? sound->GetLengthMS() * 0.001f : 0.0f;
}

float AudioClip::GetLengthMS() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    if (m_LegacyData == nullptr || IsAudioOff())
        return Super::GetLengthMS();
    return sound != nullptr ? sound->GetLengthMS() : 0.0f;
}

uint32_t AudioClip::GetSampleCount() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    if (m_LegacyData == nullptr || IsAudioOff())
        return Super::GetSampleCount();
    return sound != nullptr ? sound->GetLengthPCM() : 0;
}

int32_t AudioClip::GetChannelCount() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    if (m_LegacyData == nullptr || IsAudioOff())
        return Super::GetChannelCount();
    return sound != nullptr ? sound->GetNumChannels() : 0;
}

int32_t AudioClip::GetFrequency() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    // Here a legacy clip without a sound falls back to the base class's value, where the other
    // getters answer 0.
    if (m_LegacyData == nullptr || IsAudioOff() || sound == nullptr)
        return Super::GetFrequency();
    return static_cast<int32_t>(sound->GetFrequency());
}

int32_t AudioClip::GetBitsPerSample() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    // Back to the common rule: a legacy clip without a sound reports 0 bits, even if an Init
    // method has already set m_BitsPerSample.
    if (m_LegacyData == nullptr || IsAudioOff())
        return Super::GetBitsPerSample();
    return sound != nullptr ? sound->GetBitsPerSample() : 0;
}
