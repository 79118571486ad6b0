/*
 * One Transfer template per record serves reading, writing and blob layout, so the order of its
 * calls fixes the order of the stored fields. The walk starts at ControllerConstant and goes down
 * through layers and state machines to selector states, transitions, states and blend tree nodes.
 * Blob layout kinds are told apart at compile time: they take a split array's count as a field of
 * its own and skip the explicit alignment. Upgrades run inside the record's own Transfer, once the
 * fields they patch have been read. The size and plain-word constants must stay in step with these
 * field lists.
 */
#pragma once
// The stored form of a controller constant: the layers, state machines, selectors, states,
// transitions, conditions and blend trees, the parameter layout and its defaults, every record a
// field list over the blob helpers. A read allocates each record and array from the transfer's
// blob allocator (the controller asset's arena); an array of records is a "vector" of "OffsetPtr"
// elements, each holding its record as "data". A null record is described and written as a record
// of its new values and stays null in memory, so a write never changes the blob it walks. Older
// stored data is brought up to date after a type-checked read: state version 1 resets its cycle
// offset, state version 2 turns its nodes' clip ids into clip indices through the stored leaf
// table, node version 1 moves its thresholds into the 1D data.
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/Values/ValueArrayTransfer.h"

/// The stored versions of the two records older data exists of.
constexpr int32_t kStateConstantVersion = 3;
// A change to the stored fields of a versioned record needs a higher number here and a matching
// IsVersionAtMost branch in its Transfer, or older data is taken for current data.
constexpr int32_t kBlendTreeNodeConstantVersion = 2;

/// After a type-checked read of a state stored at version 2 or lower: every node clip id found in a
/// leaf's id list becomes that leaf's offset plus its position there (the last match counts).
struct StoredLeafInfo
{
    // Borrowed, not owned: ReadStateLeafInfo points it into its temporary table, which has to live
    // until the remap is done.
    const uint32_t* ids;
    uint32_t idCount;
    // The clip index that ids[0] stands for. With an offset of 4 and ids 70, 90, a node that
    // stored 90 ends up with 5.
    uint32_t indexOffset;
};
// Changes the nodes in place and passes over null trees and nodes; an id that no leaf lists stays
// as it was. With leaf 0 at offset 0 holding 7, 9 and leaf 1 at offset 2 holding 9, a node that
// stored 9 is first given 1 and then 2, and keeps 2. Running it twice on one state would treat the
// new indices as ids again.
void RemapStateLeafClipIDs(StateConstant& state, const StoredLeafInfo* leaves, uint32_t leafCount);

/// Reads a state's "m_LeafInfoArray" (stored before version 3) and remaps its nodes' clip ids.
void ReadStateLeafInfo(StateConstant& state, TypeCheckedReadTransfer& transfer);

