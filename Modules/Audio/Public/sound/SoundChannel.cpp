/*
 * Plays sounds on FMOD channels through instances that outlive neither their kit channel nor a
 * stop. CreateChannel on a sound's shared instance makes a channel instance and either binds it to
 * a kit channel at once or lists it as pending. Setters write their value into the instance's
 * parameter buffer and pass it on when a kit channel is bound, and SetFMODChannel replays the
 * buffer when binding happens later. Handles hold a counted record instead of the instance, so
 * they answer null once the end callback or Stop has destroyed it.
 */
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Modules/Audio/Public/sound/SoundClipInterface.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr const char* kSoundChannelUnit = "Modules/Audio/Public/sound/SoundChannel";
// Sources are compiled in batches: the macro is this unit's own and is undone at the end.
#define QUELT_SOUND_CHANNEL_CHECKED(call) CheckAudioKitCall((call), kSoundChannelUnit, __LINE__, #call)
// The same, answering the kit's result.
#define QUELT_SOUND_CHANNEL_CALL(call) ReturnSoundChannelResult((call), __LINE__, #call)

// A function instead of a longer macro, so that the kit call is evaluated once and its result can
// be both reported and returned from an expression.
FMOD_RESULT ReturnSoundChannelResult(FMOD_RESULT result, int line, const char* callText)
{
    CheckAudioKitCall(result, kSoundChannelUnit, line, callText);
    return result;
}

// The members an update writes hold its values, bit for bit.
bool SameMembers(const SoundChannelInstance& channel, const SoundChannelUpdate& update)
{
    // Comparing the bits makes a NaN equal to itself, so a NaN in an update does not defeat the
    // comparison, and it keeps 0.0 and -0.0 apart.
    auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    return same(channel.m_Pitch, update.pitch) && same(channel.m_DopplerPitch, update.dopplerPitch) &&
        same(channel.m_Volume, update.volume) && same(channel.m_VolumeScale, update.volumeScale);
}

// Bit for bit, every value an update carries.
bool SameUpdate(const SoundChannelUpdate& a, const SoundChannelUpdate& b)
{
    auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    auto sameVector = [&same](const FMOD_VECTOR& x, const FMOD_VECTOR& y) { return same(x.x, y.x) && same(x.y, y.y) && same(x.z, y.z); };
    const FMOD::ChannelUpdate& x = a.values;
    const FMOD::ChannelUpdate& y = b.values;
    // Values whose field bit is off are compared too; a difference there costs a full apply and
    // nothing else. The frequency and volume inside the kit values are left out because
    // ApplyUpdate overwrites them from pitch and volume when their bits are set.
    return x.fields == y.fields && a.group == b.group && sameVector(x.position, y.position) && sameVector(x.velocity, y.velocity) &&
        same(x.panLevel, y.panLevel) && same(x.spread, y.spread) && same(x.pan, y.pan) && same(x.minDistance, y.minDistance) &&
        same(x.maxDistance, y.maxDistance) && x.reverbRoom == y.reverbRoom && x.mute == y.mute && x.priority == y.priority &&
        same(a.pitch, b.pitch) && same(a.dopplerPitch, b.dopplerPitch) && same(a.volume, b.volume) &&
        same(a.volumeScale, b.volumeScale);
}

// The answer is dropped, so a call from another thread is not turned back here and the caller runs
// on.
void CheckSoundChannelThread(const char* signature)
{
    (void)AudioManager::IsOffMainThread(signature);
}

// Running out of virtual channels and a busy streaming system are warnings, since both can occur
// in normal play; every other result is an error. The clip only supplies the context object of the
// log entry, and 0 stands in when there is none.
void ReportChannelRefusal(FMOD_RESULT result, SoundClipInterface* clip)
{
    char message[256];
    const int32_t context = clip != nullptr ? clip->GetSoundClipInstanceID() : 0;
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        ReportFixedPlace("Ran out of virtual channels. Sound will not be played.", kLogModeWarning, "", 0, context);
    else if (result == FMOD_ERR_NOTREADY)
    {
        snprintf(message, sizeof(message), "Streaming system overload -- deferring playback. FMOD Error: %s",
            AudioKitErrorText(result));
        ReportFixedPlace(message, kLogModeWarning, "", 0, context);
    }
    else
    {
        snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s", AudioKitErrorText(result));
        ReportFixedPlace(message, kLogModeError, "", 0, context);
    }
}
}

