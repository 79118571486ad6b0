// How a source starts, stops, pauses and positions its sound: the main channel, its one-shots, the
// scheduled start the manager's next update sets on the DSP clock, and the pause bookkeeping that
// keeps scheduled starts and ends in step with the music across a listener or player pause.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Movies/MoviePlayback.h"
#include "Modules/Audio/Public/AudioFilterChain.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingDomain.h"

namespace
{
// Passed with __LINE__ to the kit-call checks below, so that a refused call can be traced to its
// place.
constexpr const char* kSourceUnit = "Modules/Audio/Public/AudioSource";

// Once this holds, the callers use the manager and its kit system without testing either again.
// Play and PlayOneShot return without a warning when it does not.
bool IsAudioRunning(const AudioManager* manager)
{
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}

void WarnAbout(const AudioSource& source, const char* message)
{
    ReportFixedPlace(message, kLogModeWarning, "", 0, source.GetInstanceID());
}

// A DSP clock from a script time: refused (with a warning) when the product cannot be a clock.
bool ClockForScriptTime(double rate, double time, uint64_t& samples)
{
    // A negative time counts as 0. NaN fails the comparison and would become 0 too, which is why
    // the time itself is tested for being finite below.
    const double product = rate * (time > 0.0 ? time : 0.0);
    // The limit lies just under 2^64 (about 1.845e19), so the cast below cannot overflow. Written
    // as a negated "less than", the test also refuses a product that is NaN.
    if (!std::isfinite(time) || !(product < 1.8e19))
    {
        ReportWarning("A scheduled time that is not a finite number of seconds within the DSP clock's range was ignored.");
        return false;
    }
    // Fractions of a sample are cut off: 2.5 s at 48000 Hz gives 120000, and 0.00001 s at 44100 Hz
    // gives 0.
    samples = static_cast<uint64_t>(product);
    return true;
}
} // namespace

// Counterpart of the placement new in PlayOneShot: the destructor runs by hand and the memory goes
// back under the label it was allocated with. A plain delete would not match that allocation.
void AudioSource::FreeOneShot(OneShot* oneShot)
{
    oneShot->~OneShot();
    FreeMemory(oneShot, kMemAudio);
}

FMOD::ChannelGroup* AudioSource::TargetGroup() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // A mixer group wins over both switches; they choose an output just for a source that has
    // none.
    if (FMOD::ChannelGroup* group = MixerGroupTarget(); group != nullptr)
        return group;
    // Bypassing the listener's effects and ignoring its volume choose one of the four groups.
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume();
}

