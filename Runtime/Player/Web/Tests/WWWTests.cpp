/*
 * Drives the shared download rules through a backend whose transfer is played by the test, with a
 * stream load that only records calls. Delivered bytes go from the fake download through
 * FeedWebStream into a web stream and from there into the recording load, whose counters the tests
 * read. A stream is referenced both by its download and by the global stream list, so many tests
 * turn on which of the two lets go last. The list has to be initialised before a stream is made,
 * and a test that cleans it up initialises it again before returning.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Player/Web/WWW.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Player/Web/WebStreamLoad.h"

namespace
{
// A stream load that records what the stream asks of it; its answers are set by the test.
struct WWWTestLoad final : WebStreamLoad
{
    // Bytes of all feeds joined in order, so a repeated or skipped range shows up as a different
    // string.
    std::string fed;
    bool refuseAfterFirstFeed = false;
    bool finishFails = false;
    int feeds = 0;
    int finishes = 0;
    int completions = 0;
    int releases = 0;
    int32_t priority = 0;

    bool FeedStream(const uint8_t* bytes, uint64_t count) override
    {
        fed.append(reinterpret_cast<const char*>(bytes), count);
        // The counter moves only when refusal is switched on, because the second operand is
        // skipped otherwise. With it on, the first feed compares 0 > 0 and is accepted, the second
        // compares 1 > 0 and is refused.
        return !(refuseAfterFirstFeed && feeds++ > 0);
    }
    bool FinishStream() override
    {
        ++finishes;
        return !finishFails;
    }
    core::string GetStreamError() const override { return core::string("Corrupt archive"); }
    uint64_t GetStreamExpectedSize() const override { return 0; }
    // The fake downloads are created with the cached flag false, so a true answer from IsCached
    // proves that it came from the stream.
    bool IsStreamCached() const override { return true; }
    void SetStreamPriority(int32_t value) override { priority = value; }
    int32_t CompleteStreamAndGetBundleInstanceID() override
    {
        ++completions;
        return 42;
    }
    // Counts without destroying anything, as the load is a member of the fixture and not owned by
    // the stream.
    void ReleaseStream() override { ++releases; }
};

// The factory hook is a plain function pointer without a context argument, so the load to hand out
// has to be reachable through a global.
WWWTestLoad* g_WWWTestLoad = nullptr;

// Hands the same load to every stream, so the counters of a test with several streams add up in
// one place.
WebStreamLoad* WWWTestLoadFactory(const char*, uint32_t, bool, const core::string&, const Hash128&)
{
    return g_WWWTestLoad;
}

// A backend whose "download thread" is the test: Deliver appends bytes the way a transfer callback
// does, End plays the thread's end with or without the final feed.
class WWWTestDownload final : public WWW
{
public:
    explicit WWWTestDownload(MemLabelIdentifier label, const char* url = "http://127.0.0.1/bundle")
        : WWW(label, false, WWWCacheKey(), 0), m_Url(url)
    {
    }
    void Deliver(const std::string& bytes)
    {
        m_Data += bytes;
        // The base derives the new bytes from the total size. After 13 bytes and then "rest", the
        // second feed starts at offset 13 and passes 4 bytes.
        FeedWebStream(false);
    }
    void End(bool finalFeed)
    {
        if (finalFeed)
            FeedWebStream(true);
        // Set only after the final feed, the order in which IsDone expects a transfer to end.
        m_ThreadDone = true;
    }

    const uint8_t* GetData() override { return GetPartialData(); }
    const uint8_t* GetPartialData() const override { return reinterpret_cast<const uint8_t*>(m_Data.data()); }
    size_t GetSize() override { return m_Data.size(); }
    size_t GetPartialSize() const override { return m_Data.size(); }
    double GetETA() const override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override { SetError("WWW request was cancelled"); }
    float GetProgress() const override { return 0.0f; }
    float GetUploadProgress() const override { return 0.0f; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool HasDownloadedOrMayBlock() override { return IsDone(); }
    void BlockUntilDone() override
    {
        // Without a stream there is nothing to wait for, because the test itself delivers all the
        // bytes.
        if (WebStream* stream = GetWebStream())
            stream->WaitUntilComplete();
    }
    int32_t GetType() const override { return 0; }
    bool IsDownloadThreadDone() const override { return m_ThreadDone; }

private:
    std::string m_Url;
    std::string m_Data;
    bool m_ThreadDone = false;
};

// The explicit length keeps the zero bytes: the constructor without it would stop after the 7
// letters. 7 letters, 4 zeros and the byte 7 make 12, and the literal's own terminating zero is
// the 13th.
const std::string kArchiveStart("QueltFS\0\0\0\0\x07", 13);

class WWWTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitWebStreamList();
        g_WWWTestLoad = &m_Load;
        SetWebStreamLoadFactoryHook(&WWWTestLoadFactory);
    }
    void TearDown() override
    {
        // The hooks are global and would otherwise outlast the fixture, leaving the next user with
        // a factory that hands out this test's load.
        SetWebStreamLoadFactoryHook(nullptr);
        SetWWWFactoryHook(nullptr);
        g_WWWTestLoad = nullptr;
    }
    WWWTestDownload* NewDownload(const char* url = "http://127.0.0.1/bundle") { return CreateWWW<WWWTestDownload>(kMemWebRequest, url); }

    WWWTestLoad m_Load;
};

// The headers the last factory call was given.
WWWHeaders g_WWWFactoryHeaders;
// Keeps a copy of the headers as the factory received them, after WWW::Create has completed them,
// and returns a download that never gets any bytes.
WWW* WWWRecordingFactory(const char* url, const uint8_t*, int32_t, const WWWHeaders& headers, bool, const WWWCacheKey&, uint32_t)
{
    g_WWWFactoryHeaders = headers;
    return CreateWWW<WWWTestDownload>(kMemWebRequest, url);
}

TEST_F(WWWTest, WithoutABackendTheDownloadIsCreatedFailedAndDone)
{
    WWW* download = WWW::Create("http://127.0.0.1/x", nullptr, -1, WWWHeaders(), false, WWWCacheKey(), 0);
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->GetReferenceCount(), 1);
    EXPECT_STREQ(download->GetError(), "No web backend");
    EXPECT_TRUE(download->IsDone());
    EXPECT_TRUE(download->IsDownloadThreadDone());
    EXPECT_STREQ(download->GetUrl(), "http://127.0.0.1/x");
    // The pair must leave the count at 1, so that the release at the end is the one that destroys
    // the download.
    download->Retain();
    download->Release();
    EXPECT_EQ(download->GetReferenceCount(), 1);
    download->Release();
}

TEST_F(WWWTest, OnlyURLsStartingWithLowerCaseHttpGetTheVersionHeader)
{
    struct Row
    {
        const char* url;
        bool versioned;
    };
    // The last two rows are the length limit: "http" has 4 characters and matches in full, "htt"
    // has 3 and is turned down before the comparison.
    const Row rows[] = {
        {"http://127.0.0.1/a", true},
        {"https://127.0.0.1/a", true},
        {"HTTP://127.0.0.1/a", false},
        {"file:///tmp/a", false},
        {"http", true},
        {"htt", false},
    };
    SetWWWFactoryHook(&WWWRecordingFactory);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.url);
        WWWHeaders headers;
        headers[core::string("X-Quelt-Version")] = core::string("caller's");
        headers[core::string("Accept")] = core::string("*/*");
        WWW* download = WWW::Create(row.url, nullptr, -1, headers, false, WWWCacheKey(), 0);
        // Still two entries: the engine version replaces the caller's value under the same name
        // instead of adding a third header.
        EXPECT_EQ(g_WWWFactoryHeaders.size(), 2u);
        EXPECT_STREQ(g_WWWFactoryHeaders[core::string("Accept")].c_str(), "*/*");
        EXPECT_STREQ(g_WWWFactoryHeaders[core::string("X-Quelt-Version")].c_str(), row.versioned ? GetEngineVersion() : "caller's");
        // The caller's map is copied, never changed.
        EXPECT_STREQ(headers[core::string("X-Quelt-Version")].c_str(), "caller's");
        download->Release();
    }
    // The recorded copy lives under the downloads' label: hand it back before the label is counted.
    WWWHeaders().swap(g_WWWFactoryHeaders);
}

