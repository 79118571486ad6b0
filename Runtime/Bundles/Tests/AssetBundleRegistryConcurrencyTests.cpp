// The registry under contention: the preload thread expands through registered bundles while the
// main thread registers, unregisters and destroys them. A bundle found under the read lock must
// stay alive until that lock is released (run under the thread and address sanitizers).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
AssetBundle* MakeRegisteredBundle(const char* name, int32_t asset, int32_t needed, const char* dependency)
{
    auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    bundle->m_AssetBundleName.AssignText(name, kMemString);
    ObjectReference reference;
    reference.m_InstanceID = needed;
    bundle->m_PreloadTable.push_back(reference);
    AssetInfo info{0, 1, {}};
    info.asset.m_InstanceID = asset;
    bundle->m_Container.emplace(core::string("asset", kMemString), info);
    if (dependency != nullptr)
        bundle->m_Dependencies.emplace_back(dependency);
    bundle->RebuildLookups();
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    return bundle;
}
} // namespace

using AssetBundleRegistryConcurrencyTest = BundleTest;

TEST_F(AssetBundleRegistryConcurrencyTest, ExpansionOnAnotherThreadNeverSeesAnUnloadedBundle)
{
    std::atomic<bool> stop{false};
    std::atomic<int> expansions{0};
    std::thread preload([&] {
        AssetBundleNameList names;
        names.emplace_back("a");
        while (!stop.load())
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            ids.push_back(101);
            GetAssetBundleManager().CollectPreloadObjects(nullptr, names, ids, false);
            // Either nothing was registered (101 alone) or the whole chain through a and b.
            EXPECT_TRUE(ids.size() == 1 || ids.size() == 2 || ids.size() == 3) << ids.size();
            expansions.fetch_add(1);
        }
    });
    // On a loaded machine the main thread could finish every round before the expander first ran.
    while (expansions.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 2000; ++round)
    {
        AssetBundle* a = MakeRegisteredBundle("a", 101, 201, "b");
        AssetBundle* b = MakeRegisteredBundle("b", 201, 301, nullptr);
        GetAssetBundleManager().UnregisterAssetBundle(a);
        DestroyObjectInstance(a);
        GetAssetBundleManager().UnregisterAssetBundle(b);
        DestroyObjectInstance(b);
    }
    stop.store(true);
    preload.join();
    EXPECT_GT(expansions.load(), 0);
}
