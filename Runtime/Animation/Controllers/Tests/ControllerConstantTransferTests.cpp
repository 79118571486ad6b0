#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Controllers/ControllerConstantTransfer.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferReadCorruption.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// One record behind a pointer as the asset holds its root: the record and everything below it
// come from the holder's arena when read.
template<typename Record>
struct RecordHolder
{
    BlobAllocator* blobs = nullptr;
    OffsetPtr<Record> record;
    bool corrupt = false;

    static const char* GetTypeString() { return "RecordHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(blobs);
        TransferOffsetPtr(transfer, record, "m_Record");
        transfer.SetBlobAllocator(nullptr);
        if constexpr (TransferFunction::kIsReading)
            corrupt = TransferReadWasCorrupt(transfer);
    }
};

// The same shape with a plain record inside: older layouts are written through it.
template<typename Old>
struct OldRecordHolder
{
    struct Pointer
    {
        Old value;
        static const char* GetTypeString() { return "OffsetPtr"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value, "data");
        }
    };
    Pointer record;

    static const char* GetTypeString() { return "RecordHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(record, "m_Record");
    }
};

struct ArenaFixture : ::testing::Test
{
    ChainedBlobAllocator arena{kMemAnimation};

    template<typename Record>
    RecordHolder<Record> Holder()
    {
        RecordHolder<Record> holder;
        holder.blobs = &arena;
        return holder;
    }
};

using ControllerConstantTransfer = ArenaFixture;

} // namespace

TEST_F(ControllerConstantTransfer, AnEmptyControllerIsItsNineCounts)
{
    // Two array counts, the layout's count and the six counts of the defaults: all of them 0.
    RecordHolder<ControllerConstant> holder = Holder<ControllerConstant>();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(holder);
    EXPECT_EQ(bytes, std::vector<uint8_t>(36, 0));
    EXPECT_TRUE(holder.record.IsNull()) << "writing leaves the source as it is";

    RecordHolder<ControllerConstant> read = Holder<ControllerConstant>();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
    ASSERT_FALSE(read.record.IsNull());
    EXPECT_FALSE(read.corrupt);
    EXPECT_EQ(read.record->m_LayerCount, 0u);
    EXPECT_TRUE(read.record->m_LayerArray.IsNull());
    EXPECT_TRUE(read.record->m_StateMachineArray.IsNull());
    ASSERT_FALSE(read.record->m_Values.IsNull());
    EXPECT_TRUE(read.record->m_Values->m_ValueArray.m_Data.IsNull());
    ASSERT_FALSE(read.record->m_DefaultValues.IsNull());
    EXPECT_EQ(read.record->m_DefaultValues->m_Bools.m_Count, 0u);
}

