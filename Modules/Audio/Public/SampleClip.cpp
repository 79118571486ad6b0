/*
 * Connects a stored clip to the sound manager. The clip's settings are turned into an FMOD mode, a
 * shared handle is fetched with it, and channels are created from that handle. The sound is
 * fetched by LoadAudioData or on the first CreateChannel, and dropped by UnloadAudioData. Calls
 * that change the clip at run time enter it in the manager's list of modified clips, and
 * RevertModifications takes it out and reloads the stored state. Methods that need the manager
 * test IsAudioOff before they reach for it.
 */
#include "Modules/Audio/Public/SampleClip.h"

#include <cstdio>
#include <type_traits>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(SampleClip, 271)

namespace
{
constexpr const char* kSampleClipUnit = "Modules/Audio/Public/AudioClip";
}

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_WeakSelf(WeakTargetRecord::Create(static_cast<SoundClipInterface*>(this)))
{
}

SampleClip::~SampleClip()
{
    if (m_WeakSelf != nullptr)
    {
        // The target is cleared before the release, because others may still hold the record and
        // must find no clip in it. After ReleaseBeforeDestroy the pointer is already null and this
        // block is skipped.
        m_WeakSelf->ClearTarget();
        m_WeakSelf->Release();
        m_WeakSelf = nullptr;
    }
}

void SampleClip::ReleaseBeforeDestroy()
{
    // Leaves the list first, so the sound manager cannot reach a clip that is being torn down.
    m_ModifiedListNode.Unlink();
    if (m_WeakSelf != nullptr)
    {
        m_WeakSelf->ClearTarget();
        m_WeakSelf->Release();
        m_WeakSelf = nullptr;
    }
    Super::ReleaseBeforeDestroy();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SampleClip)

bool SampleClip::IsAudioOff()
{
    const AudioManager* manager = GetAudioManagerPtr();
    // The order matters: the manager pointer is tested before it is used. A false result therefore
    // guarantees callers both a manager and a sound manager.
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetSoundManager() == nullptr;
}

FMOD_MODE SampleClip::CalculateFMODMode() const
{
    const uint32_t format = static_cast<uint32_t>(m_CompressionFormat);
    const bool hardware = format <= 8 && (format == 4 || format == 5 || format == 8);
    FMOD_MODE mode = (hardware ? FMOD_HARDWARE : FMOD_SOFTWARE) | FMOD_LOOP_NORMAL | FMOD_3D;
    if (m_IsTrackerFormat)
    {
        // Tracker files never get FMOD_NONBLOCKING, even when background loading is set; they load
        // in the calling thread and only log the error.
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            ReportFixedPlace("At present background loading of tracked music files is not supported and will therefore "
                             "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                             "when the scene is initialized.",
                kLogModeError, "", 0, GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // More than two channels in a compressed format cannot be decoded per channel while playing.
    const bool manyCompressed = m_Channels > 2 && m_CompressionFormat != 0;
    switch (m_LoadType)
    {
    case kAudioClipDecompressOnLoad: mode |= FMOD_CREATESAMPLE; break;
    case kAudioClipCompressedSample: mode |= manyCompressed ? FMOD_CREATESTREAM : FMOD_CREATECOMPRESSEDSAMPLE; break;
    // Short mono or stereo clips are held in memory instead of streamed: 0.3 seconds of stereo
    // becomes a compressed sample, while 0.3 seconds with six channels still streams.
    case kAudioClipStream:
        if (m_Channels > 2)
            mode |= FMOD_CREATESTREAM;
        else
            mode |= m_Length < 0.5f ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESTREAM;
        break;
    default: break;
    }
    return mode;
}

uint32_t SampleClip::GetSoundFlags(FMOD_MODE mode) const
{
    // An FMOD stream can play on only one channel at a time, so each channel needs an instance of
    // its own. Tracker files kept as compressed samples are treated the same way.
    const bool perChannel =
        (m_IsTrackerFormat && m_LoadType == kAudioClipCompressedSample) || (mode & FMOD_CREATESTREAM) != 0;
    return perChannel ? kSoundFlagInstancePerChannel : 0;
}

void SampleClip::AcquireStoredSound()
{
    if (IsAudioOff() || !HasResource())
        return;
    const FMOD_MODE mode = CalculateFMODMode();
    AudioManager& manager = GetAudioManager();
    m_Sound = manager.GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, mode, GetSoundFlags(mode), this, false);
    // A bank of a codec the kit has no decoder for stays silent; the clip says why, once.
    const int codec = manager.GetFMODSystem()->getLastRefusedBankCodec();
    // CreateChannel comes back here on every play while the handle is invalid, and the flag keeps
    // the message from repeating each time.
    if (!m_Sound.IsValid() && codec != 0 && !m_ReportedUndecodableCodec)
    {
        m_ReportedUndecodableCodec = true;
        char message[512];
        snprintf(message, sizeof(message),
            "The sound bank of clip '%s' uses the %s codec, which this player cannot decode; the clip plays no sound",
            GetName(), SoundBankCodecName(codec));
        ReportFixedPlace(message, kLogModeError, "", 0, GetInstanceID());
    }
}

const char* SoundBankCodecName(int codec)
{
    switch (codec)
    {
    case FMOD_SOUND_FORMAT_PCM24: return "PCM24";
    case FMOD_SOUND_FORMAT_PCM32: return "PCM32";
    case FMOD_SOUND_FORMAT_VAG: return "VAG";
    case FMOD_SOUND_FORMAT_MPEG: return "MPEG";
    case FMOD_SOUND_FORMAT_VORBIS: return "Vorbis";
    default: return "unknown";
    }
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioOff())
        return SoundChannel();
    // Loads on first use, so a clip that was never loaded or was unloaded can still play.
    if (!m_Sound.IsValid() && HasResource())
        AcquireStoredSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 means no scheduling. FMOD takes the 64-bit clock as two halves: 4294967298
    // is passed as high 1 and low 2.
    if (channel.IsValid() && startTime != 0)
        CheckAudioKitCall(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(startTime >> 32),
                              static_cast<uint32_t>(startTime)),
            kSampleClipUnit, __LINE__,
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Quelt_HiWord(startTime), Quelt_LoWord(startTime))");
    return channel;
}

