// Every common field type is written in its stored layout by the binary write and its swapping
// twin, and read back by the matching read to the same value.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StreamedResourceTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/TestReference.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Writes one value of each listed field type, compares the bytes with a layout spelled out by
// hand, then reads them back and writes them again, in native and swapped byte order.
// SingleFieldObject and the small structures after it give the transfers an object to work on.
// MakeLayoutCase hides the value's type behind functions, so that MakeLayoutCases can return one
// table and a single test can loop over it.
template<class T>
struct SingleFieldObject
{
    T m_Value = T();

    static const char* GetTypeString() { return "SingleFieldObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
    }
};

// Without the Align between them the int would start at byte 1, since a bool takes one byte and
// gets no padding by itself.
struct BoolThenAlignedInt
{
    bool m_Flag = false;
    int32_t m_Count = 0;

    static const char* GetTypeString() { return "BoolThenAlignedInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
    }
};

// The one-byte tag puts the raw block's count at offset 1, which shows that the count is not
// aligned and that the padding follows the data.
struct TaggedRawBlock
{
    uint8_t m_Tag = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "TaggedRawBlock"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tag, "m_Tag");
        // When reading, this helper resizes m_Data between the count and the bytes, so a fresh
        // object needs no preparation.
        TransferTypelessByteArray(transfer, m_Data, "m_Data");
    }
};

// Streaming info goes through a call of its own on the transfer, which takes the name before the
// value.
struct StreamedDataHolder
{
    StreamingInfo m_StreamData;

    static const char* GetTypeString() { return "StreamedDataHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    }
};

// Taking an initializer_list lets the element type be deduced from a braced list, as the Vector3f
// row does.
template<class T>
dynamic_array<T> MakeArray(std::initializer_list<T> values)
{
    dynamic_array<T> array;
    for (const T& value : values)
        array.push_back(value);
    return array;
}

// One row: a value, how it is stored, and the round trips through the native and swapped pairs.
struct LayoutCase
{
    const char* name;
    // Appends the layout to a StoredBytes already made for the byte order, so one description
    // serves both orders.
    std::function<void(StoredBytes&)> expected;
    // Writes the value (swapped or not); then reads it back into a fresh object and writes that.
    std::function<std::vector<uint8_t>(bool swapped)> write;
    // The outcome of the read goes to the read parameter, the bytes written from the copy are
    // returned.
    std::function<std::vector<uint8_t>(bool swapped, StoredReadResult& read)> rewrite;
};

// Each lambda keeps its own copy of the value, so a row stays usable after the locals it was built
// from are gone.
template<class T>
LayoutCase MakeLayoutCase(const char* name, T value, std::function<void(StoredBytes&)> expected)
{
    // Transfer is a non-const member, even for writing, so the lambda must be mutable to pass its
    // captured value as a modifiable object.
    auto write = [value](bool swapped) mutable
    {
        return swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(value)
                       : WriteStoredBytes<BinaryStreamWriteTransfer>(value);
    };
    auto rewrite = [write](bool swapped, StoredReadResult& read) mutable
    {
        const std::vector<uint8_t> stored = write(swapped);
        // Starts from the default value, so a field the read leaves out shows up as different
        // bytes in the second write.
        T copy = T();
        if (swapped)
        {
            // Bytes written by the swapping write must be read by the swapping read; the native
            // pair below is matched the same way.
            read = ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, copy);
            return WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(copy);
        }
        read = ReadStoredBytes<BinaryStreamReadTransfer>(stored, copy);
        return WriteStoredBytes<BinaryStreamWriteTransfer>(copy);
    };
    return LayoutCase{name, std::move(expected), write, rewrite};
}

// Wraps a bare value in an object whose one field adds no bytes, so the row's layout is the layout
// of the type alone.
template<class T>
SingleFieldObject<T> Field(T value)
{
    SingleFieldObject<T> object;
    object.m_Value = std::move(value);
    return object;
}