TEST_F(ControllerConstantTransfer, LayerAndValueArraysWriteTheirExactBytes)
{
    // A layer without a skeleton mask, and defaults holding one position and three bools.
    RecordHolder<ControllerConstant> holder = Holder<ControllerConstant>();
    ControllerConstant* root = new (arena.Allocate(sizeof(ControllerConstant), 8)) ControllerConstant();
    holder.record.Set(root);
    LayerConstant* layer = new (arena.Allocate(sizeof(LayerConstant), 8)) LayerConstant();
    layer->m_StateMachineIndex = 4;
    layer->m_BodyMaskWord1 = 0x01000000u;
    layer->m_Binding = 77;
    layer->m_LayerBlendingMode = 1;
    layer->m_DefaultWeight = 0.5f;
    layer->m_SyncedLayerAffectsTiming = 1;
    // The one layer twice: the second starts where the first's padding ends.
    auto* layers = static_cast<OffsetPtr<LayerConstant>*>(arena.Allocate(2 * sizeof(OffsetPtr<LayerConstant>), 8));
    for (int i = 0; i < 2; ++i)
    {
        new (&layers[i]) OffsetPtr<LayerConstant>();
        layers[i].Set(layer);
    }
    root->m_LayerCount = 2;
    root->m_LayerArray.Set(layers);
    ValueArray* defaults = new (arena.Allocate(sizeof(ValueArray), 16)) ValueArray();
    ASSERT_TRUE(AllocateBlobArray(defaults->m_Positions, 1, arena));
    defaults->m_Positions[0] = BlobFloat4{1.0f, 2.0f, 3.0f, 9.0f};
    ASSERT_TRUE(AllocateBlobArray(defaults->m_Bools, 3, arena));
    defaults->m_Bools[0] = 1;
    defaults->m_Bools[2] = 1;
    root->m_DefaultValues.Set(defaults);

    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(holder);
    StoredBytes expected(false);
    expected.I32(2);
    for (int i = 0; i < 2; ++i)
    {
        expected.I32(4).I32(0).I32(0).I32(0x01000000).I32(0);
        expected.I32(0); // the null skeleton mask: an empty mask
        expected.I32(77).I32(1).Value(0.5f).U8(1).U8(1).Pad();
    }
    expected.I32(0);             // no state machines
    expected.I32(0);             // the null layout: an empty one
    expected.I32(1).Value(1.0f).Value(2.0f).Value(3.0f); // one float3: 12 bytes, the fourth lane not stored
    expected.I32(0).I32(0).I32(0).I32(0);
    expected.I32(3).U8(1).U8(0).U8(1).Pad();
    EXPECT_EQ(bytes, expected.Bytes());
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());

    RecordHolder<ControllerConstant> read = Holder<ControllerConstant>();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
    ASSERT_FALSE(read.record.IsNull());
    const ValueArray& values = *read.record->m_DefaultValues;
    ASSERT_EQ(values.m_Positions.m_Count, 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values.m_Positions.data()) % 16, 0u);
    EXPECT_EQ(values.m_Positions[0].x, 1.0f);
    EXPECT_EQ(values.m_Positions[0].y, 2.0f);
    EXPECT_EQ(values.m_Positions[0].z, 3.0f);
    EXPECT_EQ(values.m_Positions[0].w, 0.0f);
    ASSERT_EQ(values.m_Bools.m_Count, 3u);
    EXPECT_EQ(values.m_Bools[2], 1);
    const LayerConstant& readLayer = *read.record->GetLayer(0);
    EXPECT_EQ(readLayer.m_BodyMaskWord1, 0x01000000u);
    EXPECT_EQ(readLayer.m_LayerBlendingMode, 1);
    EXPECT_EQ(readLayer.m_SyncedLayerAffectsTiming, 1);
    ASSERT_FALSE(readLayer.m_SkeletonMask.IsNull());
    EXPECT_EQ(readLayer.m_SkeletonMask->m_Count, 0u);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
}

