/*
 * Keeps one node of a mixer's group tree and searches the tree by GUID. Children are held as
 * instance IDs, not pointers, and are looked up anew at each search, so the tree need not be
 * loaded or kept alive as a whole. The search only appends to the caller's list and does not clear
 * it.
 */
#include "Modules/Audio/Public/mixer/AudioMixerGroup.h"

#include <cstring>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioMixerGroup, 273)

namespace
{
// Deeper than any mixer is built; a tree that loops back on itself (bad data) stops here.
constexpr int kMaxGroupDepth = 256;
}

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AudioMixerGroup::~AudioMixerGroup() = default;

void AudioMixerGroup::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    if ((mode & 4) != 0)
        m_GroupID = GenerateGUID();
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the fields in the stored data, so moving one
    // changes the layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioMixerGroup)

void AudioMixerGroup::AddChild(int32_t instanceID)
{
    m_Children.push_back(StoredReference<AudioMixerGroupChildReferenceNames>{instanceID});
}

void AudioMixerGroup::CollectGroupsByGUID(const GUID* guids, size_t count, dynamic_array<int32_t>& result) const
{
    Collect(guids, count, result, 0);
}

void AudioMixerGroup::Collect(const GUID* guids, size_t count, dynamic_array<int32_t>& result, int depth) const
{
    for (size_t i = 0; i < count; ++i)
    {
        // The scan goes on after a match, so a GUID listed twice adds this group twice.
        if (memcmp(guids[i].data, m_GroupID.data, sizeof(m_GroupID.data)) == 0)
            result.push_back(GetInstanceID());
    }
    // Tested after the group's own match: depths 0 to 256 are compared, so a group that is its own
    // only child is matched 257 times.
    if (depth >= kMaxGroupDepth)
        return;
    for (const auto& child : m_Children)
    {
        Object* object = ResolveReferenceOfClass(child.m_InstanceID, AudioMixerGroup::GetClassTypeRecord());
        if (object != nullptr)
            static_cast<const AudioMixerGroup*>(object)->Collect(guids, count, result, depth + 1);
    }
}
