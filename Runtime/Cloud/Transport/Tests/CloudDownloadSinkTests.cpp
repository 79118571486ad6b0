/*
 * Exercises the cloud download sinks without a network: a plain sink that drops its bytes, and a
 * file sink driven through Prepare, Write and OnComplete against real files. The file tests share
 * a fixture with a file system and a scratch folder, and read results back through the standard
 * library rather than through the sink. The last test finishes a sink on a second thread while the
 * first one polls it.
 */
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Transport/CloudDownloadSink.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"

namespace
{
std::string SinkFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CountingOwner final : CloudSinkOwner
{
    void OnSinkFinished(CloudDownloadSink& sink) override
    {
        ++m_Calls;
        m_Last = &sink;
    }
    int m_Calls = 0;
    CloudDownloadSink* m_Last = nullptr;
};

class CloudSinkFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        // mkdtemp replaces the X's in place, so this has to be a writable array; each test gets a
        // folder of its own.
        char folder[] = "/tmp/quelt-cloud-sink-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_Folder);
        m_FileSystem.Release();
    }
    TestFileSystem m_FileSystem;
    std::string m_Folder;
};

// The same scratch folder for tests that feed a sink from another thread.
class CloudSinkFilesConcurrency : public CloudSinkFiles
{
};
}

TEST(CloudDownloadSink, DiscardsEverythingAndTellsItsOwnerOnce)
{
    CountingOwner owner;
    CloudDownloadSink sink(&owner);
    EXPECT_EQ(sink.Write("abc", 3), 3u);
    EXPECT_FALSE(sink.IsDone());
    sink.OnFailed();
    EXPECT_TRUE(sink.IsDone());
    EXPECT_TRUE(sink.HasFailed());
    EXPECT_EQ(owner.m_Calls, 1);
    EXPECT_EQ(owner.m_Last, &sink);
    // Reset clears both done and failed, so the same sink can end a second time and its owner is
    // told again.
    sink.Reset();
    EXPECT_FALSE(sink.IsDone() || sink.HasFailed());
    sink.OnComplete();
    EXPECT_TRUE(sink.IsDone());
    EXPECT_FALSE(sink.HasFailed());
    EXPECT_EQ(owner.m_Calls, 2);
}

TEST_F(CloudSinkFiles, PreparesTheFolderChainAndWritesFromTheFirstBlock)
{
    const std::string path = m_Folder + "/a/b/c/config";
    CloudFileSink sink(nullptr);
    ASSERT_TRUE(sink.Prepare(core::string(path.c_str())));
    // Prepare alone has made the folders a, b and c and the file, before a byte is written.
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(sink.Write("{\"x\":", 5), 5u);
    EXPECT_EQ(sink.Write("1}", 2), 2u);
    sink.SetContentLength(7);
    sink.OnComplete();
    EXPECT_TRUE(sink.IsDone());
    EXPECT_EQ(sink.GetBytesWritten(), 7u);
    EXPECT_EQ(SinkFileText(path), "{\"x\":1}");

    // A shorter body replaces the longer one whole.
    CloudFileSink again(nullptr);
    ASSERT_TRUE(again.Prepare(core::string(path.c_str())));
    EXPECT_EQ(again.Write("{}", 2), 2u);
    again.OnComplete();
    EXPECT_EQ(SinkFileText(path), "{}");
}

TEST_F(CloudSinkFiles, AnEmptyBodyNeverOpensAndAFolderOrAFailedOpenIsRefused)
{
    const std::string fresh = m_Folder + "/fresh";
    const std::string kept = m_Folder + "/kept";
    std::ofstream(kept, std::ios::binary) << "old";
    // Neither path gets a Write. That "old" survives shows that Prepare leaves the content of an
    // existing file alone; replacing it waits for the first block.
    for (const std::string& path : {fresh, kept})
    {
        CloudFileSink sink(nullptr);
        ASSERT_TRUE(sink.Prepare(core::string(path.c_str())));
        sink.OnComplete();
        EXPECT_TRUE(sink.IsDone());
        EXPECT_FALSE(sink.HasFailed());
    }
    // SinkFileText also gives "" for a file it cannot open, so this checks for no content, not
    // that the file exists.
    EXPECT_EQ(SinkFileText(fresh), "");
    EXPECT_EQ(SinkFileText(kept), "old");

    CloudFileSink folder(nullptr);
    EXPECT_FALSE(folder.Prepare(core::string(m_Folder.c_str())));

    // The file goes between Prepare and the first write, and its folder with it: the open fails
    // and every later write takes nothing, without trying again.
    const std::string gone = m_Folder + "/gone/file";
    CloudFileSink sink(nullptr);
    ASSERT_TRUE(sink.Prepare(core::string(gone.c_str())));
    std::filesystem::remove_all(m_Folder + "/gone");
    EXPECT_EQ(sink.Write("abc", 3), 0u);
    // With the folder back an open could succeed, so the second 0 shows that the sink remembers
    // its failure.
    std::filesystem::create_directories(m_Folder + "/gone");
    EXPECT_EQ(sink.Write("abc", 3), 0u);
    EXPECT_FALSE(std::filesystem::exists(gone));
    sink.OnComplete();
    EXPECT_TRUE(sink.IsDone());
}

TEST_F(CloudSinkFilesConcurrency, APollerThatSeesDoneSeesTheWholeFile)
{
    for (int round = 0; round < 20; ++round)
    {
        const std::string path = m_Folder + "/body" + std::to_string(round);
        CloudFileSink sink(nullptr);
        ASSERT_TRUE(sink.Prepare(core::string(path.c_str())));
        const std::string body(4096 + round, 'z');
        std::thread feeder([&] {
            sink.Write(body.data(), body.size());
            sink.OnComplete();
        });
        while (!sink.IsDone())
            std::this_thread::yield();
        // These checks come before the join because join would itself order the feeder's writes
        // before the reads here, and so hide a done flag that was published too early.
        EXPECT_FALSE(sink.HasFailed());
        EXPECT_EQ(sink.GetBytesWritten(), body.size());
        EXPECT_EQ(SinkFileText(path), body);
        feeder.join();
    }
}