bool AudioSource::ApplyToChannel(SoundChannel& channel, float volumeScale, bool lent)
{
    using Field = FMOD::ChannelUpdate::Field;
    SoundChannelInstance* instance = channel.GetInstance();
    // An ended channel counts as virtual, so it does not by itself make the source look audible.
    if (instance == nullptr)
        return true;
    SoundChannelUpdate update;
    FMOD::ChannelUpdate& values = update.values;
    // Every channel plays into the dry group; a source without groups yet goes to its output.
    if (!lent && (update.group = m_DryGroup != nullptr ? m_DryGroup : TargetGroup()) != nullptr)
        values.fields |= SoundChannelUpdate::kGroup;
    // The record of the last update, all of it in one kit call. A spatializer plug-in (or a
    // channel's ambisonic decoder) takes the distance, the panning and the reverb send over: the
    // kit's own are neutral then.
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    FMOD::DSP* decoder = instance->GetDSP();
    // A factor of 1 leaves the distance to the plug-in or decoder; otherwise it would be applied
    // twice. The relaxed store suffices for a value that stands alone, with no other data
    // published through it.
    instance->m_DistanceAttenuation.store(spatialized || (decoder != nullptr && m_SpatializerData != nullptr) ? 1.0f : m_Cache.attenuation,
        std::memory_order_relaxed);
    // The decoder's plug-in may replace the attenuation through its callback. Its answer is taken
    // when the callback returns 0 and the value is finite, and is then held to 0-1; in the other
    // cases the source's own attenuation stays.
    if (decoder != nullptr && m_AmbisonicData != nullptr)
    {
        float attenuation = m_Cache.attenuation;
        void* userData = nullptr;
        float replaced = attenuation;
        if (m_AmbisonicData->record.distanceAttenuation != nullptr && decoder->getUserData(&userData) == FMOD_OK &&
            userData != nullptr &&
            m_AmbisonicData->record.distanceAttenuation(static_cast<AudioEffectState*>(userData), m_Cache.distance, attenuation,
                &replaced) == 0 &&
            std::isfinite(replaced))
            attenuation = std::clamp(replaced, 0.0f, 1.0f);
        // The spatial blend decides how much of the attenuation counts: attenuation 0.25 at blend
        // 0.5 gives (0.25 - 1) * 0.5 + 1 = 0.625, while blend 0 gives 1, a sound that distance
        // does not weaken.
        instance->m_EffectGain = (attenuation - 1.0f) * m_AmbisonicData->record.spatialBlend + 1.0f;
    }
    // The flags name the values this record carries. Spread is missing here because it is added
    // below just for a channel that the kit places itself.
    values.fields |= Field::kAttributes | Field::kPanLevel | Field::kPan | Field::kMinMaxDistance | Field::kReverbRoom |
        Field::kFrequency | Field::kVolume | Field::kMute | Field::kPriority;
    values.position = FMOD_VECTOR{m_Cache.position.x, m_Cache.position.y, m_Cache.position.z};
    values.velocity = FMOD_VECTOR{m_Cache.velocity.x, m_Cache.velocity.y, m_Cache.velocity.z};
    const bool neutralPlacement = m_SpatializerDSP != nullptr || decoder != nullptr;
    if (neutralPlacement)
    {
        values.panLevel = 0.0f;
        values.pan = 0.0f;
    }
    else
    {
        values.fields |= Field::kSpread;
        values.panLevel = m_Cache.spatialBlendLevel;
        values.spread = m_Cache.spread;
        values.pan = m_Cache.stereoPan;
    }
    // The real placement goes into the plug-in's block, since the kit was given neutral values
    // above.
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData[kSpatializerDataSpatialBlend] = m_Cache.spatialBlendLevel;
        m_SpatializerData[kSpatializerDataSpread] = m_Cache.spread;
        m_SpatializerData[kSpatializerDataStereoPan] = m_Cache.stereoPan;
    }
    if (m_AmbisonicData != nullptr)
    {
        m_AmbisonicData->record.spatialBlend = m_Cache.spatialBlendLevel;
        m_AmbisonicData->record.spread = m_Cache.spread;
        m_AmbisonicData->record.stereoPan = m_Cache.stereoPan;
    }
    values.minDistance = m_Cache.minDistance;
    values.maxDistance = m_Cache.maxDistance;
    // -10000 millibels is 100 dB down, in effect no send from the kit. The plug-in gets the
    // reverb-zone mix itself further down.
    values.reverbRoom = m_SpatializerData != nullptr || m_AmbisonicData != nullptr ? -10000 : m_Cache.reverbRoom;
    update.dopplerPitch = m_Cache.dopplerPitch;
    update.pitch = m_Pitch;
    // A changed spatializer set-up makes the kit take the channel's 3D state afresh.
    instance->RefreshConeOrientation(static_cast<int32_t>(m_SpatializerChangeCount));
    // A decoded channel carries its distance gain in the volume: volume 0.8 with the gain 0.625
    // from above gives 0.5.
    update.volume = decoder != nullptr && m_AmbisonicData != nullptr ? m_Cache.volume * instance->m_EffectGain : m_Cache.volume;
    update.volumeScale = volumeScale;
    if (lent)
    {
        // The lender's weight stays the volume; the source's volume scales it.
        instance->m_Flags |= kChannelFlagUseVolumeScale;
        // The order matters: the scale must take the source's volume before the next line
        // overwrites it with the channel's own. With source volume 0.5, volumeScale 1 and a
        // channel volume of 0.8, the scale becomes 0.5 and the volume stays 0.8.
        update.volumeScale = update.volume * volumeScale;
        update.volume = instance->m_Volume;
    }
    values.mute = m_Cache.mute;
    values.priority = m_Cache.priority;
    SoundChannelUpdateResults results;
    // One refused setting does not hide the others: the results come back per field, found by the
    // bit position of the field's flag, so a flag of value 8 has its result at index 3.
    instance->ApplyUpdate(update, results);
    // The failures are named by the calls the record stands for.
    auto result = [&results](Field field) { return results.fields.result[std::countr_zero(static_cast<uint32_t>(field))]; };
    CheckAudioKitCall(results.group, kSourceUnit, __LINE__, "channel->setChannelGroup(group)");
    if (neutralPlacement)
    {
        CheckAudioKitCall(result(Field::kPanLevel), kSourceUnit, __LINE__, "channel.set3DPanLevel(0.0f)");
        CheckAudioKitCall(result(Field::kPan), kSourceUnit, __LINE__, "channel.setPan(0.0f)");
    }
    else
    {
        CheckAudioKitCall(result(Field::kPanLevel), kSourceUnit, __LINE__, "channel.set3DPanLevel(cache.spatialBlendLevel)");
        CheckAudioKitCall(result(Field::kSpread), kSourceUnit, __LINE__, "channel.set3DSpread(cache.spread)");
        CheckAudioKitCall(result(Field::kPan), kSourceUnit, __LINE__, "channel.setPan(cache.stereoPan)");
    }
    CheckAudioKitCall(result(Field::kMinMaxDistance), kSourceUnit, __LINE__,
        "channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance)");
    // The mix is handed on once the kit has accepted the reverb setting; after a refusal the
    // plug-in and the decoder keep their previous mix.
    if (CheckAudioKitCall(result(Field::kReverbRoom), kSourceUnit, __LINE__, "channel.getReverbProperties(&props)"))
    {
        if (m_SpatializerData != nullptr)
            m_SpatializerData[kSpatializerDataReverbZoneMix] = m_Cache.reverbZoneMix;
        if (m_AmbisonicData != nullptr)
            m_AmbisonicData->record.reverbZoneMix = m_Cache.reverbZoneMix;
    }
    CheckAudioKitCall(result(Field::kPriority), kSourceUnit, __LINE__, "channel.setPriority(cache.priority)");
    CheckAudioKitCall(results.isVirtual, kSourceUnit, __LINE__, "channel->isVirtual(&isVirtual)");
    return results.virtualAnswer;
}

