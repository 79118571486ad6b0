/*
 * Fixes the memory layout of value arrays, masks and weights, and the rules by which values are
 * copied, looked up and validated. A list of type codes becomes a constant whose entries hold a
 * type, an ID and an index into that type's storage, and the other objects are sized from it, so
 * tests create the constant first. Expected offsets and mask bytes are written out as literals, so
 * a change in the order of the parts shows up here. The counting allocator is used to show that
 * what was created is also released.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Two positions, a quaternion, a scale, three floats, an int, a bool and two triggers, mixed,
// with an entry of a code that has no storage.
const std::vector<uint32_t> kMixed = {kValueTypeFloat, kValueTypePosition, kValueTypeTrigger, kValueTypeQuaternion,
    kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypePosition, 5, kValueTypeScale, kValueTypeTrigger,
    kValueTypeFloat};

// Turns pointers into integers so that distances between separate arrays and remainders of an
// address can be computed.
uintptr_t ValueAddress(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST(ValueArray, OneBlockHoldsTheRecordAndEveryArrayAtItsNewValue)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kMixed.data(), uint32_t(kMixed.size()), allocator);
    ASSERT_NE(constant, nullptr);
    // Indices run per storage; bools and triggers share theirs; code 5 keeps 0.
    const uint32_t indices[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 2};
    // The floats at entries 0, 4 and 11 get indices 0, 1 and 2, and the positions at 1 and 7 get 0
    // and 1. The trigger at 2, the bool at 6 and the trigger at 10 draw 0, 1 and 2 from one shared
    // counter.
    for (size_t i = 0; i < kMixed.size(); ++i)
    {
        EXPECT_EQ(constant->m_ValueArray[i].m_Index, indices[i]) << "entry " << i;
    }
    // 96 + 16 × (2 + 1 + 1) + 4 × (3 + 1) + 3.
    EXPECT_EQ(GetValueArrayBlockSize(*constant), 96u + 64u + 16u + 3u);
    // Taken after the constant was made, so that the constant's own blocks do not blur the count
    // of one for the array.
    const size_t before = allocator.GetLiveBlocks();
    ValueArray* values = CreateValueArray(*constant, allocator);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(allocator.GetLiveBlocks(), before + 1) << "one allocation";
    EXPECT_EQ(ValueAddress(values) % 64, 0u);
    EXPECT_EQ(values->m_Positions.m_Count, 2u);
    EXPECT_EQ(values->m_Quaternions.m_Count, 1u);
    EXPECT_EQ(values->m_Scales.m_Count, 1u);
    EXPECT_EQ(values->m_Floats.m_Count, 3u);
    EXPECT_EQ(values->m_Ints.m_Count, 1u);
    EXPECT_EQ(values->m_Bools.m_Count, 3u);
    // Back to back behind the record.
    EXPECT_EQ(ValueAddress(values->m_Positions.data()), ValueAddress(values) + 96);
    // Each offset is the previous one plus the bytes in between: 96 + 2 × 16 = 128, then 144, 160,
    // 160 + 3 × 4 = 172 and 176, and three bool bytes end the block at 179. With the widest
    // elements first, no padding is needed to keep the later parts aligned.
    EXPECT_EQ(ValueAddress(values->m_Quaternions.data()), ValueAddress(values) + 128);
    EXPECT_EQ(ValueAddress(values->m_Scales.data()), ValueAddress(values) + 144);
    EXPECT_EQ(ValueAddress(values->m_Floats.data()), ValueAddress(values) + 160);
    EXPECT_EQ(ValueAddress(values->m_Ints.data()), ValueAddress(values) + 172);
    EXPECT_EQ(ValueAddress(values->m_Bools.data()), ValueAddress(values) + 176);
    // A new array starts at neutral values, not at plain zero bytes: the quaternion is the
    // identity and the scale has 1 in its fourth lane. Reading the last position, float and bool
    // shows that the fill reaches the end of those parts.
    EXPECT_EQ(values->m_Positions[1].w, 0.0f);
    EXPECT_EQ(values->m_Quaternions[0].w, 1.0f);
    EXPECT_EQ(values->m_Quaternions[0].x, 0.0f);
    EXPECT_EQ(values->m_Scales[0].w, 1.0f);
    EXPECT_EQ(values->m_Floats[2], 0.0f);
    EXPECT_EQ(values->m_Bools[2], 0);
    // One free is enough because the arrays lie inside the record's own block.
    BlobFree(values, allocator);

    // The same mixed constant goes in, but storage is made for its floats alone; the other kinds
    // stay at count 0 with a null pointer.
    ValueArray* floats = CreateFloatValueArray(*constant, allocator);
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats->m_Floats.m_Count, 3u);
    EXPECT_EQ(floats->m_Positions.m_Count, 0u);
    EXPECT_TRUE(floats->m_Positions.m_Data.IsNull());
    // The constant still lives and takes a 16-byte record plus 12 bytes for each of its 12
    // entries, 160 in all. Subtracting that leaves the 96-byte record and three floats, 108 bytes.
    EXPECT_EQ(allocator.GetLiveBytes() - 12 * kMixed.size() - 16, 96u + 12u);
    BlobFree(floats, allocator);

    // An empty layout: the bare record, every pointer null.
    ValueArrayConstant* empty = CreateValueArrayConstant(kValueTypeFloat, 0, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->m_ValueArray.m_Data.IsNull());
    ValueArray* bare = CreateValueArray(*empty, allocator);
    EXPECT_EQ(GetValueArrayBlockSize(*empty), 96u);
    EXPECT_TRUE(bare->m_Bools.m_Data.IsNull());
    EXPECT_TRUE(bare->m_Positions.m_Data.IsNull());
    BlobFree(bare, allocator);
    // Null is accepted here and by the destroy call below, and neither may disturb the count of
    // live blocks.
    BlobFree(nullptr, allocator);
    DestroyValueArrayConstant(empty, allocator);
    DestroyValueArrayConstant(constant, allocator);
    DestroyValueArrayConstant(nullptr, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, LookupsFindTheFirstEntryOfAnID)
{
    CountingBlobAllocator allocator;
    EXPECT_EQ(FindValueIndex(nullptr, 7), -1);
    ValueArrayConstant* empty = CreateValueArrayConstant(kValueTypeFloat, 0, allocator);
    // An empty layout has no entry to match, so even ID 0 is not found.
    EXPECT_EQ(FindValueIndex(empty, 0), -1);
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueTypeInt, 4, allocator);
    // ID 5 stands at entries 0 and 2 on purpose; the lookup must return 0, the first of them.
    const uint32_t ids[] = {5, 9, 5, 11};
    for (uint32_t i = 0; i < 4; ++i)
    {
        constant->m_ValueArray[i].m_ID = ids[i];
        // With a single type the index into the storage equals the entry's own position.
        EXPECT_EQ(constant->m_ValueArray[i].m_Index, i);
        EXPECT_EQ(constant->m_ValueArray[i].m_Type, uint32_t(kValueTypeInt));
    }
    EXPECT_EQ(FindValueIndex(constant, 5), 0);
    EXPECT_EQ(FindValueIndex(constant, 11), 3);
    EXPECT_EQ(FindValueIndex(constant, 6), -1);
    DestroyValueArrayConstant(constant, allocator);
    DestroyValueArrayConstant(empty, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, ConstantCopiesHoldTheLeadingEntriesInTheirOwnArray)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* source = CreateValueArrayConstantFromTypes(kMixed.data(), uint32_t(kMixed.size()), allocator);
    ASSERT_NE(source, nullptr);
    // Distinct IDs make every entry different, so the byte comparison below would notice entries
    // taken from the wrong place.
    for (uint32_t i = 0; i < source->m_ValueArray.m_Count; ++i)
        source->m_ValueArray[i].m_ID = 1000 + i;
    const uint32_t total = source->m_ValueArray.m_Count;
    // {requested count, entries expected}: a count past the source's is cut to it.
    const uint32_t cases[][2] = {{total, total}, {5, 5}, {1, 1}, {total + 7, total}, {0, 0}};
    for (const auto& c : cases)
    {
        // The case that asks for the full count goes through the clone, the others through the
        // counted copy. For a request of 12 + 7 = 19 the copy must stop at the source's 12
        // entries.
        ValueArrayConstant* copy = c[0] == total ? CloneValueArrayConstant(*source, allocator)
                                                 : CopyValueArrayConstant(*source, c[0], allocator);
        ASSERT_NE(copy, nullptr) << "count " << c[0];
        ASSERT_EQ(copy->m_ValueArray.m_Count, c[1]) << "count " << c[0];
        if (c[1] == 0)
        {
            // A copy of no entries is still a valid record that has to be destroyed, just without
            // an array.
            EXPECT_TRUE(copy->m_ValueArray.m_Data.IsNull());
        }
        else
        {
            // The copy must own its entries: with a shared array, destroying the copy would pull
            // the entries from under the source, which later cases still read.
            EXPECT_NE(copy->m_ValueArray.data(), source->m_ValueArray.data());
            EXPECT_EQ(std::memcmp(copy->m_ValueArray.data(), source->m_ValueArray.data(), 12 * c[1]), 0);
        }
        DestroyValueArrayConstant(copy, allocator);
    }
    // A refused record leaves nothing behind.
    const size_t live = allocator.GetLiveBlocks();
    // Makes the next allocation fail, which is the first one the clone asks for. The clone must
    // then return null with the block count unchanged, and the source must still be usable and
    // destroyable.
    allocator.FailNext();
    EXPECT_EQ(CloneValueArrayConstant(*source, allocator), nullptr);
    EXPECT_EQ(allocator.GetLiveBlocks(), live);
    DestroyValueArrayConstant(source, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, MasksWeightsAndTheCopiesTheyGuide)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kMixed.data(), uint32_t(kMixed.size()), allocator);
    ValueArray* a = CreateValueArray(*constant, allocator);
    ValueArray* b = CreateValueArray(*constant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* other = CreateValueArrayMask(*constant, allocator);
    ValueArrayWeight* weight = CreateValueArrayWeight(*constant, allocator);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(weight, nullptr);
    // Masks have no bool part; their five parts share one block.
    EXPECT_EQ(mask->m_Positions.m_Count, 2u);
    EXPECT_EQ(mask->m_Ints.m_Count, 1u);
    // The int byte follows two positions, one quaternion, one scale and three floats, so it sits 7
    // bytes in.
    EXPECT_EQ(ValueAddress(mask->m_Ints.data()), ValueAddress(mask->m_Positions.data()) + 2 + 1 + 1 + 3);
    // The weight record lists ints before floats; its block holds floats before ints.
    EXPECT_EQ(weight->m_Ints.m_Count, 1u);
    EXPECT_EQ(weight->m_Floats.m_Count, 3u);
    // Three 4-byte floats lie in between, hence 12. Code that walks the block must follow this
    // order and not the order of the record's fields.
    EXPECT_EQ(ValueAddress(weight->m_Ints.data()), ValueAddress(weight->m_Floats.data()) + 12);
    ValueArrayWeightFill(*weight, 0.25f);
    EXPECT_EQ(weight->m_Ints[0], 0.25f);

    for (uint32_t i = 0; i < 3; ++i)
        a->m_Floats[i] = float(i + 1);
    a->m_Positions[1] = BlobFloat4{1.0f, 2.0f, 3.0f, 4.0f};
    a->m_Ints[0] = 42;
    a->m_Bools[1] = 1;
    // Select float 1 and position 1 only.
    mask->m_Floats[1] = 1;
    // An index of −1 leaves that part alone, so just the second position's byte is set. The float
    // byte is set directly because the transform call takes no float index.
    ValueArrayMaskSetTransform(1, -1, -1, *mask, 1);
    ValueArrayCopyMasked(*a, *b, *mask);
    // The source holds 1 here, but its mask byte is 0, so the target keeps the 0 it was created
    // with.
    EXPECT_EQ(b->m_Floats[0], 0.0f);
    EXPECT_EQ(b->m_Floats[1], 2.0f);
    EXPECT_EQ(b->m_Positions[1].w, 4.0f);
    EXPECT_EQ(b->m_Ints[0], 0);
    EXPECT_EQ(b->m_Bools[1], 0) << "bools are never copied through a mask";

    // Or, and, invert.
    ValueArrayMaskFill(*other, 0);
    other->m_Floats[0] = 1;
    // The second argument is the one changed. The mask held float 1 and position 1 and now gains
    // float 0; the and below cuts it down to float 0, the single byte that other has set.
    ValueArrayMaskOr(*other, *mask);
    EXPECT_EQ(mask->m_Floats[0], 1);
    EXPECT_EQ(mask->m_Floats[1], 1);
    ValueArrayMaskAnd(*other, *mask);
    EXPECT_EQ(mask->m_Floats[0], 1);
    EXPECT_EQ(mask->m_Floats[1], 0);
    EXPECT_EQ(mask->m_Positions[1], 0);
    // Float 0 was the one set byte, so inverting clears it and sets all the rest, the scale
    // included.
    ValueArrayMaskInvert(*mask);
    EXPECT_EQ(mask->m_Floats[0], 0);
    EXPECT_EQ(mask->m_Scales[0], 1);
    ValueArrayMaskCopy(*other, *mask);
    EXPECT_EQ(mask->m_Scales[0], 0);
    ValueArrayMaskClear(*mask);

    // The full copy takes the bools along, unlike the masked copy above, which left this same bool
    // at 0.
    ValueArrayCopy(*a, *b);
    EXPECT_EQ(b->m_Bools[1], 1);
    EXPECT_EQ(b->m_Ints[0], 42);
    b->m_Quaternions[0] = BlobFloat4{0.0f, 1.0f, 0.0f, 0.0f};
    // The direction is reversed here, from b to a, and with −1 for position and scale just the
    // rotation moves.
    ValueArrayCopyTransform(-1, 0, -1, *b, *a);
    EXPECT_EQ(a->m_Quaternions[0].y, 1.0f);

    DestroyValueArrayWeight(weight, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(other, allocator);
    BlobFree(a, allocator);
    BlobFree(b, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

namespace
{
// Every byte of a mask's five parts in order, to see which parts an operation touched.
std::vector<uint8_t> MaskBytes(const ValueArrayMask& mask)
{
    // The parts are gathered in the order of the mask's block, which gives 8 bytes for the mixed
    // layout: 2 + 1 + 1 + 3 + 1. The expected lists in the tests rely on that order.
    std::vector<uint8_t> bytes;
    for (const BlobArray<uint8_t>* part : {&mask.m_Positions, &mask.m_Quaternions, &mask.m_Scales, &mask.m_Floats, &mask.m_Ints})
        bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
}

// Alternating bytes, so that or, and, copy and invert each change some and keep others.
void Stripe(ValueArrayMask& mask, uint8_t first)
{
    // The pattern runs on from one part into the next and does not restart. Starting at 1, the
    // positions get 1, 0, the quaternion 1, the scale 0, the floats 1, 0, 1 and the int 0.
    uint8_t next = first;
    for (BlobArray<uint8_t>* part : {&mask.m_Positions, &mask.m_Quaternions, &mask.m_Scales, &mask.m_Floats, &mask.m_Ints})
        for (uint8_t& byte : *part)
        {
            byte = next;
            next ^= 1;
        }
}
} // namespace

TEST(ValueArray, FloatAndTransformFormsChangeOnlyTheirOwnBytes)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kMixed.data(), uint32_t(kMixed.size()), allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* source = CreateValueArrayMask(*constant, allocator);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(source, nullptr);
    // The bytes in order: positions 0-1, quaternion 2, scale 3, floats 4-6, int 7. The mask is
    // striped 1, 0, 1, … and the source 0, 1, 0, …
    struct Case
    {
        const char* name;
        // Operations with and without a source share this signature so that one loop can run them
        // all; lambdas without captures convert to such a pointer.
        void (*apply)(const ValueArrayMask& source, ValueArrayMask& mask);
        std::vector<uint8_t> expected;
    };
    // Bytes 4 to 6 are 1, 0, 1 in the mask and 0, 1, 0 in the source, so or gives all ones and and
    // gives all zeros. Copying the transform (1, −1, 0) takes the source's 1 into byte 1 for the
    // position and byte 3 for the scale, and leaves the quaternion's byte 2 as it was.
    const Case cases[] = {
        {"fill floats", [](const ValueArrayMask&, ValueArrayMask& m) { ValueArrayMaskFillFloats(m, 1); },
            {1, 0, 1, 0, 1, 1, 1, 0}},
        {"clear floats", [](const ValueArrayMask&, ValueArrayMask& m) { ValueArrayMaskClearFloats(m); },
            {1, 0, 1, 0, 0, 0, 0, 0}},
        {"copy floats", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskCopyFloats(s, m); },
            {1, 0, 1, 0, 0, 1, 0, 0}},
        {"or floats", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskOrFloats(s, m); },
            {1, 0, 1, 0, 1, 1, 1, 0}},
        {"and floats", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskAndFloats(s, m); },
            {1, 0, 1, 0, 0, 0, 0, 0}},
        {"invert floats", [](const ValueArrayMask&, ValueArrayMask& m) { ValueArrayMaskInvertFloats(m); },
            {1, 0, 1, 0, 0, 1, 0, 0}},
        {"clear transform", [](const ValueArrayMask&, ValueArrayMask& m) { ValueArrayMaskClearTransform(0, 0, -1, m); },
            {0, 0, 0, 0, 1, 0, 1, 0}},
        {"copy transform", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskCopyTransform(1, -1, 0, s, m); },
            {1, 1, 1, 1, 1, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both masks are striped again for every case, since the operation before has changed the
        // bytes the expectations start from.
        Stripe(*mask, 1);
        Stripe(*source, 0);
        c.apply(*source, *mask);
        EXPECT_EQ(MaskBytes(*mask), c.expected);
    }

    // The float copies leave every other kind alone.
    ValueArray* a = CreateValueArray(*constant, allocator);
    ValueArray* b = CreateValueArray(*constant, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        a->m_Floats[i] = float(i + 1);
    // Kinds that must not be copied get non-zero values too, because a stray copy of zeros onto a
    // new array would go unnoticed.
    a->m_Ints[0] = 9;
    a->m_Positions[0].x = 5.0f;
    a->m_Bools[0] = 1;
    ValueArrayMaskClear(*mask);
    mask->m_Floats[2] = 1;
    // The int is selected as well, yet the float form must pass over it: b keeps 0 although a
    // holds 9.
    mask->m_Ints[0] = 1;
    ValueArrayCopyFloatsMasked(*a, *b, *mask);
    EXPECT_EQ(b->m_Floats[1], 0.0f);
    EXPECT_EQ(b->m_Floats[2], 3.0f);
    EXPECT_EQ(b->m_Ints[0], 0);
    // This form reads no mask, so floats 0 and 1, skipped a moment ago, now arrive too.
    ValueArrayCopyFloats(*a, *b);
    EXPECT_EQ(b->m_Floats[0], 1.0f);
    EXPECT_EQ(b->m_Floats[1], 2.0f);
    EXPECT_EQ(b->m_Ints[0], 0);
    EXPECT_EQ(b->m_Positions[0].x, 0.0f);
    EXPECT_EQ(b->m_Bools[0], 0);

    BlobFree(a, allocator);
    BlobFree(b, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(source, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, OrAndAndReadAnyNonZeroByteAsSet)
{
    // A mask byte other than 0 and 1 counts as set: or makes the destination's set bytes 1 and
    // keeps the source's byte elsewhere; and keeps the source's byte where the destination is set.
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kMixed.data(), uint32_t(kMixed.size()), allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* source = CreateValueArrayMask(*constant, allocator);
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(source, nullptr);
    // The pairs are chosen so that plain bit operations would fail. At byte 3 the destination is 2
    // and the source 1: a bitwise and gives 0, but 1 is expected. At byte 7, with 1 and 2, a
    // bitwise or gives 3, but 1 is expected.
    const std::vector<uint8_t> destinationBytes = {0, 0, 1, 2, 2, 3, 0, 1};
    const std::vector<uint8_t> sourceBytes = {0, 2, 0, 1, 0, 2, 1, 2};
    // Spreads one list across the five parts in block order; the list must have a byte for each
    // mask entry, eight for this layout.
    auto load = [](ValueArrayMask& target, const std::vector<uint8_t>& bytes) {
        size_t next = 0;
        for (BlobArray<uint8_t>* part : {&target.m_Positions, &target.m_Quaternions, &target.m_Scales, &target.m_Floats, &target.m_Ints})
            for (uint8_t& byte : *part)
                byte = bytes[next++];
    };
    struct Case
    {
        const char* name;
        void (*apply)(const ValueArrayMask& source, ValueArrayMask& mask);
        std::vector<uint8_t> expected;
    };
    // The float forms work on bytes 4 to 6 alone, so the 2 at byte 3 and the 1 at byte 7 come
    // through as they were and are not turned into 0 or 1.
    const Case cases[] = {
        {"or", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskOr(s, m); }, {0, 2, 1, 1, 1, 1, 1, 1}},
        {"and", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskAnd(s, m); }, {0, 0, 0, 1, 0, 2, 0, 2}},
        {"or floats", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskOrFloats(s, m); }, {0, 0, 1, 2, 1, 1, 1, 1}},
        {"and floats", [](const ValueArrayMask& s, ValueArrayMask& m) { ValueArrayMaskAndFloats(s, m); }, {0, 0, 1, 2, 0, 2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        load(*mask, destinationBytes);
        load(*source, sourceBytes);
        c.apply(*source, *mask);
        EXPECT_EQ(MaskBytes(*mask), c.expected);
    }
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(source, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, OneArrayRecordsAreMadeReadAndEmptiedInPlace)
{
    CountingBlobAllocator allocator;
    BlobArray<float> record;
    ASSERT_TRUE(BlobArrayInitZero(record, 3, allocator));
    ASSERT_EQ(record.m_Count, 3u);
    EXPECT_EQ(BlobArrayElement(record, 2), 0.0f);
    EXPECT_EQ(ValueAddress(record.data()) % 4, 0u);
    record[1] = 2.5f;
    record[2] = -1.0f;
    EXPECT_EQ(BlobArrayElement(record, 1), 2.5f);

    // A copy of more entries than the record holds stops at its count.
    float buffer[5] = {7.0f, 7.0f, 7.0f, 7.0f, 7.0f};
    // The sevens mark untouched slots: asking for 2 entries must leave buffer[2] alone. Asking for
    // 5 from a record of 3 fills three slots and leaves buffer[3] at 7.
    BlobArrayCopyOut(record, 2, buffer);
    EXPECT_EQ(buffer[1], 2.5f);
    EXPECT_EQ(buffer[2], 7.0f);
    BlobArrayCopyOut(record, 5, buffer);
    EXPECT_EQ(buffer[2], -1.0f);
    EXPECT_EQ(buffer[3], 7.0f);

    BlobArray<int32_t> ints;
    ASSERT_TRUE(BlobArrayInitZero(ints, 1, allocator));
    ints[0] = -4;
    EXPECT_EQ(BlobArrayElement(ints, 0), -4.0f);

    // Freeing also resets the count and the pointer, so the second free below finds nothing to
    // release and is harmless.
    BlobArrayFreeData(record, allocator);
    EXPECT_EQ(record.m_Count, 0u);
    EXPECT_TRUE(record.m_Data.IsNull());
    BlobArrayFreeData(record, allocator);
    BlobArrayFreeData(ints, allocator);
    // The record was emptied just before, so no block is lost by initialising it again. Zero
    // entries count as success with a null pointer, not as a failed allocation.
    ASSERT_TRUE(BlobArrayInitZero(ints, 0, allocator));
    EXPECT_TRUE(ints.m_Data.IsNull()) << "no entries, no allocation";
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, MappingCopiesMoveValuesBetweenLayoutsOfTheSameType)
{
    CountingBlobAllocator allocator;
    const uint32_t sourceTypes[] = {kValueTypeFloat, kValueTypeBool, kValueTypeTrigger, kValueTypeQuaternion};
    const uint32_t destinationTypes[] = {kValueTypeTrigger, kValueTypeQuaternion, kValueTypeFloat, kValueTypeTrigger};
    ValueArrayConstant* sc = CreateValueArrayConstantFromTypes(sourceTypes, 4, allocator);
    ValueArrayConstant* dc = CreateValueArrayConstantFromTypes(destinationTypes, 4, allocator);
    ValueArray* source = CreateValueArray(*sc, allocator);
    ValueArray* destination = CreateValueArray(*dc, allocator);
    source->m_Floats[0] = 0.75f;
    // Bools and triggers share storage, so slot 0 is the bool entry and slot 1 the trigger entry.
    // In the destination both slots belong to triggers.
    source->m_Bools[0] = 1;
    source->m_Bools[1] = 1;
    source->m_Quaternions[0] = BlobFloat4{0.5f, 0.5f, 0.5f, 0.5f};
    // Source 0 → destination 2 (floats), 1 → 0 (a bool onto a trigger: no match), 2 → 3
    // (trigger onto trigger), 3 → 1 (quaternions).
    const int32_t bySource[] = {2, 0, 3, 1};
    // The mapping is indexed by source entry and gives the destination entry. Types are compared
    // by their code, not by their storage, so the bool stays out of the trigger's slot although
    // both live in the same array.
    ValueArrayCopyBySourceMapping(*sc, *source, *dc, *destination, bySource);
    EXPECT_EQ(destination->m_Floats[0], 0.75f);
    EXPECT_EQ(destination->m_Bools[0], 0) << "a bool does not fill a trigger";
    EXPECT_EQ(destination->m_Bools[1], 1);
    EXPECT_EQ(destination->m_Quaternions[0].z, 0.5f);

    ValueArray* back = CreateValueArray(*sc, allocator);
    // Indexed by the entries written: the trigger and the quaternion come back; entry 0 (a float)
    // is pointed at a trigger and takes nothing.
    const int32_t byDestination[] = {0, -1, 3, 1};
    // Here the mapping is indexed by the entry being written and names the entry to read, with −1
    // for none. Entry 2 reads entry 3, trigger to trigger, and entry 3 reads entry 1, quaternion
    // to quaternion.
    ValueArrayCopyByDestinationMapping(*dc, *destination, *sc, *back, byDestination);
    EXPECT_EQ(back->m_Bools[1], 1) << "the trigger came back to the trigger";
    EXPECT_EQ(back->m_Quaternions[0].x, 0.5f);
    EXPECT_EQ(back->m_Floats[0], 0.0f);
    BlobFree(back, allocator);
    BlobFree(source, allocator);
    BlobFree(destination, allocator);
    DestroyValueArrayConstant(sc, allocator);
    DestroyValueArrayConstant(dc, allocator);
    EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
}

TEST(ValueArray, ALayoutWhoseIndicesLeaveTheirArrayIsRefused)
{
    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(kMixed.data(), uint32_t(kMixed.size()), allocator);
    EXPECT_TRUE(ValidateValueArrayConstant(*constant, "Controller"));
    // One int means index 0 is the single valid one, so 1 is the smallest index out of range and
    // tests the exact bound.
    constant->m_ValueArray[5].m_Index = 1; // the only int
    LogCapture log;
    EXPECT_FALSE(ValidateValueArrayConstant(*constant, "Controller"));
    // The message must give the caller's name for the data, the entry and the bad index, so that
    // broken data can be traced from the log.
    EXPECT_TRUE(log.Contains("Animation data 'Controller' is invalid: m_ValueArray[5] = 1 is out of range"));
    // The int has to be valid again before the next check, or the refusal could not be told apart
    // from one caused by entry 8.
    constant->m_ValueArray[5].m_Index = 0;
    constant->m_ValueArray[8].m_Index = 77; // code 5 has no storage: its index is never used
    EXPECT_TRUE(ValidateValueArrayConstant(*constant, "Controller"));
    DestroyValueArrayConstant(constant, allocator);
}