// Takes a reference of its own, so the caller keeps whatever reference it already held. A null
// record makes an empty handle.
SoundChannel::SoundChannel(WeakTargetRecord* record) : m_Record(record)
{
    if (m_Record != nullptr)
        m_Record->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Record)
{
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // Self-assignment, two handles to one channel and two empty handles all end here with no
    // change of count.
    if (other.m_Record != m_Record)
    {
        if (other.m_Record != nullptr)
            other.m_Record->Retain();
        if (m_Record != nullptr)
            m_Record->Release();
        m_Record = other.m_Record;
    }
    return *this;
}

// Dropping the last handle does not stop the sound: the instance holds its own reference to the
// record and plays on until its end or Stop.
SoundChannel::~SoundChannel()
{
    if (m_Record != nullptr)
        m_Record->Release();
}

// Answers null for an empty handle and also after the instance was destroyed, because its
// destructor clears the record's target. Callers have to test the result before using it, and
// again after anything that may end the channel.
SoundChannelInstance* SoundChannel::operator->() const
{
    return m_Record != nullptr ? static_cast<SoundChannelInstance*>(m_Record->GetTarget()) : nullptr;
}

SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    // Asks for null instead of a failure, so that running out of memory turns into an empty
    // handle.
    void* memory = AllocateMemory(sizeof(SoundChannelInstance), 16, kMemAudio, kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
    if (memory == nullptr)
        return SoundChannel();
    SoundChannelInstance* channel = new (memory) SoundChannelInstance(handle, paused);
    // Without a record no handle could ever reach the instance, so it is destroyed again and the
    // caller gets an empty handle.
    if (channel->m_Self == nullptr)
    {
        SoundChannelInstance::Delete(channel);
        return SoundChannel();
    }
    // The handle adds its own reference beside the one the instance keeps in m_Self.
    return SoundChannel(channel->m_Self);
}

// The id is looked up once and kept. The kit callback compares it to tell this type's user data
// from that of other owners.
uint32_t SoundChannelInstance::UserDataTypeId()
{
    static const uint32_t id = SoundUserDataGeneric::TypeIdOf("SoundChannelInstance");
    return id;
}

