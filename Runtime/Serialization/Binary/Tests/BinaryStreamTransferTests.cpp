// The binary read and write kinds and their swapping twins over whole objects: values survive,
// both byte orders are what they claim, references follow the options, and damaged streams are
// caught by the reader's range check.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Binary/Tests/CompositeTestObject.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Objects go out through WriteStoredBytes and back in through ReadStoredBytes, and the results are
// compared with the source object or with bytes spelled out by StoredBytes. Tests that need a
// finer step bind a transfer to a memory reader or writer themselves, which takes two Init calls:
// one on the transfer, then one on the cache it returns. The end position is checked along with
// the values, because a read can give the right values and still stop at the wrong byte. The
// reference tests depend on the globally installed reference services, which the fixture sets for
// its own lifetime only.
TEST(BinaryStreamTransfer, ObjectsRoundTripThroughBothByteOrdersAcrossManyBlocks)
{
    for (int seed = 0; seed < 4; ++seed)
    {
        SCOPED_TRACE(seed);
        CompositeTestObject original = CompositeTestObject::Make(seed);
        const std::vector<uint8_t> native = WriteStoredBytes<BinaryStreamWriteTransfer>(original);
        const std::vector<uint8_t> swapped = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(original);
        ASSERT_GT(native.size(), 4 * MemoryCacheReader::kBlockSize);
        EXPECT_EQ(native.size(), swapped.size());
        EXPECT_NE(native, swapped);

        CompositeTestObject fromNative;
        const StoredReadResult nativeRead = ReadStoredBytes<BinaryStreamReadTransfer>(native, fromNative);
        EXPECT_FALSE(nativeRead.outOfRange);
        EXPECT_EQ(nativeRead.endPosition, native.size());
        EXPECT_TRUE(fromNative == original);

        CompositeTestObject fromSwapped;
        const StoredReadResult swappedRead = ReadStoredBytes<SwappedBinaryStreamReadTransfer>(swapped, fromSwapped);
        EXPECT_FALSE(swappedRead.outOfRange);
        EXPECT_EQ(swappedRead.endPosition, swapped.size());
        EXPECT_TRUE(fromSwapped == original);
    }
}

TEST(BinaryStreamTransfer, AStreamThatEndsEarlyIsReportedAndTheRestReadsAsZero)
{
    CompositeTestObject original = CompositeTestObject::Make(1);
    const std::vector<uint8_t> whole = WriteStoredBytes<BinaryStreamWriteTransfer>(original);
    // Keeps the iterator subtraction below within the vector.
    ASSERT_GT(whole.size(), 52u);
    // Cut inside the owner reference: its ID and the links after it are gone.
    const std::vector<uint8_t> stored(whole.begin(), whole.end() - 52);
    LogCapture capture;
    CompositeTestObject read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
    EXPECT_TRUE(result.outOfRange);
    // The owner and the links both lie past the end, yet the log holds a single report.
    EXPECT_EQ(capture.CountContaining("is corrupted!"), 1u);
    EXPECT_EQ(read.m_Name, original.m_Name);
    EXPECT_EQ(read.m_Owner.m_InstanceID, 0);
    EXPECT_TRUE(read.m_Links.empty());
}

TEST(BinaryStreamTransfer, AStoredBoolOtherThanZeroOrOneReadsAsTrue)
{
    // Four bytes of count, three bools and one byte of padding make 8 bytes; the end position
    // checked below therefore includes the padding.
    const std::vector<uint8_t> stored = StoredBytes(false).I32(3).Raw({0, 5, 1}).Pad().Bytes();
    dynamic_array<bool> values;
    dynamic_array<uint8_t> bytes;
    for (uint8_t byte : stored)
        bytes.push_back(byte);
    MemoryCacheReader source(bytes);
    BinaryStreamReadTransfer transfer;
    transfer.Init(0, kMemDefault).Init(source, 0, bytes.size());
    transfer.Transfer(values, "m_Values");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_FALSE(values[0]);
    // The stored 5 has to be turned into a proper bool, since a bool object holding another bit
    // pattern is undefined behaviour in C++.
    EXPECT_TRUE(values[1]);
    EXPECT_TRUE(values[2]);
    EXPECT_EQ(transfer.GetCache().End(), stored.size());
}

TEST(BinaryStreamTransfer, ARawBlockReadWithoutADestinationIsSkippedWithItsPadding)
{
    // The block takes 4 + 5 bytes and is padded from 9 to 12, so the 77 starts at offset 12 and
    // the stream is 16 bytes long.
    const std::vector<uint8_t> stored = StoredBytes(false).I32(5).Raw({1, 2, 3, 4, 5}).Pad().I32(77).Bytes();
    dynamic_array<uint8_t> bytes;
    for (uint8_t byte : stored)
        bytes.push_back(byte);
    MemoryCacheReader source(bytes);
    BinaryStreamReadTransfer transfer;
    transfer.Init(0, kMemDefault).Init(source, 0, bytes.size());
    uint32_t byteCount = 0;
    transfer.TransferTypelessData(byteCount, "m_Data");
    EXPECT_EQ(byteCount, 5u);
    // The count has already been consumed by TransferTypelessData; this call has to move past the
    // five bytes and the three of padding without storing them.
    transfer.TransferTypelessDataBytes(byteCount, nullptr);
    int32_t after = 0;
    transfer.Transfer(after, "after");
    // A skip that left out the padding would start this read at offset 9 and give another number.
    EXPECT_EQ(after, 77);
    EXPECT_EQ(transfer.GetCache().End(), stored.size());
    EXPECT_FALSE(transfer.GetCache().IsOutOfRange());
}

