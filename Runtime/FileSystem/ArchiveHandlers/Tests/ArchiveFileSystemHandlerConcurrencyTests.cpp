#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/Tests/TestArchives.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

namespace
{
// Readers open and read a node of one archive on their own threads while the main thread mounts
// and unmounts another archive that holds the same path: every read sees one of the two archives'
// bytes whole, and nothing is read from a reader after it has gone.
TEST_F(FileSystemTest, ArchiveHandlerReadsStayWholeWhileAnotherArchiveComesAndGoes)
{
    const std::string steady(200000, 's');
    const std::string passing(150000, 'p');
    ASSERT_TRUE(WriteTestArchive(DiskPath("steady.pack"), {{"shared.bin", 0, steady}, {"own.bin", 0, "own"}}));
    ASSERT_TRUE(WriteTestArchive(DiskPath("passing.pack"), {{"shared.bin", 0, passing}}));
    auto handler = std::make_unique<ArchiveFileSystemHandler>("archive:/");
    ASSERT_TRUE(handler->MountArchiveFile(DiskPath("steady.pack").c_str(), nullptr));

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            while (!stop.load())
            {
                FileEntry own;
                own.SetPathWithHandler("archive:/own.bin", handler.get());
                if (ReadWholeEntry(own) != "own")
                    ++torn;
                FileEntry shared;
                shared.SetPathWithHandler("archive:/shared.bin", handler.get());
                const std::string bytes = ReadWholeEntry(shared);
                // Unmounting either archive takes the shared path from the index.
                if (bytes != steady && bytes != passing && bytes != "<unopened>")
                    ++torn;
                ++reads;
            }
        });
    }
    // On a loaded machine the readers may not have started after 200 rounds: the mounts go on
    // until each could have read at least once.
    for (int round = 0; round < 200 || reads.load() < 4; ++round)
    {
        ASSERT_TRUE(handler->MountArchiveFile(DiskPath("passing.pack").c_str(), nullptr));
        ASSERT_TRUE(handler->UnmountArchiveFile(DiskPath("passing.pack").c_str()));
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    handler.reset();
}
} // namespace
