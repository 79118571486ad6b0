/*
 * Runs readers and the converter on several threads and compares what they deliver with the
 * expected payload. The reader tests open one ArchiveReader through the fixture and let all
 * threads call Read on it, each between its own OpenFile and CloseFile. The converter test feeds
 * an archive in small pieces to a threaded converter, then reads the output back. The fixture
 * aliases only give the tests suite names of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveConverter.h"
#include "Runtime/FileSystem/Archive/ArchiveConverterListener.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveWebFixture.h"
#include "Runtime/Memory/Compression/CompressionType.h"

namespace
{
using ArchiveReaderConcurrencyTest = ArchiveReaderFileTest;
using ArchiveConverterConcurrencyTest = ArchiveReaderFileTest;

// Opens the output from the header callback, the point at which the converter accepts it, and lets
// the directory pass.
class OutputOpener : public ArchiveConverterListener
{
public:
    OutputOpener(std::string path, int32_t target) : m_Path(std::move(path)), m_Target(target) {}
    bool OnHeaderRead(ArchiveConverter& converter, ArchiveReader&) override
    {
        return converter.OpenArchiveFileForWriting(m_Path.c_str(), m_Target, 16384);
    }
    bool OnDirectoryRead(ArchiveConverter&, ArchiveReader&) override { return true; }

private:
    std::string m_Path;
    int32_t m_Target;
};
}

TEST_F(ArchiveReaderConcurrencyTest, ThreadsShareTheDecodedBlocks)
{
    const MixedArchive mixed = MakeMixedArchive();
    ASSERT_EQ(Open(BuildQueltFSArchive(mixed.blocks, {})), kArchiveReadSuccess);
    std::vector<std::thread> threads;
    // One int per thread: neighbouring ints can be written from different threads without a lock,
    // which the packed bits of vector<bool> would not allow.
    std::vector<int> matches(6, 0);
    for (size_t index = 0; index < matches.size(); ++index)
    {
        threads.emplace_back([&, index] {
            // A failed ASSERT_TRUE leaves only this lambda. The thread's count then stays 0, so
            // the check after the joins fails as well.
            ASSERT_TRUE(m_Reader->OpenFile());
            for (int round = 0; round < 3; ++round)
            {
                // The first thread reads everything at once: whole blocks decoded in place while
                // the others load the same blocks into shared records.
                const uint64_t piece = index == 0 ? mixed.payload.size() : 4096 + index * 1000;
                bool same = true;
                ArchiveBytes bytes(piece);
                for (uint64_t position = 0; position < mixed.payload.size(); position += piece)
                {
                    uint64_t bytesRead = 0;
                    const uint64_t count = std::min<uint64_t>(piece, mixed.payload.size() - position);
                    // The last piece may be shorter, hence count. After a mismatch the && skips
                    // the remaining reads of the round.
                    same = same && m_Reader->Read(position, count, bytes.data(), bytesRead) && bytesRead == count
                        && std::equal(bytes.begin(), bytes.begin() + count, mixed.payload.begin() + position);
                }
                matches[index] += same ? 1 : 0;
            }
            m_Reader->CloseFile();
        });
    }
    // The counts are read only after all threads have joined; before that the access would be a
    // race.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : matches)
        EXPECT_EQ(count, 3);
}

TEST_F(ArchiveReaderConcurrencyTest, ThreadsReadingOneStreamedBlockEachDecodeTheirOwn)
{
    const WebPayload web = MakeWebPayload();
    ASSERT_EQ(Open(BuildWebArchive(ReadArchiveFixture("web-payload.lzma"), uint32_t(web.payload.size()))), kArchiveReadSuccess);
    std::vector<std::thread> threads;
    std::vector<int> matches(4, 0);
    for (size_t index = 0; index < matches.size(); ++index)
    {
        threads.emplace_back([&, index] {
            ASSERT_TRUE(m_Reader->OpenFile());
            // Each thread starts elsewhere, so they often want the same block at other windows.
            const uint64_t start = (web.payload.size() / matches.size()) * index;
            // Of the 4 threads, index 2 starts at about half the payload. Each reads on to the
            // end, so the later parts are read by several threads.
            ArchiveBytes bytes(10000);
            bool same = true;
            for (uint64_t position = start; position < web.payload.size(); position += bytes.size())
            {
                uint64_t bytesRead = 0;
                const uint64_t count = std::min<uint64_t>(bytes.size(), web.payload.size() - position);
                same = same && m_Reader->Read(position, count, bytes.data(), bytesRead) && bytesRead == count
                    && std::equal(bytes.begin(), bytes.begin() + count, web.payload.begin() + position);
            }
            matches[index] = same ? 1 : 0;
            m_Reader->CloseFile();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : matches)
        EXPECT_EQ(count, 1);
}

TEST_F(ArchiveConverterConcurrencyTest, TheWorkerReencodesWhileTheFeederWaitsForRoom)
{
    const WebPayload web = MakeWebPayload();
    const ArchiveBytes source = BuildWebArchive(ReadArchiveFixture("web-payload.lzma"), uint32_t(web.payload.size()));
    for (int32_t target : {kCompressionLz4, kCompressionNone})
    {
        // Declared before the converter, so it is destroyed after it and the pointer passed to
        // Init stays valid.
        OutputOpener listener(DiskPath("threaded.quelt3d"), target);
        ArchiveConverter converter;
        converter.Init(&listener, true);
        // Anything but failure is accepted here; that the conversion is complete is established by
        // Close.
        for (size_t position = 0; position < source.size(); position += 3001)
            ASSERT_NE(converter.Feed(source.data() + position, std::min<size_t>(3001, source.size() - position)), kArchiveConversionFailed);
        ASSERT_TRUE(converter.Close(nullptr));
        converter.Cleanup();
        ASSERT_EQ(Open(ReadArchiveFile("threaded.quelt3d")), kArchiveReadSuccess);
        EXPECT_EQ(ReadRange(0, web.payload.size()), web.payload);
        EXPECT_EQ(m_Reader->GetNodes().size(), 3u);
        CloseReader();
    }
}
