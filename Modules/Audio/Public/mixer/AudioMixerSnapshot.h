#pragma once
// The asset that names one snapshot of a mixer: its mixer and the GUID by which the mixer's
// constant knows the snapshot. The values and the blending belong to the mixer. Main thread.
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"

class AudioMixerSnapshot : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)

public:
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;

    /// A snapshot made at run time (mode bit 4) takes a fresh GUID.
    void ApplyLoadedState(int32_t mode) override;
    /// "m_Name", "m_AudioMixer", "m_SnapshotID".
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetAudioMixer() const { return m_AudioMixer.m_InstanceID; }
    void SetAudioMixer(int32_t instanceID) { m_AudioMixer.m_InstanceID = instanceID; }
    const GUID& GetSnapshotID() const { return m_SnapshotID; }
    void SetSnapshotID(const GUID& guid) { m_SnapshotID = guid; }

private:
    StoredReference<AudioMixerReferenceNames> m_AudioMixer;
    GUID m_SnapshotID;
};