TEST_F(ControllerConstantTransfer, TheMainControllerRoundTripsInBothForms)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    RecordHolder<ControllerConstant> source = Holder<ControllerConstant>();
    source.record.Set(&built.Constant());
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);

    RecordHolder<ControllerConstant> binary = Holder<ControllerConstant>();
    const StoredReadResult end = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
    EXPECT_FALSE(end.outOfRange);
    EXPECT_EQ(end.endPosition, bytes.size());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(binary), bytes) << "byte-identical round trip";

    const ControllerConstant& constant = *binary.record;
    ASSERT_EQ(constant.m_LayerCount, 2u);
    EXPECT_EQ(constant.GetLayer(1)->m_StateMachineMotionSetIndex, 1u);
    EXPECT_EQ(constant.GetLayer(1)->m_SyncedLayerAffectsTiming, 1);
    const StateMachineConstant& machine = *constant.GetStateMachine(0);
    ASSERT_EQ(machine.m_StateConstantArray.m_Count, 3u);
    ASSERT_EQ(machine.m_AnyStateTransitionConstantArray.m_Count, 1u);
    EXPECT_EQ(machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState, 2u);
    const StateConstant& move = *machine.m_StateConstantArray[1];
    EXPECT_EQ(move.m_SpeedParamID, 0xCEE7D1F2u);
    ASSERT_EQ(move.m_BlendTreeConstantIndexArray.m_Count, 2u);
    EXPECT_EQ(move.m_BlendTreeConstantIndexArray[1], -1);
    const BlendTreeConstant& tree = *move.m_BlendTreeConstantArray[0];
    ASSERT_EQ(tree.m_NodeCount, 3u);
    ASSERT_FALSE(tree.GetNode(0)->m_Blend1dData.IsNull());
    EXPECT_EQ(tree.GetNode(0)->m_Blend1dData->m_ChildThresholdArray[1], 1.0f);
    EXPECT_EQ(tree.GetNode(2)->m_CycleOffset, 0.25f);
    EXPECT_TRUE(tree.GetNode(2)->m_Mirror);
    // Destinations keep their codes: 30001 the second selector, up to 29999 a state.
    EXPECT_EQ(machine.m_StateConstantArray[2]->m_TransitionConstantArray[0]->m_DestinationState, 30001u);
    EXPECT_EQ(machine.m_StateConstantArray[2]->m_TransitionConstantArray[0]->m_InterruptionSource, 3);
    ASSERT_EQ(machine.m_SelectorStateConstantArray.m_Count, 2u);
    EXPECT_FALSE(machine.m_SelectorStateConstantArray[1]->m_IsEntry);
    EXPECT_EQ(machine.m_SelectorStateConstantArray[1]->m_TransitionConstantArray[0]->GetCondition(0)->m_EventID, 12u);
    ASSERT_EQ(constant.m_Values->m_ValueArray.m_Count, 4u);
    EXPECT_EQ(constant.m_Values->m_ValueArray[3].m_ID, 0x0781A928u);
    EXPECT_EQ(constant.m_DefaultValues->m_Floats[0], 0.5f);

    // The type tree describes the same fields over new records; the type-checked read of that
    // tree gives the same blob.
    StoredObject stored = StoreObject(source);
    EXPECT_EQ(stored.bytes, bytes);
    RecordHolder<ControllerConstant> checked = Holder<ControllerConstant>();
    ReadTypeChecked(stored.tree, stored.bytes, checked);
    ASSERT_FALSE(checked.record.IsNull());
    EXPECT_FALSE(checked.corrupt);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), bytes);
}

TEST_F(ControllerConstantTransfer, TheTypeTreeNamesTheStoredFields)
{
    RecordHolder<ControllerConstant> holder = Holder<ControllerConstant>();
    StoredObject stored = StoreObject(holder);
    TypeTreeIterator root = stored.tree.Root().FirstChild().FirstChild();
    ASSERT_STREQ(root.Type(), "ControllerConstant");
    TypeTreeIterator layers = root.FirstChild();
    EXPECT_STREQ(layers.Name(), "m_LayerArray");
    EXPECT_STREQ(layers.Type(), "vector");
    TypeTreeIterator element = layers.FirstChild().FirstChild().Next();
    EXPECT_STREQ(element.Type(), "OffsetPtr");
    TypeTreeIterator layer = element.FirstChild();
    EXPECT_STREQ(layer.Type(), "LayerConstant");
    std::vector<std::string> names;
    for (TypeTreeIterator field = layer.FirstChild(); !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"m_StateMachineIndex", "m_StateMachineMotionSetIndex", "m_BodyMask",
                         "m_SkeletonMask", "m_Binding", "(int&)m_LayerBlendingMode", "m_DefaultWeight", "m_IKPass",
                         "m_SyncedLayerAffectsTiming"}));
    EXPECT_STREQ(layer.FirstChild().Next().Next().Type(), "HumanPoseMask");
    EXPECT_STREQ(layer.FirstChild().Next().Next().Next().Next().Next().Next().Next().Type(), "bool");
}

namespace
{
// A controller stored before it had a parameter layout.
struct ControllerWithoutValues
{
    uint32_t layerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> layers;
    uint32_t machineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> machines;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCountedArray(transfer, layerCount, layers, "m_LayerArray");
        TransferCountedArray(transfer, machineCount, machines, "m_StateMachineArray");
    }
};

// A transition stored without an exit time or the ordered-interruption flag.
struct ShortTransition
{
    uint32_t destination = 7;
    float duration = 0.5f;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(destination, "m_DestinationState");
        transfer.Transfer(duration, "m_TransitionDuration");
    }
};