// Counterpart of Create: the object was built by placement new, so the destructor is called by
// hand and the memory goes back under the same label it was allocated with.
void SoundChannelInstance::Delete(SoundChannelInstance* channel)
{
    if (channel == nullptr)
        return;
    channel->~SoundChannelInstance();
    FreeMemory(channel, kMemAudio);
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused) : m_SoundHandle(handle)
{
    m_UserData.typeId = UserDataTypeId();
    // The kit is later given the address of m_UserData, which points back here, so an instance
    // must stay at its address while it is bound.
    m_UserData.owner = this;
    m_UserData.typeName = "SoundChannelInstance";
    m_Paused = paused;
    // The record may come back null; Create checks for that after construction.
    m_Self = WeakTargetRecord::Create(this);
    SoundHandle::Instance* instance = m_SoundHandle.GetInstance();
    // Listing with the manager happens for every instance whose sound has one, bound or still
    // pending.
    if (instance != nullptr && instance->m_Manager != nullptr)
        instance->m_Manager->m_Channels.PushFront(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The effect goes first, while m_FMODChannel still names the channel it has to be taken off.
    ReleaseDSP();
    // The instance may be in the sound's channel list, its pending list and the manager's list. It
    // leaves all three before its memory goes, or the lists would keep nodes inside freed memory.
    m_InstanceNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    // A stream read from a resource: the clip holds the sound only while it plays, so that the
    // stream's kit sound can go once its channel ended.
    if (SoundHandle::Instance* instance = m_SoundHandle.GetInstance())
    {
        // Only a stream with a resource of nonzero size is told to the clip. This has to come
        // before m_SoundHandle is released below, since the mode, the resource and the clip are
        // all read through it.
        if ((instance->GetMode() & FMOD_CREATESTREAM) != 0 && instance->GetResource().m_Size != 0)
        {
            if (SoundClipInterface* clip = instance->GetSampleClip())
                clip->OnSoundStreamChannelEnded(m_SoundHandle);
        }
    }
    if (m_Self != nullptr)
    {
        // Clearing the target makes all remaining handles answer null. The record itself lives on
        // until the last of them lets go.
        m_Self->ClearTarget();
        m_Self->Release();
        m_Self = nullptr;
    }
    m_SoundHandle.Release();
}

// Has three outcomes: an empty handle when the sound cannot play, a pending channel that only
// buffers its settings, or a channel bound to the kit. It may also replace the caller's handle
// with that of a sibling sound, so the caller must use the handle as it stands after the call.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckSoundChannelThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    if (m_LoadState == SoundHandleShared::kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ReportError("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    // Applies only when the sound is flagged for one instance per channel and already has a
    // channel; the first channel uses this instance itself.
    if ((m_Flags & kSoundFlagInstancePerChannel) != 0 && !m_Channels.Empty() && m_Manager != nullptr)
    {
        // A stream plays on one channel at a time: a further channel gets a sound of its own.
        SoundHandle other = m_Manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, GetSampleClip(), true);
        Instance* sibling = other.GetInstance();
        if (sibling == nullptr)
            return SoundChannel();
        // Joins the ring before the load state is looked at, so a sibling that failed to load is
        // disposed as a member of it.
        sibling->JoinSiblingRing(*this);
        if (sibling->m_LoadState == SoundHandleShared::kLoadStateFailed)
        {
            sibling->Dispose();
            return SoundChannel();
        }
        // The caller's handle now names the sibling, and the channel made next holds that sibling
        // too, not the sound first asked for.
        handle = other;
        return sibling->CreateChannel(handle, paused);
    }
    // The sound is still loading. The channel is listed as pending as well as among the sound's
    // channels, so it already counts as a channel in the check above, and its setters store values
    // for the later binding.
    if (m_LoadState != SoundHandleShared::kLoadStateLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        if (SoundChannelInstance* instance = channel.GetInstance())
        {
            m_PendingChannels.PushFront(instance->m_PendingNode);
            m_Channels.PushFront(instance->m_InstanceNode);
        }
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr || m_Manager == nullptr)
        return SoundChannel();
    FMOD::Channel* kitChannel = nullptr;
    // Started paused, so that volume, pitch, position and the other buffered values are in place
    // before anything is heard. SetFMODChannel then sets the pause state the caller asked for.
    FMOD_RESULT result = m_Manager->GetSystem().playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel);
    if (result == FMOD_OK && kitChannel != nullptr)
    {
        instance->SetFMODChannel(kitChannel);
        m_Channels.PushFront(instance->m_InstanceNode);
        return channel;
    }
    // A kit that reports success but hands out no channel is logged as an internal error, and then
    // treated like any other refusal.
    ReportChannelRefusal(result == FMOD_OK ? FMOD_ERR_INTERNAL : result, GetSampleClip());
    // A busy streaming system is the one refusal that keeps the channel: it is listed as pending
    // and marked for another start, and the manager's count of waiting retries goes up.
    if (result == FMOD_ERR_NOTREADY)
    {
        m_PendingChannels.PushFront(instance->m_PendingNode);
        m_Channels.PushFront(instance->m_InstanceNode);
        instance->m_RetryStart = true;
        ++m_Manager->m_PendingRetries;
        return channel;
    }
    // The local handle still holds the record here, so deleting the instance only clears its
    // target.
    SoundChannelInstance::Delete(instance);
    return SoundChannel();
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    CheckSoundChannelThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel*)");
    m_FMODChannel = channel;
    // Passing null just unbinds: the members and buffered values stay for a later binding.
    if (channel == nullptr)
        return;
    FMOD::Channel* fmodchannel = channel;
    // An effect attached while the channel was unbound could not be added then, so it is added
    // now.
    if (m_DSP != nullptr)
        fmodchannel->addDSP(m_DSP, nullptr);
    // The user data is set before the callback, because the callback finds its instance through
    // it.
    QUELT_SOUND_CHANNEL_CHECKED(fmodchannel->setUserData(&m_UserData));
    QUELT_SOUND_CHANNEL_CHECKED(fmodchannel->setCallback(FMODChannelCallback));
    // The sound's own frequency must be read before ApplyBufferedParameters, since UpdatePitch
    // multiplies by it and then overwrites the channel's frequency.
    QUELT_SOUND_CHANNEL_CHECKED(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    // The buffer goes first, and the pause state last, so that a channel that starts running does
    // so with its volume and pitch already set.
    m_Params.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    // The scale counts only while its flag is set: volume 0.5 with scale 0.5 gives 0.25 with the
    // flag and 0.5 without it.
    const float mixVolume = m_Volume * ((m_Flags & kChannelFlagUseVolumeScale) != 0 ? m_VolumeScale : 1.0f);
    QUELT_SOUND_CHANNEL_CHECKED(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    // Both pitches are factors on the frequency read at binding: pitch 1.5 and Doppler pitch 1.0
    // on a 44100 Hz sound give 66150 Hz.
    QUELT_SOUND_CHANNEL_CHECKED(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    QUELT_SOUND_CHANNEL_CHECKED(m_FMODChannel->setPaused(paused));
}

// A channel carries at most one such effect. If there is one already it is returned, whatever kind
// and data are passed. A kind other than the ambisonic decoder has no definition here, so the
// answer is null.
FMOD::DSP* SoundChannelInstance::AttachDSP(int kind, void* data)
{
    CheckSoundChannelThread("FMOD::DSP* SoundChannelInstance::AttachDSP(int, void*)");
    AudioManager* manager = GetAudioManagerPtr();
    if (m_DSP == nullptr && manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        MixerEffectEntry* definition =
            kind == kAudioEffectFlagAmbisonicDecoder ? manager->GetAmbisonicDecoderDefinition(kAudioEffectFlagAmbisonicDecoder)
                                                     : nullptr;
        if (definition != nullptr)
            m_DSP = definition->CreateInstance(*manager->GetFMODSystem(), data, nullptr, nullptr, nullptr);
        // On an unbound channel the effect is only kept, and SetFMODChannel adds it.
        if (m_DSP != nullptr && m_FMODChannel != nullptr)
            m_FMODChannel->addDSP(m_DSP, nullptr);
    }
    return m_DSP;
}

void SoundChannelInstance::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    // Taken off the channel before it is released, so that the channel does not keep a released
    // effect.
    if (m_FMODChannel != nullptr)
        m_FMODChannel->removeDSP(m_DSP);
    m_DSP->release();
    m_DSP = nullptr;
}

// The instance is gone when this returns, so a caller may not touch it afterwards except through a
// handle, which then answers null.
void SoundChannelInstance::Stop()
{
    CheckSoundChannelThread("void SoundChannelInstance::Stop()");
    ReleaseDSP();
    // No kit channel means no end callback, so the instance is deleted directly.
    if (m_FMODChannel == nullptr)
    {
        Delete(this);
        return;
    }
    // The kit tells the end through the callback, which destroys this channel; a kit channel
    // that is gone already tells nothing, so the record is destroyed here.
    WeakTargetRecord* self = m_Self;
    // The callback may delete this instance inside stop(), which drops the instance's own
    // reference to the record. The extra reference keeps the record readable for the test that
    // follows; members must not be read from here on.
    self->Retain();
    QUELT_SOUND_CHANNEL_CHECKED(m_FMODChannel->stop());
    // A target that is still set shows that the callback did not delete the instance.
    if (self->GetTarget() != nullptr)
        Delete(this);
    self->Release();
}

void SoundChannelInstance::Update()
{
    // Only a buffered position is waiting here, such as one SetPositionPCM could not place because
    // the stream was not ready.
    if (m_FMODChannel == nullptr || !m_Params.IsDirty(ParameterBuffer::kDirtyPositionPCM))
        return;
    // The bit is cleared only on success, so a refused position is tried again at the next update.
    // The refusal is not reported, or it could be logged on every update.
    if (m_FMODChannel->setPosition(m_Params.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Params.dirty &= ~ParameterBuffer::kDirtyPositionPCM;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool*)");
    // A pending channel does not count as playing, though its handle is valid.
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return FMOD_OK;
    }
    return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->isPlaying(playing));
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool*)");
    // An unbound channel is heard by no one, so it counts as virtual.
    if (m_FMODChannel == nullptr)
    {
        *isVirtual = true;
        return FMOD_OK;
    }
    return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->isVirtual(isVirtual));
}

