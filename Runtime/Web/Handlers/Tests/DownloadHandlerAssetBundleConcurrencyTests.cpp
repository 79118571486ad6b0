/*
 * Runs asset bundle downloads against a local HTTP server and checks what the handler yields at
 * each stage. The fixture builds one small archive, stores it whole and cut in half, and serves
 * the directory that holds both. Download takes a path to its final request state, after which the
 * tests look at phase, error and bundle. The cached test builds its own requests and swaps in a
 * private caching manager, so that a second pass can be shown to need no transfer.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Web/Handlers/DownloadHandlerAssetBundle.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// Every test gets a freshly built archive with a single text asset, whose text later proves that
// the loaded object came from the served bytes.
class DownloadHandlerAssetBundleConcurrencyTest : public BundleLoadTest
{
protected:
    void SetUp() override
    {
        BundleLoadTest::SetUp();
        BundleFixtureBuilder builder("downloaded");
        const int64_t story = builder.AddTextAsset("Story", "came over the wire");
        builder.AddEntry("assets/story.txt", story, {builder.Local(story)});
        m_Archive = builder.WriteArchive(BundleArchiveKind::kLz4Chunks);
        WriteScratchFile("bundle", m_Archive);
        // The first half of the archive only: it begins like the real bundle but ends too early to
        // load.
        WriteScratchFile("truncated", std::vector<uint8_t>(m_Archive.begin(), m_Archive.begin() + m_Archive.size() / 2));
        // Cutting the path at its last slash leaves the directory, so "/file?name=bundle" and
        // "/file?name=truncated" both resolve inside it.
        const std::string path = ScratchPath("bundle");
        ASSERT_TRUE(m_Server.Start(1000, 120, path.substr(0, path.rfind('/')))) << m_Server.GetStartError();
    }

    // Downloads the path into a new bundle handler and runs the request to its end.
    WebRequest* Download(WebTestScope& scope, const std::string& path, DownloadHandlerAssetBundle*& handler)
    {
        // The handler is handed back through the reference parameter, and the caller releases both
        // it and the returned request.
        handler = DownloadHandlerAssetBundle::Create(m_Server.URL(path).c_str(), 0);
        WebRequest* request = scope.NewRequest(m_Server.URL(path));
        request->SetDownloadHandler(handler);
        EXPECT_EQ(kWebErrorNone, request->Send());
        EXPECT_TRUE(scope.RunUntilDone(*request));
        return request;
    }

    std::vector<uint8_t> m_Archive;
    LocalHttpServer m_Server;
};
} // namespace

// The finished request leaves the handler at kPhaseDataComplete; only the first GetAssetBundle
// call moves it to kPhaseResolved. The phase must therefore be checked before the bundle is asked
// for.
TEST_F(DownloadHandlerAssetBundleConcurrencyTest, ADownloadedBundleLoadsOnTheMainThreadWhenFirstAskedFor)
{
    WebTestScope scope;
    DownloadHandlerAssetBundle* handler = nullptr;
    WebRequest* request = Download(scope, "/file?name=bundle", handler);
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    EXPECT_EQ(DownloadHandlerAssetBundle::kPhaseDataComplete, handler->GetPhase());
    EXPECT_EQ(m_Archive.size(), handler->GetDataLength());
    AssetBundle* bundle = handler->GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(DownloadHandlerAssetBundle::kPhaseResolved, handler->GetPhase());
    // A second call returns the same bundle rather than loading the data again.
    EXPECT_EQ(bundle, handler->GetAssetBundle());
    Object* story = bundle->LoadAsset("story", BundleTestTextAsset::GetClassTypeRecord());
    ASSERT_NE(nullptr, story);
    EXPECT_STREQ("came over the wire", static_cast<BundleTestTextAsset*>(story)->m_Script.c_str());
    request->Release();
    handler->Release();
}

// Both rows end in the same state, error and phase, so the logged message is what tells a body
// that cannot be loaded from one that never had a byte.
TEST_F(DownloadHandlerAssetBundleConcurrencyTest, ATruncatedOrEmptyBundleFailsItsRequestWithNoData)
{
    struct Row
    {
        const char* path;
        const char* message;
    };
    const Row rows[] = {
        {"/file?name=truncated", "Error while downloading Asset Bundle: "},
        {"/bytes?length=0", "Asset Bundle download is complete, but no data have been received"},
    };
    WebTestScope scope;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // A new capture for each row keeps a message logged by the previous row from satisfying
        // this one.
        LogCapture capture;
        DownloadHandlerAssetBundle* handler = nullptr;
        WebRequest* request = Download(scope, row.path, handler);
        EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
        EXPECT_EQ(kWebErrorReceivedNoData, request->GetError());
        EXPECT_EQ(DownloadHandlerAssetBundle::kPhaseFailed, handler->GetPhase());
        EXPECT_TRUE(capture.Contains(row.message));
        EXPECT_EQ(nullptr, handler->GetAssetBundle());
        request->Release();
        handler->Release();
    }
}

// Drives the handler directly, with no request or server: the URL is never contacted.
// GetAssetBundle has to return null both before the start and after an abort, and a piece offered
// after the abort is refused with 0.
TEST_F(DownloadHandlerAssetBundleConcurrencyTest, ABundleIsNullBeforeItsRequestIsDone)
{
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create("http://127.0.0.1/none", 0);
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ(nullptr, handler->GetAssetBundle());
    EXPECT_EQ(DownloadHandlerAssetBundle::kPhaseCreated, handler->GetPhase());
    EXPECT_EQ(0, handler->OnStart());
    handler->OnAbort();
    EXPECT_EQ(0u, handler->OnReceiveData("x", 1));
    EXPECT_EQ(nullptr, handler->GetAssetBundle());
    handler->Release();
}

// Two passes ask for the same URL, name and hash. The first transfers the archive and fills the
// cache; the second must finish successfully with kWebErrorNoTransferNeeded and no response at
// all.
TEST_F(DownloadHandlerAssetBundleConcurrencyTest, ASecondCachedDownloadOfTheSameVersionComesFromTheCacheWithoutATransfer)
{
    const std::string home = ScratchPath("cache-home");
    mkdir(home.c_str(), 0755);
    CachingManager* manager = new CachingManager(core::string(home.c_str()), core::string("Web_Game"));
    CachingManager* previous = ExchangeCachingManager(manager);
    // Every cache finishes reading its index before the first request, so the lookups do not
    // depend on how far that reading has got.
    for (size_t i = 0; i < manager->GetCacheCount(); ++i)
        manager->GetCacheAt(static_cast<int32_t>(i))->WaitForIndexRead();
    const Hash128 hash = StringToHash128(core::string("0123456789abcdef0123456789abcdef"));
    {
        // The inner block ends the scope before the caching manager it worked with is replaced and
        // deleted below.
        WebTestScope scope;
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass);
            DownloadHandlerAssetBundle* handler =
                DownloadHandlerAssetBundle::CreateCached(m_Server.URL("/file?name=bundle").c_str(), "downloaded", hash, 0);
            ASSERT_NE(nullptr, handler);
            WebRequest* request = scope.NewRequest(m_Server.URL("/file?name=bundle"));
            request->SetDownloadHandler(handler);
            ASSERT_EQ(kWebErrorNone, request->Send());
            ASSERT_TRUE(scope.RunUntilDone(*request));
            EXPECT_EQ(WebRequest::kStateDone, request->GetState());
            // The second pass reports an error code although its state is kStateDone: here the
            // code says why nothing was transferred, not that the request failed.
            EXPECT_EQ(pass == 0 ? kWebErrorNone : kWebErrorNoTransferNeeded, request->GetError());
            EXPECT_EQ(pass == 0 ? 1u : 0u, request->GetResponseCount());
            AssetBundle* bundle = handler->GetAssetBundle();
            ASSERT_NE(nullptr, bundle);
            Object* story = bundle->LoadAsset("story", BundleTestTextAsset::GetClassTypeRecord());
            ASSERT_NE(nullptr, story);
            EXPECT_STREQ("came over the wire", static_cast<BundleTestTextAsset*>(story)->m_Script.c_str());
            EXPECT_TRUE(manager->IsVersionCached(core::string(m_Server.URL("/file?name=bundle").c_str()), core::string("downloaded"), hash));
            // The first pass's bundle is unloaded together with its objects, so the second pass
            // has to load the story again from what the cache holds.
            UnloadAssetBundle(*bundle, true);
            request->Release();
            handler->Release();
        }
    }
    // One logged request for two passes confirms from the server's side that the second never
    // reached it.
    EXPECT_EQ(1u, m_Server.ReadRequestLog().size());
    // The previous manager is put back first, so the global one never points at a deleted object.
    ExchangeCachingManager(previous);
    delete manager;
}