TEST_F(WWWTest, AnArchiveStreamsIntoItsLoadAndIsDoneOnlyAfterThePassDetachedIt)
{
    WWWTestDownload* download = NewDownload();
    // Set while no stream exists yet; the stream has to receive the stored 4 when the first chunk
    // creates it.
    download->SetThreadPriority(4);
    download->Deliver(kArchiveStart);
    WebStream* stream = download->GetWebStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(m_Load.priority, 4);
    download->Deliver("rest");
    download->End(true);
    EXPECT_EQ(m_Load.fed, kArchiveStart + "rest");
    EXPECT_EQ(m_Load.finishes, 1);
    EXPECT_TRUE(stream->IsComplete());
    // Complete in this frame, done only once the frame's pass took it off the list.
    EXPECT_FALSE(download->IsDone());
    UpdateWebStreams();
    EXPECT_TRUE(download->IsDone());
    EXPECT_TRUE(download->IsCached());
    EXPECT_EQ(download->GetError(), nullptr);
    EXPECT_EQ(stream->GetAssetBundleInstanceID(), 42);
    // Asked twice on purpose: the second call must return the kept ID, as the load may be
    // completed only once.
    EXPECT_EQ(stream->GetAssetBundleInstanceID(), 42);
    EXPECT_EQ(m_Load.completions, 1);
    download->Release();
    // The pass has already dropped the list's reference, so the download held the last one and its
    // release reaches the load at once.
    EXPECT_EQ(m_Load.releases, 1);
}

