#pragma once
// The project's test mixer as a constant: Master with the children Music and SFX, the snapshots
// "Snapshot" and "Quiet", the exposed "MusicVol" (Music's volume), a send on SFX into a receive on
// Music and a second send on SFX keying the duck on Music. The mixer tests, the fuzz target's
// seeds and the mixer asset's tests start from it. Its parameter and effect numbers:
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"

class BlobAllocator;

namespace TestMixer
{
enum Parameter : uint32_t
{
    kMasterVolume,
    kMasterPitch,
    kMusicVolume,
    kMusicPitch,
    kSFXVolume,
    kSFXPitch,
    kSendToReceiveLevel,
    kDuckThreshold,
    kDuckRatio,
    kDuckAttack,
    kDuckRelease,
    kDuckMakeUp,
    kDuckKnee,
    kDuckSideChainMix,
    kSendToDuckLevel,
    kParameterCount
};
enum Group : uint32_t
{
    kMaster,
    kMusic,
    kSFX,
    kGroupCount
};
enum Effect : uint32_t
{
    kMasterAttenuation,
    kMusicReceive,
    kMusicDuck,
    kMusicAttenuation,
    kSFXAttenuation,
    kSFXSendToReceive,
    kSFXSendToDuck,
    kEffectCount
};
/// The groups' GUIDs: group g's words are {0x6D780000 + g, g, 0, 1}; effects' 0x6D790000 + e,
/// snapshots' 0x6D7A0000 + s.
GUID GroupGUID(uint32_t group);
GUID EffectGUID(uint32_t effect);
GUID SnapshotGUID(uint32_t snapshot);
} // namespace TestMixer

/// Fills an empty constant with the test mixer, every array from `allocator`. False when the
/// allocator refused a block (what was made is then in the constant, to be released).
bool BuildTestMixerConstant(AudioMixerConstant& constant, BlobAllocator& allocator);

class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;

/// Names, identifies and links made objects as the test mixer's groups (Master holding Music and
/// SFX, `kGroupCount` of them) and snapshots ("Snapshot" and "Quiet"), each naming the mixer
/// `mixerInstanceID`. Null entries are skipped.
void SetUpTestMixerAssets(int32_t mixerInstanceID, AudioMixerGroup* const* groups, AudioMixerSnapshot* const* snapshots);
/// Makes `mixer` the test mixer over groups and snapshots set up as above: its master group, its
/// snapshot list and its constant. False when the constant was refused or could not be built.
bool SetUpTestMixer(AudioMixer& mixer, AudioMixerGroup* const* groups, AudioMixerSnapshot* const* snapshots);

/// The test mixer's group and snapshot assets, named and identified as the constant knows them:
/// Master holding Music and SFX, "Snapshot" and "Quiet", each naming the mixer `mixerInstanceID`.
struct TestMixerAssets
{
    AudioMixerGroup* groups[TestMixer::kGroupCount] = {};
    AudioMixerSnapshot* snapshots[2] = {};

    explicit TestMixerAssets(int32_t mixerInstanceID = 0);
    ~TestMixerAssets();
    TestMixerAssets(const TestMixerAssets&) = delete;
    TestMixerAssets& operator=(const TestMixerAssets&) = delete;
};
