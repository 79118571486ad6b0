/*
 * Keeps one kit channel in step with a clip playable's local time. Changes of time, speed and
 * delay only raise flags; OnUpdateFMOD compares the wanted playing state with m_Started and, on a
 * difference or a raised flag, calls StartPlayback, which makes a channel or re-arms the one it
 * has on the DSP clock. AdvanceLocalTime counts the same delays down in local time. The handle can
 * be empty at any moment, so the instance is fetched again and tested before use.
 */
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"

#include <cmath>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"

namespace
{
constexpr const char* kClipKitUnit = "Modules/Audio/Public/Director/AudioClipPlayable";

void ClipKit(FMOD_RESULT result, int line, const char* text)
{
    CheckAudioKitCall(result, kClipKitUnit, line, text);
}

// The kit's setDelay takes a 64-bit clock as two 32-bit halves: 4294967301 splits into high 1 and
// low 5.
uint32_t Quelt_HiWord(uint64_t clock) { return uint32_t(clock >> 32); }
uint32_t Quelt_LoWord(uint64_t clock) { return uint32_t(clock); }
} // namespace

// Without a bound runtime there is no class table to ask (native tests, a player without scripts).
ScriptingClassPtr AudioClipPlayable::GetScriptClass() const
{
    return IsManagedRuntimeBound() ? GetAudioModuleScriptingClasses().audioClipPlayable : nullptr;
}

bool AudioClipPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test matters: without a bound runtime GetScriptClass gives null, and a null class
    // would otherwise match it.
    if (klass != nullptr && klass == GetScriptClass())
        return true;
    return AudioPlayable::IsOfType(klass);
}

void AudioClipPlayable::PrepareFrame(const PlayableTraversalContext& context)
{
    // A traversal without frame data counts as normal speed.
    const float speed = context.m_FrameData != nullptr ? context.m_FrameData->m_EffectiveSpeed : 1.0f;
    // StartPlayback divides the delays by the speed, so a real change has to re-arm them; the
    // tolerance keeps float noise from doing so every frame.
    if (std::fabs(speed - m_Speed) > 1e-6f)
    {
        m_Speed = speed;
        m_Dirty = true;
    }
    AudioPlayable::PrepareFrame(context);
}

void AudioClipPlayable::SetTime(double time)
{
    // Makes the next playing update stop the old channel, since StartPlayback works out a position
    // only when it has no channel.
    m_SeekRequested = true;
    AudioPlayable::SetTime(time);
}

void AudioClipPlayable::StopChannel()
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->Stop();
}

void AudioClipPlayable::OnPauseChanged(bool paused)
{
    // Resuming needs no work here: the pause cleared m_Started, so the next playing update sees a
    // change and starts again.
    if (!paused)
        return;
    StopChannel();
    m_Started = false;
}

void AudioClipPlayable::OnPlayStateChanged(int32_t state)
{
    // State 0 is the one OnRefreshFMOD maps to a paused channel.
    if (m_Started && state == 0)
    {
        StopChannel();
        m_Started = false;
    }
}

void AudioClipPlayable::ReleaseKitObjects()
{
    // The channel goes with its sound; the next frame that plays starts a fresh one.
    StopChannel();
    m_Started = false;
    // The base lets go of the channel group, so the channel is stopped first.
    AudioPlayable::ReleaseKitObjects();
}

void AudioClipPlayable::ReleaseScriptInstance()
{
    StopChannel();
    AudioPlayable::ReleaseScriptInstance();
}

// The pause delay cuts the step first, then the start delay eats into what is left. With a pause
// delay of 0.04, a start delay of 0.03 and a step of 0.05, the step becomes 0.04, local time moves
// by 0.01 and the playable pauses.
void AudioClipPlayable::AdvanceLocalTime(double delta)
{
    if (IsTimeSetExplicitly())
    {
        // The base leaves a time set from outside where it is and clears the flag.
        AudioPlayable::AdvanceLocalTime(0.0);
        // Neither delay is counted down on such a frame.
        return;
    }
    bool pauseNow = false;
    if (m_PauseDelay > 0.0)
    {
        // A step that lands exactly on the delay already pauses.
        if (m_PauseDelay - delta <= 0.0)
        {
            delta = m_PauseDelay;
            m_PauseDelay = 0.0;
            pauseNow = true;
        }
        else
            m_PauseDelay -= delta;
    }
    if (m_StartDelay > 0.0)
    {
        if (m_StartDelay - delta < 0.0)
        {
            delta -= m_StartDelay;
            m_StartDelay = 0.0;
        }
        else
        {
            // The whole step falls inside the delay, so local time stands still.
            m_StartDelay -= delta;
            delta = 0.0;
        }
    }
    // Time moves before the state changes, so the playable stops exactly at its pause point.
    AudioPlayable::AdvanceLocalTime(delta);
    if (pauseNow)
        SetPlayState(0);
}