void AudioSource::InvokeScriptsOnPlay()
{
    // Managed code can be entered just from a thread that belongs to the scripting domain.
    // Elsewhere the sound still plays and the scripts are not told.
    if (!IsThreadInScriptingDomain())
        return;
    if (ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(this))
        InvokeAudioSourcePlay(wrapper);
}

// Every check that can refuse comes before the first change to the source's playback. After that a
// paused main channel is resumed, or a running one is stopped and a new one built, configured and
// queued; the sound itself is let go in StartScheduled, on the manager's update.
void AudioSource::Play(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!IsAudioRunning(manager))
        return;
    if (!IsAddedToManager())
    {
        WarnAbout(*this, "Can not play a disabled audio source");
        return;
    }
    // A time that cannot become a clock changes nothing.
    uint64_t unused = 0;
    // Just the check matters here, the clock is worked out later in StartScheduled. The absolute
    // value is tested because a negative time is a delay: -2 must fit the clock as 2 seconds does.
    if (!ClockForScriptTime(manager->GetOutputSampleRate(), std::fabs(time), unused))
        return;
    AudioClip* clip = GetClip();
    if (clip != nullptr && clip->GetLoadState() == SoundHandleShared::kLoadStateNone)
        clip->LoadAudioData();
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        // A paused main channel resumes where it is, with its schedule.
        if (instance->m_Paused)
        {
            // Settings changed during the pause reach the channel before it is heard again. `time`
            // is not used on this path.
            ApplyToChannel(m_Channel, 1.0f);
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // A main channel that is still running is replaced, not overlapped; one-shots go on.
        Stop(false);
    }
    // After the stop, which takes the filters out when nothing else plays.
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        WarnAbout(*this, "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                         "attenuation, and SetSpatializerFloat script calls may not work as expected.");
    // Must follow the stop above and come before the channel is made, because ApplyToChannel puts
    // the channel into the dry group created here.
    SetupGroups();
    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        // A movie's clip: the movie's clock follows this channel.
        if (const AudioClipLegacyData* legacy = clip->GetLegacyData(); legacy != nullptr && legacy->m_MoviePlayback != nullptr)
            legacy->m_MoviePlayback->SetMovieAudioChannel(m_Channel);
    }
    else if (!PlayGenerator())
        return;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        // The decoder has to be attached before ApplyToChannel, which looks at the channel's unit
        // to decide between neutral and real placement.
        if (clip != nullptr && clip->m_Ambisonic)
            ApplyAmbisonicDecoder(m_Channel);
        // Refreshed now so that the channel begins with the source's present position and
        // settings, not those of the last update.
        UpdateCache();
        ApplyToChannel(m_Channel, 1.0f);
        instance->SetLoop(m_Loop);
        m_Paused = false;
        // A position set while nothing played takes effect here: SetTimeSamples(22050) followed by
        // Play starts at sample 22050.
        instance->SetPositionPCM(m_SamplePosition);
        // Kept as the script gave it; StartScheduled turns it into a clock. Until then
        // UpdatePauseState sees the source as scheduled and holds the main channel.
        m_ScheduledTime = time;
        manager->ScheduleSource(*this);
    }
    // Told last, when the source already reports itself as playing. A source with neither clip nor
    // filters gets here too, without a channel.
    InvokeScriptsOnPlay();
}

