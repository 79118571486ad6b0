/*
 * Builds a small fixed mixer constant from blocks taken from a BlobAllocator, and sets up the live
 * group and snapshot objects that belong to it. BuildTestMixerConstant writes groups, effects,
 * snapshots, names and exposed parameters in turn through helpers that allocate one array per
 * call, and stops at the first refused block. SetUpTestMixerAssets draws its GUIDs from the same
 * functions as the builder, which is how an object and its record are matched. SetUpTestMixer then
 * gives a mixer the objects' instance IDs and the build function itself. TestMixerAssets owns one
 * such set of objects for its lifetime.
 */
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Copies the listed values into one new block. Pointer and count are cleared first and set only
// after the last element is built, so a refused block leaves null with 0, never a count without an
// array. An empty list succeeds without allocating.
template<typename T>
bool Fill(BlobAllocator& allocator, OffsetPtr<T>& pointer, uint32_t& count, std::initializer_list<T> values)
{
    count = 0;
    pointer.Set(nullptr);
    if (values.size() == 0)
        return true;
    void* memory = allocator.Allocate(values.size() * sizeof(T), alignof(T) > 4 ? alignof(T) : 4);
    if (memory == nullptr)
        return false;
    T* elements = static_cast<T*>(memory);
    size_t index = 0;
    // The block is raw memory, so each element is constructed in place rather than assigned.
    for (const T& value : values)
        new (&elements[index++]) T(value);
    pointer.Set(elements);
    count = static_cast<uint32_t>(values.size());
    return true;
}

// An array of records built in place (records hold self-relative pointers and are not copied).
template<typename T>
T* Records(BlobAllocator& allocator, OffsetPtr<T>& pointer, uint32_t count)
{
    // Unlike Fill, this leaves the pointer as it was on failure and never sets a count; the caller
    // sets the count once it has the records.
    void* memory = allocator.Allocate(count * sizeof(T), alignof(T) > 8 ? alignof(T) : 8);
    if (memory == nullptr)
        return nullptr;
    T* records = static_cast<T*>(memory);
    // The constructors must run before the builder assigns fields or calls Fill on a pointer
    // inside a record.
    for (uint32_t index = 0; index < count; ++index)
        new (&records[index]) T();
    pointer.Set(records);
    return records;
}

// The length is passed in because the text holds zero bytes between names; measuring
// "Master\0Music\0SFX" with strlen would stop after 6.
bool Names(BlobAllocator& allocator, OffsetPtr<char>& pointer, uint32_t& size, const char* names, uint32_t bytes)
{
    void* memory = allocator.Allocate(bytes, 4);
    if (memory == nullptr)
        return false;
    memcpy(memory, names, bytes);
    pointer.Set(static_cast<char*>(memory));
    size = bytes;
    return true;
}

// The base keeps the kinds apart when their indices coincide: group 2 gets first word 0x6D780002
// and effect 2 gets 0x6D790002.
GUID MakeGUID(uint32_t base, uint32_t index)
{
    GUID guid;
    guid.data[0] = base + index;
    guid.data[1] = index;
    guid.data[2] = 0;
    guid.data[3] = 1;
    return guid;
}
} // namespace

GUID TestMixer::GroupGUID(uint32_t group)
{
    return MakeGUID(0x6D780000u, group);
}

GUID TestMixer::EffectGUID(uint32_t effect)
{
    return MakeGUID(0x6D790000u, effect);
}

GUID TestMixer::SnapshotGUID(uint32_t snapshot)
{
    return MakeGUID(0x6D7A0000u, snapshot);
}