// A state stored with its name alone.
struct ShortState
{
    uint32_t name = 9;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(name, "m_NameID");
    }
};

// A version-1 node holding its thresholds itself.
struct NodeVersion1
{
    uint32_t type = 0;
    dynamic_array<float> thresholds{kMemTempAlloc};
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(type, "m_BlendType");
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
    }
};

struct StoredLeaf
{
    dynamic_array<uint32_t> ids{kMemTempAlloc};
    uint32_t offset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(offset, "m_IndexOffset");
    }
};

} // namespace

template<>
struct IsByteRelocatable<StoredLeaf> : std::true_type
{
};

namespace
{
// An older state: its blend trees, a cycle offset and (below version 3) the leaf table.
template<int32_t kVersion>
struct OlderState
{
    BlobPointerArray<BlendTreeConstant> trees;
    float cycleOffset = 0.25f;
    dynamic_array<StoredLeaf> leaves{kMemTempAlloc};
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        TransferBlobArray(transfer, trees, "m_BlendTreeConstantArray");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        if (kVersion < 3)
            transfer.Transfer(leaves, "m_LeafInfoArray");
    }
};
} // namespace

TEST_F(ControllerConstantTransfer, AbsentFieldsKeepTheNewRecordsValues)
{
    OldRecordHolder<ControllerWithoutValues> controller;
    StoredObject stored = StoreObject(controller);
    RecordHolder<ControllerConstant> read = Holder<ControllerConstant>();
    ReadTypeChecked(stored.tree, stored.bytes, read);
    ASSERT_FALSE(read.record.IsNull());
    EXPECT_TRUE(read.record->m_Values.IsNull());
    EXPECT_TRUE(read.record->m_DefaultValues.IsNull());

    OldRecordHolder<ShortTransition> transition;
    stored = StoreObject(transition);
    RecordHolder<TransitionConstant> readTransition = Holder<TransitionConstant>();
    ReadTypeChecked(stored.tree, stored.bytes, readTransition);
    ASSERT_FALSE(readTransition.record.IsNull());
    EXPECT_EQ(readTransition.record->m_DestinationState, 7u);
    EXPECT_EQ(readTransition.record->m_TransitionDuration, 0.5f);
    uint32_t exitBits = 0;
    std::memcpy(&exitBits, &readTransition.record->m_ExitTime, 4);
    EXPECT_EQ(exitBits, 0x3F666666u);
    EXPECT_TRUE(readTransition.record->m_OrderedInterruption);

    OldRecordHolder<ShortState> state;
    stored = StoreObject(state);
    RecordHolder<StateConstant> readState = Holder<StateConstant>();
    ReadTypeChecked(stored.tree, stored.bytes, readState);
    ASSERT_FALSE(readState.record.IsNull());
    EXPECT_EQ(readState.record->m_NameID, 9u);
    EXPECT_TRUE(readState.record->m_IKOnFeet);
    EXPECT_TRUE(readState.record->m_WriteDefaultValues);
    EXPECT_EQ(readState.record->m_Speed, 1.0f);
}

TEST_F(ControllerConstantTransfer, Version1NodesMoveTheirThresholdsIntoThe1DData)
{
    OldRecordHolder<NodeVersion1> node;
    for (float threshold : {0.0f, 0.5f, 1.0f})
        node.record.value.thresholds.push_back(threshold);
    StoredObject stored = StoreObject(node);
    RecordHolder<BlendTreeNodeConstant> read = Holder<BlendTreeNodeConstant>();
    ReadTypeChecked(stored.tree, stored.bytes, read);
    ASSERT_FALSE(read.record.IsNull());
    ASSERT_FALSE(read.record->m_Blend1dData.IsNull());
    const BlobArray<float>& thresholds = read.record->m_Blend1dData->m_ChildThresholdArray;
    ASSERT_EQ(thresholds.m_Count, 3u);
    EXPECT_EQ(thresholds[0], 0.0f);
    EXPECT_EQ(thresholds[1], 0.5f);
    EXPECT_EQ(thresholds[2], 1.0f);
}

