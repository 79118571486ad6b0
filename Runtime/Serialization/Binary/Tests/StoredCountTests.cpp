// A stored count (of a container, string, map, raw block or streamed-data path) that is negative,
// or larger than the bytes left of the object could hold, is corruption: the read reports it,
// sets the reader's sticky flag and reads nothing, without resizing to the count first.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/TypelessDataTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/CacheIO/Tests/OutOfBoundsMessage.h"

namespace
{

// Every field type whose stored form starts with a count, each filled before the read so that a
// refused read shows as an emptied field.
struct CountedFields
{
    dynamic_array<int32_t> m_Numbers;
    core::string m_Name;
    std::vector<core::string> m_Names;
    std::map<int32_t, float> m_Weights;
    dynamic_array<uint8_t> m_Raw;
    dynamic_array<dynamic_array<int32_t>> m_Nested;
    StreamingInfo m_Stream;

    void Fill()
    {
        m_Numbers.push_back(5);
        m_Name = "before";
        m_Names.push_back(core::string("before"));
        m_Weights[1] = 1.0f;
        m_Raw.push_back(1);
        m_Nested.resize_initialized(2);
        m_Stream.path = "before";
    }
};

struct CountCase
{
    const char* name;
    StoredBytes stored;
    // Reads one field of a filled CountedFields through the kind; true when the field is empty after.
    std::function<bool(CountedFields&, BinaryStreamReadTransfer&)> read;
    // Where the read stops: right after the refused count.
    uint64_t endPosition;
};

template<class Field>
std::function<bool(CountedFields&, BinaryStreamReadTransfer&)> ReadsField(Field CountedFields::*field)
{
    return [field](CountedFields& fields, BinaryStreamReadTransfer& transfer)
    {
        transfer.Transfer(fields.*field, "field");
        return (fields.*field).empty();
    };
}

struct TwoArrays
{
    dynamic_array<int32_t> m_First;
    dynamic_array<int32_t> m_Second;

    static const char* GetTypeString() { return "TwoArrays"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
    }
};

struct Numbers
{
    dynamic_array<int32_t> m_Values;

    static const char* GetTypeString() { return "Numbers"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
};

std::vector<CountCase> MakeCountCases()
{
    std::vector<CountCase> cases;
    cases.push_back({"negative array count", std::move(StoredBytes(false).I32(-1).I32(7)), ReadsField(&CountedFields::m_Numbers), 4});
    // Resizing first would ask for 8 GiB.
    cases.push_back({"array count past the bytes left", std::move(StoredBytes(false).I32(0x7FFFFFFF).I32(7)), ReadsField(&CountedFields::m_Numbers), 4});
    // Three ints need 12 bytes; 8 are left.
    cases.push_back({"array count just past the bytes left", std::move(StoredBytes(false).I32(3).I32(1).I32(2)), ReadsField(&CountedFields::m_Numbers), 4});
    cases.push_back({"negative string length", std::move(StoredBytes(false).I32(-5).I32(0)), ReadsField(&CountedFields::m_Name), 4});
    cases.push_back({"string length past the bytes left", std::move(StoredBytes(false).I32(9).Raw("abcdefgh", 8)), ReadsField(&CountedFields::m_Name), 4});
    // Every stored string takes at least its 4-byte length.
    cases.push_back({"string count past the bytes left", std::move(StoredBytes(false).I32(3).I32(0).I32(0)), ReadsField(&CountedFields::m_Names), 4});
    cases.push_back({"map count past the bytes left", std::move(StoredBytes(false).I32(2).I32(1).Value(1.0f)), ReadsField(&CountedFields::m_Weights), 4});
    cases.push_back({"raw block count past the bytes left", std::move(StoredBytes(false).I32(5).Raw({1, 2, 3, 4})),
        [](CountedFields& fields, BinaryStreamReadTransfer& transfer)
        {
            TransferTypelessByteArray(transfer, fields.m_Raw, "m_Raw");
            return fields.m_Raw.empty();
        },
        4});
    cases.push_back({"negative raw block count", std::move(StoredBytes(false).I32(-4).Raw({1, 2, 3, 4})),
        [](CountedFields& fields, BinaryStreamReadTransfer& transfer)
        {
            TransferTypelessByteArray(transfer, fields.m_Raw, "m_Raw");
            return fields.m_Raw.empty();
        },
        4});
    cases.push_back({"streaming info path past the bytes left", std::move(StoredBytes(false).Value<uint32_t>(1).Value<uint32_t>(2).I32(100).Raw("ab", 2)),
        [](CountedFields& fields, BinaryStreamReadTransfer& transfer)
        {
            transfer.TransferStreamingInfo("m_Stream", fields.m_Stream);
            return fields.m_Stream.path.empty();
        },
        12});
    // The inner count is refused; the outer container keeps its one (empty) element.
    cases.push_back({"nested count past the bytes left", std::move(StoredBytes(false).I32(1).I32(1000).I32(7)),
        [](CountedFields& fields, BinaryStreamReadTransfer& transfer)
        {
            transfer.Transfer(fields.m_Nested, "m_Nested");
            return fields.m_Nested.size() == 1 && fields.m_Nested[0].empty();
        },
        8});
    return cases;
}

TEST(StoredCounts, ACorruptCountIsReportedAndReadsNothing)
{
    for (CountCase& row : MakeCountCases())
    {
        SCOPED_TRACE(row.name);
        dynamic_array<uint8_t> bytes;
        for (uint8_t byte : row.stored.Bytes())
            bytes.push_back(byte);
        MemoryCacheReader source(bytes);
        LogCapture capture;
        CountedFields fields;
        fields.Fill();
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        EXPECT_TRUE(row.read(fields, transfer));
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(reader.End(), row.endPosition);
        EXPECT_EQ(capture.CountContaining(kCorruptedMessage), 1u);
        EXPECT_EQ(capture.Entries().size(), 1u);
    }
}

TEST(StoredCounts, AfterACorruptCountLaterCountsAreRefusedWithoutFurtherReports)
{
    // The second array's count would be readable in place, but the object is already known bad.
    const std::vector<uint8_t> stored = StoredBytes(false).I32(-1).I32(1).I32(42).Bytes();
    TwoArrays object;
    LogCapture capture;
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(stored, object);
    EXPECT_TRUE(read.outOfRange);
    EXPECT_TRUE(object.m_First.empty());
    EXPECT_TRUE(object.m_Second.empty());
    EXPECT_EQ(capture.CountContaining(kCorruptedMessage), 1u);
}

TEST(StoredCounts, TheSwappedReadChecksTheCountAfterReversingIt)
{
    // 00 00 00 02 is 2 in the other byte order but 0x02000000 in this one.
    const std::vector<uint8_t> stored = StoredBytes(true).I32(2).I32(10).I32(20).Bytes();
    Numbers swapped;
    LogCapture capture;
    const StoredReadResult read = ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, swapped);
    EXPECT_FALSE(read.outOfRange);
    ASSERT_EQ(swapped.m_Values.size(), 2u);
    EXPECT_EQ(swapped.m_Values[1], 20);
    Numbers native;
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, native).outOfRange);
    EXPECT_TRUE(native.m_Values.empty());
}
}