bool BuildTestMixerConstant(AudioMixerConstant& c, BlobAllocator& allocator)
{
    using namespace TestMixer;
    // Takes the length of arrays that run parallel to an already counted one, such as the GUIDs
    // beside the groups. Those lists must have as many entries as the records they accompany.
    uint32_t count = 0;
    AudioMixerGroupConstant* groups = Records(allocator, c.groups, kGroupCount);
    if (groups == nullptr)
        return false;
    c.groupCount = kGroupCount;
    // A group names its parent by index, -1 for none, and a parent has to come before its children
    // or validation refuses the constant.
    groups[kMaster] = {-1, kMasterVolume, kMasterPitch, false, false, false};
    groups[kMusic] = {kMaster, kMusicVolume, kMusicPitch, false, false, false};
    groups[kSFX] = {kMaster, kSFXVolume, kSFXPitch, false, false, false};
    if (!Fill(allocator, c.groupGUIDs, count, {GroupGUID(0), GroupGUID(1), GroupGUID(2)}))
        return false;

    AudioMixerEffectConstant* effects = Records(allocator, c.effects, kEffectCount);
    if (effects == nullptr)
        return false;
    c.effectCount = kEffectCount;
    struct Row
    {
        int32_t type;
        uint32_t group;
        uint32_t target;
        uint32_t wet;
        uint32_t previous;
    };
    // A row's position is its effect index, so the rows must follow the Effect enum. Row 5, for
    // example, is a send on SFX into effect 1 with its level in parameter 6, placed after effect
    // 4. The previous links give the chains 1, 2, 3 on Music and 4, 5, 6 on SFX.
    const Row rows[kEffectCount] = {
        {kAudioMixerEffectAttenuation, kMaster, kAudioMixerNoIndex, kAudioMixerNoIndex, kAudioMixerNoIndex},
        {kAudioMixerEffectReceive, kMusic, kAudioMixerNoIndex, kAudioMixerNoIndex, kAudioMixerNoIndex},
        {kAudioMixerEffectDuckVolume, kMusic, kAudioMixerNoIndex, kAudioMixerNoIndex, kMusicReceive},
        {kAudioMixerEffectAttenuation, kMusic, kAudioMixerNoIndex, kAudioMixerNoIndex, kMusicDuck},
        {kAudioMixerEffectAttenuation, kSFX, kAudioMixerNoIndex, kAudioMixerNoIndex, kAudioMixerNoIndex},
        {kAudioMixerEffectSend, kSFX, kMusicReceive, kSendToReceiveLevel, kSFXAttenuation},
        {kAudioMixerEffectSend, kSFX, kMusicDuck, kSendToDuckLevel, kSFXSendToReceive},
    };
    for (uint32_t e = 0; e < kEffectCount; ++e)
    {
        effects[e].type = rows[e].type;
        effects[e].groupConstantIndex = rows[e].group;
        effects[e].sendTargetEffectIndex = rows[e].target;
        effects[e].wetMixLevelIndex = rows[e].wet;
        effects[e].prevEffectIndex = rows[e].previous;
    }
    // The duck reads parameters 7 to 13, in this order. The casts make the list's element type
    // agree with the pointer's, which template deduction needs.
    if (!Fill(allocator, effects[kMusicDuck].parameterIndices, effects[kMusicDuck].parameterIndexCount,
            {uint32_t(kDuckThreshold), uint32_t(kDuckRatio), uint32_t(kDuckAttack), uint32_t(kDuckRelease),
                uint32_t(kDuckMakeUp), uint32_t(kDuckKnee), uint32_t(kDuckSideChainMix)}))
        return false;
    if (!Fill(allocator, c.effectGUIDs, count,
            {EffectGUID(0), EffectGUID(1), EffectGUID(2), EffectGUID(3), EffectGUID(4), EffectGUID(5), EffectGUID(6)}))
        return false;
    // Validation refuses this mixer if the number is lowered to 1.
    c.numSideChainBuffers = 2;

    AudioMixerSnapshotConstant* snapshots = Records(allocator, c.snapshots, 2);
    if (snapshots == nullptr)
        return false;
    c.snapshotCount = 2;
    snapshots[0].nameHash = AudioMixerNameHash("Snapshot");
    // Spelling and order must match kSnapshotNames below. Each snapshot holds 15 values, one per
    // Parameter in enum order, so slot 2 is Music's volume; slot 14, the key send's level, goes
    // from -80 in the first to 0 in "Quiet".
    snapshots[1].nameHash = AudioMixerNameHash("Quiet");
    // Volumes 0 dB, pitches 1, the send into the receive at 0 dB and the key send silent, the
    // duck's defaults; "Quiet" lowers Music by 6 dB along the smooth curve and mutes the send.
    if (!Fill(allocator, snapshots[0].values, snapshots[0].valueCount,
            {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f, -80.0f}) ||
        !Fill(allocator, snapshots[1].values, snapshots[1].valueCount,
            {0.0f, 1.0f, -6.0f, 1.0f, 0.0f, 1.0f, -80.0f, -10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f, 0.0f}))
        return false;
    // Types and indices are parallel, but the record has one count for both, so the second length
    // lands in this local. A quarter of the way from 0 to -6 dB, curve type 1 has weight 0.15625
    // and gives -0.9375 dB.
    uint32_t transitionIndices = 0;
    if (!Fill(allocator, snapshots[1].transitionTypes, snapshots[1].transitionCount, {1u}) ||
        !Fill(allocator, snapshots[1].transitionIndices, transitionIndices, {uint32_t(kMusicVolume)}))
        return false;
    if (!Fill(allocator, c.snapshotGUIDs, count, {SnapshotGUID(0), SnapshotGUID(1)}))
        return false;

    static const char kGroupNames[] = "Master\0Music\0SFX";
    static const char kSnapshotNames[] = "Snapshot\0Quiet";
    // sizeof includes the last terminator, which validation requires: 7 + 6 + 4 = 17 bytes for the
    // groups.
    if (!Names(allocator, c.groupNameBuffer, c.groupNameBufferSize, kGroupNames, sizeof(kGroupNames)) ||
        !Names(allocator, c.snapshotNameBuffer, c.snapshotNameBufferSize, kSnapshotNames, sizeof(kSnapshotNames)))
        return false;
    if (!Fill(allocator, c.exposedParameterNames, c.exposedParameterCount, {AudioMixerNameHash("MusicVol")}) ||
        !Fill(allocator, c.exposedParameterIndices, count, {uint32_t(kMusicVolume)}))
        return false;
    return true;
}

