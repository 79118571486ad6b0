/*
 * Drives two download handlers the way a transfer would: announce a length, feed chunks, then
 * complete or abort. One handler collects the body in memory, the other writes it to a file, and
 * the tests look at return values, progress, capacity and file contents along the way. Handlers
 * come from Create and go back through Release; the file tests share a fixture that supplies a
 * file system and compares the live bytes of kMemWebRequest before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/DownloadHandlerVFS.h"

namespace
{
// The process id keeps test processes running at the same time off each other's files. Within one
// process the same name gives the same path again.
std::string DownloadTestPath(const char* name)
{
    return "/tmp/quelt-web-download-" + std::to_string(getpid()) + "-" + name;
}

bool DownloadTestFileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A missing file reads as an empty string, so a comparison with text that isn't empty also proves
// that the file exists.
std::string DownloadTestFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DownloadHandlerFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the file system is created, so whatever that allocates under this label
        // must be gone again by the end of TearDown.
        m_Before = GetMemoryLabelLiveBytes(kMemWebRequest);
        // A file system that already exists is borrowed and left running; only one created here is
        // destroyed in TearDown.
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
    }
    void TearDown() override
    {
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        std::remove(m_Path.c_str());
        // Comes after the file system is gone. A test that forgets a Release fails here, even if
        // its own checks passed.
        EXPECT_EQ(m_Before, GetMemoryLabelLiveBytes(kMemWebRequest));
    }
    std::string m_Path = DownloadTestPath("file");
    int64_t m_Before = 0;
    bool m_OwnsFileSystem = false;
};
} // namespace

TEST(DownloadHandlerBuffer, ABodyWithoutALengthGrowsByDoublingWithItsProgress)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    ASSERT_NE(nullptr, handler);
    const std::string chunk(1000, 'x');
    // With no announced length, progress is measured against the capacity. The third chunk brings
    // the body to 3000 bytes, which doesn't fit in 2000, so the capacity doubles to 4000 and
    // progress reads 3000 / 4000 = 0.75. Only Complete takes it to 1.
    const uint64_t capacities[] = {1000, 2000, 4000};
    for (uint64_t capacity : capacities)
    {
        EXPECT_EQ(1000u, handler->OnReceiveData(chunk.data(), chunk.size()));
        EXPECT_EQ(capacity, handler->GetCapacity());
    }
    EXPECT_EQ(3000u, handler->GetDataLength());
    EXPECT_EQ(3000u, handler->GetBytesReceived());
    EXPECT_FLOAT_EQ(0.75f, handler->GetProgress());
    EXPECT_FALSE(handler->IsDone());
    handler->Complete();
    EXPECT_TRUE(handler->IsDone());
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    handler->Release();
}

TEST(DownloadHandlerBuffer, AnAnnouncedLengthIsReservedExactlyAndGivesProgressInThirds)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    ASSERT_NE(nullptr, handler);
    EXPECT_FLOAT_EQ(0.0f, handler->GetProgress());
    handler->OnReceiveContentLength(3000);
    EXPECT_EQ(3000u, handler->GetCapacity());
    std::string body;
    const float progress[] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        // Each chunk has its own letter, so the comparison with body below would notice chunks
        // that were swapped or overwritten, not just a wrong length.
        const std::string chunk(1000, static_cast<char>('a' + i));
        body += chunk;
        handler->OnReceiveData(chunk.data(), chunk.size());
        EXPECT_FLOAT_EQ(progress[i], handler->GetProgress());
        EXPECT_EQ(3000u, handler->GetCapacity());
    }
    EXPECT_EQ(body, std::string(reinterpret_cast<const char*>(handler->GetData()), handler->GetDataLength()));
    // A smaller announcement later changes nothing.
    handler->OnReceiveContentLength(10);
    EXPECT_EQ(3000u, handler->GetCapacity());
    handler->Release();
}

TEST(DownloadHandlerBuffer, AnAnnouncedLengthOfATerabyteReservesNoMoreThanTheBound)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemWebRequest);
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    ASSERT_NE(nullptr, handler);
    handler->OnReceiveContentLength(uint64_t(1) << 40);
    EXPECT_EQ(DownloadHandlerBuffer::kMaxReservedLength, handler->GetCapacity());
    // The extra 4096 bytes leave room for the handler object itself, which is counted under the
    // same label.
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemWebRequest) - before, int64_t(DownloadHandlerBuffer::kMaxReservedLength + 4096));
    const char bytes[] = "abc";
    EXPECT_EQ(3u, handler->OnReceiveData(bytes, 3));
    EXPECT_EQ(3u, handler->GetDataLength());
    handler->Release();
    EXPECT_EQ(before, GetMemoryLabelLiveBytes(kMemWebRequest));
}

TEST(DownloadHandlerBuffer, MoreMemoryThanCanBeHadIsRefusedNotAborted)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    ASSERT_NE(nullptr, handler);
    const char bytes[] = "abc";
    // A length no buffer can reach is refused whole; the bytes taken before stay.
    EXPECT_EQ(3u, handler->OnReceiveData(bytes, 3));
    // Added to the 3 bytes already held, this length wraps around to 1, which would seem to fit.
    // The refusal must also come before any copy, as the array holds just 4 bytes.
    EXPECT_EQ(0u, handler->OnReceiveData(bytes, UINT64_MAX - 1));
    EXPECT_EQ(3u, handler->GetDataLength());
    handler->Release();
}

TEST(DownloadHandlerBuffer, TheRemainingTimeIsZeroWhenEverythingArrived)
{
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ(0, handler->OnStart());
    handler->OnReceiveData("abc", 3);
    EXPECT_DOUBLE_EQ(0.0, handler->GetRemainingTime());
    handler->Release();
}

TEST_F(DownloadHandlerFileTest, ACompletedDownloadKeepsItsFileEvenWhenAbortedAfterwards)
{
    DownloadHandlerVFS* handler = DownloadHandlerVFS::Create(m_Path.c_str());
    ASSERT_NE(nullptr, handler);
    handler->SetRemoveFileOnAbort(true);
    handler->OnReceiveContentLength(6);
    EXPECT_EQ(3u, handler->OnReceiveData("abc", 3));
    EXPECT_FLOAT_EQ(0.5f, handler->GetProgress());
    EXPECT_EQ(3u, handler->OnReceiveData("def", 3));
    // Completing first is what protects the file: the abort that follows finds a finished download
    // and leaves it alone, although removal was asked for.
    handler->Complete();
    EXPECT_TRUE(handler->IsDone());
    handler->OnAbort();
    EXPECT_EQ("abcdef", DownloadTestFileText(m_Path));
    EXPECT_EQ(6u, handler->GetDataLength());
    // The bytes live only in the file, so there is no pointer to give, while the length still
    // counts all 6.
    EXPECT_EQ(nullptr, handler->GetData());
    // The closed file takes nothing more.
    EXPECT_EQ(0u, handler->OnReceiveData("g", 1));
    handler->Release();
    // Read again because the release must not remove the file either.
    EXPECT_EQ("abcdef", DownloadTestFileText(m_Path));
}

TEST_F(DownloadHandlerFileTest, AnAbortMidTransferRemovesTheFileOnlyWhenAskedTo)
{
    // Both rounds use the same path. The first ends with the file removed, so the second starts
    // from nothing and must leave "part" behind.
    for (bool remove : {true, false})
    {
        SCOPED_TRACE(remove);
        DownloadHandlerVFS* handler = DownloadHandlerVFS::Create(m_Path.c_str());
        ASSERT_NE(nullptr, handler);
        handler->SetRemoveFileOnAbort(remove);
        handler->OnReceiveData("part", 4);
        handler->OnAbort();
        EXPECT_EQ(!remove, DownloadTestFileExists(m_Path));
        if (!remove)
        {
            EXPECT_EQ("part", DownloadTestFileText(m_Path));
        }
        EXPECT_EQ(0u, handler->OnReceiveData("more", 4));
        handler->Release();
    }
}

TEST_F(DownloadHandlerFileTest, APathHeldByAnotherHandlerCannotBeOpenedUntilItIsReleased)
{
    DownloadHandlerVFS* first = DownloadHandlerVFS::Create(m_Path.c_str());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, DownloadHandlerVFS::Create(m_Path.c_str()));
    // Completing is enough to free the path; the first handler is still referenced when the second
    // one opens the file.
    first->Complete();
    DownloadHandlerVFS* second = DownloadHandlerVFS::Create(m_Path.c_str());
    // An EXPECT, not an ASSERT: returning here would skip the release of the first handler and
    // make the memory check in TearDown fail as well.
    EXPECT_NE(nullptr, second);
    if (second != nullptr)
        second->Release();
    first->Release();
}

TEST_F(DownloadHandlerFileTest, AnExistingLongerFileIsEmptiedFirst)
{
    {
        std::ofstream old(m_Path, std::ios::binary);
        old << "an older and longer body";
    }
    DownloadHandlerVFS* handler = DownloadHandlerVFS::Create(m_Path.c_str());
    ASSERT_NE(nullptr, handler);
    handler->OnReceiveData("new", 3);
    handler->Complete();
    handler->Release();
    EXPECT_EQ("new", DownloadTestFileText(m_Path));
}

TEST_F(DownloadHandlerFileTest, APathThatCannotBeCreatedGivesNoHandler)
{
    // The folder is missing, so the open fails. The fixture's memory check then also covers what
    // Create had allocated before it gave up.
    EXPECT_EQ(nullptr, DownloadHandlerVFS::Create("/nonexistent-folder-of-the-web-tests/file"));
}
