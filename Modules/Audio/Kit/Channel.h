#pragma once
// A playing sound: its source unit in a channel group, read at the channel's frequency (linear
// interpolation on a 32.32 fixed-point phase, AudioKitResampler.h) from the start clock on, spread to the mixer's channels (a mono sound feeds every
// one), scaled by the channel's volume. Beyond the system's software channel count the channels of
// least importance (highest priority number, then the latest started) are virtual: they move on
// through their sound in silence. Its end is told to the channel callback from System::update (or
// from stop). Main thread, but Generate (mixer thread, under the lock).
//
// On a stereo mix a channel is placed in space once per block. With the constant-power pan law
// P(x) = (cos((x + 1) pi / 4), sin((x + 1) pi / 4)), the pan p, the 3D level b (0 for a sound
// opened without FMOD_3D), the spread s in degrees, the attenuation a the system's rolloff
// callback gives for the channel's distance to the listener (1 without one) and d, the x of the
// unit vector from the listener to the channel in the listener's space (right = up x forward; 0
// when they coincide or the listener has no orientation), a mono sound's gain on output channel c
// is
//     volume x ((1 - b) P(p)_c + b a P(d cos(s / 2))_c),
// and a stereo sound's is volume x balance_c x ((1 - b) + b a), balance keeping the channel the
// pan leans to at 1 and scaling the other by 1 - |p|. Other layouts are copied at the volume. The
// cone and reverb values are kept for the engine to read back.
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
    /// The last unit of the channel's chain: the source unit, or the last unit added.
    FMOD_RESULT getDSPHead(DSP** dsp);
    /// Puts `dsp` after the chain's head, between it and the group; the caller keeps the unit and
    /// takes it out with removeDSP before releasing it. `connection` must be null.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    /// Takes the chain's head unit `dsp` out again, joining the unit before it to the group.
    FMOD_RESULT removeDSP(DSP* dsp);
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT isVirtual(bool* isVirtual);
    /// 0 (most important) to 256.
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    /// FMOD_LOOP_NORMAL or FMOD_LOOP_OFF for this channel alone.
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    FMOD_RESULT get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT get3DMinMaxDistance(float* minDistance, float* maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT get3DPanLevel(float* level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT get3DSpread(float* angle);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);

    // The kit's own side.
    Channel() = default;
    FMOD_RESULT Start(System& system, Sound& sound, ChannelGroup& group, bool paused);
    void Generate(float* output, unsigned int length, int channels);
    bool InUse() const { return m_InUse; }
    /// True while the channel holds `sound` (playing, or ended and not yet reclaimed).
    bool Holds(const Sound& sound) const { return m_InUse && m_Sound == &sound; }
    bool Playing() const { return m_InUse && !m_Ended; }
    /// Whether the channel loops (the sound's mode at start, then setMode).
    bool Looping() const { return m_Loop; }
    /// Frees what an ended channel holds, after telling its callback. Main thread.
    void ReclaimIfEnded();
    /// The order in which channels started, for the virtual ranking.
    uint64_t StartSerial() const { return m_StartSerial; }
    int Priority() const { return m_Priority; }
    void DetachFromGroup();

private:
    void Finish();
    DSP* Head() const { return m_AddedCount > 0 ? m_Added[m_AddedCount - 1] : m_DSP; }
    /// Tells the callback that the channel ended (once) and frees it.
    void End();
    /// A virtual channel's block: its place moves on as if it sounded.
    void SkipFrames(unsigned int frames, uint64_t step);
    /// This block's gain of each output channel (the formula above). Mixer thread, under the lock.
    void ComputeOutputGains(int channels, int soundChannels, float volume, float* gains);

    System* m_System = nullptr;
    Sound* m_Sound = nullptr;
    DSP* m_DSP = nullptr;
    /// Units added after the source, newest last (the head feeds the group).
    DSP* m_Added[4] = {};
    int m_AddedCount = 0;
    ChannelGroup* m_Group = nullptr;
    bool m_InUse = false;
    bool m_Ended = false;
    bool m_Paused = false;
    bool m_Mute = false;
    float m_Volume = 1.0f;
    float m_Frequency = 0.0f;
    /// Where the channel reads, in frames of its sound, 32.32 fixed point (AudioKitResampler.h).
    uint64_t m_Phase = 0;
    uint64_t m_StartClock = 0;
    uint64_t m_EndClock = 0;
    uint64_t m_PauseClock = 0;
    void* m_UserData = nullptr;
    FMOD_CHANNEL_CALLBACK m_Callback = nullptr;
    bool m_Loop = false;
    int m_Priority = 128;
    uint64_t m_StartSerial = 0;
    float m_Pan = 0.0f;
    FMOD_VECTOR m_Position3D = {};
    FMOD_VECTOR m_Velocity3D = {};
    FMOD_VECTOR m_ConeOrientation = {0.0f, 0.0f, 1.0f};
    float m_ConeInsideAngle = 360.0f;
    float m_ConeOutsideAngle = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 10000.0f;
    float m_PanLevel = 1.0f;
    float m_Spread = 0.0f;
    FMOD_REVERB_CHANNELPROPERTIES m_Reverb = {};
    float m_FrameA[8] = {};
    float m_FrameB[8] = {};
};
}
