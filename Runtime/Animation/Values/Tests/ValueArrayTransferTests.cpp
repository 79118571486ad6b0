/*
 * Checks that a value array survives being stored and read again, both through the plain binary
 * stream and through the type-checked read that follows a stored type tree. The tests build a
 * layout from one fixed mix of types, create and fill a value array for it, and pass it through a
 * small holder object that hands the transfer its allocator. A counting allocator is shared by the
 * layout, the array and the reads, so a test can compare live blocks before and after and see
 * leaks as well as wrong values. The remaining tests cover the blob form of the array, a stored
 * count larger than the data, and an allocation that fails. What a read built has to be destroyed
 * before the live blocks are compared.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Values/ValueArrayTransfer.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferReadCorruption.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// A stored object holding one value array, its arrays from the holder's allocator.
struct ValuesHolder
{
    // Needed for reading, since the arrays a read builds come from it. Holders that are only
    // written leave it null.
    CountingBlobAllocator* blobs = nullptr;
    ValueArray values;
    // Set by reads alone; a write leaves it as it was.
    bool corrupt = false;

    static const char* GetTypeString() { return "ValuesHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The allocator has to be in place before the values are transferred, as each array is
        // allocated while its field is read. It is taken back afterwards, so the transfer keeps no
        // pointer to it once this object is done.
        transfer.SetBlobAllocator(blobs);
        transfer.Transfer(values, "m_Values");
        transfer.SetBlobAllocator(nullptr);
        // Decided at compile time, so the corruption query is not instantiated for writing
        // transfers.
        if constexpr (TransferFunction::kIsReading)
            corrupt = TransferReadWasCorrupt(transfer);
    }
};

// Two positions, a quaternion, a scale, three floats, an int and three bools.
const std::vector<uint32_t> kStoredMix = {kValueTypePosition, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale,
    kValueTypeFloat, kValueTypeFloat, kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger, kValueTypeBool};

// Fits only an array made from kStoredMix, as the indices are fixed. Float 0 and bool 1 keep their
// created zeros, so the comparisons also cover elements nobody set.
void FillValues(ValueArray& values)
{
    values.m_Positions[0] = BlobFloat4{1.0f, 2.0f, 3.0f, 0.0f};
    values.m_Positions[1] = BlobFloat4{-4.0f, 5.5f, 6.0f, 0.0f};
    values.m_Quaternions[0] = BlobFloat4{0.0f, 0.6f, 0.0f, 0.8f};
    values.m_Scales[0] = BlobFloat4{2.0f, 2.0f, 0.5f, 1.0f};
    values.m_Floats[1] = 0.25f;
    values.m_Floats[2] = -7.0f;
    values.m_Ints[0] = -3;
    values.m_Bools[0] = 1;
    values.m_Bools[2] = 1;
}

// What a stored read built, compared kind by kind with what was written (fourth lanes of
// positions and scales are not stored).
void ExpectSameValues(const ValueArray& read, const ValueArray& written)
{
    // A failed ASSERT leaves only this helper, not the test that called it, but it does keep the
    // comparisons below from indexing arrays of different lengths.
    ASSERT_EQ(read.m_Positions.m_Count, written.m_Positions.m_Count);
    ASSERT_EQ(read.m_Quaternions.m_Count, written.m_Quaternions.m_Count);
    ASSERT_EQ(read.m_Scales.m_Count, written.m_Scales.m_Count);
    ASSERT_EQ(read.m_Floats.m_Count, written.m_Floats.m_Count);
    ASSERT_EQ(read.m_Ints.m_Count, written.m_Ints.m_Count);
    ASSERT_EQ(read.m_Bools.m_Count, written.m_Bools.m_Count);
    for (uint32_t i = 0; i < written.m_Positions.m_Count; ++i)
    {
        EXPECT_EQ(std::memcmp(&read.m_Positions[i], &written.m_Positions[i], 12), 0) << "position " << i;
    }
    // From here on the sizes are those of kStoredMix: one quaternion of 16 bytes, one scale of
    // three floats, and three floats in 12 bytes. Another mix needs other numbers here.
    EXPECT_EQ(std::memcmp(&read.m_Quaternions[0], &written.m_Quaternions[0], 16), 0);
    EXPECT_EQ(std::memcmp(&read.m_Scales[0], &written.m_Scales[0], 12), 0);
    EXPECT_EQ(std::memcmp(read.m_Floats.data(), written.m_Floats.data(), 12), 0);
    EXPECT_EQ(read.m_Ints[0], written.m_Ints[0]);
    EXPECT_EQ(std::vector<uint8_t>(read.m_Bools.begin(), read.m_Bools.end()),
        std::vector<uint8_t>(written.m_Bools.begin(), written.m_Bools.end()));
}

// Looks only at direct children and returns the first with that name, or a null iterator. A null
// parent is passed through, so lookups can be nested without a test between them.
TypeTreeIterator FindField(TypeTreeIterator parent, const char* name)
{
    if (parent.IsNull())
        return parent;
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.Next())
        if (std::string(child.Name()) == name)
            return child;
    return TypeTreeIterator();
}

// Appends the value's bytes as they lie in memory, with no alignment or padding, so the caller's
// order of calls is the stored layout.
template<class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}
} // namespace

TEST(ValueArrayTransfer, StoredValuesReadBackInBothReadsAndWriteTheSameBytes)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kStoredMix.data(), uint32_t(kStoredMix.size()), allocator);
    ValueArray* block = CreateValueArray(*constant, allocator);
    ASSERT_NE(block, nullptr);
    FillValues(*block);

    ValuesHolder source;
    source.values = *block;
    // The sum below is 28 + 20 + 16 + 16 + 8 + 7 = 95 bytes, which the final alignment takes to
    // 96.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // Counts and values: positions and scales three floats each, bools one byte each, then
    // alignment to 4.
    const size_t expected = (4 + 2 * 12) + (4 + 16) + (4 + 12) + (4 + 3 * 4) + (4 + 4) + (4 + 3);
    ASSERT_EQ(bytes.size(), (expected + 3) / 4 * 4);
    float second;
    // Skips the count (4), the whole first position (12) and the second position's x (4), so it
    // reads at byte 20. Had four lanes been stored for each position, this place would hold the
    // first position's w and the second would start later.
    std::memcpy(&second, bytes.data() + 4 + 12 + 4, 4);
    EXPECT_EQ(second, 5.5f) << "the second position's y follows its x after three floats";

    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        ValuesHolder read;
        read.blobs = &allocator;
        // Three blocks are live here: the layout's record, its entries, and the value array's
        // single block. A full read adds six, because every kind occurs in the mix and none of its
        // arrays is empty.
        const size_t before = allocator.GetLiveBlocks();
        if (typeChecked)
        {
            StoredObject stored = StoreObject(source);
            ReadTypeChecked(stored.tree, stored.bytes, read);
        }
        else
        {
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        }
        EXPECT_FALSE(read.corrupt);
        EXPECT_EQ(allocator.GetLiveBlocks(), before + 6) << "one block per array";
        ExpectSameValues(read.values, *block);
        // Writing what was read must give the same bytes again, which also covers the counts and
        // the closing alignment that the comparison of values does not see.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
        DestroyStoredValueArray(read.values, allocator);
        EXPECT_EQ(allocator.GetLiveBlocks(), before);
    }

    // Each kind is its own field, named as a file names it, with its stored element type.
    StoredObject stored = StoreObject(source);
    TypeTreeIterator values = FindField(stored.tree.Root(), "m_Values");
    ASSERT_FALSE(values.IsNull());
    std::vector<std::string> fields;
    std::vector<std::string> elements;
    for (TypeTreeIterator field = values.FirstChild(); !field.IsNull(); field = field.Next())
    {
        fields.push_back(field.Name());
        // The elements lie two levels down, in the "data" child of the field's "Array" child. If
        // either is absent an empty type name is recorded, and the comparison below fails without
        // a null iterator being asked for its type.
        const TypeTreeIterator data = FindField(FindField(field, "Array"), "data");
        elements.push_back(data.IsNull() ? "" : data.Type());
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"m_PositionValues", "m_QuaternionValues", "m_ScaleValues", "m_FloatValues",
                          "m_IntValues", "m_BoolValues"}));
    EXPECT_EQ(elements, (std::vector<std::string>{"float3", "float4", "float3", "float", "int", "bool"}));

    BlobFree(block, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArrayTransfer, ABlobOfAValueArrayIsItsOwnBlockByteForByte)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kStoredMix.data(), uint32_t(kStoredMix.size()), allocator);
    ValueArray* block = CreateValueArray(*constant, allocator);
    ASSERT_NE(block, nullptr);
    FillValues(*block);

    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    ASSERT_TRUE(writer.Init(bytes, 0, -2));
    writer.WriteRoot(*block);
    // The carved block and the blob lay the record and its arrays out alike, with no padding.
    ASSERT_EQ(bytes.size(), GetValueArrayBlockSize(*constant));
    // The two lie at different addresses and still match, pointers included, so those must hold
    // positions relative to the data and not addresses. For this mix the arrays take 64 + 16 + 3 =
    // 83 bytes after the record.
    EXPECT_EQ(std::memcmp(bytes.data(), block, bytes.size()), 0);

    // An empty value array is its bare record, every pointer 0.
    ValueArray empty;
    // The same writer and buffer are used again, so this also checks that nothing of the first,
    // larger blob stays behind.
    writer.Init(bytes, 0, -2);
    writer.WriteRoot(empty);
    ASSERT_EQ(bytes.size(), sizeof(ValueArray));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(sizeof(ValueArray), 0));

    BlobFree(block, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArrayTransfer, ACountPastTheStoredBytesAllocatesNothing)
{
    // Two floats stored, then a count of ints far past the bytes that follow.
    std::vector<uint8_t> bytes;
    // Empty positions, quaternions and scales come first, as the fields are read in a fixed order
    // and each needs its count.
    for (int kind = 0; kind < 3; ++kind)
        Put<uint32_t>(bytes, 0);
    Put<uint32_t>(bytes, 2);
    Put<float>(bytes, 1.0f);
    Put<float>(bytes, 2.0f);
    // 0x40000000 ints of 4 bytes are exactly 2^32 bytes, which would wrap to 0 in 32-bit
    // arithmetic. A size computed that way would seem to fit the 4 bytes that follow.
    Put<uint32_t>(bytes, 0x40000000u);
    Put<int32_t>(bytes, 5);

    CountingBlobAllocator allocator;
    ValuesHolder read;
    read.blobs = &allocator;
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
    EXPECT_TRUE(read.corrupt);
    EXPECT_TRUE(capture.Contains("Animation data 'MemoryStream': field m_IntValues holds 1073741824 elements, more than the data left"));
    // The read stops filling at the bad field: the two floats before it remain, while the ints and
    // the bools after them are empty. What was read still has to be destroyed.
    EXPECT_EQ(read.values.m_Floats.m_Count, 2u) << "the arrays before it stay read";
    EXPECT_EQ(read.values.m_Ints.m_Count, 0u);
    EXPECT_TRUE(read.values.m_Ints.m_Data.IsNull());
    EXPECT_EQ(read.values.m_Bools.m_Count, 0u);
    DestroyStoredValueArray(read.values, allocator);

    // The type-checked read, its int count raised the same way in a stored mix.
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kStoredMix.data(), uint32_t(kStoredMix.size()), allocator);
    ValueArray* block = CreateValueArray(*constant, allocator);
    ASSERT_NE(block, nullptr);
    ValuesHolder source;
    source.values = *block;
    StoredObject stored = StoreObject(source);
    // Skips positions (28), quaternions (20), scales (16) and floats (16), which puts the int
    // count at byte 80.
    const size_t intCountAt = (4 + 2 * 12) + (4 + 16) + (4 + 12) + (4 + 3 * 4);
    ASSERT_GT(stored.bytes.size(), intCountAt + 4);
    uint32_t storedInts = 0;
    std::memcpy(&storedInts, stored.bytes.data() + intCountAt, 4);
    // The mix has one int, so reading 1 here proves the offset before the count is overwritten. A
    // change of layout then fails at this line and does not corrupt some other field.
    ASSERT_EQ(storedInts, 1u);
    const uint32_t raised = 0x40000000u;
    std::memcpy(stored.bytes.data() + intCountAt, &raised, 4);
    ValuesHolder checked;
    checked.blobs = &allocator;
    // Taken while the layout and the source block are still live, so the later comparison counts
    // only what this read allocated.
    const size_t before = allocator.GetLiveBlocks();
    LogCapture checkedCapture;
    ReadTypeChecked(stored.tree, stored.bytes, checked);
    EXPECT_TRUE(checked.corrupt);
    EXPECT_TRUE(checkedCapture.Contains("Animation data 'MemoryStream': field m_IntValues holds 1073741824 elements, more than the data left"));
    EXPECT_EQ(checked.values.m_Floats.m_Count, 3u);
    EXPECT_TRUE(checked.values.m_Ints.m_Data.IsNull());
    DestroyStoredValueArray(checked.values, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), before);
    BlobFree(block, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArrayTransfer, AnArrayTheAllocatorRefusesIsReportedAndFailsTheRead)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kStoredMix.data(), uint32_t(kStoredMix.size()), allocator);
    ValueArray* block = CreateValueArray(*constant, allocator);
    ASSERT_NE(block, nullptr);
    FillValues(*block);
    ValuesHolder source;
    source.values = *block;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    StoredObject stored = StoreObject(source);

    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        ValuesHolder read;
        read.blobs = &allocator;
        const size_t before = allocator.GetLiveBlocks();
        LogCapture capture;
        // The positions' block is the first the read asks for.
        allocator.FailNext();
        // The failure is armed just before the read, because any allocation in between would use
        // it up. Both stored forms were made ahead of the loop for that reason.
        if (typeChecked)
            ReadTypeChecked(stored.tree, stored.bytes, read);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_TRUE(capture.Contains("Animation data 'MemoryStream': field m_PositionValues holds 2 elements, and no memory was given for them"));
        EXPECT_TRUE(read.corrupt);
        EXPECT_EQ(read.values.m_Positions.m_Count, 0u);
        EXPECT_TRUE(read.values.m_Positions.m_Data.IsNull());
        // Must cope with an array that never got its memory; the live count then shows that the
        // refused read left nothing allocated.
        DestroyStoredValueArray(read.values, allocator);
        EXPECT_EQ(allocator.GetLiveBlocks(), before);
    }

    BlobFree(block, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}
