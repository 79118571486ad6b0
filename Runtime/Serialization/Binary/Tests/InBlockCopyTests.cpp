// The binary read copies a Vector3f, a Hash128 and a string's characters in one move when they lie
// in the pinned block and falls back to field reads otherwise: at every offset around a block
// boundary, in both byte orders, the values read are those written, and a value cut by the end
// of the object reads as its fields would (the fields before the end, zeros after).
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// A run of padding bytes, then one value of each plain shape and a short string.
struct PlainValues
{
    dynamic_array<uint8_t> m_Lead;
    Vector3f m_Position;
    Hash128 m_Hash;
    core::string m_Name;
    dynamic_array<Vector3f> m_Points;

    static const char* GetTypeString() { return "PlainValues"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lead, "m_Lead");
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Points, "m_Points");
    }
};

PlainValues MakePlainValues(size_t leadBytes)
{
    PlainValues values;
    values.m_Lead.resize_initialized(leadBytes);
    values.m_Position = Vector3f(1.5f, -2.25f, 1e30f);
    for (int i = 0; i < 16; ++i)
        values.m_Hash.hashData.bytes[i] = static_cast<uint8_t>(0xF0 - i * 7);
    values.m_Name = "eleven char";
    for (int i = 0; i < 3; ++i)
        values.m_Points.push_back(Vector3f(static_cast<float>(i), 0.5f, -static_cast<float>(i)));
    return values;
}

void ExpectSameValues(const PlainValues& read, const PlainValues& written)
{
    EXPECT_EQ(read.m_Position.x, written.m_Position.x);
    EXPECT_EQ(read.m_Position.y, written.m_Position.y);
    EXPECT_EQ(read.m_Position.z, written.m_Position.z);
    EXPECT_EQ(read.m_Hash, written.m_Hash);
    EXPECT_EQ(read.m_Name, written.m_Name);
    ASSERT_EQ(read.m_Points.size(), written.m_Points.size());
    for (size_t i = 0; i < read.m_Points.size(); ++i)
    {
        EXPECT_EQ(read.m_Points[i].x, written.m_Points[i].x);
        EXPECT_EQ(read.m_Points[i].y, written.m_Points[i].y);
        EXPECT_EQ(read.m_Points[i].z, written.m_Points[i].z);
    }
}

// As ReadStoredBytes, with the reader bound through the source's base interface (the set-up that
// asks everything through virtual calls).
template<class ReadKind>
StoredReadResult ReadThroughTheBaseInterface(const std::vector<uint8_t>& stored, PlainValues& values)
{
    dynamic_array<uint8_t> bytes;
    for (uint8_t byte : stored)
        bytes.push_back(byte);
    MemoryCacheReader memory(bytes);
    CacheReaderBase& source = memory;
    ReadKind transfer;
    BlockCacheReader& reader = transfer.Init(0, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(values, "PlainValues");
    StoredReadResult result;
    result.outOfRange = reader.IsOutOfRange();
    result.endPosition = reader.End();
    EXPECT_EQ(memory.GetLockCount(), 0);
    return result;
}

template<class WriteKind, class ReadKind>
void ExpectEveryOffsetAroundABlockBoundaryReadsBack()
{
    // The lead's count takes 4 bytes; leads of 212 to 256 bytes move the values across the first
    // block boundary (256) one position at a time, padding included.
    for (size_t lead = 212; lead <= 256; ++lead)
    {
        SCOPED_TRACE(lead);
        PlainValues written = MakePlainValues(lead);
        const std::vector<uint8_t> stored = WriteStoredBytes<WriteKind>(written);
        PlainValues read;
        const StoredReadResult result = ReadStoredBytes<ReadKind>(stored, read);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(result.endPosition, stored.size());
        ExpectSameValues(read, written);

        PlainValues throughBase;
        const StoredReadResult baseResult = ReadThroughTheBaseInterface<ReadKind>(stored, throughBase);
        EXPECT_FALSE(baseResult.outOfRange);
        EXPECT_EQ(baseResult.endPosition, stored.size());
        ExpectSameValues(throughBase, written);
    }
}
}

TEST(BinaryReadInBlockCopy, EveryOffsetAroundABlockBoundaryReadsBackInTheMachinesOrder)
{
    ExpectEveryOffsetAroundABlockBoundaryReadsBack<BinaryStreamWriteTransfer, BinaryStreamReadTransfer>();
}

TEST(BinaryReadInBlockCopy, EveryOffsetAroundABlockBoundaryReadsBackInTheOtherOrder)
{
    ExpectEveryOffsetAroundABlockBoundaryReadsBack<SwappedBinaryStreamWriteTransfer, SwappedBinaryStreamReadTransfer>();
}

TEST(BinaryReadInBlockCopy, AVector3fCutByTheObjectsEndReadsAsItsFieldsWould)
{
    // Stored: the lead (count 0), then x and y of the position; z lies past the end.
    PlainValues written = MakePlainValues(0);
    const std::vector<uint8_t> whole = WriteStoredBytes<BinaryStreamWriteTransfer>(written);
    const std::vector<uint8_t> stored(whole.begin(), whole.begin() + 4 + 8);
    LogCapture capture;
    PlainValues read;
    read.m_Position = Vector3f(7.0f, 7.0f, 7.0f);
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_EQ(capture.CountContaining("is corrupted!"), 1u);
    EXPECT_EQ(read.m_Position.x, written.m_Position.x);
    EXPECT_EQ(read.m_Position.y, written.m_Position.y);
    EXPECT_EQ(read.m_Position.z, 0.0f);
    EXPECT_TRUE(read.m_Name.empty());
}

TEST(BinaryReadInBlockCopy, AStringWhoseCharactersRunPastTheObjectsEndIsRefusedAndLeftEmpty)
{
    StoredBytes stored(false);
    stored.I32(0).Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    stored.I32(5).Raw("abc", 3);
    LogCapture capture;
    PlainValues read;
    read.m_Name = "before";
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), read);
    EXPECT_TRUE(result.outOfRange);
    EXPECT_EQ(capture.CountContaining("is corrupted!"), 1u);
    EXPECT_TRUE(read.m_Name.empty());
    // The read stops right after the refused length.
    EXPECT_EQ(result.endPosition, 4u + 12u + 16u + 4u);
}