namespace ControllerStoredForm
{
// Meant for "if constexpr": the upgrade code calls functions such as ReadStateLeafInfo that accept
// only the type-checked transfer, so for the other kinds the branch must be discarded at compile
// time and not merely skipped at run time.
template<class TransferFunction>
inline constexpr bool kTypeChecked = TransferFunction::kKind == TransferKind::TypeCheckedRead;

/// An array whose count member stands apart from its pointer: the blob kinds take the count as a
/// field of its own first.
template<class TransferFunction, typename T>
void TransferSplitArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
{
    // The count has no name here because a layout kind follows the members of the record as they
    // lie in memory. For the other kinds it travels only as the length of the named array below.
    if constexpr (kIsBlobLayoutKind<TransferFunction>)
        transfer.Transfer(count);
    TransferCountedArray(transfer, count, pointer, name);
}

// The three body-mask words of a layer lie as a HumanPoseMask does.
static_assert(offsetof(LayerConstant, m_BodyMaskWord1) == offsetof(LayerConstant, m_BodyMaskWord0) + 4 &&
              offsetof(LayerConstant, m_BodyMaskWord2) == offsetof(LayerConstant, m_BodyMaskWord0) + 8);
// Returns a view into the layer and not a copy, so a read through it fills the three words of the
// layer directly. The cast relies on the assertions above, which pin the words at offsets 0, 4 and
// 8 from the first.
inline HumanPoseMask& BodyMaskOf(LayerConstant& layer)
{
    return *reinterpret_cast<HumanPoseMask*>(&layer.m_BodyMaskWord0);
}
/// A binary read always finds a node's three data records stored, so a new node takes them from
/// one allocation before its fields are read; a node that holds any already, or an allocator that
/// refuses, leaves them to be made one by one as the fields are read.
inline void AllocateNodeData(BlendTreeNodeConstant& node, BlobAllocator* allocator)
{
    // The block holds the 1D, 2D and direct records in that order. If the first two took 16 and 80
    // bytes, the records would start at 0, 16 and 96.
    constexpr size_t kDirectOffset = sizeof(Blend1dDataConstant) + sizeof(Blend2dDataConstant);
    // The block is allocated at an alignment of 8, so the second and third records are aligned
    // only while the sizes before them are multiples of 8. A new field that breaks this stops the
    // build instead of misplacing a record.
    static_assert(alignof(Blend1dDataConstant) <= 8 && alignof(Blend2dDataConstant) <= 8 &&
                  alignof(BlendDirectDataConstant) <= 8 && sizeof(Blend1dDataConstant) % 8 == 0 &&
                  sizeof(Blend2dDataConstant) % 8 == 0);
    // One record already present is enough to leave the node alone, since setting all three
    // pointers would replace it and lose what it holds.
    if (allocator == nullptr || !node.m_Blend1dData.IsNull() || !node.m_Blend2dData.IsNull() ||
        !node.m_BlendDirectData.IsNull())
        return;
    uint8_t* memory = static_cast<uint8_t*>(allocator->Allocate(kDirectOffset + sizeof(BlendDirectDataConstant), 8));
    if (memory == nullptr)
        return;
    // Each record is constructed in place before its pointer is set, so the field reads that
    // follow start from its initial values and not from raw arena bytes.
    node.m_Blend1dData.Set(new (memory) Blend1dDataConstant());
    node.m_Blend2dData.Set(new (memory + sizeof(Blend1dDataConstant)) Blend2dDataConstant());
    node.m_BlendDirectData.Set(new (memory + kDirectOffset) BlendDirectDataConstant());
}
} // namespace ControllerStoredForm

// One element of an array of records: the pointer, whose record is the element's "data".
#define QUELT_CONTROLLER_RECORD_POINTER(Type, MinimumBytes) \
    template<> \
    struct SerializeTraits<OffsetPtr<Type>> \
    { \
        static const char* GetTypeString() { return "OffsetPtr"; } \
        template<class TransferFunction> \
        static void Transfer(OffsetPtr<Type>& data, TransferFunction& transfer) \
        { \
            if constexpr (kIsBlobLayoutKind<TransferFunction>) \
                TransferOffsetPtr(transfer, data, "data"); \
            else \
            { \
                OffsetPtrField<Type> field{&data, transfer.GetBlobAllocator()}; \
                field.Transfer(transfer); \
            } \
        } \
    }; \
    template<> \
    inline constexpr bool kTransferMayHoldReferences<OffsetPtr<Type>> = false; \
    template<> \
    inline constexpr bool kTransferMayHoldReferences<Type> = false; \
    template<> \
    inline constexpr size_t kTransferMinimumBytes<OffsetPtr<Type>> = MinimumBytes; \
    template<> \
    inline constexpr bool kStoredAsRecordPointer<OffsetPtr<Type>> = true;

// The least stored sizes bound the element counts a read accepts before it allocates.
QUELT_CONTROLLER_RECORD_POINTER(LayerConstant, 40)
QUELT_CONTROLLER_RECORD_POINTER(StateMachineConstant, 20)
QUELT_CONTROLLER_RECORD_POINTER(SelectorStateConstant, 12)
QUELT_CONTROLLER_RECORD_POINTER(SelectorTransitionConstant, 8)
QUELT_CONTROLLER_RECORD_POINTER(ConditionConstant, 16)
QUELT_CONTROLLER_RECORD_POINTER(TransitionConstant, 44)
QUELT_CONTROLLER_RECORD_POINTER(StateConstant, 56)
QUELT_CONTROLLER_RECORD_POINTER(BlendTreeConstant, 4)
QUELT_CONTROLLER_RECORD_POINTER(BlendTreeNodeConstant, 64)
#undef QUELT_CONTROLLER_RECORD_POINTER