// Stores every selected value in the members or the buffer, then sends the kit one combined update
// instead of a call per value. An identical update on an untouched channel skips all of that and
// only asks whether the channel is virtual.
void SoundChannelInstance::ApplyUpdate(const SoundChannelUpdate& update, SoundChannelUpdateResults& results)
{
    CheckSoundChannelThread("void SoundChannelInstance::ApplyUpdate(const SoundChannelUpdate&, SoundChannelUpdateResults&)");
    using Field = FMOD::ChannelUpdate::Field;
    results = SoundChannelUpdateResults{};
    const bool bound = IsBound();
    // The same update again on a channel no one set since changes nothing.
    if (bound && m_AppliedValid && m_FMODChannel->SetCount() == m_AppliedKitSetCount &&
        SameUpdate(update, m_AppliedUpdate) && std::bit_cast<uint32_t>(m_BaseFrequency) == m_AppliedBaseFrequencyBits &&
        m_Flags == m_AppliedFlags && SameMembers(*this, update))
    {
        // Asked even on the short path, because the kit can make a channel virtual or real without
        // anyone setting a value.
        results.isVirtual = QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->isVirtual(&results.virtualAnswer));
        // A channel that cannot be asked is treated as virtual.
        if (results.isVirtual != FMOD_OK)
            results.virtualAnswer = true;
        return;
    }
    const FMOD::ChannelUpdate& values = update.values;
    const uint32_t fields = values.fields;
    auto has = [fields](uint32_t field) { return (fields & field) != 0; };
    if (has(SoundChannelUpdate::kGroup))
    {
        m_Params.group = update.group;
        m_Params.Flag(ParameterBuffer::kDirtyGroup, bound);
        // The group goes through a call of its own and has its own result, apart from the results
        // of the combined update.
        if (bound)
            results.group = QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setChannelGroup(update.group));
    }
    // The kit hears the values the single setters pass it.
    FMOD::ChannelUpdate kit = values;
    // The group bit belongs to this layer, so it is removed before the kit reads the mask.
    kit.fields &= ~SoundChannelUpdate::kGroup;
    if (has(Field::kAttributes))
    {
        m_Params.pos = values.position;
        m_Params.vel = values.velocity;
        m_Params.Flag(ParameterBuffer::kDirty3DAttributes, bound);
    }
    if (has(Field::kPanLevel))
    {
        m_Params.panlevel = values.panLevel;
        m_Params.Flag(ParameterBuffer::kDirtyPanLevel, bound);
        // The buffer keeps the value as given and only the kit's copy is limited: 1.5 stays 1.5 in
        // m_Params and is sent as 1.0.
        kit.panLevel = std::clamp(values.panLevel, 0.0f, 1.0f);
    }
    if (has(Field::kSpread))
    {
        m_Params.spread = values.spread;
        m_Params.Flag(ParameterBuffer::kDirtySpread, bound);
        kit.spread = std::clamp(values.spread, 0.0f, 360.0f);
    }
    if (has(Field::kPan))
    {
        m_Params.pan = values.pan;
        m_Params.Flag(ParameterBuffer::kDirtyPan, bound);
    }
    if (has(Field::kMinMaxDistance))
    {
        m_Params.minDist = values.minDistance;
        m_Params.maxDist = values.maxDistance;
        m_Params.Flag(ParameterBuffer::kDirtyDistances, bound);
        // The NaN test is needed because std::max(NaN, 0.0f) returns its first argument, the NaN.
        // The maximum is then raised to at least the minimum: 5 and 2 are sent as 5 and 5.
        kit.minDistance = std::isnan(values.minDistance) ? 0.0f : std::max(values.minDistance, 0.0f);
        kit.maxDistance = std::max(values.maxDistance, kit.minDistance);
    }
    if (has(Field::kReverbRoom))
    {
        // Only the room changes; the other reverb properties in the buffer keep their values.
        m_Params.reverbproperties.Room = values.reverbRoom;
        m_Params.Flag(ParameterBuffer::kDirtyReverb, bound);
    }
    if (has(Field::kFrequency))
    {
        // Pitch and volume have no dirty flag. When a channel is bound, UpdatePitch and
        // UpdateVolume work them out afresh from these members.
        m_Pitch = update.pitch;
        m_DopplerPitch = update.dopplerPitch;
        kit.frequency = m_Pitch * m_DopplerPitch * m_BaseFrequency;
    }
    if (has(Field::kVolume))
    {
        m_Volume = update.volume;
        m_VolumeScale = update.volumeScale;
        kit.volume = m_Volume * ((m_Flags & kChannelFlagUseVolumeScale) != 0 ? m_VolumeScale : 1.0f);
    }
    if (has(Field::kMute))
    {
        m_Params.mute = values.mute;
        m_Params.Flag(ParameterBuffer::kDirtyMute, bound);
    }
    if (has(Field::kPriority))
    {
        m_Params.priority = values.priority;
        m_Params.Flag(ParameterBuffer::kDirtyPriority, bound);
    }
    // Unbound, the values are stored for the replay and the results stay at their defaults.
    if (!bound)
        return;
    // Cleared before the kit is called, so that an update refused in part cannot be taken for an
    // applied one next time.
    m_AppliedValid = false;
    const FMOD_RESULT applied = m_FMODChannel->ApplyUpdate(kit, results.fields);
    if (applied != FMOD_OK)
    {
        // The texts of the single calls, by field bit; a room the kit cannot take is a channel it
        // cannot read the properties of.
        static constexpr const char* kCallTexts[FMOD::ChannelUpdate::kFieldCount] = {
            "m_FMODChannel->set3DAttributes(pos, vel)",
            "m_FMODChannel->set3DPanLevel(panlevel)",
            "m_FMODChannel->set3DSpread(spread)",
            "m_FMODChannel->setPan(pan)",
            "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)",
            "m_FMODChannel->getReverbProperties(reverbproperties)",
            "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)",
            "m_FMODChannel->setVolume(mixVolume)",
            "m_FMODChannel->setMute(mute)",
            "m_FMODChannel->setPriority(priority)",
        };
        // Each field is checked with its own result, so the log names the values that were
        // refused.
        for (int field = 0; field < FMOD::ChannelUpdate::kFieldCount; ++field)
            CheckAudioKitCall(results.fields.result[field], kSoundChannelUnit, __LINE__, kCallTexts[field]);
    }
    // The bit's position is the index into the results: a bit value of 32 gives index 5. After
    // success the full properties are read back, so the buffer matches what the channel holds.
    if (has(Field::kReverbRoom) && results.fields.result[std::countr_zero(static_cast<uint32_t>(Field::kReverbRoom))] == FMOD_OK)
        m_FMODChannel->getReverbProperties(&m_Params.reverbproperties);
    if (applied == FMOD_OK && results.group == FMOD_OK)
    {
        // Refusals are not kept: they are reported again with the next update.
        m_AppliedUpdate = update;
        // Taken after all the sets above. A set made on the kit channel later changes the count,
        // and the next identical update is then applied in full.
        m_AppliedKitSetCount = m_FMODChannel->SetCount();
        m_AppliedBaseFrequencyBits = std::bit_cast<uint32_t>(m_BaseFrequency);
        // The flags are part of the comparison because they decide whether the volume scale
        // counts.
        m_AppliedFlags = m_Flags;
        m_AppliedValid = true;
    }
    results.isVirtual = QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->isVirtual(&results.virtualAnswer));
    if (results.isVirtual != FMOD_OK)
        results.virtualAnswer = true;
}

