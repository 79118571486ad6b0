/*
 * Serializes a snapshot asset as its base data, mixer reference and GUID, in that order, and
 * renews the GUID when the load mode asks for it.
 */
#include "Modules/Audio/Public/mixer/AudioMixerSnapshot.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioMixerSnapshot, 272)

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AudioMixerSnapshot::~AudioMixerSnapshot() = default;

void AudioMixerSnapshot::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Only this bit is tested, so other bits may be set with it; without it the snapshot keeps the
    // GUID it has.
    if ((mode & 4) != 0)
        m_SnapshotID = GenerateGUID();
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioMixerSnapshot)