void AudioSource::StartScheduled(uint64_t now)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || !m_Channel.IsValid())
        return;
    // A time of 0 sets no delay, so the channel starts as soon as it is unpaused. The same happens
    // when no start clock can be computed.
    if (m_ScheduledTime != 0.0)
    {
        uint64_t clock = 0;
        if (manager->ComputeScheduledStartClock(m_ScheduledTime, now, clock))
            SetChannelDelay(FMOD_DELAYTYPE_DSPCLOCK_START, clock);
    }
    // This lets the channel run, provided the manager no longer counts the source as scheduled;
    // while it does, UpdatePauseState keeps the main channel paused.
    UpdatePauseState();
}

void AudioSource::SetChannelDelay(FMOD_DELAYTYPE type, uint64_t clock)
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    // The kit takes the 64-bit clock as two halves, high one first: 4294967301 is passed as 1 and
    // 5.
    instance->setDelay(type, static_cast<uint32_t>(clock >> 32), static_cast<uint32_t>(clock & 0xFFFFFFFFu));
    if (type == FMOD_DELAYTYPE_DSPCLOCK_START)
    {
        // Remembered because UpdatePauseState must set the delay again, moved on, when a manager's
        // pause ends.
        m_HasScheduledStart = true;
        m_ScheduledStartClock = clock;
    }
    else
    {
        m_HasScheduledEnd = true;
        m_ScheduledEndClock = clock;
    }
}