void SoundChannelInstance::RefreshConeOrientation(int32_t key)
{
    // Writes the channel's own orientation back to it once for each change of key; a repeated key
    // does nothing.
    if (key != m_ConeReapplyKey && m_FMODChannel != nullptr)
    {
        FMOD_VECTOR vec{};
        QUELT_SOUND_CHANNEL_CHECKED(m_FMODChannel->get3DConeOrientation(&vec));
        QUELT_SOUND_CHANNEL_CHECKED(m_FMODChannel->set3DConeOrientation(&vec));
    }
    m_ConeReapplyKey = key;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type,
    void* data1, void* data2)
{
    (void)data1;
    (void)data2;
    void* userData = nullptr;
    // Without readable user data there is no instance to find, and the kit is still answered with
    // success.
    if (!QUELT_SOUND_CHANNEL_CHECKED(fmodchannel->getUserData((void**)&userData)))
        return FMOD_OK;
    // Gives null when the user data is missing or carries another type's id, so only this type's
    // own channels are handled.
    SoundChannelInstance* owner =
        static_cast<SoundChannelInstance*>(SoundUserDataGeneric::OwnerIf(userData, UserDataTypeId()));
    if (owner == nullptr || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // The user data lives inside the instance, so the kit's pointer to it is cleared before the
    // instance is deleted.
    QUELT_SOUND_CHANNEL_CHECKED(fmodchannel->setUserData(NULL));
    Delete(owner);
    return FMOD_OK;
}

// The buffered setters: the value is kept in every case; bound, the call goes to the kit at once
// and its flags are cleared, unbound the flags wait for the replay.

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR*, const FMOD_VECTOR*)");
    // Either vector may be null. That half then keeps its buffered value and its flag, which is
    // why position and velocity are flagged apart.
    if (pos != nullptr)
    {
        m_Params.pos = *pos;
        m_Params.Flag(ParameterBuffer::kDirtyPos, IsBound());
    }
    if (vel != nullptr)
    {
        m_Params.vel = *vel;
        m_Params.Flag(ParameterBuffer::kDirtyVel, IsBound());
    }
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->set3DAttributes(pos, vel)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR*)");
    // A null orientation is ignored and reported as success; the buffer is left as it was.
    if (orientation == nullptr)
        return FMOD_OK;
    m_Params.orientation = *orientation;
    m_Params.Flag(ParameterBuffer::kDirtyOrientation, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->set3DConeOrientation(orientation)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::set3DConeSettings(float, float, float)");
    m_Params.insideconeangle = insideconeangle;
    m_Params.outsideconeangle = outsideconeangle;
    m_Params.outsidevolume = outsidevolume;
    m_Params.Flag(ParameterBuffer::kDirtyConeSettings, IsBound());
    return IsBound()
        ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume))
        : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float min, float max)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Params.minDist = min;
    m_Params.maxDist = max;
    m_Params.Flag(ParameterBuffer::kDirtyDistances, IsBound());
    if (!IsBound())
        return FMOD_OK;
    // The same limits as in ApplyUpdate: NaN or a negative minimum becomes 0, and the maximum is
    // never sent below the minimum.
    const float minDist = std::isnan(min) ? 0.0f : std::max(min, 0.0f);
    const float maxDist = std::max(max, minDist);
    return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Params.panlevel = level;
    m_Params.Flag(ParameterBuffer::kDirtyPanLevel, IsBound());
    if (!IsBound())
        return FMOD_OK;
    // Limited for the kit only; the buffer above keeps the level as given.
    const float panlevel = std::clamp(level, 0.0f, 1.0f);
    return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->set3DPanLevel(panlevel));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Params.spread = angle;
    m_Params.Flag(ParameterBuffer::kDirtySpread, IsBound());
    if (!IsBound())
        return FMOD_OK;
    // An angle of 400 is sent as 360, while the buffer keeps 400.
    const float spread = std::clamp(angle, 0.0f, 360.0f);
    return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->set3DSpread(spread));
}

FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK)");
    m_Params.callback = callback;
    m_Params.Flag(ParameterBuffer::kDirtyCallback, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setCallback(callback)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup*)");
    m_Params.group = group;
    m_Params.Flag(ParameterBuffer::kDirtyGroup, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setChannelGroup(group)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, UInt32, UInt32)");
    // The type is used as an index into the buffered delay arrays, so one outside the range is
    // refused before anything is stored.
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    m_Params.delayhi[delaytype] = delayhi;
    m_Params.delaylo[delaytype] = delaylo;
    m_Params.Flag(ParameterBuffer::DelayBits(delaytype), IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setDelay(delaytype, delayhi, delaylo)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Params.mute = mute;
    m_Params.Flag(ParameterBuffer::kDirtyMute, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setMute(mute)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Params.pan = pan;
    m_Params.Flag(ParameterBuffer::kDirtyPan, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setPan(pan)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Params.priority = priority;
    m_Params.Flag(ParameterBuffer::kDirtyPriority, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setPriority(priority)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES*)");
    // Null changes nothing and counts as success, unlike in getReverbProperties, where it is an
    // invalid parameter.
    if (reverbproperties == nullptr)
        return FMOD_OK;
    m_Params.reverbproperties = *reverbproperties;
    m_Params.Flag(ParameterBuffer::kDirtyReverb, IsBound());
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setReverbProperties(reverbproperties)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Params.loop = loop;
    m_Params.Flag(ParameterBuffer::kDirtyLoop, IsBound());
    // The kit has no plain loop switch here, so the choice is sent as a channel mode.
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF))
                     : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t samples)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(UInt32)");
    m_Params.position_pcm = samples;
    m_Params.Flag(ParameterBuffer::kDirtyPositionPCM, IsBound());
    if (!IsBound())
        return FMOD_OK;
    FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
    // A stream that is not ready yet cannot seek. The flag is raised again as if the channel were
    // unbound, and Update tries the stored position later.
    if (result == FMOD_ERR_NOTREADY)
        m_Params.Flag(ParameterBuffer::kDirtyPositionPCM, false);
    else
        QUELT_SOUND_CHANNEL_CHECKED(result);
    // Success is returned in every case: a position that has to wait is not an error for the
    // caller, and other failures have been reported above.
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const
{
    // Answers from the buffer even when bound, so it gives the values last passed to setDelay and
    // does not ask the kit.
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, UInt32*, UInt32*) const");
    if (delaytype < FMOD_DELAYTYPE_END_MS || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    // Either half may be null when the caller does not need it.
    if (delayhi != nullptr)
        *delayhi = m_Params.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Params.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR*)");
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *orientation = m_Params.orientation;
    // The buffered orientation is written first and is the answer for an unbound channel; a bound
    // one lets the kit overwrite it.
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->get3DConeOrientation(orientation)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*)");
    if (reverbproperties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Params.reverbproperties;
    // Works like get3DConeOrientation: the buffered copy first, then the kit's own values when
    // bound.
    return IsBound() ? QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->getReverbProperties(reverbproperties)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::GetPositionPCM(uint32_t* position_pcm)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::GetPositionPCM(UInt32*)");
    if (position_pcm == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // An unbound channel answers with the position it is to start from.
    if (!IsBound())
    {
        *position_pcm = m_Params.position_pcm;
        return FMOD_OK;
    }
    return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM));
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(uint32_t* position_ms)
{
    CheckSoundChannelThread("FMOD_RESULT SoundChannelInstance::GetPositionMS(UInt32*)");
    if (position_ms == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (IsBound())
        return QUELT_SOUND_CHANNEL_CALL(m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS));
    *position_ms = 0;
    // No position is waiting, so the channel would start at the beginning and 0 is the answer.
    if (!m_Params.IsDirty(ParameterBuffer::kDirtyPositionPCM))
        return FMOD_OK;
    const SoundHandleAPI* sound = m_SoundHandle.operator->();
    // A missing sound is folded into frequency 0, so the one test below covers both and also
    // prevents a division by zero. Otherwise samples become milliseconds: 22050 samples at 44100
    // Hz give 500.
    const float frequency = sound != nullptr ? sound->GetFrequency() : 0.0f;
    if (frequency == 0.0f)
        return FMOD_ERR_NOTREADY;
    *position_ms = static_cast<uint32_t>(static_cast<float>(m_Params.position_pcm) * 1000.0f / frequency);
    return FMOD_OK;
}

#undef QUELT_SOUND_CHANNEL_CALL
#undef QUELT_SOUND_CHANNEL_CHECKED
