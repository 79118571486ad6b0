// Asynchronous asset requests: made on the main thread, read on the preload thread, integrated on
// the main thread; kept in the registry while alive.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/AssetBundleRequest.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssetsServices.h"

namespace
{
class BundleRequestTest : public BundleTest
{
protected:
    void TearDown() override
    {
        GetPreloadManager().Stop();
        DestroyPreloadManager();
        BundleTest::TearDown();
    }

    // A bundle "async" with two texts under "assets/icon" (a text, then a script) and one more,
    // whose slices share the object "shared".
    AssetBundle* LoadFixture()
    {
        BundleFixtureBuilder builder("async");
        m_Shared = builder.AddTextAsset("shared", "shared text");
        m_Text = builder.AddTextAsset("icon", "icon text");
        m_Script = builder.AddScript("icon");
        m_Other = builder.AddTextAsset("other", "other text");
        builder.AddEntry("assets/icon", m_Text, {builder.Local(m_Text), builder.Local(m_Shared)});
        builder.AddEntry("assets/icon", m_Script, {builder.Local(m_Script), builder.Local(m_Shared)});
        builder.AddEntry("assets/other", m_Other, {builder.Local(m_Other), builder.Local(m_Shared)});
        return Load(builder);
    }

    static int32_t IDOf(int64_t pathID)
    {
        const core::string path(BundleFixtureBuilder::FilePath("async").c_str(), kMemString);
        return GetStoredObjectManager()->GetInstanceIDForPathAndLocalID(path, pathID);
    }

    static bool Complete(AssetBundleRequest& request)
    {
        return PollUntil([&] {
            GetPreloadManager().UpdatePreloading();
            return request.IsDone();
        });
    }

    int64_t m_Shared = 0;
    int64_t m_Text = 0;
    int64_t m_Script = 0;
    int64_t m_Other = 0;
};
} // namespace

TEST_F(BundleRequestTest, ARequestReadsItsAssetOnThePreloadThreadAndCompletesOnTheMainThread)
{
    AssetBundle* bundle = LoadFixture();
    ASSERT_NE(bundle, nullptr);
    AssetBundleRequest* request = LoadAssetAsyncCommon(bundle, "other", BundleTestTextAsset::GetClassTypeRecord(), false);
    EXPECT_EQ(GetAssetBundleManager().GetAssetRequestCount(), 1u);
    ASSERT_TRUE(Complete(*request));

    Object* asset = request->GetAsset();
    ASSERT_NE(asset, nullptr);
    auto* text = static_cast<BundleTestTextAsset*>(asset);
    EXPECT_STREQ(text->m_Script.c_str(), "other text");
    EXPECT_FALSE(text->m_ReadOnMainThread);
    EXPECT_EQ(request->GetProgress(), 1.0f);

    // Once done, the registry keeps what the request loaded from the unused-asset sweep.
    dynamic_array<int32_t> kept(kMemTempAlloc);
    GetAssetBundleManager().CollectObjectsOfFinishedRequests(kept);
    EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()),
        (std::vector<int32_t>{std::min(IDOf(m_Shared), IDOf(m_Other)), std::max(IDOf(m_Shared), IDOf(m_Other))}));
    request->Release();
    EXPECT_EQ(GetAssetBundleManager().GetAssetRequestCount(), 0u);
}

TEST_F(BundleRequestTest, ReadingTheAssetBeforeTheRequestIsDoneCompletesItAtOnce)
{
    AssetBundle* bundle = LoadFixture();
    ASSERT_NE(bundle, nullptr);
    AssetBundleRequest* request = LoadAssetAsyncCommon(bundle, "icon", BundleTestScript::GetClassTypeRecord(), false);
    Object* asset = request->GetAsset();
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(asset->GetInstanceID(), IDOf(m_Script));
    // The text entry under the same name was skipped by its stored class: not loaded.
    EXPECT_EQ(FindRegisteredObject(IDOf(m_Text)), nullptr);
    request->Release();
}