bool AudioSource::PlayGenerator()
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    if (gameObject == nullptr || manager == nullptr || manager->GetFMODSystem() == nullptr)
        return false;
    dynamic_array<AudioFilterChainEntry> chain(kMemTempAlloc);
    CollectAudioFilterChain(*gameObject, true, chain);
    // Nothing to play is no failure: the play still counts for the scripts.
    if (chain.empty())
        return true;
    // Only the first filter is considered: a script filter that stands behind a built-in one is
    // not found, and the play is refused with the warning below.
    FMOD::DSP* dsp = chain[0].dsp;
    void* userData = nullptr;
    // User data marks a script filter, and the cast below relies on it: a unit carrying any other
    // kind of user data would be misread as a ScriptAudioFilter.
    dsp->getUserData(&userData);
    if (userData == nullptr)
    {
        char message[512];
        snprintf(message, sizeof(message),
            "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
            gameObject->GetName());
        ReportFixedPlace(message, kLogModeWarning, "", 0, 0);
        return false;
    }
    auto* filter = static_cast<ScriptAudioFilter*>(userData);
    if (filter->GetListener() != nullptr)
    {
        WarnAbout(*this, "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                         "instantiated separately, the custom script DSP filter components may only be used by either the "
                         "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
                         "remains connected to this.");
        return false;
    }
    // Ties filter and source together both ways; StopChannels undoes both links.
    filter->SetPlayingSource(this);
    m_PlayingDSP = dsp;
    // SetupGroups may have linked the unit into the wet group as a filter. It leaves that place
    // before it becomes the channel's sound.
    CheckAudioKitCall(dsp->remove(), kSourceUnit, __LINE__, "m_PlayingDSP->remove()");
    FMOD::System* system = manager->GetFMODSystem();
    FMOD::Channel* kitChannel = nullptr;
    // Started paused (the third argument), so that nothing is heard before Play has applied the
    // settings and the schedule.
    const FMOD_RESULT played = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &kitChannel);
    if (played == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarnAbout(*this, "Ran out of virtual channels. Sound will not be played.");
        return false;
    }
    if (played != FMOD_OK || kitChannel == nullptr)
    {
        char message[256];
        snprintf(message, sizeof(message), "Sound could not be played. FMOD Error: %s", AudioKitErrorText(played));
        ReportFixedPlace(message, kLogModeError, "", 0, GetInstanceID());
        return false;
    }
    // The 3D mode is what lets the distance, spread and pan level from ApplyToChannel act on a
    // generator.
    CheckAudioKitCall(kitChannel->setMode(FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE), kSourceUnit, __LINE__,
        "fmodChannel->setMode(mode)");
    int rate = 0;
    CheckAudioKitCall(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), kSourceUnit, __LINE__,
        "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    // At the mixer's own rate the generator yields one sample per output sample at pitch 1, with
    // no resampling.
    CheckAudioKitCall(kitChannel->setFrequency(static_cast<float>(rate)), kSourceUnit, __LINE__, "fmodChannel->setFrequency(samplerate)");
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    // The wrapper has no sound handle, just the kit's channel. If no wrapper instance could be
    // made, nothing would hold the channel, so it is stopped.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetFMODChannel(kitChannel);
    else
        kitChannel->stop();
    return m_Channel.IsValid();
}