TEST_F(ControllerConstantTransfer, OlderStatesResetCycleOffsetsAndRemapLeafClips)
{
    constexpr uint32_t kA = 0xA0A0u, kB = 0xB0B0u, kC = 0xC0C0u;
    ChainedBlobAllocator builderArena(kMemAnimation);
    BlendTreeNodeConstant* nodes[3] = {CreateLeafNodeConstant(kB, 1.0f, 0.0f, false, builderArena),
        CreateLeafNodeConstant(kC, 1.0f, 0.0f, false, builderArena), CreateLeafNodeConstant(kA, 1.0f, 0.0f, false, builderArena)};
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 3, builderArena);
    ASSERT_NE(tree, nullptr);

    struct Case
    {
        int32_t version;
        float cycleOffset;
        uint32_t clips[3];
    };
    // Version 2 remaps through the leaf table ([A, B] from 4: B is 5, A is 4, C stays), version 1
    // also resets the offset, version 3 keeps both as stored.
    const Case cases[] = {{1, 0.0f, {5, kC, 4}}, {2, 0.25f, {5, kC, 4}}, {3, 0.25f, {kB, kC, kA}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredObject stored;
        auto fill = [&](auto& older)
        {
            ASSERT_TRUE(AllocateBlobArray(older.record.value.trees, 1, builderArena));
            older.record.value.trees[0].Set(tree);
            older.record.value.leaves.resize_initialized(1);
            older.record.value.leaves[0].ids.push_back(kA);
            older.record.value.leaves[0].ids.push_back(kB);
            older.record.value.leaves[0].offset = 4;
            stored = StoreObject(older);
        };
        if (c.version == 1)
        {
            OldRecordHolder<OlderState<1>> older;
            fill(older);
        }
        else if (c.version == 2)
        {
            OldRecordHolder<OlderState<2>> older;
            fill(older);
        }
        else
        {
            OldRecordHolder<OlderState<3>> older;
            fill(older);
        }
        RecordHolder<StateConstant> read = Holder<StateConstant>();
        ReadTypeChecked(stored.tree, stored.bytes, read);
        ASSERT_FALSE(read.record.IsNull());
        EXPECT_EQ(read.record->m_CycleOffset, c.cycleOffset);
        ASSERT_EQ(read.record->m_BlendTreeConstantArray.m_Count, 1u);
        const BlendTreeConstant& readTree = *read.record->m_BlendTreeConstantArray[0];
        ASSERT_EQ(readTree.m_NodeCount, 3u);
        for (uint32_t n = 0; n < 3; ++n)
            EXPECT_EQ(readTree.GetNode(n)->m_ClipID, c.clips[n]) << "node " << n;
    }
}

TEST_F(ControllerConstantTransfer, StoredCountsPastTheDataAreRefusedBeforeAllocating)
{
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    RecordHolder<ControllerConstant> source = Holder<ControllerConstant>();
    source.record.Set(&built.Constant());
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);

    // The layer count, then the first state machine's state count (after two 40-byte layers and
    // the machine count), made huge.
    uint32_t machineCount = 0;
    std::memcpy(&machineCount, bytes.data() + 84, 4);
    ASSERT_EQ(machineCount, 1u);
    for (size_t at : {size_t(0), size_t(88)})
    {
        SCOPED_TRACE(at);
        std::vector<uint8_t> damaged = bytes;
        const uint32_t huge = 0x7FFFFFF0u;
        std::memcpy(damaged.data() + at, &huge, 4);
        ChainedBlobAllocator readArena(kMemAnimation);
        RecordHolder<ControllerConstant> read;
        read.blobs = &readArena;
        ReadStoredBytes<BinaryStreamReadTransfer>(damaged, read);
        EXPECT_TRUE(read.corrupt);
        size_t reserved = 0;
        for (size_t b = 0; b < readArena.GetBlockCount(); ++b)
            reserved += readArena.GetBlockCapacity(b);
        EXPECT_LT(reserved, 64u * 1024u) << "nothing near the stored count was allocated";
    }
}
