// A mixer's stored objects from untrusted bytes: the whole mixer asset (its settings, references
// and constant, read as an asset is read), its constant alone (the blob of groups, effects,
// snapshots and names), its group assets and its snapshot assets. Checked on every input:
// - a constant is refused by the reader or by its checks, or every count, index and name it holds
//   lies inside its arrays, and the lookups and the group walk run on it;
// - a group's search by GUID and a snapshot's GUID on waking run;
// - the "Audio" label is back where it was once the objects are gone.
// - a constant that passes its checks gets its run time built on the kit's offline output, runs a
//   snapshot transition, a weighted one and ten updates, and is taken down again;
// - a mixer asset runs its script and run-time calls (exposed values, transitions, a jump, a
//   snapshot value, meters, group search, mute and solo, ten updates) on the audio manager; one
//   whose constant passed its checks writes bytes that read back to the same bytes, and one whose
//   constant was refused never gets a run time.
//
// Input: byte 0 picks what is read (bits 0-1: 0 constant, 1 group, 2 snapshot, 3 mixer asset) and
// how (bit 3: type-checked); the rest is its stored bytes. QUELT_FUZZ_WRITE_SEEDS=FOLDER writes the
// seeds (the project's test mixer and edge variants) and exits.
#include <cstdint>
#include <cstdlib>

#include "Fuzz/FuzzObjectTarget.h"
#include "Modules/Audio/Public/mixer/AudioMixerBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstantHolder.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"
#include "Modules/Audio/Public/mixer/TestMixerConstant.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
struct MixerFuzzState
{
    MixerFuzzState()
    {
        AudioMixerConstantHolder empty;
        constantLayout = BuildFuzzStoredLayout<AudioMixerConstantHolder&>(empty, "AudioMixer");
        groupLayout = BuildFuzzClassLayout<AudioMixerGroup>("AudioMixerGroup");
        snapshotLayout = BuildFuzzClassLayout<AudioMixerSnapshot>("AudioMixerSnapshot");
        mixerLayout = BuildFuzzClassLayout<AudioMixer>("AudioMixer");
        // One kit for the whole run, the audio manager's, mixing offline as fast as it is asked to:
        // a mixer asset finds its kit through the manager.
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        FillGlobalManagerTableTypes();
        manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(manager != nullptr, "no audio manager");
        manager->Reset();
        SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
        manager->ApplyLoadedState(0);
        system = manager->GetFMODSystem();
        QUELT_FUZZ_CHECK(system != nullptr, "the kit did not start");
        // The test mixer's groups and snapshots, made at the same point of every run, so that the
        // references of the mixer seeds name them again.
        assets = new TestMixerAssets(0);
    }
    AudioManager* manager = nullptr;
    FMOD::System* system = nullptr;
    TestMixerAssets* assets = nullptr;
    TypeTree* constantLayout = nullptr;
    TypeTree* groupLayout = nullptr;
    TypeTree* snapshotLayout = nullptr;
    TypeTree* mixerLayout = nullptr;
};

bool Inside(uint32_t index, uint32_t count)
{
    return index < count;
}