TEST_F(WWWTest, WaitingForTheStreamDetachesItAtOnce)
{
    WWWTestDownload* download = NewDownload();
    download->Deliver(kArchiveStart);
    download->End(true);
    download->BlockUntilDone();
    // Done without a call to UpdateWebStreams, so the wait itself must have taken the complete
    // stream off the list.
    EXPECT_TRUE(download->IsDone());
    download->Release();
    EXPECT_EQ(m_Load.releases, 1);
}

TEST_F(WWWTest, TheFirstChunkAloneDecidesWhetherThereIsAStream)
{
    struct Row
    {
        const char* name;
        std::string first;
        bool factory;
        bool streamed;
    };
    const Row rows[] = {
        {"an archive", kArchiveStart, true, true},
        {"a first chunk shorter than the signature", "Quelt", true, false},
        {"not an archive", "<html>", true, false},
        {"an archive, but no bundle subsystem", kArchiveStart, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetWebStreamLoadFactoryHook(row.factory ? &WWWTestLoadFactory : nullptr);
        // Clears the counters and flags left by the previous row, since the load object is shared.
        m_Load = WWWTestLoad();
        WWWTestDownload* download = NewDownload();
        download->Deliver(row.first);
        // The rest would complete the signature; it is never inspected again.
        download->Deliver(row.first == "Quelt" ? std::string("FS\0\0", 4) : std::string("more"));
        download->End(true);
        EXPECT_EQ(download->GetWebStream() != nullptr, row.streamed);
        // A plain download is done as soon as its thread has ended. The streamed row is complete
        // but still on the list, so it is exempt here.
        EXPECT_TRUE(download->IsDone() || row.streamed);
        download->Release();
    }
    // Takes the first row's complete stream off the list, so it does not stay linked after the
    // test.
    UpdateWebStreams();
}

TEST_F(WWWTest, AFailedStreamGivesItsErrorWithTheURLAndIsDoneWithoutThePass)
{
    struct Row
    {
        const char* name;
        bool refuseMidway;
        bool finishFails;
    };
    const Row rows[] = {
        {"bytes refused mid-download", true, false},
        {"the archive fails to finish", false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Load = WWWTestLoad();
        m_Load.refuseAfterFirstFeed = row.refuseMidway;
        m_Load.finishFails = row.finishFails;
        WWWTestDownload* download = NewDownload("http://127.0.0.1/broken");
        download->Deliver(kArchiveStart);
        // With refuseMidway this is the second feed and the one the load turns down; in the other
        // row it is accepted and the failure comes from finishing.
        download->Deliver("second");
        if (row.refuseMidway)
        {
            // Failed, but not complete before the final feed.
            EXPECT_FALSE(download->GetWebStream()->IsComplete());
        }
        download->End(true);
        EXPECT_TRUE(download->GetWebStream()->IsComplete());
        EXPECT_TRUE(download->IsDone());
        EXPECT_STREQ(download->GetError(), "Corrupt archive URL: http://127.0.0.1/broken");
        // The first call stored the composed text, so a second one must not append the URL again.
        EXPECT_STREQ(download->GetError(), "Corrupt archive URL: http://127.0.0.1/broken");
        EXPECT_EQ(download->GetWebStream()->GetAssetBundleInstanceID(), 0);
        EXPECT_EQ(m_Load.completions, 0);
        download->Release();
    }
    // Both failed streams (whose loads are this one fixture) stay linked until the clean-up drops
    // the list's reference.
    const int releasesBefore = m_Load.releases;
    // The pass detaches complete streams only when they have not failed, so the release count must
    // stay as it was.
    UpdateWebStreams();
    EXPECT_EQ(m_Load.releases, releasesBefore);
    CleanupWebStreamList();
    EXPECT_EQ(m_Load.releases, releasesBefore + 2);
    UpdateWebStreams();
    // The clean-up ended the list, so it is set up again before the test returns.
    InitWebStreamList();
}

TEST_F(WWWTest, AStreamWhoseDownloadEndedWithoutTheFinalFeedEndsTheDownloadAnyway)
{
    WWWTestDownload* download = NewDownload();
    download->Deliver(kArchiveStart);
    EXPECT_FALSE(download->IsDone());
    // Plays a transfer that failed or was cancelled: the thread is over, but the stream never got
    // its final bytes.
    download->End(false);
    EXPECT_FALSE(download->GetWebStream()->IsComplete());
    EXPECT_TRUE(download->IsDone());
    download->Release();
    // Still linked and incomplete: only the clean-up releases it.
    UpdateWebStreams();
    EXPECT_EQ(m_Load.releases, 0);
    CleanupWebStreamList();
    EXPECT_EQ(m_Load.releases, 1);
    InitWebStreamList();
}

TEST_F(WWWTest, ReleasingTheDownloadOfACompleteStreamLeavesItToThePass)
{
    WWWTestDownload* download = NewDownload();
    download->Deliver(kArchiveStart);
    download->End(true);
    download->Release();
    // The stream survives its download because the list still holds a reference; the pass below
    // drops that one and with it the load.
    EXPECT_EQ(m_Load.releases, 0);
    UpdateWebStreams();
    EXPECT_EQ(m_Load.releases, 1);
}

TEST_F(WWWTest, CancellingAFinishedDownloadOnlySetsItsErrorText)
{
    WWWTestDownload* download = NewDownload();
    // Not an archive, so no stream is made and the bytes stay readable in the download itself.
    download->Deliver("body");
    download->End(true);
    download->Cancel();
    EXPECT_STREQ(download->GetError(), "WWW request was cancelled");
    // An assertion that ends the test on a mismatch, so the comparison below never reads past a
    // shorter buffer.
    ASSERT_EQ(download->GetPartialSize(), 4u);
    EXPECT_EQ(std::memcmp(download->GetPartialData(), "body", 4), 0);
    download->Release();
}
} // namespace
