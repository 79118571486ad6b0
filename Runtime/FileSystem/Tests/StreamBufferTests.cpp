/*
 * Checks the byte stores behind in-memory files, one split into pages and one in a single block,
 * then file entries built over a caller's bytes, and last the conversion of times to ticks. A
 * shared theme is that bytes nobody wrote must read as zeros, so the tests fill memory with marks
 * first. Buffers are reference counted and released by hand, clones included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/FileSystem/ContiguousStreamBuffer.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileDateTime.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/FileSystem/MemoryStreamSource.h"
#include "Runtime/FileSystem/PagedStreamBuffer.h"
#include "Runtime/FileSystem/StreamSourceHandler.h"
#include "Runtime/Memory/Allocation.h"

// With pages of 8192 bytes, offset 10000 falls in the second page. The first is never allocated,
// yet it counts towards the size of 10005 and reads as zeros.
TEST(PagedStreamBuffer, AWriteFarOutMakesOnePageAndTheGapReadsAsZeros)
{
    PagedStreamBuffer* buffer = CreateRefCounted<PagedStreamBuffer>(kMemFile, 8192);
    EXPECT_EQ(buffer->WriteAt(10000, 5, "abcde"), 5u);
    EXPECT_EQ(buffer->GetSize(), 10005u);
    EXPECT_EQ(buffer->CountAllocatedPages(), 1u);
    std::vector<char> bytes(8192, 'x');
    EXPECT_EQ(buffer->ReadAt(0, 8192, bytes.data()), 8192u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\0'), 8192);
    char tail[8] = {};
    // Eight bytes are asked for but only five lie before the end, so the count is cut to 5.
    EXPECT_EQ(buffer->ReadAt(10000, 8, tail), 5u);
    EXPECT_STREQ(tail, "abcde");
    buffer->Release();
}

TEST(PagedStreamBuffer, BytesCutOffAndGrownBackReadAsZeros)
{
    PagedStreamBuffer* buffer = CreateRefCounted<PagedStreamBuffer>(kMemFile, 8192);
    buffer->WriteAt(0, 10, "0123456789");
    buffer->SetSize(4);
    // Writing at 8 grows the size from 4 to 9. Bytes 4 to 7 must come back as zeros and not as the
    // old "4567" that the page held before the cut.
    buffer->WriteAt(8, 1, "x");
    char bytes[9] = {};
    EXPECT_EQ(buffer->ReadAt(0, 9, bytes), 9u);
    EXPECT_EQ(std::string(bytes, 9), std::string("0123\0\0\0\0x", 9));
    // The clone must keep its own view of the bytes: the later write to the first buffer does not
    // show in it.
    StreamBuffer* copy = buffer->Clone();
    buffer->WriteAt(0, 1, "Z");
    char first = 0;
    copy->ReadAt(0, 1, &first);
    EXPECT_EQ(first, '0');
    copy->Release();
    buffer->Release();
}

TEST(PagedStreamBuffer, LockedBytesNeverWrittenReadAsZeros)
{
    constexpr size_t kPageSize = 4096;
    // A freed block of the page's size and label, full of marks: the page is likely to reuse it.
    void* used = AllocateMemory(kPageSize, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
    std::memset(used, 0xAB, kPageSize);
    FreeMemory(used, kMemFile);
    PagedStreamBuffer* buffer = CreateRefCounted<PagedStreamBuffer>(kMemFile, kPageSize);
    // Sets a size without writing, so the lock below has to supply memory for bytes that were
    // never stored.
    buffer->SetSize(100);
    void* data = nullptr;
    ASSERT_TRUE(buffer->LockData(data));
    ASSERT_NE(data, nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
    buffer->UnlockData(data);
    char read[100];
    EXPECT_EQ(buffer->ReadAt(0, 100, read), 100u);
    EXPECT_EQ(std::count(read, read + 100, '\0'), 100);
    buffer->Release();
}

TEST(ContiguousStreamBuffer, BorrowedBytesNeverGrowAndOwnedGapsAreZeroFilled)
{
    char borrowed[100] = {};
    ContiguousStreamBuffer* fixed = CreateRefCounted<ContiguousStreamBuffer>(kMemFile, borrowed, 100, false);
    const std::string twenty(20, 'w');
    // Only 10 bytes fit between offset 90 and the end at 100, so the write is cut short; a write
    // starting at the end stores nothing.
    EXPECT_EQ(fixed->WriteAt(90, 20, twenty.data()), 10u);
    EXPECT_EQ(fixed->WriteAt(100, 1, "x"), 0u);
    EXPECT_EQ(borrowed[99], 'w');
    fixed->Release();

    // Without a block to borrow, the 4 is neither a size nor a limit: the buffer starts empty and
    // later grows to 8.
    ContiguousStreamBuffer* grown = CreateRefCounted<ContiguousStreamBuffer>(kMemFile, nullptr, 4, false);
    EXPECT_EQ(grown->GetSize(), 0u);
    grown->WriteAt(0, 2, "ab");
    // Cuts off the "b", which must not reappear when the write at 6 grows the buffer over it.
    grown->SetSize(1);
    grown->WriteAt(6, 2, "yz");
    char bytes[8];
    std::memset(bytes, 'x', sizeof(bytes));
    EXPECT_EQ(grown->ReadAt(0, 8, bytes), 8u);
    EXPECT_EQ(std::string(bytes, 8), std::string("a\0\0\0\0\0yz", 8));
    grown->Release();
}

TEST(StreamSourceHandler, APositionedWriteReachesTheSourceAndCloseLeavesNoContentHandler)
{
    char bytes[17] = "................";
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessReadWrite, bytes, 16, false);
    // The entry has no path, only contents, so just the content handler is set.
    EXPECT_EQ(entry.GetPathHandler(), nullptr);
    ASSERT_NE(entry.GetContentHandler(), nullptr);
    EXPECT_EQ(entry.Size(), 16u);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileAccessReadWrite, 0));
    uint64_t written = 0;
    EXPECT_TRUE(file.WriteAt(4, 3, "abc", written));
    EXPECT_EQ(written, 3u);
    // A positioned write also moves the position, here to 4 + 3 = 7.
    EXPECT_EQ(file.Position(), 7u);
    EXPECT_EQ(std::string(bytes, 8), "....abc.");
    EXPECT_TRUE(file.Seek(-2, kFileSeekEnd));
    EXPECT_EQ(file.Position(), 14u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetEntry().GetContentHandler(), nullptr);
}

TEST(StreamSourceHandler, AReadOnlyMemoryEntryRefusesWrites)
{
    char bytes[4] = {'a', 'b', 'c', 'd'};
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, bytes, 4, false);
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileAccessRead, 0));
    uint64_t count = 0;
    EXPECT_FALSE(file.Write(1, "x", count));
    char out[4] = {};
    // Four bytes are asked for from offset 1 of 4, so three arrive and the read still succeeds.
    EXPECT_TRUE(file.ReadAt(1, 4, out, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(out, 3), "bcd");
}

TEST(FileDateTime, UnixTimesAndDifferencesConvertToTicks)
{
    EXPECT_EQ(DateTimeFromUnixTime(0).GetTicks(), 621355968000000000);
    EXPECT_EQ(DateTimeFromUnixTime(1).GetTicks(), 621355968010000000);
    // One second is 10,000,000 ticks, so 25,000,001 ticks are cut down to two whole seconds.
    EXPECT_EQ(TruncateDateTimeToSeconds(DateTime::FromTicks(25000001)).GetTicks(), 20000000);
    // The result is the second time minus the first. Here -2.5 seconds is cut towards zero to -2,
    // not down to -3.
    EXPECT_EQ(DateTimeDifferenceInSeconds(DateTime::FromTicks(0), DateTime::FromTicks(-25000000)), -2);
    EXPECT_GT(GetCurrentDateTime().GetTicks(), DateTimeFromUnixTime(1700000000).GetTicks());
}
