#pragma once
// A playing sound: its source unit in a channel group, read at the channel's frequency (linear
// interpolation) from the start clock on, spread to the mixer's channels (a mono sound feeds every
// one), scaled by the channel's volume. Main thread, but Generate (mixer thread, under the lock).
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setChannelGroup(ChannelGroup* group);
    FMOD_RESULT getChannelGroup(ChannelGroup** group);
    /// DSPCLOCK_START: the DSP clock at which the first frame sounds; DSPCLOCK_END: the clock at
    /// which the channel stops.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low);
    /// Moves to `position` (PCM frames or milliseconds) of the sound; a stream decodes on from there.
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT unit);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT unit);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);

    // The kit's own side.
    Channel() = default;
    FMOD_RESULT Start(System& system, Sound& sound, ChannelGroup& group, bool paused);
    void Generate(float* output, unsigned int length, int channels);
    bool InUse() const { return m_InUse; }
    /// True while the channel holds `sound` (playing, or ended and not yet reclaimed).
    bool Holds(const Sound& sound) const { return m_InUse && m_Sound == &sound; }
    /// Frees what an ended channel holds. Main thread.
    void ReclaimIfEnded();
    void DetachFromGroup();

private:
    void Finish();

    System* m_System = nullptr;
    Sound* m_Sound = nullptr;
    DSP* m_DSP = nullptr;
    ChannelGroup* m_Group = nullptr;
    bool m_InUse = false;
    bool m_Ended = false;
    bool m_Paused = false;
    bool m_Mute = false;
    float m_Volume = 1.0f;
    float m_Frequency = 0.0f;
    double m_Position = 0.0;
    uint64_t m_StartClock = 0;
    uint64_t m_EndClock = 0;
    void* m_UserData = nullptr;
    float m_FrameA[8] = {};
    float m_FrameB[8] = {};
};
}
