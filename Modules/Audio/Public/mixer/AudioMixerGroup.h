#pragma once
// One group (bus) of a mixer as an asset: the mixer it belongs to, the GUID by which the mixer's
// constant knows it and its child groups. It holds no mixing state; sources route into it and the
// mixer finds groups by walking these trees. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

struct AudioMixerReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AudioMixer>";
};
struct AudioMixerGroupChildReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<AudioMixerGroup>";
};

class AudioMixerGroup : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)

public:
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;

    /// A group made by cloning (mode bit 4) takes a fresh GUID, so that it never answers for the
    /// group it was cloned from.
    void ApplyLoadedState(int32_t mode) override;
    /// "m_Name", "m_AudioMixer", "m_GroupID", "m_Children".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Appends this group's instance ID for every entry of `guids` equal to its GUID, then does the
    /// same for its children depth first (a group before its children, children in stored order).
    /// A child that does not resolve adds nothing.
    void CollectGroupsByGUID(const GUID* guids, size_t count, dynamic_array<int32_t>& result) const;

    int32_t GetAudioMixer() const { return m_AudioMixer.m_InstanceID; }
    void SetAudioMixer(int32_t instanceID) { m_AudioMixer.m_InstanceID = instanceID; }
    const GUID& GetGroupID() const { return m_GroupID; }
    void SetGroupID(const GUID& guid) { m_GroupID = guid; }
    /// The children's instance IDs, in stored order.
    const dynamic_array<StoredReference<AudioMixerGroupChildReferenceNames>>& GetChildren() const { return m_Children; }
    void AddChild(int32_t instanceID);

private:
    void Collect(const GUID* guids, size_t count, dynamic_array<int32_t>& result, int depth) const;

    dynamic_array<StoredReference<AudioMixerGroupChildReferenceNames>> m_Children{kMemAudio};
    StoredReference<AudioMixerReferenceNames> m_AudioMixer;
    GUID m_GroupID;
};