bool AudioClipPlayable::ConnectInput(Playable* source, int32_t port)
{
    (void)source;
    (void)port;
    // A leaf takes no inputs, so every connection is refused.
    return false;
}

void AudioClipPlayable::OnRefreshFMOD(FMOD::System* system)
{
    (void)system;
    // A live channel has to follow the playable into its newly assigned group.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->setChannelGroup(m_ChannelGroup);
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        instance->m_Paused = GetPlayState() == 0;
        instance->UpdatePauseState();
    }
}

void AudioClipPlayable::OnUpdateFMOD(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
    uint32_t sampleRate)
{
    (void)system;
    // m_Started holds the state handed in by the previous update, so this is true only on a start
    // or stop edge.
    const bool changed = playing != m_Started;
    if (playing)
    {
        if (changed || m_Dirty || m_SeekRequested)
        {
            if (m_SeekRequested)
                StopChannel();
            StartPlayback(dspClock, sampleRate);
        }
    }
    else if (changed)
    {
        // The channel is given an end on the DSP clock instead of being stopped at once, so it
        // ends at this frame's clock.
        if (SoundChannelInstance* instance = m_Channel.GetInstance())
            ClipKit(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Quelt_HiWord(dspClock), Quelt_LoWord(dspClock)), 240,
                "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Quelt_HiWord(dspClock), Quelt_LoWord(dspClock))");
    }
    // The flags are used up whether or not StartPlayback made a channel; after this only a change
    // of state, a dirty mark or a seek leads to another call.
    m_Started = playing;
    m_SeekRequested = false;
    m_Dirty = false;

    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    if (target != nullptr)
    {
        // With a source, the channel is handed over and the pan and reverb settings below are left
        // alone.
        target->AddChannelForUpdate(m_Channel);
        return;
    }
    ClipKit(instance->set3DPanLevel(0.0f), 318, "m_Channel->set3DPanLevel(0.0f)");
    ClipKit(instance->setPan(0.0f), 319, "m_Channel->setPan(0.0f)");
    FMOD_REVERB_CHANNELPROPERTIES props{};
    // Read first so that only Room changes and the other reverb properties keep their values.
    ClipKit(instance->getReverbProperties(&props), 322, "m_Channel->getReverbProperties(&props)");
    props.Room = -10000;
    ClipKit(instance->setReverbProperties(&props), 324, "m_Channel->setReverbProperties(&props)");
}