// What the checks promise of a constant they pass, checked apart from them.
void CheckConstant(const AudioMixerConstant& c)
{
    const uint32_t parameters = c.ParameterCount();
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const AudioMixerGroupConstant& group = c.groups[g];
        QUELT_FUZZ_CHECK(g == 0 ? group.parentConstantIndex == -1
                                : group.parentConstantIndex >= 0 && uint32_t(group.parentConstantIndex) < g,
            "a group's parent out of order");
        QUELT_FUZZ_CHECK(Inside(group.volumeIndex, parameters) && Inside(group.pitchIndex, parameters),
            "a group parameter outside the values");
        QUELT_FUZZ_CHECK(GetAudioMixerGroupPath(c, int32_t(g)).size() >= 1, "a group without a path");
    }
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const AudioMixerEffectConstant& effect = c.effects[e];
        QUELT_FUZZ_CHECK(Inside(effect.groupConstantIndex, c.groupCount), "an effect outside the groups");
        QUELT_FUZZ_CHECK(effect.sendTargetEffectIndex == kAudioMixerNoIndex || Inside(effect.sendTargetEffectIndex, c.effectCount),
            "a send target outside the effects");
        QUELT_FUZZ_CHECK(effect.wetMixLevelIndex == kAudioMixerNoIndex || Inside(effect.wetMixLevelIndex, parameters),
            "a wet level outside the values");
        for (uint32_t k = 0; k < effect.parameterIndexCount; ++k)
            QUELT_FUZZ_CHECK(Inside(effect.parameterIndices[k], parameters), "a unit parameter outside the values");
    }
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        QUELT_FUZZ_CHECK(c.snapshots[s].valueCount == parameters, "a snapshot of another length");
        for (uint32_t k = 0; k < c.snapshots[s].transitionCount; ++k)
            QUELT_FUZZ_CHECK(Inside(c.snapshots[s].transitionIndices[k], parameters), "a transition outside the values");
    }
    for (uint32_t x = 0; x < c.exposedParameterCount; ++x)
        QUELT_FUZZ_CHECK(Inside(c.exposedParameterIndices[x], parameters), "an exposed parameter outside the values");
    dynamic_array<GUID> found(kMemTempAlloc);
    FindAudioMixerGroupsMatching(c, "", found);
    QUELT_FUZZ_CHECK(found.size() == c.groupCount, "the group walk missed a group");
    FindAudioMixerSnapshot(c, "Snapshot");
    FindAudioMixerExposedParameter(c, "MusicVol");
    if (c.groupCount != 0)
        FindAudioMixerGroup(c, c.groupGUIDs[c.groupCount - 1]);
}

void ReadConstant(MixerFuzzState& state, bool typeChecked, const uint8_t* data, size_t size)
{
    AudioMixerConstantHolder stored;
    const bool accepted = typeChecked ? ReadTypeCheckedFuzzRoot(*state.constantLayout, stored, "AudioMixer", data, size, 0)
                                      : ReadFuzzRoot(stored, "AudioMixer", data, size);
    if (!accepted || !ValidateAudioMixerConstant(stored.constant))
        return;
    CheckConstant(stored.constant);
    const AudioMixerConstant& c = stored.constant;
    if (state.system == nullptr || c.groupCount == 0 || c.snapshotCount == 0)
        return;
    AudioMixerMemory* memory = CreateAudioMixerMemory(c, *state.system, stored.blobs, int32_t(c.snapshotCount) - 1, true);
    QUELT_FUZZ_CHECK(memory != nullptr, "a checked constant got no run time");
    TransitionToSnapshot(*memory, 0, 0.05f);
    for (int frame = 0; frame < 10; ++frame)
    {
        if (frame == 5)
        {
            const int32_t snapshots[2] = {0, int32_t(c.snapshotCount) - 1};
            const float weights[2] = {0.5f, -1.0f};
            TransitionToSnapshots(c, *memory, snapshots, weights, 2, 0.02f);
        }
        if (c.exposedParameterCount != 0)
            SetExposedParameter(*memory, 0, -3.0f);
        UpdateAudioMixerMemory(c, *memory, *state.system, 0.016f, 1e-8f);
        state.system->update();
    }
    for (uint32_t g = 0; g < c.groupCount; ++g)
        GetGroupChannelGroup(c, *memory, c.groupGUIDs[g]);
    DestroyAudioMixerMemory(memory, *state.system, stored.blobs);
}

template<class T>
T* ReadObject(const TypeTree& layout, bool typeChecked, const char* name, const uint8_t* data, size_t size)
{
    auto* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(object != nullptr, "an object to read into could not be made");
    const bool accepted = typeChecked ? ReadTypeCheckedFuzzRoot(layout, *object, name, data, size, 0)
                                      : ReadFuzzRoot(*object, name, data, size);
    if (!accepted)
    {
        DestroyObjectInstance(object);
        return nullptr;
    }
    return object;
}

// The mixer asset read as the object loader reads an asset: from its defaults, then its
// consistency check; null (nothing left behind) when the reader refused the bytes.
AudioMixer* ReadMixer(const MixerFuzzState& state, bool typeChecked, const uint8_t* data, size_t size)
{
    auto* mixer = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(mixer != nullptr, "a mixer to read into could not be made");
    mixer->Reset();
    const bool accepted = typeChecked
        ? ReadTypeCheckedFuzzRoot(*state.mixerLayout, *mixer, "AudioMixer", data, size, 0, GetFieldRenameRegistry())
        : ReadFuzzRoot(*mixer, "AudioMixer", data, size);
    if (!accepted)
    {
        DestroyObjectInstance(mixer);
        return nullptr;
    }
    mixer->CheckConsistency();
    mixer->ApplyLoadedState(0);
    return mixer;
}

