#pragma once
// The last value of every kit channel parameter a channel's owner set, with a dirty bit per value.
// A channel without a kit channel only stores (and flags); once the kit channel is bound, Apply
// replays what is flagged in one fixed order, the values as stored (the clamps of the direct
// setters are not applied again). A delay of type FMOD_DELAYTYPE_END_MS is kept but not replayed.
// Main thread.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioKitCall.h"

struct SoundChannelParameterBuffer
{
    enum DirtyBit : uint64_t
    {
        kDirtyPos = 1ull << 0,
        kDirtyVel = 1ull << 1,
        kDirtyOrientation = 1ull << 2,
        kDirtyInsideConeAngle = 1ull << 3,
        kDirtyOutsideConeAngle = 1ull << 4,
        kDirtyOutsideVolume = 1ull << 5,
        kDirtyMinDist = 1ull << 6,
        kDirtyMaxDist = 1ull << 7,
        kDirtyPanLevel = 1ull << 8,
        kDirtySpread = 1ull << 9,
        kDirtyCallback = 1ull << 10,
        kDirtyGroup = 1ull << 11,
        /// delayhi[type] is bit kDirtyDelayHiFirst << type, delaylo[type] kDirtyDelayLoFirst << type.
        kDirtyDelayHiFirst = 1ull << 12,
        kDirtyDelayLoFirst = 1ull << 16,
        kDirtyPan = 1ull << 20,
        kDirtyPositionPCM = 1ull << 21,
        kDirtyPriority = 1ull << 22,
        kDirtyReverb = 1ull << 23,
        kDirtyMute = 1ull << 24,
        kDirtyLoop = 1ull << 25,
    };
    static constexpr uint64_t kDirty3DAttributes = kDirtyPos | kDirtyVel;
    static constexpr uint64_t kDirtyConeSettings = kDirtyInsideConeAngle | kDirtyOutsideConeAngle | kDirtyOutsideVolume;
    static constexpr uint64_t kDirtyDistances = kDirtyMinDist | kDirtyMaxDist;
    static constexpr uint64_t DelayBits(int type) { return (kDirtyDelayHiFirst | kDirtyDelayLoFirst) << type; }

    FMOD_VECTOR pos = {};
    FMOD_VECTOR vel = {};
    FMOD_VECTOR orientation = {};
    float insideconeangle = 0.0f;
    float outsideconeangle = 0.0f;
    float outsidevolume = 0.0f;
    float minDist = 0.0f;
    float maxDist = 0.0f;
    float panlevel = 0.0f;
    float spread = 0.0f;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    uint32_t delayhi[4] = {};
    uint32_t delaylo[4] = {};
    float pan = 0.0f;
    uint32_t position_pcm = 0;
    int32_t priority = 0;
    FMOD_REVERB_CHANNELPROPERTIES reverbproperties = {};
    bool mute = false;
    bool loop = false;
    uint64_t dirty = 0;
    bool anyDirty = false;

    bool IsDirty(uint64_t bits) const { return (dirty & bits) != 0; }
    /// Stores the flags of a setter: set while unbound (with anyDirty), cleared while bound.
    void Flag(uint64_t bits, bool bound)
    {
        if (bound)
            dirty &= ~bits;
        else
        {
            dirty |= bits;
            anyDirty = true;
        }
    }

    /// Replays every dirty group onto `channel` in the fixed order and clears the flags; a failed
    /// call is reported and its flags are cleared all the same. The channel type is the kit's
    /// channel, or a double that records the calls.
    template<class KitChannel>
    void Apply(KitChannel* channel);

private:
    /// Tests the first flag of a group, clears the whole group.
    bool TakeGroup(uint64_t first, uint64_t group)
    {
        const bool taken = IsDirty(first);
        dirty &= ~group;
        return taken;
    }
};

template<class KitChannel>
void SoundChannelParameterBuffer::Apply(KitChannel* channel)
{
    static constexpr const char* kAudioKitCallUnit = "Modules/Audio/Public/sound/SoundChannelParameterBuffer.h";
    if (!anyDirty || channel == nullptr)
        return;
    anyDirty = false;
    if (TakeGroup(kDirtyMute, kDirtyMute))
        QUELT_AUDIO_KIT_CHECKED(channel->setMute(mute));
    if (TakeGroup(kDirtyCallback, kDirtyCallback))
        QUELT_AUDIO_KIT_CHECKED(channel->setCallback(callback));
    if (TakeGroup(kDirtyLoop, kDirtyLoop))
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (TakeGroup(kDirtyPositionPCM, kDirtyPositionPCM))
        QUELT_AUDIO_KIT_CHECKED(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM));
    if (TakeGroup(kDirtyGroup, kDirtyGroup))
        QUELT_AUDIO_KIT_CHECKED(channel->setChannelGroup(group));
    if (TakeGroup(kDirtyPriority, kDirtyPriority))
        QUELT_AUDIO_KIT_CHECKED(channel->setPriority(priority));
    if (TakeGroup(kDirtyReverb, kDirtyReverb))
        QUELT_AUDIO_KIT_CHECKED(channel->setReverbProperties(&reverbproperties));
    if (TakeGroup(kDirtyDelayHiFirst << FMOD_DELAYTYPE_DSPCLOCK_START, DelayBits(FMOD_DELAYTYPE_DSPCLOCK_START)))
        QUELT_AUDIO_KIT_CHECKED(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START,
            delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
    if (TakeGroup(kDirtyDelayHiFirst << FMOD_DELAYTYPE_DSPCLOCK_END, DelayBits(FMOD_DELAYTYPE_DSPCLOCK_END)))
        QUELT_AUDIO_KIT_CHECKED(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END],
            delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
    if (TakeGroup(kDirtyDelayHiFirst << FMOD_DELAYTYPE_DSPCLOCK_PAUSE, DelayBits(FMOD_DELAYTYPE_DSPCLOCK_PAUSE)))
        QUELT_AUDIO_KIT_CHECKED(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE,
            delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
    if (TakeGroup(kDirtyPan, kDirtyPan))
        QUELT_AUDIO_KIT_CHECKED(channel->setPan(pan));
    if (TakeGroup(kDirtyPos, kDirty3DAttributes))
        QUELT_AUDIO_KIT_CHECKED(channel->set3DAttributes(&pos, &vel));
    if (TakeGroup(kDirtyOrientation, kDirtyOrientation))
        QUELT_AUDIO_KIT_CHECKED(channel->set3DConeOrientation(&orientation));
    if (TakeGroup(kDirtyInsideConeAngle, kDirtyConeSettings))
        QUELT_AUDIO_KIT_CHECKED(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
    if (TakeGroup(kDirtyMinDist, kDirtyDistances))
        QUELT_AUDIO_KIT_CHECKED(channel->set3DMinMaxDistance(minDist, maxDist));
    if (TakeGroup(kDirtyPanLevel, kDirtyPanLevel))
        QUELT_AUDIO_KIT_CHECKED(channel->set3DPanLevel(panlevel));
    if (TakeGroup(kDirtySpread, kDirtySpread))
        QUELT_AUDIO_KIT_CHECKED(channel->set3DSpread(spread));
    // A delay of FMOD_DELAYTYPE_END_MS is not part of the replay.
    dirty &= DelayBits(FMOD_DELAYTYPE_END_MS);
}