void AudioClipPlayable::StartPlayback(uint64_t dspClock, uint32_t sampleRate)
{
    if (m_Clip == 0)
        return;
    // The clip is held by instance ID and looked up at each start; an ID that gives no clip ends
    // the start here.
    AudioClip* clip = static_cast<AudioClip*>(ResolveReferenceOfClass(m_Clip, AudioClip::GetClassTypeRecord()));
    if (clip == nullptr)
        return;
    double startDelay = m_StartDelay;
    double pauseDelay = m_PauseDelay;
    // Delays are in local time, the DSP clock runs in output time: at speed 2 a delay of 1.0
    // becomes 0.5 s. Speeds near zero or below are left out of the division.
    if (m_Speed > 1e-5f && std::fabs(m_Speed - 1.0f) > 1e-6f)
    {
        startDelay /= m_Speed;
        pauseDelay /= m_Speed;
    }
    if (m_Channel.GetInstance() == nullptr)
    {
        // The length of 2048 output samples, about 0.0427 s at 48000 Hz; a zero rate must not
        // reach the division.
        const double blockTime = sampleRate == 0 ? 0.0 : 2048.0 / double(sampleRate);
        const double frequency = double(clip->GetFrequency());
        // Truncated to 64 bits, kept to the low 32; a negative or huge product lands on a defined value.
        const auto truncate = [](double value) -> uint32_t {
            // Written as a negation so that a NaN also gives 0.
            if (!(value > 0.0))
                return 0;
            return value >= 18446744073709551615.0 ? UINT32_MAX : uint32_t(uint64_t(value));
        };
        // A start delay shorter than the block time skips the difference. A 44100 Hz clip at time
        // 1.0 with no delay and 48000 Hz output starts at 44100 + 1881 = 45981.
        uint32_t totalSeekPCM = truncate(frequency * GetTime());
        if (blockTime > startDelay)
            totalSeekPCM += truncate(frequency * (blockTime - startDelay));
        const uint32_t length = clip->GetSampleCount();
        if (totalSeekPCM > length)
        {
            // Past the end an unlooped clip gets no channel. A looped one wraps, 45981 in a clip
            // of 44100 samples giving 1881; the length test keeps zero out of the modulo.
            if (!m_Looped || length == 0)
                return;
            totalSeekPCM %= length;
        }
        m_Channel = clip->CreateChannel(true, 0);
        if (SoundChannelInstance* instance = m_Channel.GetInstance())
        {
            instance->m_Pitch = m_Speed;
            instance->UpdatePitch();
        }
        SoundChannelInstance* instance = m_Channel.GetInstance();
        // A missing instance is passed on as an invalid handle, so a failed creation goes through
        // the same check as a kit error.
        ClipKit(instance == nullptr ? FMOD_ERR_INVALID_HANDLE : instance->SetPositionPCM(totalSeekPCM), 196,
            "m_Channel.SetPositionPCM(totalSeekPCM)");
        ClipKit(instance == nullptr ? FMOD_ERR_INVALID_HANDLE : instance->setChannelGroup(m_ChannelGroup), 197,
            "m_Channel.setChannelGroup(m_ChannelGroup)");
        ClipKit(instance == nullptr ? FMOD_ERR_INVALID_HANDLE : instance->SetLoop(m_Looped), 198,
            "m_Channel.SetLoop(m_Looped)");
    }
    // Reached with a new channel or a kept one; a kept one gets only its delays and pause state
    // renewed, not a new position.
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return;
    if (startDelay > 0.0)
    {
        // At clock 96000 and 48000 Hz a delay of 0.5 s starts the channel at 120000.
        const uint64_t startSampleAbsolute = dspClock + SecondsToSamples(sampleRate, startDelay);
        ClipKit(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Quelt_HiWord(startSampleAbsolute), Quelt_LoWord(startSampleAbsolute)),
            204,
            "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Quelt_HiWord(startSampleAbsolute), "
            "Quelt_LoWord(startSampleAbsolute))");
    }
    if (pauseDelay > 0.0)
    {
        // Counted from the same clock as the start, not from the end of the start delay.
        const uint64_t pauseSampleAbsolute = dspClock + SecondsToSamples(sampleRate, pauseDelay);
        ClipKit(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Quelt_HiWord(pauseSampleAbsolute), Quelt_LoWord(pauseSampleAbsolute)),
            221,
            "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Quelt_HiWord(pauseSampleAbsolute), "
            "Quelt_LoWord(pauseSampleAbsolute))");
    }
    // Lifted last, once position, group, loop and delays are in place.
    instance->m_Paused = false;
    instance->UpdatePauseState();
}

void AudioClipPlayable::OnApplyWeight(float weight)
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        instance->m_Volume = weight;
        instance->UpdateVolume();
    }
}

void AudioClipPlayable::SetClip(AudioClip* clip)
{
    StopChannel();
    // An ID of 0 stands for no clip and makes StartPlayback return early.
    m_Clip = clip != nullptr ? clip->GetInstanceID() : 0;
}

void AudioClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    // A live channel changes at once; a later one gets m_Looped from StartPlayback.
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        instance->SetLoop(looped);
}

bool AudioClipPlayable::GetIsPlaying() const
{
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return false;
    // Stays false if the kit call fails without writing a result.
    bool playing = false;
    instance->isPlaying(&playing);
    return playing;
}

void AudioClipPlayable::SetStartDelay(double delay)
{
    // A NaN differs from everything, itself included.
    if (!(delay == m_StartDelay))
        m_Dirty = true;
    // The dirty mark makes the next playing update re-arm the channel with the new delay.
    m_StartDelay = delay;
}

void AudioClipPlayable::SetPauseDelay(double delay)
{
    // The same NaN-proof comparison as for the start delay.
    if (!(delay == m_PauseDelay))
        m_Dirty = true;
    m_PauseDelay = delay;
}