// Unlike Play, this neither touches an existing main channel nor waits for the manager's update:
// the sound starts at the end of the call, and several can overlap.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!IsAudioRunning(manager))
        return;
    if (!IsAddedToManager())
    {
        WarnAbout(*this, "Can not play a disabled audio source");
        return;
    }
    if (clip.GetLoadState() == SoundHandleShared::kLoadStateNone)
        clip.LoadAudioData();
    if (clip.m_Ambisonic && m_Spatialize)
        WarnAbout(*this, "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                         "attenuation, and SetSpatializerFloat script calls will not work as expected.");
    SetupGroups();
    SoundChannel channel = clip.CreateChannel(true, 0);
    if (!channel.IsValid())
        return;
    if (clip.m_Ambisonic)
        ApplyAmbisonicDecoder(channel);
    UpdateCache();
    ApplyToChannel(channel, volumeScale);
    // A looping one-shot would not end, so DropEndedOneShots would keep it until the source is
    // stopped.
    channel->SetLoop(false);
    // Allocation may return null here, and then the channel is stopped and the sound dropped, as
    // no entry would exist to update or stop it later.
    void* memory = AllocateMemory(sizeof(OneShot), alignof(OneShot), kMemAudio, kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
    if (memory == nullptr)
    {
        channel->Stop();
        return;
    }
    // The scale is stored beside the channel so that later updates can apply the same loudness
    // again.
    m_OneShots.push_back(new (memory) OneShot{channel, volumeScale});
    manager->AddAudioSource(*this);
    // The flag belongs to the whole source, so a main channel held by Pause runs on as well.
    m_Paused = false;
    UpdatePauseState();
    InvokeScriptsOnPlay();
}

void AudioSource::StopChannels(bool stopOneShots)
{
    // Forgotten first, so that the end of a later pause does not shift a delay that belonged to
    // this sound.
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
    m_Channel = SoundChannel();
    // The script filter's unit is unlinked but not released here. Clearing its playing source ends
    // the tie made in PlayGenerator.
    if (m_PlayingDSP != nullptr)
    {
        CheckAudioKitCall(m_PlayingDSP->remove(), kSourceUnit, __LINE__, "m_PlayingDSP->remove()");
        void* filter = nullptr;
        if (CheckAudioKitCall(m_PlayingDSP->getUserData(&filter), kSourceUnit, __LINE__, "m_PlayingDSP->getUserData((void**)&filter)") &&
            filter != nullptr)
            static_cast<ScriptAudioFilter*>(filter)->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
    }
    if (stopOneShots)
    {
        for (OneShot* oneShot : m_OneShots)
        {
            if (SoundChannelInstance* instance = oneShot->channel.GetInstance())
                instance->Stop();
            FreeOneShot(oneShot);
        }
        m_OneShots.clear();
    }
}

void AudioSource::Stop(bool stopOneShots)
{
    StopChannels(stopOneShots);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // One-shots and sample providers still sound through the filters, so these leave the graph
    // when both lists are empty. Otherwise just a pending start is withdrawn: Stop(false) with one
    // one-shot ringing keeps the chain.
    if (m_OneShots.empty() && m_SampleProviders.empty())
        ReleaseFilterChain();
    else if (manager->IsSourceScheduled(*this))
        manager->RemoveAudioSource(*this);
}

void AudioSource::DropEndedOneShots()
{
    // Compacts the list in place and in order: [A, ended B, C] becomes [A, C] with `kept` 2.
    // `kept` cannot pass `index`, so no unread entry is overwritten and the resize can just
    // shrink.
    size_t kept = 0;
    for (size_t index = 0; index < m_OneShots.size(); ++index)
    {
        if (m_OneShots[index]->channel.IsValid())
            m_OneShots[kept++] = m_OneShots[index];
        else
            FreeOneShot(m_OneShots[index]);
    }
    m_OneShots.resize_uninitialized(kept);
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    bool paused = m_Paused;
    if (manager->ShouldChannelBePaused(m_IgnoreListenerPause))
    {
        // 0 means that no manager's pause is being timed. Repeated calls during one pause
        // therefore keep the first clock and the full length is measured at its end.
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
        paused = true;
    }
    else if (m_PauseStartClock != 0)
    {
        // A scheduled start or end keeps its distance from the music across the pause.
        const uint64_t span = manager->GetDSPClock() - m_PauseStartClock;
        // Paused at clock 48000 and resumed at 96000, a start set for 100000 moves to 148000.
        // SetChannelDelay stores the new clock, so a further pause adds to it.
        if (m_HasScheduledStart)
            SetChannelDelay(FMOD_DELAYTYPE_DSPCLOCK_START, m_ScheduledStartClock + span);
        if (m_HasScheduledEnd)
            SetChannelDelay(FMOD_DELAYTYPE_DSPCLOCK_END, m_ScheduledEndClock + span);
        // Must be cleared, or the next call would shift the schedule again by the same pause.
        m_PauseStartClock = 0;
    }
    // A channel still waiting on the manager's update starts only from there.
    const bool waiting = manager->IsSourceScheduled(*this);
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        // Waiting concerns the main channel alone; one-shots have no schedule and follow just the
        // two pauses.
        instance->m_Paused = paused || waiting;
        instance->UpdatePauseState();
    }
    for (OneShot* oneShot : m_OneShots)
    {
        if (SoundChannelInstance* instance = oneShot->channel.GetInstance())
        {
            instance->m_Paused = paused;
            instance->UpdatePauseState();
        }
    }
}

bool AudioSource::IsPlaying() const
{
    const AudioManager* manager = GetAudioManagerPtr();
    // A scheduled source counts as playing before its channel runs, and so does one with one-shots
    // left. When the source is paused, the answer comes from the main channel below.
    if (!m_Paused && ((manager != nullptr && manager->IsSourceScheduled(*this)) || !m_OneShots.empty()))
        return true;
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr || instance->m_Paused)
        return false;
    bool playing = false;
    // A pending channel counts as playing even though the kit does not report it so.
    return (instance->isPlaying(&playing) == FMOD_OK && playing) || instance->IsPending();
}

