/*
 * Stores plain arrays and reads them back through the type-checked path into blob memory.
 * StoredArrays and ReadArrays give the same type string and name their fields alike, which is how
 * the reader pairs them; ReadArrays also asks for one field that was not stored. Float and word
 * arrays go through ReferenceField and its SerializeTraits, the constants through
 * TransferBlobArray with an allocator set on the transfer.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/BlobArrayReaders.h"
#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// What a file holds: a float array and an unsigned-int array, and an array of value constants
// written before they had a kind.
struct OldValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Index = 0;
    // Stored under this type name with two fields and no kind, so the reader has to supply the
    // kind itself.
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct StoredArrays
{
    dynamic_array<float> floats;
    dynamic_array<uint32_t> words;
    dynamic_array<OldValueConstant> constants;
    static const char* GetTypeString() { return "Arrays"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(words, "m_Words");
        transfer.Transfer(constants, "m_Constants");
    }
};

// A blob-array reference as another subsystem's blob keeps one: a pointer and a count apart.
template<typename T>
struct ReferenceField
{
    OffsetPtr<T> data;
    // Starts at 7 rather than 0, so that a reference left alone can be told from one that was read
    // as empty.
    uint32_t count = 7;
    BlobAllocator* allocator;
};

struct ReadArrays
{
    // Declared first, so it is destroyed after the references into its memory. They also keep its
    // address, so a copy of this struct would still allocate from the original's blobs.
    ChainedBlobAllocator blobs{kMemAnimation};
    ReferenceField<float> floats{{}, 7, &blobs};
    ReferenceField<uint32_t> words{{}, 7, &blobs};
    ReferenceField<float> missing{{}, 7, &blobs};
    ValueArrayConstant constants;
    static const char* GetTypeString() { return "Arrays"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(words, "m_Words");
        transfer.Transfer(missing, "m_Missing");
        // TransferBlobArray is handed no allocator, unlike the references, which carry their own;
        // it takes the transfer's. That is set for this one call and cleared again afterwards.
        transfer.SetBlobAllocator(&blobs);
        TransferBlobArray(transfer, constants.m_ValueArray, "m_Constants");
        transfer.SetBlobAllocator(nullptr);
    }
};
} // namespace

// Makes a reference read like an ordinary array: the type string is that of a stored vector, and
// the reader gets the addresses of pointer and count, so it can fill both in place.
template<typename T>
struct SerializeTraits<ReferenceField<T>>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(ReferenceField<T>& field, TransferFunction& transfer)
    {
        // The branch not taken is discarded at compile time, so each reader only has to accept its
        // own element type. Any T other than float takes the unsigned path.
        if constexpr (std::is_same_v<T, float>)
            TransferBlobArrayFloat(transfer, {&field.data, &field.count, field.allocator});
        else
            TransferBlobArrayUInt32(transfer, {&field.data, &field.count, field.allocator});
    }
};

TEST(BlobArrayReaders, TypeCheckedArraysFillFreshBlobMemory)
{
    struct Case
    {
        const char* name;
        std::vector<float> floats;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"three and two elements", {0.5f, 1.5f, 2.5f}, {9u, 10u}},
        {"empty arrays give null pointers", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredArrays stored;
        for (float f : c.floats)
            stored.floats.push_back(f);
        for (uint32_t w : c.words)
            stored.words.push_back(w);
        // The constants become (100, 0), (101, 1) and (102, 2), so swapped fields or elements out
        // of order would show.
        for (uint32_t i = 0; i < 3; ++i)
            stored.constants.push_back(OldValueConstant{100 + i, i});
        StoredObject object = StoreObject(stored);
        ReadArrays read;
        ReadTypeChecked(object.tree, object.bytes, read);
        // These counts are asserted because the loops below index the blob arrays up to the
        // expected size.
        ASSERT_EQ(read.floats.count, c.floats.size());
        ASSERT_EQ(read.words.count, c.words.size());
        // In the empty case the count goes from 7 to 0 and the pointer is null, unlike the missing
        // field, which keeps its 7.
        EXPECT_EQ(read.floats.data.IsNull(), c.floats.empty());
        EXPECT_EQ(read.words.data.IsNull(), c.words.empty());
        for (size_t i = 0; i < c.floats.size(); ++i)
            EXPECT_EQ(read.floats.data[i], c.floats[i]) << i;
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(read.words.data[i], c.words[i]) << i;
        // An array the data does not hold leaves the reference as it was.
        EXPECT_EQ(read.missing.count, 7u);
        EXPECT_TRUE(read.missing.data.IsNull());
        // Value constants stored without a kind come back with kind 10.
        ASSERT_EQ(read.constants.m_ValueArray.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(read.constants.m_ValueArray[i].m_ID, 100 + i);
            EXPECT_EQ(read.constants.m_ValueArray[i].m_Type, 10u);
            EXPECT_EQ(read.constants.m_ValueArray[i].m_Index, i);
        }
    }
}
