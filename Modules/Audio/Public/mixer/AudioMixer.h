#pragma once
// One mixer as an asset: its group tree, its snapshots, the compiled constant, where its master
// group sends its output and when it may suspend. The live instance (kit groups, units, current
// values) is built on first use and dropped when the sound system is re-created. A constant read
// from a file that fails its checks is never used: every operation that needs the instance then
// answers "Mixer is not initialized". Main thread.
#include <cstdint>

#include "Modules/Audio/Public/mixer/AudioMixerBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

struct AudioMixerConstant;
struct AudioMixerMemory;
class AudioMixerSnapshot;
namespace FMOD
{
class ChannelGroup;
}

struct AudioMixerSnapshotReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AudioMixerSnapshot>";
};

class AudioMixer : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)

public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void ReleaseBeforeDestroy() override;
    /// Puts the mixer at the front of the audio manager's list of mixers.
    void ApplyLoadedState(int32_t mode) override;
    /// A start snapshot that is unset or gone becomes the first snapshot.
    void CheckConsistency() override;
    void Reset() override;
    QUELT_DECLARE_OBJECT_TRANSFERS

    virtual void OnSnapshotTransition(int32_t snapshot, bool started);
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool AllowsParameterChanges() const { return true; }
    virtual void Unused() {}
    virtual int32_t GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual int32_t ClearAllExposedParameters();
    /// The player never compiles a constant.
    virtual AudioMixerConstant* CreateConstant() { return nullptr; }

    bool EnsureRuntime();
    bool GetFloat(const char* name, float* value);
    /// The first listed snapshot named `name` exactly; null when none is.
    AudioMixerSnapshot* FindSnapshot(const char* name) const;
    void TransitionToSnapshot(const AudioMixerSnapshot* snapshot, float seconds);
    void TransitionToSnapshots(const AudioMixerSnapshot* const* snapshots, const float* weights, uint32_t count,
        float seconds);
    /// A transition of no time: the snapshot's values are reached at the next update.
    void JumpToSnapshot(const AudioMixerSnapshot* snapshot);
    /// Value `valueIndex` of snapshot `snapshot` in the constant; false when either is out of
    /// range or there is no constant.
    bool SetSnapshotValue(uint32_t snapshot, uint32_t valueIndex, float value);
    /// The group's level meter in dB (-80 at the least); false when audio is off, the mixer has no
    /// instance or no group has the GUID. Metering starts at a group's first reading.
    bool GetGroupVUInfo(const GUID& group, float* decibels);
    /// The constant, made when missing; false when there is none to make.
    bool EnsureConstant();
    /// The group's name and its path from the master ("/Master/Music"); "" without a constant or
    /// for a GUID no group has.
    core::string GetGroupName(const GUID& group) const;
    core::string GetGroupPath(const GUID& group) const;
    /// The snapshot's index in the constant by its name; a name the constant lacks is reported and
    /// answers 0, as does a missing snapshot or constant.
    int32_t GetSnapshotIndex(const AudioMixerSnapshot* snapshot) { return SnapshotIndex(snapshot); }
    /// Hands the stored bypass flags of groups and effects to the running units again.
    void ReapplyEffectBypass();
    /// The groups whose path holds `text`, in tree order.
    void FindMatchingGroups(const char* text, dynamic_array<AudioMixerGroup*>& groups);
    /// Routes the master group into `group` of another mixer (0: the device output); refused when
    /// that would route the mixer into itself.
    void SetOutputGroup(int32_t group);
    int32_t GetOutputGroup() const { return m_OutputGroup.m_InstanceID; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    /// The channel group a source aimed at the group with this GUID joins; null when there is none.
    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& group);
    void ConnectToOutput();
    void UpdateMuteSolo();
    void Update(float deltaTime);
    void ResumeProcessing();
    bool IsSuspended() const;
    void ReleaseRuntime();
    /// The instance and the constant; the mixer answers "Mixer is not initialized" from then on.
    void ReleaseRuntimeAndConstant();

    // Set-up for code that builds a mixer (loading does this through the transfers).
    void SetMasterGroup(int32_t group) { m_MasterGroup.m_InstanceID = group; }
    int32_t GetMasterGroup() const { return m_MasterGroup.m_InstanceID; }
    void AddSnapshot(int32_t snapshot);
    void SetStartSnapshot(int32_t snapshot) { m_StartSnapshot.m_InstanceID = snapshot; }
    void SetSuspend(bool enable, float thresholdDecibels)
    {
        m_EnableSuspend = enable;
        m_SuspendThreshold = thresholdDecibels;
    }
    /// Takes the constant's arrays from `build`, which fills an empty record with this mixer's
    /// allocator, and checks them as a read constant is checked.
    bool AdoptConstant(bool (*build)(AudioMixerConstant&, BlobAllocator&));
    const AudioMixerConstant* GetConstant() const { return m_Constant; }
    AudioMixerMemory* GetRuntime() const { return m_Runtime; }
    bool HasValidConstant() const { return m_Constant != nullptr && m_ConstantValid; }

    /// Every listed mixer, newest first (the audio manager's list).
    static AudioMixer* FirstMixer();
    AudioMixer* NextMixer() const { return m_Next; }
    /// The audio manager's per-frame step over every listed mixer, and its release of every
    /// instance before the sound system closes.
    static void UpdateAll(float scaledDeltaTime, float unscaledDeltaTime);
    static void ReleaseAllRuntimes();

private:
    bool CreateRuntime();
    /// The exposed parameter `name` names, or -1 after the reason was reported (none when audio
    /// is off, or when `changesValue` and the mixer refuses changes).
    int32_t ExposedParameterForCall(const char* name, bool changesValue);
    int32_t SnapshotIndex(const AudioMixerSnapshot* snapshot);
    bool CreatesCircularRouting(int32_t group) const;
    void Link();
    void Unlink();
    void ReleaseConstant();
    void EnsureConstantRecord();
    void ValidateConstant();
    /// Releases every listed mixer whose output leads into this one, each once.
    void ReleaseDependents(dynamic_array<const AudioMixer*>& visited);

    AudioMixerBlobAllocator m_Blobs{kMemAudio};
    StoredReference<AudioMixerGroupChildReferenceNames> m_MasterGroup;
    dynamic_array<StoredReference<AudioMixerSnapshotReferenceNames>> m_Snapshots{kMemDynamicArray};
    StoredReference<AudioMixerSnapshotReferenceNames> m_StartSnapshot;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Runtime = nullptr;
    AudioMixer* m_Previous = nullptr;
    AudioMixer* m_Next = nullptr;
    bool m_Linked = false;
    bool m_ConstantValid = false;
    StoredReference<AudioMixerGroupChildReferenceNames> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;
};
