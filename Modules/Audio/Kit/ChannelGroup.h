#pragma once
// A group of channels and groups under one volume. Its own unit (the fader) sums the heads of its
// child groups and its channels and applies the group's volume; units added with addDSP stack on
// top of it, the last added at the head, and the head feeds the parent group's fader. Main thread;
// changes take the system's DSP lock.
#include <vector>

#include "Modules/Audio/Kit/AudioKitMemory.h"
#include "Modules/Audio/Kit/AudioKitTypes.h"

struct AudioKitWaveHistory;

namespace FMOD
{
class ChannelGroup
{
public:
    /// Unlinks the group: its children move to no parent and stop sounding, its units are freed
    /// by their owners. The master group cannot be released.
    FMOD_RESULT release();
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getNumGroups(int* count);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    /// Puts `dsp` at the head of the group and activates it.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    /// Plays every channel below the group faster or slower by `pitch` (a group inside another
    /// multiplies the two): the channels' sounds are read at their frequency × the pitches of the
    /// groups above them, so the whole mix of the group is resampled by the ratio. 1 leaves the
    /// mix as it is, 0 holds every channel on its current frame. Negative and non-finite values are
    /// refused.
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    /// A paused group holds every channel below it where it is.
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    /// How audible the group's channels are, 0 to 1, for a source whose plug-in attenuates the
    /// signal itself. The kit keeps it for its callers; its own choice of virtual voices goes by
    /// priority and start order, so it changes no mixing. Not a number is refused.
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getAudibilityFactor(float* factor);
    FMOD_RESULT getName(char* name, int nameLength);
    /// One pointer-sized value of the caller's; the kit never reads it. Main thread.
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);
    FMOD_RESULT getNumChannels(int* count);
    /// The channel at `index` of those playing into the group, in the order they joined.
    FMOD_RESULT getChannel(int index, Channel** channel);
    /// The newest `count` samples (at most 16384) of output channel `channelOffset` out of the
    /// group's fader (before the units added on top), oldest first. The group keeps its output from
    /// the first call of this or getSpectrum on: until then, and before the mixer has run, zeros.
    FMOD_RESULT getWaveData(float* waveArray, int count, int channelOffset);
    /// The magnitude spectrum of the same samples (AudioKitSpectrum.h): `count` a power of two
    /// from 64 to 8192.
    FMOD_RESULT getSpectrum(float* spectrumArray, int count, int channelOffset, FMOD_DSP_FFT_WINDOW window);
    FMOD_RESULT getSystemObject(System** system);

    // The kit's own side.
    ChannelGroup(System& system, DSP& fader, const char* name, bool master);
    ~ChannelGroup();
    DSP& Fader() const { return m_Fader; }
    DSP& Head() const;
    void RemoveFromChain(DSP& dsp);
    void AddChannel(Channel& channel);
    void RemoveChannel(Channel& channel);
    /// The product of this group's pitch and every pitch above it. Under the DSP lock.
    float EffectivePitch() const;

private:
    void ApplyGain();
    /// The history, made and tapped on first need; null when the memory could not be had.
    AudioKitWaveHistory* History();
    /// Volume, mute and pause each feed the fader's gain: one setter and one getter serve all three.
    template <typename T>
    FMOD_RESULT SetGainState(T& state, T value);
    template <typename T>
    FMOD_RESULT GetGainState(const T& state, T* value) const;

    System& m_System;
    DSP& m_Fader;
    char m_Name[64] = {};
    bool m_Master;
    ChannelGroup* m_Parent = nullptr;
    std::vector<ChannelGroup*, AudioKitAllocator<ChannelGroup*>> m_Children;
    std::vector<DSP*, AudioKitAllocator<DSP*>> m_Chain;
    std::vector<Channel*, AudioKitAllocator<Channel*>> m_ChannelList;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Mute = false;
    bool m_Paused = false;
    float m_AudibilityFactor = 1.0f;
    void* m_UserData = nullptr;
    AudioKitWaveHistory* m_History = nullptr;
};
}
