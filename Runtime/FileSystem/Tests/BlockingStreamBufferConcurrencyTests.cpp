/*
 * Checks how BlockingStreamBuffer passes bytes between a writing and a reading thread. Writes
 * append whatever position they are given, and readers see full pages only until FinishWriting. A
 * read waits for its whole range, the end of the stream or SetActive(false); a bounded writer
 * waits for ReleaseBefore. Threads are joined before the test drops the buffer's only reference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/FileSystem/BlockingStreamBuffer.h"

namespace
{
constexpr uint64_t kBlockingTestPage = 32768;

// The division term keeps pages distinct. With the product alone the pattern would repeat every
// 256 bytes, and each page would equal the next; with it, position 0 gives 0 and position 32768
// gives 33, so a swapped page is noticed.
uint8_t BlockingTestByte(uint64_t position)
{
    return static_cast<uint8_t>(position * 131 + position / 977);
}

std::vector<uint8_t> BlockingTestBytes(uint64_t from, uint64_t count)
{
    std::vector<uint8_t> bytes(count);
    for (uint64_t i = 0; i < count; ++i)
        bytes[i] = BlockingTestByte(from + i);
    return bytes;
}

// Gives a thread that is about to block a moment to get there; the assertions never depend on it.
void LetBlockingThreadSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
}

TEST(BlockingStreamBufferConcurrency, OnlyFullPagesAreVisibleUntilTheEndIsWritten)
{
    BlockingStreamBuffer* buffer = CreateRefCounted<BlockingStreamBuffer>(kMemFile);
    const std::vector<uint8_t> bytes = BlockingTestBytes(0, 40000);
    EXPECT_EQ(buffer->WriteAt(0, bytes.size(), bytes.data()), 40000u);
    // Of the 40000 bytes, 32768 fill a page; the other 7232 stay hidden until FinishWriting.
    EXPECT_EQ(buffer->GetSize(), kBlockingTestPage);
    buffer->FinishWriting();
    EXPECT_EQ(buffer->GetSize(), 40000u);
    // Once the end is written, further writes store nothing.
    EXPECT_EQ(buffer->WriteAt(0, 1, bytes.data()), 0u);
    std::vector<uint8_t> read(50000);
    // The end is written: a read past it returns what there is instead of waiting for ever.
    EXPECT_EQ(buffer->ReadAt(30000, 20000, read.data()), 10000u);
    // The 10000 bytes run from 30000 to 40000, across the page boundary at 32768.
    EXPECT_TRUE(std::equal(read.begin(), read.begin() + 10000, bytes.begin() + 30000));
    buffer->Release();
}

TEST(BlockingStreamBufferConcurrency, AReaderWaitsForMorePagesOrForRelease)
{
    BlockingStreamBuffer* buffer = CreateRefCounted<BlockingStreamBuffer>(kMemFile);
    const std::vector<uint8_t> bytes = BlockingTestBytes(0, 2 * kBlockingTestPage);
    buffer->WriteAt(0, kBlockingTestPage, bytes.data());
    std::atomic<uint64_t> got{0};
    std::vector<uint8_t> read(2 * kBlockingTestPage);
    // got changes only when ReadAt returns, so 0 below means that the reader has not been let
    // through with half its range.
    std::thread reader([&]() { got = buffer->ReadAt(0, 2 * kBlockingTestPage, read.data()); });
    LetBlockingThreadSettle();
    EXPECT_EQ(got.load(), 0u);
    // The position is again 0, yet these bytes must land behind the first page.
    buffer->WriteAt(0, kBlockingTestPage, bytes.data() + kBlockingTestPage);
    reader.join();
    EXPECT_EQ(got.load(), 2 * kBlockingTestPage);
    EXPECT_EQ(read, bytes);

    // This range starts exactly at the end of the stored bytes, so only the deactivation below can
    // end the wait.
    std::thread waiting([&]() { got = buffer->ReadAt(2 * kBlockingTestPage, 10, read.data()); });
    LetBlockingThreadSettle();
    buffer->SetActive(false);
    waiting.join();
    EXPECT_EQ(got.load(), 0u);
    buffer->Release();
}

TEST(BlockingStreamBufferConcurrency, ABoundedWriterWaitsUntilTheReaderGivesAPageBack)
{
    BlockingStreamBuffer* buffer = CreateRefCounted<BlockingStreamBuffer>(kMemFile);
    buffer->SetUnbounded(false);
    const std::vector<uint8_t> bytes = BlockingTestBytes(0, 5 * kBlockingTestPage);
    std::atomic<uint64_t> stored{0};
    std::thread writer([&]() {
        for (int page = 0; page < 5; ++page)
            stored += buffer->WriteAt(0, kBlockingTestPage, bytes.data() + page * kBlockingTestPage);
    });
    // Four pages must go in without any help from a reader; the fifth write is the one that has to
    // wait.
    while (stored.load() < 4 * kBlockingTestPage)
        std::this_thread::yield();
    LetBlockingThreadSettle();
    EXPECT_EQ(stored.load(), 4 * kBlockingTestPage);
    // Gives back the first page, which makes room for the fifth.
    buffer->ReleaseBefore(kBlockingTestPage);
    writer.join();
    EXPECT_EQ(stored.load(), 5 * kBlockingTestPage);
    std::vector<uint8_t> read(kBlockingTestPage);
    // Bytes before the release point are gone: reading them gives 0 instead of waiting.
    EXPECT_EQ(buffer->ReadAt(0, 10, read.data()), 0u);
    EXPECT_EQ(buffer->ReadAt(4 * kBlockingTestPage, kBlockingTestPage, read.data()), kBlockingTestPage);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 4 * kBlockingTestPage));
    buffer->Release();
}

TEST(BlockingStreamBufferConcurrency, AStreamThroughABoundedPipeArrivesWhole)
{
    BlockingStreamBuffer* buffer = CreateRefCounted<BlockingStreamBuffer>(kMemFile);
    buffer->SetUnbounded(false);
    // The extra 123 bytes never fill a page, so the reader gets them only through FinishWriting.
    constexpr uint64_t kTotal = 40 * kBlockingTestPage + 123;
    std::thread writer([&]() {
        // Odd-sized writes so that pages fill across calls.
        uint64_t position = 0;
        while (position < kTotal)
        {
            // 5000 does not divide the page size: the seventh write covers 30000 to 35000 and
            // crosses into the second page.
            const uint64_t count = std::min<uint64_t>(5000, kTotal - position);
            const std::vector<uint8_t> bytes = BlockingTestBytes(position, count);
            position += buffer->WriteAt(0, count, bytes.data());
        }
        buffer->FinishWriting();
    });
    uint64_t position = 0;
    std::vector<uint8_t> chunk(7000);
    bool intact = true;
    while (position < kTotal)
    {
        const uint64_t got = buffer->ReadAt(position, chunk.size(), chunk.data());
        // A read of 0 bytes ends the loop, and the position check below then fails.
        if (got == 0)
            break;
        for (uint64_t i = 0; i < got; ++i)
            intact = intact && chunk[i] == BlockingTestByte(position + i);
        position += got;
        // Without this the writer would stall after four pages and the reader would wait for a
        // fifth for ever.
        buffer->ReleaseBefore(position);
    }
    writer.join();
    EXPECT_EQ(position, kTotal);
    EXPECT_TRUE(intact);
    buffer->Release();
}