void AudioSource::SetScheduledStartTime(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    uint64_t samples = 0;
    if (manager == nullptr || !m_Channel.IsValid() || !ClockForScriptTime(manager->GetOutputSampleRate(), time, samples))
        return;
    // The kit's clock ran on through earlier pauses, so their ticks are added: 10 s at 48000 Hz
    // with 96000 paused ticks gives 576000. A negative time is not a delay here, as it is in Play,
    // but counts as 0.
    SetChannelDelay(FMOD_DELAYTYPE_DSPCLOCK_START, samples + manager->GetAccumulatedPauseTicks());
}

void AudioSource::SetScheduledEndTime(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    uint64_t samples = 0;
    if (manager == nullptr || !m_Channel.IsValid() || !ClockForScriptTime(manager->GetOutputSampleRate(), time, samples))
        return;
    SetChannelDelay(FMOD_DELAYTYPE_DSPCLOCK_END, samples + manager->GetAccumulatedPauseTicks());
}

uint32_t AudioSource::GetTimeSamples() const
{
    uint32_t position = m_SamplePosition;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        // A failed query may have changed `position`, so the stored value is put back.
        if (instance->GetPositionPCM(&position) != FMOD_OK)
            position = m_SamplePosition;
    }
    return position;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetPositionPCM(samples);
    // Kept even without a channel, since the next Play starts from it.
    m_SamplePosition = samples;
}

float AudioSource::GetTime() const
{
    // Scripts read this every frame: a source without a clip resolves nothing, and the clip's
    // rate (a query of its sound) is asked once.
    if (m_AudioClip.m_InstanceID == 0)
        return 0.0f;
    const AudioClip* clip = GetClip();
    const int32_t frequency = clip != nullptr ? clip->GetFrequency() : 0;
    // A rate of 0 would divide by zero below; a source without a live channel reports 0, whatever
    // position is stored.
    if (frequency <= 0 || !m_Channel.IsValid())
        return 0.0f;
    // 66150 samples at 44100 Hz give 1.5 s. A float holds whole numbers exactly up to 16777216,
    // about 380 s at that rate; GetTimeSamples stays exact beyond it.
    return static_cast<float>(GetTimeSamples()) / static_cast<float>(frequency);
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* clip = GetClip();
    if (clip == nullptr)
    {
        m_SamplePosition = 0;
        return;
    }
    uint64_t samples = 0;
    if (!ClockForScriptTime(clip->GetFrequency(), seconds, samples) || samples > UINT32_MAX)
    {
        // `samples` is still 0 when ClockForScriptTime refused and warned itself, so each failure
        // is reported once.
        if (samples > UINT32_MAX)
            ReportWarning("A play position beyond the clip's sample range was ignored.");
        return;
    }
    SetTimeSamples(static_cast<uint32_t>(samples));
}

void AudioSource::SetPitch(float pitch)
{
    const AudioClip* clip = GetClip();
    if (std::isinf(pitch))
    {
        WarnAbout(*this, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
        return;
    }
    if (std::isnan(pitch))
    {
        WarnAbout(*this, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
        return;
    }
    // Negative pitch plays backwards, which needs samples that can be read in reverse order;
    // compressed data that is decoded during playback does not offer that.
    if (clip != nullptr && pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->GetLoadType() != kAudioClipDecompressOnLoad)
    {
        WarnAbout(*this, "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                         "supported for AudioClips which are stored in an uncompressed format or will be decompressed "
                         "at load time.");
        return;
    }
    m_Pitch = pitch;
    // Live channels follow at once instead of at the next update. Lent channels are not touched
    // here; they receive m_Pitch through ApplyToChannel.
    auto setPitch = [pitch](SoundChannel& channel) {
        if (SoundChannelInstance* instance = channel.GetInstance())
        {
            instance->m_Pitch = pitch;
            instance->UpdatePitch();
        }
    };
    setPitch(m_Channel);
    for (OneShot* oneShot : m_OneShots)
        setPitch(oneShot->channel);
}