template<>
struct SerializeTraits<HumanPoseMask>
{
    // This string and the word names below belong to the stored form, so renaming the C++ type or
    // its members must not change them.
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction>
    static void Transfer(HumanPoseMask& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.word0, "word0");
        transfer.Transfer(data.word1, "word1");
        transfer.Transfer(data.word2, "word2");
    }
};

// The element of a SkeletonMask array. Its least stored size is declared at the end of the header
// and has to follow any change to these two fields.
template<>
struct SerializeTraits<SkeletonMaskElement>
{
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    static void Transfer(SkeletonMaskElement& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_PathHash, "m_PathHash");
        transfer.Transfer(data.m_Weight, "m_Weight");
    }
};

template<>
struct SerializeTraits<SkeletonMask>
{
    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction>
    static void Transfer(SkeletonMask& data, TransferFunction& transfer)
    {
        // The count and the pointer are separate members, hence the split form; a mask without
        // elements is stored as a count of 0 alone.
        ControllerStoredForm::TransferSplitArray(transfer, data.m_Count, data.m_Data, "m_Data");
    }
};

// The least size of 40 given above adds up from these fields: two indices 8, body mask 12, the
// empty mask's count 4, binding, blending mode and weight 12, and two flags padded to 4. A new
// field has to be added to that number too.
template<>
struct SerializeTraits<LayerConstant>
{
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    static void Transfer(LayerConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(data.m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        // Stored as one nested record, although the layer holds the words as three members of its
        // own.
        transfer.Transfer(ControllerStoredForm::BodyMaskOf(data), "m_BodyMask");
        TransferOffsetPtr(transfer, data.m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(data.m_Binding, "m_Binding");
        // The stored name contains the cast text, so it differs from the member's name and has to
        // stay letter for letter for stored fields to be found.
        transfer.Transfer(data.m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(data.m_DefaultWeight, "m_DefaultWeight");
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
        {
            // The layout kinds take the byte members themselves: a local bool is no part of the
            // record whose layout they follow.
            transfer.Transfer(data.m_IKPass);
            transfer.Transfer(data.m_SyncedLayerAffectsTiming);
        }
        else
        {
            // Stored as "bool"; held as bytes, and a stored byte other than 0 or 1 reads as set.
            bool ikPass = data.m_IKPass != 0;
            // Both locals start from the record, so a field that a read leaves untouched keeps its
            // value when the bytes are set again below.
            bool synced = data.m_SyncedLayerAffectsTiming != 0;
            transfer.Transfer(ikPass, "m_IKPass");
            transfer.Transfer(synced, "m_SyncedLayerAffectsTiming");
            transfer.Align();
            // Only a read stores the flags back, which keeps a write from changing the layer.
            // After a read the bytes are exactly 0 or 1, whatever nonzero value they had before.
            if constexpr (TransferFunction::kIsReading)
            {
                data.m_IKPass = ikPass ? 1 : 0;
                data.m_SyncedLayerAffectsTiming = synced ? 1 : 0;
            }
        }
    }
};

// The order of these calls has to match the order of the members in memory, because the plain-word
// copy declared below moves the record as it lies.
template<>
struct SerializeTraits<ConditionConstant>
{
    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    static void Transfer(ConditionConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(data.m_EventID, "m_EventID");
        transfer.Transfer(data.m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(data.m_ExitTime, "m_ExitTime");
    }
};

// A condition is stored as exactly its four words: the binary read copies it in one move.
template<>
inline constexpr size_t kTransferPlainWordSize<ConditionConstant> = 4;
// Guards the one-move copy: a fifth member or padding would make the memory size differ from the
// 16 stored bytes, and every later element of an array would be read from the wrong place. It
// checks the size only, not the order of the members.
static_assert(sizeof(ConditionConstant) == 16, "a condition is its four words");

// The least stored size is 8: the destination and the count of an empty condition list. The count
// is a member beside the pointer here, while TransitionConstant keeps its conditions in a blob
// array that carries its own count.
template<>
struct SerializeTraits<SelectorTransitionConstant>
{
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    static void Transfer(SelectorTransitionConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Destination, "m_Destination");
        ControllerStoredForm::TransferSplitArray(transfer, data.m_ConditionCount, data.m_ConditionConstantArray,
            "m_ConditionConstantArray");
    }
};

// With no transitions it takes 12 bytes: a count of 4, the path id of 4, and the entry flag padded
// to 4. The padding makes the next record of an array start on a word again.
template<>
struct SerializeTraits<SelectorStateConstant>
{
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    static void Transfer(SelectorStateConstant& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_TransitionConstantArray, "m_TransitionConstantArray");
        transfer.Transfer(data.m_FullPathID, "m_FullPathID");
        transfer.Transfer(data.m_IsEntry, "m_IsEntry");
        if constexpr (!kIsBlobLayoutKind<TransferFunction>)
            transfer.Align();
    }
};

// With no conditions the 44 stored bytes are the count at 0, seven words from 4 to 31, two flags
// at 32 and 33, the interruption source at 36, and two flags at 40 and 41 with padding up to 44.
template<>
struct SerializeTraits<TransitionConstant>
{
    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    static void Transfer(TransitionConstant& data, TransferFunction& transfer)
    {
        // True for the kinds that work on the stored byte stream, where padding has to be asked
        // for. In the blob layout the alignment follows from the members, so no call is made.
        constexpr bool kStored = !kIsBlobLayoutKind<TransferFunction>;
        TransferBlobArray(transfer, data.m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.Transfer(data.m_DestinationState, "m_DestinationState");
        transfer.Transfer(data.m_FullPathID, "m_FullPathID");
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_UserID, "m_UserID");
        transfer.Transfer(data.m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(data.m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(data.m_ExitTime, "m_ExitTime");
        transfer.Transfer(data.m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(data.m_HasFixedDuration, "m_HasFixedDuration");
        if constexpr (kStored)
            transfer.Align();
        // A word that follows two single-byte flags: without the alignment just before it, a
        // binary read would start it at byte 34 instead of 36 and shift everything after it.
        transfer.Transfer(data.m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(data.m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(data.m_CanTransitionToSelf, "m_CanTransitionToSelf");
        if constexpr (kStored)
            transfer.Align();
    }
};

// Stored under the type name "Vector2f", not under its C++ name; stored arrays of points carry
// that string.
template<>
struct SerializeTraits<BlendPoint>
{
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(BlendPoint& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};
// Two floats with no padding, so a read with 24 bytes left can accept at most 3 points before it
// allocates.
template<>
inline constexpr size_t kTransferMinimumBytes<BlendPoint> = 8;
template<>
inline constexpr size_t kTransferPlainWordSize<BlendPoint> = 4;
// As with a condition, the plain-word copy is right only while memory size and stored size agree.
static_assert(sizeof(BlendPoint) == 8, "a blend point is its two floats");

template<>
struct SerializeTraits<MotionNeighborList>
{
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    static void Transfer(MotionNeighborList& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_NeighborArray, "m_NeighborArray");
    }
};
// An empty neighbour list still stores its count, and those 4 bytes are the least an element can
// take.
template<>
inline constexpr size_t kTransferMinimumBytes<MotionNeighborList> = 4;

// Also the place where the thresholds of a version 1 node end up; the node's Transfer then reads
// straight into this array and does not go through this function.
template<>
struct SerializeTraits<Blend1dDataConstant>
{
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    static void Transfer(Blend1dDataConstant& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

// Five arrays follow each other, each with a count of its own, so a record with all of them empty
// still takes 20 stored bytes. A node stores this record even when its pointer is null.
template<>
struct SerializeTraits<Blend2dDataConstant>
{
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    static void Transfer(Blend2dDataConstant& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_ChildPositionArray, "m_ChildPositionArray");
        TransferBlobArray(transfer, data.m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        TransferBlobArray(transfer, data.m_ChildPairVectorArray, "m_ChildPairVectorArray");
        TransferBlobArray(transfer, data.m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        TransferBlobArray(transfer, data.m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

// Takes at least 8 stored bytes: the count of an empty id array and one flag padded to a word.
template<>
struct SerializeTraits<BlendDirectDataConstant>
{
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    static void Transfer(BlendDirectDataConstant& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
        transfer.Transfer(data.m_NormalizedBlendValues, "m_NormalizedBlendValues");
        if constexpr (!kIsBlobLayoutKind<TransferFunction>)
            transfer.Align();
    }
};

// The least size of 64 is the sum of type and two event ids 12, child count 4, empty 1D data 4,
// empty 2D data 20, empty direct data 8, clip id, duration and cycle offset 12, and the mirror
// flag padded to 4. It includes the three nested records, so a field added to one of them raises
// this number too.
template<>
struct SerializeTraits<BlendTreeNodeConstant>
{
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    static void Transfer(BlendTreeNodeConstant& data, TransferFunction& transfer)
    {
        // Has to come before the IsVersionAtMost test further down, which compares the stored
        // version of this record.
        transfer.SetVersion(kBlendTreeNodeConstantVersion);
        // Must run before the three TransferOffsetPtr calls below: they then find their records in
        // place, and the node costs one allocation instead of three. Other kinds skip it because
        // stored data may lack some of these fields.
        if constexpr (BlobStoredRead::BinaryRead<TransferFunction>)
            ControllerStoredForm::AllocateNodeData(data, transfer.GetBlobAllocator());
        transfer.Transfer(data.m_BlendType, "m_BlendType");
        transfer.Transfer(data.m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(data.m_BlendEventYID, "m_BlendEventYID");
        ControllerStoredForm::TransferSplitArray(transfer, data.m_ChildCount, data.m_ChildIndices, "m_ChildIndices");
        TransferOffsetPtr(transfer, data.m_Blend1dData, "m_Blend1dData");
        TransferOffsetPtr(transfer, data.m_Blend2dData, "m_Blend2dData");
        TransferOffsetPtr(transfer, data.m_BlendDirectData, "m_BlendDirectData");
        // In a state stored at version 2 or lower this is still an id from the leaf table; the
        // owning state turns it into an index after all its trees have been read.
        transfer.Transfer(data.m_ClipID, "m_ClipID");
        transfer.Transfer(data.m_Duration, "m_Duration");
        transfer.Transfer(data.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(data.m_Mirror, "m_Mirror");
        if constexpr (!kIsBlobLayoutKind<TransferFunction>)
            transfer.Align();
        if constexpr (ControllerStoredForm::kTypeChecked<TransferFunction>)
        {
            // Version 1 kept the thresholds in the node itself.
            if (transfer.IsVersionAtMost(1))
            {
                // A version 1 node can get here without 1D data, as its thresholds were not stored
                // in such a record. One that exists is kept and filled.
                if (data.m_Blend1dData.IsNull())
                {
                    BlobAllocator* allocator = transfer.GetBlobAllocator();
                    void* memory = allocator != nullptr ? allocator->Allocate(sizeof(Blend1dDataConstant), 8) : nullptr;
                    // Without an allocator or memory there is nowhere to put the thresholds: the
                    // pointer stays null and they are not read.
                    if (memory == nullptr)
                        return;
                    data.m_Blend1dData.Set(new (memory) Blend1dDataConstant());
                }
                // The same field name as inside Blend1dDataConstant, but asked for at the level of
                // the node, where version 1 stored it.
                TransferBlobArray(transfer, data.m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
            }
        }
    }
};

// A tree is only its node list, so an empty tree takes the 4 bytes of the count.
// RemapStateLeafClipIDs walks the same list and allows for a null array and null nodes.
template<>
struct SerializeTraits<BlendTreeConstant>
{
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    static void Transfer(BlendTreeConstant& data, TransferFunction& transfer)
    {
        ControllerStoredForm::TransferSplitArray(transfer, data.m_NodeCount, data.m_NodeArray, "m_NodeArray");
    }
};

// With its three arrays empty a state takes 56 stored bytes: three counts 12, eight ids 32, speed
// and cycle offset 8, and four flags that fill one word.
template<>
struct SerializeTraits<StateConstant>
{
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    static void Transfer(StateConstant& data, TransferFunction& transfer)
    {
        // Version 1 data passes both tests below, so it gets the offset reset and the clip remap;
        // version 2 data gets only the remap, and version 3 data neither.
        constexpr bool kTypeChecked = ControllerStoredForm::kTypeChecked<TransferFunction>;
        transfer.SetVersion(kStateConstantVersion);
        TransferBlobArray(transfer, data.m_TransitionConstantArray, "m_TransitionConstantArray");
        TransferBlobArray(transfer, data.m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        // The trees have to be in memory before the leaf table is read at the end, since the remap
        // changes their nodes.
        TransferBlobArray(transfer, data.m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(data.m_NameID, "m_NameID");
        transfer.Transfer(data.m_PathID, "m_PathID");
        transfer.Transfer(data.m_FullPathID, "m_FullPathID");
        transfer.Transfer(data.m_TagID, "m_TagID");
        transfer.Transfer(data.m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(data.m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(data.m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(data.m_TimeParamID, "m_TimeParamID");
        transfer.Transfer(data.m_Speed, "m_Speed");
        transfer.Transfer(data.m_CycleOffset, "m_CycleOffset");
        // Placed after the read of the offset; done earlier, the stored value would overwrite the
        // 0.
        if constexpr (kTypeChecked)
        {
            // Version 1 offsets meant something else: they start over at 0.
            if (transfer.IsVersionAtMost(1))
                data.m_CycleOffset = 0.0f;
        }
        transfer.Transfer(data.m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(data.m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(data.m_Loop, "m_Loop");
        transfer.Transfer(data.m_Mirror, "m_Mirror");
        if constexpr (!kIsBlobLayoutKind<TransferFunction>)
            transfer.Align();
        if constexpr (kTypeChecked)
        {
            // Asks for a field that the current version does not write, which is why it stands
            // behind the version test and comes last.
            if (transfer.IsVersionAtMost(2))
                ReadStateLeafInfo(data, transfer);
        }
    }
};

// The least size of 20 is three empty arrays at 4 bytes each plus the two closing words. States,
// any-state transitions and selector states are arrays of record pointers, so their elements go
// through the traits made by the macro.
template<>
struct SerializeTraits<StateMachineConstant>
{
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    static void Transfer(StateMachineConstant& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_StateConstantArray, "m_StateConstantArray");
        TransferBlobArray(transfer, data.m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
        TransferBlobArray(transfer, data.m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
        transfer.Transfer(data.m_DefaultState, "m_DefaultState");
        transfer.Transfer(data.m_MotionSetCount, "m_MotionSetCount");
    }
};

// The root of the walk. It sets no version of its own; the upgrades belong to the states and nodes
// below it.
template<>
struct SerializeTraits<ControllerConstant>
{
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    static void Transfer(ControllerConstant& data, TransferFunction& transfer)
    {
        using ControllerStoredForm::TransferSplitArray;
        // Layers come before the state machines that they refer to by index, and nothing here
        // checks an index against the machine count.
        TransferSplitArray(transfer, data.m_LayerCount, data.m_LayerArray, "m_LayerArray");
        TransferSplitArray(transfer, data.m_StateMachineCount, data.m_StateMachineArray, "m_StateMachineArray");
        TransferOffsetPtr(transfer, data.m_Values, "m_Values");
        TransferOffsetPtr(transfer, data.m_DefaultValues, "m_DefaultValues");
    }
};

// Clips appear in these records as plain numbers and not as object references. A record that gains
// a real reference has to lose its false here, and so do the records that contain it.
template<>
inline constexpr bool kTransferMayHoldReferences<ControllerConstant> = false;
// This record and those after it are not elements of pointer arrays, so the macro does not cover
// them and each is stated by hand. A specialisation must be visible before its first use with the
// type, which is why they stand in this header.
template<>
inline constexpr bool kTransferMayHoldReferences<SkeletonMask> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<SkeletonMaskElement> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<HumanPoseMask> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<BlendPoint> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<MotionNeighborList> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<Blend1dDataConstant> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<Blend2dDataConstant> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<BlendDirectDataConstant> = false;
// The stored hash and weight, 4 bytes each. With 80 bytes left, a read can refuse a count above 10
// before it allocates.
template<>
inline constexpr size_t kTransferMinimumBytes<SkeletonMaskElement> = 8;
