#pragma once
// A leaf of an audio graph that plays one AudioClip, keeping the kit channel in step with the
// playable's local time: a start seeks to the sample the time names and starts on the DSP clock,
// honouring start and pause delays to the sample; a stop ends the channel at the frame's clock.
// Its weight is the channel's volume, its speed the channel's pitch. Main thread.
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

class AudioClip;

class AudioClipPlayable final : public AudioPlayable
{
public:
    AudioClipPlayable() = default;
    ~AudioClipPlayable() override = default;

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void PrepareFrame(const PlayableTraversalContext& context) override;
    void SetTime(double time) override;
    void OnPauseChanged(bool paused) override;
    void OnPlayStateChanged(int32_t state) override;
    void ReleaseScriptInstance() override;
    void AdvanceLocalTime(double delta) override;
    bool ConnectInput(Playable* source, int32_t port) override;

    void OnRefreshFMOD(FMOD::System* system) override;
    void OnUpdateFMOD(FMOD::System* system, AudioSource* target, bool playing, uint64_t dspClock,
        uint32_t sampleRate) override;
    void OnApplyWeight(float weight) override;
    void ReleaseKitObjects() override;

    /// Stops the channel (the handle stays) and takes the clip's instance ID, 0 for null.
    void SetClip(AudioClip* clip);
    int32_t GetClipInstanceID() const { return m_Clip; }
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    bool GetIsPlaying() const;
    void SetStartDelay(double delay);
    double GetStartDelay() const { return m_StartDelay; }
    void SetPauseDelay(double delay);
    double GetPauseDelay() const { return m_PauseDelay; }
    bool IsDirty() const { return m_Dirty; }
    float GetSpeed() const { return m_Speed; }
    const SoundChannel& GetChannel() const { return m_Channel; }

    /// Seconds as output samples, rounded.
    static uint64_t SecondsToSamples(uint32_t sampleRate, double seconds)
    {
        return uint64_t(double(sampleRate) * seconds + 0.5);
    }

private:
    void StartPlayback(uint64_t dspClock, uint32_t sampleRate);
    void StopChannel();

    int32_t m_Clip = 0;
    bool m_Looped = false;
    bool m_Started = false;
    double m_StartDelay = 0.0;
    double m_PauseDelay = 0.0;
    bool m_SeekRequested = false;
    bool m_Dirty = false;
    float m_Speed = 1.0f;
    SoundChannel m_Channel;
};