std::vector<LayoutCase> MakeLayoutCases()
{
    Hash128 hash;
    // Sixteen different values, 0xA0 to 0xAF, so a byte out of order is noticed.
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    StreamedResource resource;
    resource.m_Source = "clip.resource";
    // Eight different bytes, so a missing or partial swap of the 64-bit word cannot go unnoticed.
    resource.m_Offset = 0x0102030405060708ull;
    resource.m_Size = 4096;
    std::map<core::string, int32_t> scores;
    // Inserted in reverse, so the expected order a, b comes from the map and not from the
    // insertions.
    scores["b"] = 2;
    scores["a"] = 1;
    std::vector<core::string> names;
    names.push_back(core::string("a"));
    names.push_back(core::string("bcd"));
    dynamic_array<dynamic_array<int16_t>> nested;
    nested.push_back(MakeArray<int16_t>({1}));
    nested.push_back(MakeArray<int16_t>({2, 3, 4}));
    TaggedRawBlock emptyBlock;
    emptyBlock.m_Tag = 7;
    TaggedRawBlock fiveBytes;
    fiveBytes.m_Tag = 9;
    fiveBytes.m_Data = MakeArray<uint8_t>({1, 2, 3, 4, 5});
    // The path is left at its default, which the matching row stores as a zero length.
    StreamedDataHolder emptyPath;
    emptyPath.m_StreamData.offset = 16;
    emptyPath.m_StreamData.size = 32;
    StreamedDataHolder withPath;
    withPath.m_StreamData.offset = 1;
    withPath.m_StreamData.size = 2;
    withPath.m_StreamData.path = "ab";
    BoolThenAlignedInt padded;
    padded.m_Flag = true;
    padded.m_Count = 0x01020304;
    TestReference reference;
    reference.m_InstanceID = -1234;

    std::vector<LayoutCase> cases;
    cases.push_back(MakeLayoutCase("bool", Field(true), [](StoredBytes& b) { b.U8(1); }));
    cases.push_back(MakeLayoutCase("int", Field<int32_t>(0x01020304), [](StoredBytes& b) { b.I32(0x01020304); }));
    cases.push_back(MakeLayoutCase("UInt16", Field<uint16_t>(0xBEEF), [](StoredBytes& b) { b.Value<uint16_t>(0xBEEF); }));
    cases.push_back(MakeLayoutCase("SInt64", Field<int64_t>(-0x0102030405060708ll), [](StoredBytes& b) { b.Value<int64_t>(-0x0102030405060708ll); }));
    cases.push_back(MakeLayoutCase("float", Field(1.5f), [](StoredBytes& b) { b.Value(1.5f); }));
    cases.push_back(MakeLayoutCase("double", Field(-2.25), [](StoredBytes& b) { b.Value(-2.25); }));
    // A bool, an Align and an int: 1 byte, 3 zero bytes, 4 bytes.
    cases.push_back(MakeLayoutCase("bool then aligned int", padded, [](StoredBytes& b) { b.U8(1).Pad().I32(0x01020304); }));
    // Five characters take 12 bytes: length, characters, 3 zero bytes, unchanged when swapped.
    cases.push_back(MakeLayoutCase("string", Field(core::string("hello")), [](StoredBytes& b) { b.Text("hello"); }));
    cases.push_back(MakeLayoutCase("empty string", Field(core::string()), [](StoredBytes& b) { b.I32(0); }));
    cases.push_back(MakeLayoutCase("array of int", Field(MakeArray<int32_t>({1, -2, 3})), [](StoredBytes& b) { b.I32(3).I32(1).I32(-2).I32(3); }));
    // An empty container takes exactly its count.
    cases.push_back(MakeLayoutCase("empty array", Field(dynamic_array<float>()), [](StoredBytes& b) { b.I32(0); }));
    // 4 bytes of count and 3 of data make 7, so one zero byte brings the array to 8.
    cases.push_back(MakeLayoutCase("array of bytes", Field(MakeArray<uint8_t>({1, 2, 3})), [](StoredBytes& b) { b.I32(3).Raw({1, 2, 3}).Pad(); }));
    // Each string is padded separately: 4 for the count, then 4 + 1 + 3 and 4 + 3 + 1, 20 bytes in
    // all.
    cases.push_back(MakeLayoutCase("vector of strings", Field(names), [](StoredBytes& b) { b.I32(2).Text("a").Text("bcd"); }));
    // Each inner array pads itself before the next begins: 4 for the outer count, 4 + 2 + 2 for
    // the first and 4 + 6 + 2 for the second, 24 bytes in all.
    cases.push_back(MakeLayoutCase("nested arrays", Field(nested), [](StoredBytes& b)
        {
            b.I32(2).I32(1).Value<int16_t>(1).Pad().I32(3).Value<int16_t>(2).Value<int16_t>(3).Value<int16_t>(4).Pad();
        }));
    // A map stores its pairs in key order.
    cases.push_back(MakeLayoutCase("map", Field(scores), [](StoredBytes& b) { b.I32(2).Text("a").I32(1).Text("b").I32(2); }));
    // A pair has no padding of its own.
    cases.push_back(MakeLayoutCase("pair", Field(std::pair<int8_t, float>(-3, 0.5f)), [](StoredBytes& b) { b.Value<int8_t>(-3).Value(0.5f); }));
    cases.push_back(MakeLayoutCase("Vector3f", Field(Vector3f(1, 2, 3)), [](StoredBytes& b) { b.Value(1.0f).Value(2.0f).Value(3.0f); }));
    cases.push_back(MakeLayoutCase("array of Vector3f", Field(MakeArray({Vector3f(1, 2, 3), Vector3f(4, 5, 6)})), [](StoredBytes& b)
        {
            b.I32(2);
            for (float value = 1; value <= 6; ++value)
                b.Value(value);
        }));
    // Sixteen single bytes: no count, no padding.
    cases.push_back(MakeLayoutCase("Hash128", Field(hash), [](StoredBytes& b)
        {
            for (int i = 0; i < 16; ++i)
                b.U8(static_cast<uint8_t>(0xA0 + i));
        }));
    // The 13 characters take 4 + 13 + 3 = 20 bytes, and the two 64-bit words bring the record to
    // 36.
    cases.push_back(MakeLayoutCase("StreamedResource", Field(resource), [](StoredBytes& b)
        {
            b.Text("clip.resource").Value<uint64_t>(0x0102030405060708ull).Value<uint64_t>(4096);
        }));
    // A raw block of 0 bytes after a 1-byte field: the count, then the padding.
    cases.push_back(MakeLayoutCase("empty raw block", emptyBlock, [](StoredBytes& b) { b.U8(7).I32(0).Pad(); }));
    // The tag, count and data take 1 + 4 + 5 = 10 bytes, so two zero bytes follow. The padding is
    // counted from the start of the object, not from the start of the block.
    cases.push_back(MakeLayoutCase("raw block", fiveBytes, [](StoredBytes& b) { b.U8(9).I32(5).Raw({1, 2, 3, 4, 5}).Pad(); }));
    // A streamed-data record with an empty path takes 12 bytes.
    cases.push_back(MakeLayoutCase("streaming info, no path", emptyPath, [](StoredBytes& b) { b.Value<uint32_t>(16).Value<uint32_t>(32).I32(0); }));
    // The two 32-bit words take 8 bytes and the path 4 + 2 + 2, 16 in all.
    cases.push_back(MakeLayoutCase("streaming info", withPath, [](StoredBytes& b) { b.Value<uint32_t>(1).Value<uint32_t>(2).Text("ab"); }));
    // Without file references: the instance ID and 8 zero bytes.
    cases.push_back(MakeLayoutCase("reference", reference, [](StoredBytes& b) { b.I32(-1234).Value<int64_t>(0); }));
    return cases;
}

TEST(StoredLayout, EveryFieldTypeIsStoredInItsLayoutAndReadsBackInBothByteOrders)
{
    for (const LayoutCase& row : MakeLayoutCases())
    {
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(std::string(row.name) + (swapped ? ", swapped" : ", native"));
            // The expected bytes are built for the same order as the write; only multi-byte values
            // differ between the two, while characters and raw bytes stay as they are.
            StoredBytes expected(swapped);
            row.expected(expected);
            const std::vector<uint8_t> written = row.write(swapped);
            EXPECT_EQ(written, expected.Bytes());
            StoredReadResult read;
            // Comparing the second write with the first checks the value read back without needing
            // an equality operator on every field type.
            EXPECT_EQ(row.rewrite(swapped, read), written);
            EXPECT_FALSE(read.outOfRange);
            // The read must also step over trailing padding: for the five-byte raw block it has to
            // end at 12, not at 10.
            EXPECT_EQ(read.endPosition, written.size());
        }
    }
}
}