void RunMixer(MixerFuzzState& state, AudioMixer& mixer)
{
    const bool valid = mixer.HasValidConstant();
    if (valid)
        CheckConstant(*mixer.GetConstant());
    const bool running = mixer.EnsureRuntime();
    QUELT_FUZZ_CHECK(valid || !running, "a refused constant got a run time");
    AudioMixerSnapshot* const* snapshots = state.assets->snapshots;
    mixer.TransitionToSnapshot(mixer.FindSnapshot("Quiet"), 0.05f);
    const float weights[2] = {0.5f, -1.0f};
    mixer.TransitionToSnapshots(snapshots, weights, 2, 0.02f);
    mixer.SetFloat("MusicVol", -3.0f);
    float value = 0.0f;
    mixer.GetFloat("MusicVol", &value);
    mixer.SetSnapshotValue(0, 0, -6.0f);
    mixer.SetSnapshotValue(UINT32_MAX, UINT32_MAX, -6.0f);
    dynamic_array<AudioMixerGroup*> groups(kMemTempAlloc);
    mixer.FindMatchingGroups("Master", groups);
    for (int frame = 0; frame < 10; ++frame)
    {
        if (frame == 5)
            mixer.JumpToSnapshot(snapshots[0]);
        mixer.Update(0.016f);
        state.system->update();
    }
    if (running)
    {
        const AudioMixerConstant& c = *mixer.GetConstant();
        for (uint32_t g = 0; g < c.groupCount; ++g)
        {
            float decibels = 0.0f;
            QUELT_FUZZ_CHECK(mixer.GetGroupVUInfo(c.groupGUIDs[g], &decibels) && decibels >= -80.0f,
                "a group of the constant without a meter");
            mixer.GetGroupChannelGroup(c.groupGUIDs[g]);
        }
    }
    mixer.IsSuspended();
    mixer.ClearAllExposedParameters();
    mixer.ResetToStartSnapshot();
    if (!valid)
        return;
    const std::vector<uint8_t> written = WriteFuzzRoot(mixer, "AudioMixer");
    auto* again = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(again != nullptr, "a mixer to read into could not be made");
    again->Reset();
    QUELT_FUZZ_CHECK(ReadFuzzRoot(*again, "AudioMixer", written.data(), written.size()), "a written mixer was refused");
    QUELT_FUZZ_CHECK(again->HasValidConstant(), "a written mixer's constant was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*again, "AudioMixer") == written, "a written mixer read back as another");
    DestroyObjectInstance(again);
}

void WriteMixerSeed(const char* folder, const char* name, AudioMixer& mixer)
{
    WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 3, WriteFuzzRoot(mixer, "AudioMixer"));
    WriteFuzzSeedFile(folder, (std::string(name) + "-type-checked").c_str(), 11, WriteFuzzRoot(mixer, "AudioMixer"));
}

// The test mixer as an asset over the run's groups and snapshots, and edge variants.
void WriteMixerSeeds(const char* folder, const TestMixerAssets& assets)
{
    auto* mixer = static_cast<AudioMixer*>(CreateObjectOfType(AudioMixer::GetClassTypeRecord()));
    mixer->Reset();
    mixer->SetName("TestMixer");
    WriteMixerSeed(folder, "mixer-without-constant", *mixer);
    QUELT_FUZZ_CHECK(SetUpTestMixer(*mixer, assets.groups, assets.snapshots), "the test mixer was refused");
    mixer->SetOutputGroup(assets.groups[TestMixer::kSFX]->GetInstanceID());
    WriteMixerSeed(folder, "mixer", *mixer);
    mixer->SetSuspend(false, -40.0f);
    mixer->SetUpdateMode(1);
    WriteMixerSeed(folder, "mixer-unscaled-no-suspend", *mixer);
    // A constant the checks refuse, inside a mixer that is otherwise sound.
    auto* constant = const_cast<AudioMixerConstant*>(mixer->GetConstant());
    constant->groups[TestMixer::kSFX].parentConstantIndex = 7;
    WriteMixerSeed(folder, "mixer-parent-past-groups", *mixer);
    constant->groups[TestMixer::kSFX].parentConstantIndex = TestMixer::kMaster;
    DestroyObjectInstance(mixer);
}