TEST(BinaryStreamTransfer, WritingAStringThatBorrowsItsTextLeavesItBorrowing)
{
    static const char kText[] = "borrowed text of a string";
    // The length leaves out the terminating zero of the array, giving 25 characters.
    core::string text = core::string::CreateReference(kText, sizeof(kText) - 1);
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter target(bytes);
    BinaryStreamWriteTransfer transfer;
    transfer.Init(0, -2, 0).Init(target);
    transfer.Transfer(text, "m_Text");
    transfer.GetCache().Finish();
    EXPECT_TRUE(text.IsReference());
    // This compares addresses, not characters: the string must still point at kText itself after
    // the write.
    EXPECT_EQ(text.c_str(), kText);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), StoredBytes(false).Text(kText).Bytes());
}

TEST(BinaryStreamTransfer, AWriteContinuesAnAlreadyBoundWriter)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    const uint8_t prefix = 0x7F;
    // This byte goes in before the transfer exists, so the transfer starts at position 1.
    writer.Write(prefix);
    BinaryStreamWriteTransfer transfer;
    transfer.InitFromWriter(writer, 0, -2, 0);
    int32_t value = 0x01020304;
    transfer.Transfer(value, "value");
    // Alignment counts from the start of the stream: 1 + 4 = 5 bytes are padded to 8. Counted from
    // where the transfer began, the four bytes of the int would need no padding.
    transfer.Align();
    transfer.GetCache().Finish();
    const std::vector<uint8_t> expected = StoredBytes(false).U8(0x7F).I32(0x01020304).Pad().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
}

// A stand-in stored-object manager: file reference (file, path) is instance ID file * 1000 + path.
class FileReferenceServicesFixture : public ::testing::Test
{
protected:
    FileReferenceServicesFixture()
    {
        // Splits an ID into its two halves: 3042 becomes file 3, path 42. The reverse function
        // below restores it as 3 * 1000 + 42.
        m_Services.InstanceIDToFileReference = [](int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID)
        {
            fileID = instanceID / 1000;
            pathID = instanceID % 1000;
        };
        m_Services.FileReferenceToInstanceID = [](int32_t fileID, int64_t pathID, uint32_t options)
        {
            // The lambda captures nothing and so has no fixture instance to write to, which is why
            // the recorded options are a static member.
            s_LastOptions = options;
            return static_cast<int32_t>(fileID * 1000 + pathID);
        };
        m_Services.FindOrLoadObject = [](int32_t) { return false; };
        m_Services.RemapObjectReferences = [](int32_t, PPtrRemapTransfer&) {};
        // The installed pointer refers to a member of this fixture, so the destructor must take it
        // out again before the member goes away. That also keeps these conversions out of tests
        // that expect nothing to be installed.
        SetObjectReferenceServices(&m_Services);
    }
    ~FileReferenceServicesFixture() override { SetObjectReferenceServices(nullptr); }

    ObjectReferenceServices m_Services = {};
    static inline uint32_t s_LastOptions = 0;
};

TEST_F(FileReferenceServicesFixture, FileReferencesAreStoredAndReadThroughTheStoredObjectManager)
{
    TestReference reference;
    reference.m_InstanceID = 3042;
    const uint32_t options = kTransferFileReferences | kTransferStoredObjectLoading;
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> stored = swapped
            ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(reference, options)
            : WriteStoredBytes<BinaryStreamWriteTransfer>(reference, options);
        // The file half takes 4 bytes and the path half 8; in the swapped stream each half is
        // reversed on its own and their order stays the same.
        EXPECT_EQ(stored, StoredBytes(swapped).I32(3).Value<int64_t>(42).Bytes());
        TestReference read;
        // Cleared in each pass so that the second cannot succeed on the options recorded by the
        // first.
        s_LastOptions = 0;
        if (swapped)
            ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, read, options);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(stored, read, options);
        EXPECT_EQ(read.m_InstanceID, 3042);
        EXPECT_EQ(s_LastOptions, options);
    }
}

TEST_F(FileReferenceServicesFixture, WithoutFileReferencesTheInstanceIDIsStoredAndThePathHalfSkipped)
{
    // The path half is deliberately not zero: had the installed conversion been used, the result
    // would be 77 * 1000 + 21845 = 98845 instead of 77.
    const std::vector<uint8_t> stored = StoredBytes(false).I32(77).Value<int64_t>(0x5555).Bytes();
    TestReference read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
    EXPECT_EQ(read.m_InstanceID, 77);
    // Both halves are consumed, 4 + 8 bytes, so a field after the reference would still be found
    // in its place.
    EXPECT_EQ(result.endPosition, 12u);
}

TEST(ObjectReferenceServices, WithNothingInstalledReferencesConvertToNeutralValues)
{
    // A plain TEST without the fixture, so no services are installed here.
    TestReference reference;
    reference.m_InstanceID = 55;
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(reference, kTransferFileReferences);
    EXPECT_EQ(stored, StoredBytes(false).I32(0).Value<int64_t>(0).Bytes());
    TestReference read;
    // Starts at a value other than zero to show that the read overwrites it.
    read.m_InstanceID = 9;
    ReadStoredBytes<BinaryStreamReadTransfer>(StoredBytes(false).I32(2).Value<int64_t>(5).Bytes(), read, kTransferFileReferences);
    EXPECT_EQ(read.m_InstanceID, 0);
    // The getter must return something callable even with nothing installed.
    EXPECT_FALSE(GetObjectReferenceServices().FindOrLoadObject(55));
}
}
