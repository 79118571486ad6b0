/*
 * Feeds asset bundles from a local HTTP server through the cached download into a bundle load that
 * runs while the bytes arrive. SetUp writes one whole and one truncated archive and serves the
 * folder that holds them. Each test starts a download, polls until its transfer has ended and then
 * checks the stream. A good stream counts as done only after UpdateWebStreams has run, a failed
 * one at once, and a body that is no bundle gets no stream.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Web/WWWCached.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// A bundle fetched by the cached download streams into a bundle load while it arrives.
class WWWWebStreamConcurrencyTest : public BundleLoadTest
{
protected:
    void SetUp() override
    {
        BundleLoadTest::SetUp();
        InitWebStreamList();
        BundleFixtureBuilder builder("streamed");
        const int64_t story = builder.AddTextAsset("Story", "streamed over the wire");
        builder.AddEntry("assets/story.txt", story, {builder.Local(story)});
        m_Archive = builder.WriteArchive(BundleArchiveKind::kLz4Chunks);
        WriteScratchFile("bundle", m_Archive);
        // Cut inside the data: the signature and header arrive, the rest is missing.
        WriteScratchFile("truncated", std::vector<uint8_t>(m_Archive.begin(), m_Archive.begin() + m_Archive.size() / 2));
        // The path without its last part is the scratch folder; the server gets it, so
        // "/file?name=bundle" finds the archive written above.
        const std::string path = ScratchPath("bundle");
        ASSERT_TRUE(m_Server.Start(100, 120, path.substr(0, path.rfind('/')))) << m_Server.GetStartError();
    }

    // Waits (bounded) until the download's transfer has ended.
    static bool WaitForThread(WWW& download)
    {
        // At most 20000 sleeps of 1 ms. This only polls and runs no stream pass, so a test can
        // look at the state before UpdateWebStreams.
        for (int i = 0; i < 20000 && !download.IsDownloadThreadDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return download.IsDownloadThreadDone();
    }

    WWWCached* StartCached(const std::string& path)
    {
        // The cached download does no transfer itself; it wraps the network download made by the
        // factory.
        WWWCached* cached = CreateWWW<WWWCached>(kMemWebRequest);
        cached->StartNetworkDownload(WWW::Create(m_Server.URL(path).c_str(), nullptr, -1, WWWHeaders(), false, WWWCacheKey(), 0));
        return cached;
    }

    std::vector<uint8_t> m_Archive;
    LocalHttpServer m_Server;
};

TEST_F(WWWWebStreamConcurrencyTest, ADownloadedBundleIsDoneOnlyAfterThePassDetachedItsStream)
{
    WWWCached* cached = StartCached("/file?name=bundle");
    ASSERT_TRUE(WaitForThread(*cached->GetNetworkDownload()));
    WebStream* stream = cached->GetWebStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsComplete());
    EXPECT_FALSE(stream->IsFailed()) << stream->GetError().c_str();
    EXPECT_EQ(stream->GetBytesFed(), static_cast<int32_t>(m_Archive.size()));
    // All bytes are fed and the stream is complete, yet the download is not done until the pass
    // below has run.
    EXPECT_FALSE(cached->IsDone());
    UpdateWebStreams();
    EXPECT_TRUE(cached->IsDone());
    EXPECT_EQ(cached->GetError(), nullptr);

    const int32_t instanceID = stream->GetAssetBundleInstanceID();
    ASSERT_NE(instanceID, 0);
    // A second call must give the same bundle again, not load another.
    EXPECT_EQ(stream->GetAssetBundleInstanceID(), instanceID);
    Object* object = FindRegisteredObject(instanceID);
    ASSERT_NE(object, nullptr);
    // The asset was added as "Story" under "assets/story.txt" and is asked for as "story".
    Object* story = static_cast<AssetBundle*>(object)->LoadAsset("story", BundleTestTextAsset::GetClassTypeRecord());
    ASSERT_NE(story, nullptr);
    EXPECT_STREQ(static_cast<BundleTestTextAsset*>(story)->m_Script.c_str(), "streamed over the wire");
    cached->Release();
}

TEST_F(WWWWebStreamConcurrencyTest, ACorruptStreamedBundleFailsWithItsErrorAndTheURL)
{
    WWWCached* cached = StartCached("/file?name=truncated");
    ASSERT_TRUE(WaitForThread(*cached->GetNetworkDownload()));
    WebStream* stream = cached->GetWebStream();
    ASSERT_NE(stream, nullptr);
    // Failed streams are done without the pass.
    EXPECT_TRUE(cached->IsDone());
    const char* error = cached->GetError();
    ASSERT_NE(error, nullptr);
    const std::string suffix = " URL: " + m_Server.URL("/file?name=truncated");
    const std::string text = error;
    ASSERT_GE(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    // Longer than the suffix alone, so an error text stands before the URL.
    EXPECT_GT(text.size(), suffix.size());
    EXPECT_EQ(stream->GetAssetBundleInstanceID(), 0);
    cached->Release();
    // The failed stream stays linked; the list's clean-up frees it.
    CleanupWebStreamList();
    // Leaves the list initialised, as SetUp did, for whatever runs after the test body.
    InitWebStreamList();
}

TEST_F(WWWWebStreamConcurrencyTest, APlainBodyGetsNoStream)
{
    WWWCached* cached = StartCached("/bytes?length=5000");
    ASSERT_TRUE(WaitForThread(*cached->GetNetworkDownload()));
    // The body does not start a bundle load, so the download is done without any pass.
    EXPECT_EQ(cached->GetWebStream(), nullptr);
    EXPECT_TRUE(cached->IsDone());
    EXPECT_EQ(cached->GetNetworkDownload()->GetSize(), 5000u);
    cached->Release();
}
} // namespace
