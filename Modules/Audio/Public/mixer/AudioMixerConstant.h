#pragma once
// The compiled description of one mixer: its group tree, the effect chains, the snapshots of
// parameter values, the exposed parameters and the names. One record of arrays addressed by
// self-relative offsets, every block from the owning mixer's blob allocator. The same field list
// serves every transfer kind; companion arrays (a group and its GUID, both transition lists...)
// keep one count, and a read whose two stored counts differ keeps the smaller, so neither array is
// addressed past what was read into it.
//
// File data: after reading, ValidateAudioMixerConstant must pass before anything uses an index.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

class BlobAllocator;

/// "None" in the effect records' index fields.
constexpr uint32_t kAudioMixerNoIndex = 0xFFFFFFFFu;

/// Effect kind codes.
enum AudioMixerEffectType : int32_t
{
    kAudioMixerEffectMixerUnit = -1,
    kAudioMixerEffectAttenuation = -2,
    kAudioMixerEffectSend = -3,
    kAudioMixerEffectReceive = -4,
    kAudioMixerEffectDuckVolume = -5,
    /// Codes from here name plug-in effects: code − 1000 counts the plug-in name strings.
    kAudioMixerEffectFirstPlugin = 1000,
};

struct AudioMixerGroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects", kTransferMetaAlignBytes);
        transfer.Align();
    }
};

struct AudioMixerEffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kAudioMixerNoIndex;
    uint32_t sendTargetEffectIndex = kAudioMixerNoIndex;
    uint32_t wetMixLevelIndex = kAudioMixerNoIndex;
    uint32_t prevEffectIndex = kAudioMixerNoIndex;
    bool bypass = false;
    uint32_t parameterIndexCount = 0;
    OffsetPtr<uint32_t> parameterIndices;

    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass", kTransferMetaAlignBytes);
        transfer.Align();
        BlobArrayField<uint32_t> parameters{&parameterIndexCount, &parameterIndices, transfer.GetBlobAllocator()};
        transfer.Transfer(parameters, "parameterIndices");
    }
};

struct AudioMixerSnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    /// Not stored: the curve of parameters the transition lists leave out.
    uint32_t defaultTransitionType = 0;
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;

    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameHash, "nameHash");
        BlobAllocator* allocator = transfer.GetBlobAllocator();
        BlobArrayField<float> valueField{&valueCount, &values, allocator};
        transfer.Transfer(valueField, "values");
        uint32_t types = transitionCount;
        uint32_t indices = transitionCount;
        BlobArrayField<uint32_t> typeField{&types, &transitionTypes, allocator};
        BlobArrayField<uint32_t> indexField{&indices, &transitionIndices, allocator};
        transfer.Transfer(typeField, "transitionTypes");
        transfer.Transfer(indexField, "transitionIndices");
        if constexpr (TransferFunction::kIsReading)
            transitionCount = types < indices ? types : indices;
    }
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<AudioMixerGroupConstant> groups;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<AudioMixerEffectConstant> effects;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<AudioMixerSnapshotConstant> snapshots;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    /// The number of parameters: snapshot 0's value count (0 without snapshots).
    uint32_t ParameterCount() const { return snapshotCount != 0 && !snapshots.IsNull() ? snapshots[0].valueCount : 0; }
};

namespace AudioMixerConstantTransfer
{
inline void FreeBlock(BlobAllocator* allocator, void* block)
{
    if (allocator != nullptr && block != nullptr)
        allocator->Deallocate(block);
}

// The arrays of records a shorter companion array leaves out are given back at once: nothing
// past the kept count is ever reached again.
inline void DropRecords(BlobAllocator* allocator, AudioMixerEffectConstant* effects, uint32_t from, uint32_t to)
{
    for (uint32_t e = from; e < to; ++e)
    {
        FreeBlock(allocator, effects[e].parameterIndices.Get());
        effects[e].parameterIndices.Set(nullptr);
    }
}
inline void DropRecords(BlobAllocator* allocator, AudioMixerSnapshotConstant* snapshots, uint32_t from, uint32_t to)
{
    for (uint32_t s = from; s < to; ++s)
    {
        FreeBlock(allocator, snapshots[s].values.Get());
        FreeBlock(allocator, snapshots[s].transitionTypes.Get());
        FreeBlock(allocator, snapshots[s].transitionIndices.Get());
        snapshots[s].values.Set(nullptr);
        snapshots[s].transitionTypes.Set(nullptr);
        snapshots[s].transitionIndices.Set(nullptr);
    }
}
template<typename T>
void DropRecords(BlobAllocator*, T*, uint32_t, uint32_t)
{
}

// An array and its companion stored as two "vector" fields sharing one count.
template<class TransferFunction, typename A, typename B>
void TransferPair(TransferFunction& transfer, uint32_t& count, OffsetPtr<A>& first, const char* firstName,
    OffsetPtr<B>& second, const char* secondName)
{
    uint32_t firstCount = count;
    uint32_t secondCount = count;
    BlobArrayField<A> firstField{&firstCount, &first, transfer.GetBlobAllocator()};
    BlobArrayField<B> secondField{&secondCount, &second, transfer.GetBlobAllocator()};
    transfer.Transfer(firstField, firstName);
    transfer.Transfer(secondField, secondName);
    if constexpr (TransferFunction::kIsReading)
    {
        count = firstCount < secondCount ? firstCount : secondCount;
        if (!first.IsNull())
            DropRecords(transfer.GetBlobAllocator(), first.Get(), count, firstCount);
    }
}

template<class TransferFunction>
void TransferNames(TransferFunction& transfer, uint32_t& size, OffsetPtr<char>& buffer, const char* name)
{
    BlobArrayField<char> field{&size, &buffer, transfer.GetBlobAllocator()};
    // Aligned after the bytes (the flag on the field itself would reach every byte).
    transfer.Transfer(field, name);
    transfer.Align();
}
} // namespace AudioMixerConstantTransfer