void SetUpTestMixerAssets(int32_t mixerInstanceID, AudioMixerGroup* const* groups, AudioMixerSnapshot* const* snapshots)
{
    const char* groupNames[TestMixer::kGroupCount] = {"Master", "Music", "SFX"};
    for (uint32_t g = 0; g < TestMixer::kGroupCount; ++g)
    {
        if (groups[g] == nullptr)
            continue;
        groups[g]->SetName(groupNames[g]);
        groups[g]->SetGroupID(TestMixer::GroupGUID(g));
        groups[g]->SetAudioMixer(mixerInstanceID);
    }
    if (groups[TestMixer::kMaster] != nullptr)
    {
        // Music is linked before SFX, the order in which a search from Master reports them.
        for (uint32_t g = TestMixer::kMusic; g < TestMixer::kGroupCount; ++g)
            groups[TestMixer::kMaster]->AddChild(InstanceIDOrZero(groups[g]));
    }
    const char* snapshotNames[2] = {"Snapshot", "Quiet"};
    for (uint32_t s = 0; s < 2; ++s)
    {
        if (snapshots[s] == nullptr)
            continue;
        snapshots[s]->SetName(snapshotNames[s]);
        snapshots[s]->SetSnapshotID(TestMixer::SnapshotGUID(s));
        snapshots[s]->SetAudioMixer(mixerInstanceID);
    }
}

bool SetUpTestMixer(AudioMixer& mixer, AudioMixerGroup* const* groups, AudioMixerSnapshot* const* snapshots)
{
    mixer.SetMasterGroup(InstanceIDOrZero(groups[TestMixer::kMaster]));
    // Added in constant order, so a snapshot's place in the list equals its index in the constant.
    for (uint32_t s = 0; s < 2; ++s)
        mixer.AddSnapshot(InstanceIDOrZero(snapshots[s]));
    mixer.CheckConsistency();
    return mixer.AdoptConstant(&BuildTestMixerConstant);
}

TestMixerAssets::TestMixerAssets(int32_t mixerInstanceID)
{
    for (AudioMixerGroup*& group : groups)
        group = static_cast<AudioMixerGroup*>(CreateObjectOfType(AudioMixerGroup::GetClassTypeRecord()));
    for (AudioMixerSnapshot*& snapshot : snapshots)
        snapshot = static_cast<AudioMixerSnapshot*>(CreateObjectOfType(AudioMixerSnapshot::GetClassTypeRecord()));
    SetUpTestMixerAssets(mixerInstanceID, groups, snapshots);
}

TestMixerAssets::~TestMixerAssets()
{
    for (AudioMixerGroup* group : groups)
    {
        if (group != nullptr)
            DestroyObjectInstance(group);
    }
    for (AudioMixerSnapshot* snapshot : snapshots)
    {
        if (snapshot != nullptr)
            DestroyObjectInstance(snapshot);
    }
}