void WriteConstantSeed(const char* folder, const char* name, AudioMixerConstantHolder& stored)
{
    WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 0, WriteFuzzRoot(stored, "AudioMixer"));
    WriteFuzzSeedFile(folder, (std::string(name) + "-type-checked").c_str(), 8, WriteFuzzRoot(stored, "AudioMixer"));
}

void WriteSeeds(const char* folder, const TestMixerAssets& run)
{
    WriteMixerSeeds(folder, run);
    {
        AudioMixerConstantHolder mixer;
        BuildTestMixerConstant(mixer.constant, mixer.blobs);
        WriteConstantSeed(folder, "test-mixer", mixer);
        // Edge variants: a parent past the groups, a send past the effects, a name past the names.
        mixer.constant.groups[TestMixer::kSFX].parentConstantIndex = 7;
        WriteConstantSeed(folder, "parent-past-groups", mixer);
        mixer.constant.groups[TestMixer::kSFX].parentConstantIndex = TestMixer::kMaster;
        mixer.constant.effects[TestMixer::kSFXSendToReceive].sendTargetEffectIndex = 40;
        WriteConstantSeed(folder, "send-past-effects", mixer);
        mixer.constant.effects[TestMixer::kSFXSendToReceive].sendTargetEffectIndex = TestMixer::kMusicReceive;
        mixer.constant.effects[TestMixer::kMusicAttenuation].type = 1003;
        WriteConstantSeed(folder, "plugin-past-names", mixer);
        mixer.constant.effects[TestMixer::kMusicAttenuation].type = kAudioMixerEffectAttenuation;
    }
    {
        AudioMixerConstantHolder empty;
        WriteConstantSeed(folder, "empty", empty);
    }
    TestMixerAssets assets;
    AudioMixerGroup* master = assets.groups[TestMixer::kMaster];
    WriteFuzzSeedFile(folder, "group-master-binary", 1, WriteFuzzRoot(*master, "AudioMixerGroup"));
    WriteFuzzSeedFile(folder, "group-master-type-checked", 9, WriteFuzzRoot(*master, "AudioMixerGroup"));
    WriteFuzzSeedFile(folder, "group-leaf-binary", 1, WriteFuzzRoot(*assets.groups[TestMixer::kSFX], "AudioMixerGroup"));
    WriteFuzzSeedFile(folder, "snapshot-binary", 2, WriteFuzzRoot(*assets.snapshots[0], "AudioMixerSnapshot"));
    WriteFuzzSeedFile(folder, "snapshot-quiet-type-checked", 10, WriteFuzzRoot(*assets.snapshots[1], "AudioMixerSnapshot"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MixerFuzzState& state = FuzzObjectState<MixerFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder, *state.assets);
        std::exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
    const int kind = data[0] & 3;
    const bool typeChecked = (data[0] & 8) != 0;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    if (kind == 0)
        ReadConstant(state, typeChecked, bytes, count);
    else if (kind == 3)
    {
        if (AudioMixer* mixer = ReadMixer(state, typeChecked, bytes, count))
        {
            RunMixer(state, *mixer);
            DestroyObjectInstance(mixer);
        }
    }
    else if (kind == 1)
    {
        if (AudioMixerGroup* group = ReadObject<AudioMixerGroup>(*state.groupLayout, typeChecked, "AudioMixerGroup", bytes, count))
        {
            dynamic_array<int32_t> found(kMemTempAlloc);
            const GUID own = group->GetGroupID();
            group->CollectGroupsByGUID(&own, 1, found);
            QUELT_FUZZ_CHECK(!found.empty() && found[0] == group->GetInstanceID(), "a group did not find itself");
            DestroyObjectInstance(group);
        }
    }
    else if (AudioMixerSnapshot* snapshot =
                 ReadObject<AudioMixerSnapshot>(*state.snapshotLayout, typeChecked, "AudioMixerSnapshot", bytes, count))
    {
        snapshot->ApplyLoadedState(4);
        QUELT_FUZZ_CHECK(snapshot->GetSnapshotID().IsValid(), "a snapshot made at run time without a GUID");
        DestroyObjectInstance(snapshot);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAudio) == audioBytes, "the \"Audio\" label did not return");
    return 0;
}