/// Reading kinds need the transfer's blob allocator set and a constant with nothing allocated.
template<>
struct SerializeTraits<AudioMixerConstant>
{
    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    static void Transfer(AudioMixerConstant& data, TransferFunction& transfer)
    {
        using namespace AudioMixerConstantTransfer;
        // Group and effect arrays come before their GUIDs in the stored order, with the side-chain
        // count between the effects and the snapshots.
        uint32_t groups = data.groupCount;
        uint32_t groupGUIDs = data.groupCount;
        BlobArrayField<AudioMixerGroupConstant> groupField{&groups, &data.groups, transfer.GetBlobAllocator()};
        transfer.Transfer(groupField, "groups");
        BlobArrayField<GUID> groupGUIDField{&groupGUIDs, &data.groupGUIDs, transfer.GetBlobAllocator()};
        transfer.Transfer(groupGUIDField, "groupGUIDs");
        TransferPair(transfer, data.effectCount, data.effects, "effects", data.effectGUIDs, "effectGUIDs");
        transfer.Transfer(data.numSideChainBuffers, "numSideChainBuffers");
        TransferPair(transfer, data.snapshotCount, data.snapshots, "snapshots", data.snapshotGUIDs, "snapshotGUIDs");
        TransferNames(transfer, data.groupNameBufferSize, data.groupNameBuffer, "groupNameBuffer");
        TransferNames(transfer, data.snapshotNameBufferSize, data.snapshotNameBuffer, "snapshotNameBuffer");
        TransferNames(transfer, data.pluginEffectNameBufferSize, data.pluginEffectNameBuffer, "pluginEffectNameBuffer");
        TransferPair(transfer, data.exposedParameterCount, data.exposedParameterNames, "exposedParameterNames",
            data.exposedParameterIndices, "exposedParameterIndices");
        if constexpr (TransferFunction::kIsReading)
            data.groupCount = groups < groupGUIDs ? groups : groupGUIDs;
    }
};

template<>
inline constexpr bool kTransferMayHoldReferences<AudioMixerConstant> = false;

/// False, with what is wrong in `problem` (may be null), when any count, index or name of the
/// record would lead outside its arrays: parents must come before their children, every
/// parameter index below snapshot 0's value count, every snapshot as long as snapshot 0, every
/// effect's group, send target, previous effect and plug-in name present, the names of every group
/// and snapshot present, and a side-chain buffer for every receive and duck.
bool ValidateAudioMixerConstant(const AudioMixerConstant& constant, core::string* problem = nullptr);

/// Frees every array of a constant read with `allocator` (each effect's and snapshot's own first)
/// and leaves it empty. The record itself stays the caller's.
void ReleaseAudioMixerConstantArrays(AudioMixerConstant& constant, BlobAllocator& allocator);

/// The CRC-32 the constant hashes snapshot and exposed names with: every byte up to the
/// terminator, no case folding.
uint32_t AudioMixerNameHash(const char* name);

/// Lookups on a validated constant; -1 when nothing matches.
int32_t FindAudioMixerSnapshot(const AudioMixerConstant& constant, const char* name);
int32_t FindAudioMixerExposedParameter(const AudioMixerConstant& constant, const char* name);
int32_t FindAudioMixerGroup(const AudioMixerConstant& constant, const GUID& guid);
int32_t FindAudioMixerEffect(const AudioMixerConstant& constant, const GUID& guid);
/// The group's name; "" for an index past the groups.
const char* GetAudioMixerGroupName(const AudioMixerConstant& constant, int32_t group);
/// "/Master/Music" for Music under Master; "" for an index past the groups.
core::string GetAudioMixerGroupPath(const AudioMixerConstant& constant, int32_t group);
/// The GUIDs of every group whose path holds `text` (case-sensitive; "" matches all), depth first
/// from the master, a parent before its children, children in index order.
void FindAudioMixerGroupsMatching(const AudioMixerConstant& constant, const char* text, dynamic_array<GUID>& found);

/// Stores `value` as value `value` of snapshot `snapshot` of a validated constant; false when
/// either index is past its array. A running instance takes it where it blends from that snapshot.
bool SetAudioMixerSnapshotValue(AudioMixerConstant& constant, uint32_t snapshot, uint32_t valueIndex, float value);

/// A parameter's value at progress `t` of a transition from `start` to `target` along curve `type`.
float EvaluateAudioMixerTransition(uint32_t type, float start, float target, float t);