TEST_F(BundleRequestTest, SubAssetRequestsCollectEveryMatchAndLoadSharedObjectsOnce)
{
    AssetBundle* bundle = LoadFixture();
    ASSERT_NE(bundle, nullptr);
    AssetBundleRequest* request = LoadAssetAsyncCommon(bundle, "", BundleTestTextAsset::GetClassTypeRecord(), true);
    EXPECT_EQ(request->GetAssetIDs().size(), 3u);
    // Each asset's slice holds the shared object: listed once.
    EXPECT_EQ(request->GetPreloadIDs().size(), 4u);
    ASSERT_TRUE(Complete(*request));
    dynamic_array<Object*> all(kMemTempAlloc);
    request->GetAllAssets(all);
    EXPECT_EQ(all.size(), 3u);
    request->Release();

    AssetBundleRequest* first = LoadAssetAsyncCommon(bundle, "", BundleTestTextAsset::GetClassTypeRecord(), false);
    EXPECT_EQ(first->GetAssetIDs().size(), 1u);
    first->Release();
}

TEST_F(BundleRequestTest, ARequestOfAnUnloadedBundleWarnsAndCompletesWithNothing)
{
    LogCapture capture;
    AssetBundleRequest* request = LoadAssetAsyncCommon(nullptr, "icon", nullptr, false);
    EXPECT_TRUE(capture.Contains("AssetBundleRequest won't complete. Asset bundle  was already unloaded."));
    ASSERT_TRUE(Complete(*request));
    EXPECT_EQ(request->GetAsset(), nullptr);
    request->Release();
}

TEST_F(BundleRequestTest, ABundleUnloadedBeforeTheRequestRunsStillLetsItComplete)
{
    AssetBundle* bundle = LoadFixture();
    ASSERT_NE(bundle, nullptr);
    AssetBundleRequest* request = LoadAssetAsyncCommon(bundle, "other", nullptr, false);
    UnloadAssetBundle(*bundle, true);
    ASSERT_TRUE(Complete(*request));
    EXPECT_EQ(request->GetAsset(), nullptr);
    request->Release();
}

TEST_F(BundleRequestTest, ObjectsOfAFinishedRequestSurviveTheUnusedAssetSweepWhileItLives)
{
    AssetBundle* bundle = LoadFixture();
    ASSERT_NE(bundle, nullptr);
    AssetBundleRequest* request = LoadAssetAsyncCommon(bundle, "other", nullptr, false);
    ASSERT_TRUE(Complete(*request));
    const int32_t other = IDOf(m_Other);
    ASSERT_NE(FindRegisteredObject(other), nullptr);

    UnloadUnusedAssetsServices services;
    services.collectAssetBundleKeptObjects = &CollectObjectsKeptByAssetBundles;
    SetUnloadUnusedAssetsServices(&services);
    BuildNoReferenceScanClassSet();
    UnloadUnusedAssets(false);
    EXPECT_NE(FindRegisteredObject(other), nullptr);
    request->Release();
    UnloadUnusedAssets(false);
    EXPECT_EQ(FindRegisteredObject(other), nullptr);
    SetUnloadUnusedAssetsServices(nullptr);
}

// The preload thread expands a request through its bundle while the main thread unloads that
// bundle with its objects: the expansion must see the bundle whole or not at all, never one being
// destroyed (run under the thread and address sanitizers).
using BundleRequestConcurrencyTest = BundleRequestTest;

TEST_F(BundleRequestConcurrencyTest, UnloadingABundleWhileItsRequestExpandsNeverLetsTheExpansionSeeItFreed)
{
    LogCapture capture;
    for (int round = 0; round < 150; ++round)
    {
        AssetBundle* bundle = LoadFixture();
        ASSERT_NE(bundle, nullptr);
        AssetBundleRequest* request = LoadAssetAsyncCommon(bundle, "other", nullptr, false);
        // The first frame with a request starts the preload thread: the race begins once it runs.
        if (round == 0)
        {
            ASSERT_TRUE(PollUntil([] {
                GetPreloadManager().UpdatePreloading();
                return GetPreloadManager().IsThreadRunning();
            }));
        }
        // A different head start each round, so the unload lands at every point of the expansion.
        for (int spin = 0; spin < round % 40; ++spin)
            std::this_thread::yield();
        UnloadAssetBundle(*bundle, true);
        ASSERT_TRUE(Complete(*request)) << round;
        // An object whose load was already under way when the unload passed stays loaded (a
        // separate fault of loads racing unloads); it goes here so later tests in this process
        // do not meet it under a reused instance ID.
        for (int32_t id : request->GetPreloadIDs())
            DestroyObjectByInstanceID(id);
        request->Release();
    }
}
