/*
 * Writes a built controller's constant data to bytes, reads it back in several ways and compares
 * the results, mostly by writing the read copy again and matching the bytes. A small holder stands
 * in for the asset: it gives the transfer an allocator, carries the root record and notes whether
 * a read found corrupt data. The reads cover the plain binary path, the type-checked path, sources
 * cut into small blocks, an allocator that refuses one request, and damaged counts. Records that
 * were read live in the allocator given to the holder, so it has to outlive every use of them.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Controllers/ControllerConstantTransfer.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockListCacheReader.h"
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
    // Borrowed, and set before a read, since the record and all it refers to are allocated from
    // it.
    BlobAllocator* blobs = nullptr;
    OffsetPtr<Record> record;
    // Changed only by a reading transfer; after a write it keeps its earlier value.
    bool corrupt = false;

    static const char* GetTypeString() { return "RecordHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The allocator has to be in place before the record is transferred, because nested
        // records and arrays draw on it too. It is taken off again afterwards so that the transfer
        // keeps no pointer to it.
        transfer.SetBlobAllocator(blobs);
        TransferOffsetPtr(transfer, record, "m_Record");
        transfer.SetBlobAllocator(nullptr);
        // The condition is known at compile time, so the corruption query isn't instantiated for
        // transfers that only write or describe.
        if constexpr (TransferFunction::kIsReading)
            corrupt = TransferReadWasCorrupt(transfer);
    }
};

struct ArenaFixture : ::testing::Test
{
    // Lives as long as the test, so records read through several holders can be compared side by
    // side.
    ChainedBlobAllocator arena{kMemAnimation};

    template<typename Record>
    RecordHolder<Record> Holder()
    {
        // The record starts out null: a test either points it at a built record to write it, or
        // lets a read fill it in.
        RecordHolder<Record> holder;
        holder.blobs = &arena;
        return holder;
    }
};

using ControllerConstantTransfer = ArenaFixture;

// Refuses one request, by its place in the order of requests; every other one comes from an arena.
class RefusingOnceAllocator final : public BlobAllocator
{
public:
    // The place counts from zero, so 1 refuses the second request.
    explicit RefusingOnceAllocator(int refused) : m_Refused(refused) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // Refused requests are counted as well, so a retry has a new number and succeeds. With
        // m_Refused at 1, request 0 is served, request 1 gets null, and the retry arrives as
        // request 2.
        return m_Seen++ == m_Refused ? nullptr : m_Arena.Allocate(size, alignment);
    }
    // Single records are never given back; their memory stays with m_Arena.
    void Deallocate(void*) override {}
    // Turns true only once the chosen request has really been made: a refusal at 4 needs five
    // requests.
    bool Refused() const { return m_Seen > m_Refused; }

private:
    ChainedBlobAllocator m_Arena{kMemAnimation};
    int m_Refused;
    int m_Seen = 0;
};

} // namespace

TEST_F(ControllerConstantTransfer, TheMainControllerRoundTripsInBothForms)
{
    // Declared before the built controller so that it is destroyed after it. The same order is
    // kept in the tests below.
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    RecordHolder<ControllerConstant> source = Holder<ControllerConstant>();
    // The holder points at the builder's own record, so the built controller has to stay alive
    // while it is written.
    source.record.Set(&built.Constant());
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);

    RecordHolder<ControllerConstant> binary = Holder<ControllerConstant>();
    const StoredReadResult end = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
    EXPECT_FALSE(end.outOfRange);
    // The read has to stop exactly at the end of the data; a field skipped or read twice would
    // move this position.
    EXPECT_EQ(end.endPosition, bytes.size());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(binary), bytes) << "byte-identical round trip";

    // Equal bytes alone wouldn't show a field that both the writer and the reader leave out, so
    // single values from different depths are checked against the built controller as well.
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
    // A negative index has to come back signed.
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
    // Storing together with a type tree must not change the data: the bytes equal those of the
    // plain write.
    EXPECT_EQ(stored.bytes, bytes);
    RecordHolder<ControllerConstant> checked = Holder<ControllerConstant>();
    // This read is guided by the stored tree, and its result is judged by the same rewrite as the
    // binary one.
    ReadTypeChecked(stored.tree, stored.bytes, checked);
    ASSERT_FALSE(checked.record.IsNull());
    EXPECT_FALSE(checked.corrupt);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), bytes);
}

TEST_F(ControllerConstantTransfer, TheTypeTreeNamesTheStoredFields)
{
    // The record is null here, so the field descriptions below come from the types and not from
    // any stored controller.
    RecordHolder<ControllerConstant> holder = Holder<ControllerConstant>();
    StoredObject stored = StoreObject(holder);
    // Two steps down from the root: first the holder's one field, the pointer, then the record
    // behind it.
    TypeTreeIterator root = stored.tree.Root().FirstChild().FirstChild();
    ASSERT_STREQ(root.Type(), "ControllerConstant");
    TypeTreeIterator layers = root.FirstChild();
    EXPECT_STREQ(layers.Name(), "m_LayerArray");
    EXPECT_STREQ(layers.Type(), "vector");
    // Below the vector sits an array node. Its first child is passed over, and the second one
    // describes an element.
    TypeTreeIterator element = layers.FirstChild().FirstChild().Next();
    EXPECT_STREQ(element.Type(), "OffsetPtr");
    TypeTreeIterator layer = element.FirstChild();
    EXPECT_STREQ(layer.Type(), "LayerConstant");
    std::vector<std::string> names;
    for (TypeTreeIterator field = layer.FirstChild(); !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    // The names are matched letter for letter and in order, including the cast in
    // "(int&)m_LayerBlendingMode", which is part of the stored name.
    EXPECT_EQ(names, (std::vector<std::string>{"m_StateMachineIndex", "m_StateMachineMotionSetIndex", "m_BodyMask",
                         "m_SkeletonMask", "m_Binding", "(int&)m_LayerBlendingMode", "m_DefaultWeight", "m_IKPass",
                         "m_SyncedLayerAffectsTiming"}));
    EXPECT_STREQ(layer.FirstChild().Next().Next().Type(), "HumanPoseMask");
    // Seven steps on from the first field is the eighth name of the list above, m_IKPass.
    EXPECT_STREQ(layer.FirstChild().Next().Next().Next().Next().Next().Next().Next().Type(), "bool");
}

TEST_F(ControllerConstantTransfer, TheBinaryReadGivesTheSameBlobWhereverTheSourcesBlocksEnd)
{
    // Arrays and counts that straddle a block of the source are read apart from those that lie in
    // one: every split of the stored bytes must give the blob the whole bytes give.
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    RecordHolder<ControllerConstant> source = Holder<ControllerConstant>();
    source.record.Set(&built.Constant());
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);

    // Small sizes cut nearly every array, while large ones leave many whole, so both ways of
    // reading are used. At 12, for example, a 16-byte run always crosses a boundary.
    for (uint64_t blockSize : {uint64_t(4), uint64_t(8), uint64_t(12), uint64_t(20), uint64_t(64), uint64_t(256)})
    {
        SCOPED_TRACE(blockSize);
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<uint8_t*> table;
        for (size_t at = 0; at < bytes.size(); at += blockSize)
        {
            // The filler makes any read past the stored bytes show up as wrong values instead of
            // harmless zeros.
            std::vector<uint8_t> block(blockSize, 0xCD);
            // The last block is usually only part full. With 100 bytes and blocks of 64, the
            // copies are 64 and 36 bytes, and 28 filler bytes remain.
            std::memcpy(block.data(), bytes.data() + at, std::min<size_t>(blockSize, bytes.size() - at));
            blocks.push_back(std::move(block));
        }
        // The table is built once all blocks are in place. It only borrows their memory, so the
        // blocks must stay untouched until the read is done.
        for (std::vector<uint8_t>& block : blocks)
            table.push_back(block.data());
        // The true length is passed next to the block size, because the blocks together may hold
        // more than the stored bytes.
        BlockListCacheReader blockSource(table.data(), int32_t(bytes.size()), blockSize);
        ChainedBlobAllocator readArena(kMemAnimation);
        RecordHolder<ControllerConstant> read;
        read.blobs = &readArena;
        BinaryStreamReadTransfer transfer;
        // Init hands back the transfer's own reader, which has to be attached to the block source
        // before the root is transferred.
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(blockSource, 0, bytes.size());
        transfer.TransferRoot(read, "TestObject");
        EXPECT_FALSE(reader.IsOutOfRange());
        EXPECT_EQ(reader.End(), bytes.size());
        EXPECT_FALSE(read.corrupt);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
    }
}

TEST_F(ControllerConstantTransfer, AnArrayWhoseSingleBlockIsRefusedIsReadRecordByRecord)
{
    // The main controller's 1D tree (three nodes). A read asks, in order, for the tree, one block
    // for its node pointers and nodes, the first node's three data records, its child indices and
    // its thresholds. Each of the last four, refused once, is asked again by the slower path, and
    // the read must come out the same.
    ChainedBlobAllocator builderArena(kMemAnimation);
    BuiltController built(MainController(), builderArena);
    RecordHolder<BlendTreeConstant> source = Holder<BlendTreeConstant>();
    // Only this subtree is written, so the request order described above isn't mixed with requests
    // for the rest of the controller.
    source.record.Set(built.Constant().GetStateMachine(0)->m_StateConstantArray[1]->m_BlendTreeConstantArray[0].Get());
    // The numbers refused below depend on this shape; with another node count they could fall on
    // different requests.
    ASSERT_EQ(source.record->m_NodeCount, 3u);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);

    // Counting from zero, 0 is the tree itself and is always granted; 1 is the node block, 2 the
    // data records, 3 the child indices and 4 the thresholds.
    for (int refused : {1, 2, 3, 4})
    {
        SCOPED_TRACE(refused);
        RefusingOnceAllocator allocator(refused);
        RecordHolder<BlendTreeConstant> read;
        read.blobs = &allocator;
        const StoredReadResult end = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        // Without this check the test would also pass if the read never got as far as the chosen
        // request.
        EXPECT_TRUE(allocator.Refused());
        EXPECT_FALSE(end.outOfRange);
        EXPECT_EQ(end.endPosition, bytes.size());
        // A refusal that was made good must not be reported as damaged data.
        EXPECT_FALSE(read.corrupt);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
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
    // The layer count takes 4 bytes and the two layers 80, which puts the machine count at 84 and
    // the first state count at 88.
    std::memcpy(&machineCount, bytes.data() + 84, 4);
    // Guards the offsets: if the layout changes, the test stops here instead of damaging some
    // other field.
    ASSERT_EQ(machineCount, 1u);
    for (size_t at : {size_t(0), size_t(88)})
    {
        SCOPED_TRACE(at);
        // Each pass starts from the intact bytes, so only one count is wrong at a time.
        std::vector<uint8_t> damaged = bytes;
        const uint32_t huge = 0x7FFFFFF0u;
        std::memcpy(damaged.data() + at, &huge, 4);
        // A new arena for each pass, so the sum below holds only what this read reserved.
        ChainedBlobAllocator readArena(kMemAnimation);
        RecordHolder<ControllerConstant> read;
        read.blobs = &readArena;
        ReadStoredBytes<BinaryStreamReadTransfer>(damaged, read);
        EXPECT_TRUE(read.corrupt);
        // Adds up block capacities and not used bytes, so a large reservation counts even if
        // nothing was placed in it.
        size_t reserved = 0;
        for (size_t b = 0; b < readArena.GetBlockCount(); ++b)
            reserved += readArena.GetBlockCapacity(b);
        // Some memory is still expected for the parts read before the damage; 64 KiB leaves room
        // for those but not for some two billion records.
        EXPECT_LT(reserved, 64u * 1024u) << "nothing near the stored count was allocated";
    }
}