bool SampleClip::LoadAudioData()
{
    // True is returned with audio off and also when no sound could be acquired, so the result does
    // not prove that data is there; GetLoadState tells.
    if (IsAudioOff())
        return true;
    AcquireStoredSound();
    // A clip not set to preload now differs from its stored state, so it is registered.
    // UnloadAudioData registers in the opposite case, when a preloaded clip loses its data.
    if (!m_PreloadAudioData)
        GetAudioManager().GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

void SampleClip::RevertModifications()
{
    // Unlinked before the persistence test, so a clip made at run time leaves the list too, though
    // it has nothing on disk to reload.
    m_ModifiedListNode.Unlink();
    if (!IsPersistent())
        return;
    if (StoredObjectManager* manager = GetStoredObjectManager())
        manager->ReloadFromDisk(*this);
}

bool SampleClip::UnloadAudioData()
{
    if (IsAudioOff())
        return true;
    // The state is taken before the release, as the handle no longer refers to the sound
    // afterwards. A failed load counts as finished and gives no warning.
    const SoundHandleShared::LoadState state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandleShared::kLoadStateLoaded && state != SoundHandleShared::kLoadStateFailed)
        ReportFixedPlace("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                         "some scripts may be doing too many dynamic load/unload operations which will negatively "
                         "affect performance.",
            kLogModeWarning, "", 0, GetInstanceID());
    m_Sound.Release();
    SoundManager& sounds = *GetAudioManager().GetSoundManager();
    sounds.UnloadClip(this);
    if (m_PreloadAudioData)
        sounds.RegisterModifiedClip(this);
    return true;
}

SoundHandleShared::LoadState SampleClip::GetLoadState() const
{
    return IsAudioOff() ? SoundHandleShared::kLoadStateNone : m_Sound.GetLoadState();
}

bool SampleClip::SetData(const float* samples, int count, int offset)
{
    SoundHandleAPI* sound = m_Sound.operator->();
    // Negative values are refused before the casts below, where -1 would become 4294967295.
    if (IsAudioOff() || sound == nullptr || count < 0 || offset < 0)
        return false;
    if (!sound->SetData(samples, static_cast<unsigned int>(count), static_cast<unsigned int>(offset)))
        return false;
    // Registered only after the write succeeded, so a refused write does not mark the clip as
    // modified.
    GetAudioManager().GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::GetData(float* samples, int count, int offset) const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    if (IsAudioOff() || sound == nullptr || count < 0 || offset < 0)
        return false;
    return sound->GetData(samples, static_cast<unsigned int>(count), static_cast<unsigned int>(offset));
}

void SampleClip::ReleaseSoundIfCurrent(const SoundHandle& handle)
{
    // A clip that has since taken another sound keeps it; only the handle named by the caller is
    // dropped.
    if (m_Sound == handle)
        m_Sound.Release();
}

uint32_t SampleClip::GetSampleCount() const
{
    // Stored values: a negative, huge or NaN product answers what fits instead of wrapping.
    const double samples = static_cast<double>(m_Frequency) * static_cast<double>(m_Length);
    // Written as a negated comparison because NaN fails every ordering test, so it ends here
    // together with zero and negative products.
    if (!(samples > 0.0))
        return 0;
    // Converting a double beyond the 32-bit range is undefined, hence the cap. Otherwise the
    // fraction is cut off: 44100 Hz for 2.5 seconds gives 110250.
    return samples >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(samples);
}

uint32_t SampleClip::GetMemorySize() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    // Answers 0 both with audio off and with no sound loaded, so 0 does not tell the two apart.
    return IsAudioOff() || sound == nullptr ? 0 : sound->GetMemoryInfo(true);
}

int SampleClip::GetMusicChannelCount() const
{
    const SoundHandleAPI* sound = m_Sound.operator->();
    return IsAudioOff() || sound == nullptr ? 0 : sound->GetMusicChannelCount();
}
