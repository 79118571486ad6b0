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
/// One channel's per-update values, handed over at once: those of the fields `fields` names. Each
/// is checked as its own setter checks it and a refused one keeps the value held, so the call
/// stands for that sequence of setters; only its cost is one call, and no lock at all while every
/// value is the one held.
struct ChannelUpdate
{
    enum Field : uint32_t
    {
        kAttributes = 1u << 0,
        kPanLevel = 1u << 1,
        kSpread = 1u << 2,
        kPan = 1u << 3,
        kMinMaxDistance = 1u << 4,
        /// The room level of the reverb properties alone (the others kept).
        kReverbRoom = 1u << 5,
        kFrequency = 1u << 6,
        kVolume = 1u << 7,
        kMute = 1u << 8,
        kPriority = 1u << 9,
    };
    static constexpr int kFieldCount = 10;

    uint32_t fields = 0;
    FMOD_VECTOR position = {};
    FMOD_VECTOR velocity = {};
    float panLevel = 1.0f;
    float spread = 0.0f;
    float pan = 0.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    int reverbRoom = 0;
    float frequency = 0.0f;
    float volume = 1.0f;
    bool mute = false;
    int priority = 128;
};

/// The result of each field of a ChannelUpdate, by the index of its bit (FMOD_OK for one not
/// named).
struct ChannelUpdateResults
{
    FMOD_RESULT result[ChannelUpdate::kFieldCount] = {};
};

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
    /// The fields of `update`; FMOD_OK when every field was taken, else the first refusal, each
    /// field's result in `results`.
    FMOD_RESULT ApplyUpdate(const ChannelUpdate& update, ChannelUpdateResults& results);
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
    /// Moves on with every call of a setter (or a start): who last set the channel can tell that
    /// no one else did since.
    uint32_t SetCount() const { return m_SetCount; }
    void DetachFromGroup();
    /// What the channel handed its group in block `block` (null when it was not pulled), and the
    /// gain of its reverb send in `gain`. Mixer thread, under the lock.
    const float* ReverbSendOfBlock(uint64_t block, float* gain) const;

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
    /// The voice generation the last isVirtual answer was ranked at, and the answer: no start, end
    /// or priority change since (each moves the generation) means the ranking is the same.
    /// Main thread.
    uint32_t m_SetCount = 0;
    uint64_t m_VirtualGeneration = ~0ull;
    bool m_VirtualAnswer = false;
    float m_FrameA[8] = {};
    float m_FrameB[8] = {};
};
}
