// The registry of loaded bundles: names, scenes and live requests, and the preload expansion
// across dependent bundles, over bundle objects made in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Bundles here are bare objects whose names, containers, preload tables and dependencies are
// filled in by hand, with no archive behind them. That lets a test choose the instance IDs freely,
// and the fixture owns the objects.
class RegistryTest : public BundleTest
{
protected:
    void TearDown() override
    {
        // Each bundle is unregistered before it is destroyed, or the registry would be left with a
        // pointer to a dead object. Some tests register nothing or unregister a bundle themselves,
        // so unregistering must also be harmless for a bundle that is not there.
        for (AssetBundle* bundle : m_Bundles)
        {
            GetAssetBundleManager().UnregisterAssetBundle(bundle);
            DestroyObjectInstance(bundle);
        }
        m_Bundles.clear();
        BundleTest::TearDown();
    }

    // A bundle object in memory, not registered. Scene bundles take their keys as scene paths.
    AssetBundle& MakeBundle(const char* name, const std::vector<std::string>& keys = {}, bool scenes = false)
    {
        auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
        // Noted right after creation, so that TearDown destroys the bundle whatever the test does
        // with it later.
        m_Bundles.push_back(bundle);
        bundle->SetName(name);
        bundle->m_AssetBundleName.AssignText(name, kMemString);
        bundle->m_IsStreamedSceneAssetBundle = scenes;
        // The keys get an empty AssetInfo, which is enough where a test needs just the scene
        // paths.
        for (const std::string& key : keys)
            bundle->m_Container.emplace(core::string(key.c_str(), kMemString), AssetInfo());
        // The lookups are derived from the container, so they are rebuilt after it changes, here
        // and in AddAsset.
        bundle->RebuildLookups();
        return *bundle;
    }

    // Adds an asset whose preload slice lists `preload` (instance IDs that no loaded object has).
    static void AddAsset(AssetBundle& bundle, const char* key, int32_t asset, const std::vector<int32_t>& preload)
    {
        AssetInfo info;
        // Taken before the references are appended, so the slice starts at the current end of the
        // table. A first asset with three references gets index 0 and size 3, and a next one would
        // start at 3.
        info.preloadIndex = int32_t(bundle.m_PreloadTable.size());
        info.preloadSize = int32_t(preload.size());
        // The ID is a made-up number and no object is created for it; expansion works on IDs
        // alone.
        info.asset.m_InstanceID = asset;
        for (int32_t id : preload)
        {
            ObjectReference reference;
            reference.m_InstanceID = id;
            bundle.m_PreloadTable.push_back(reference);
        }
        bundle.m_Container.emplace(core::string(key, kMemString), info);
        bundle.RebuildLookups();
    }

    // Copies the names into plain strings in the registry's own order, so a test can compare order
    // and content at once.
    static std::vector<std::string> ListedNames()
    {
        LoadedAssetBundleList list;
        GetAssetBundleManager().GetLoadedAssetBundles(list);
        std::vector<std::string> names;
        for (const LoadedAssetBundle& entry : list)
            names.push_back(entry.name.c_str());
        return names;
    }

    // Runs the expansion on a copy of the IDs: the list is both input and output, so the given IDs
    // are part of the result.
    static std::vector<int32_t> Expand(const AssetBundle* bundle, const AssetBundleNameList& names,
        std::vector<int32_t> ids)
    {
        dynamic_array<int32_t> list(kMemTempAlloc);
        for (int32_t id : ids)
            list.push_back(id);
        // The expected lists in these tests are in ascending ID order, whatever order the IDs were
        // given or found in.
        GetAssetBundleManager().CollectPreloadObjects(bundle, names, list, false);
        return std::vector<int32_t>(list.begin(), list.end());
    }

    // The bundles TearDown has to destroy, registered or not.
    std::vector<AssetBundle*> m_Bundles;
};
} // namespace

TEST_F(RegistryTest, BundlesOfAssetsAreListedInNameOrderAndSceneBundlesNot)
{
    AssetBundleManager& registry = GetAssetBundleManager();
    // Made and registered before a, so the listing order must come from the names and not from the
    // order of registration.
    AssetBundle& b = MakeBundle("b");
    AssetBundle& a = MakeBundle("a");
    AssetBundle& scenes = MakeBundle("scenes", {"Assets/Level.quelt"}, true);
    registry.RegisterAssetBundle(b);
    registry.RegisterAssetBundle(a);
    registry.RegisterAssetBundle(scenes);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a", "b"}));
    {
        // The Find calls run under the registry's read lock. The scope ends it before the
        // unregistering below, which changes the registry.
        PackedReadLock lock(registry.GetLock());
        EXPECT_EQ(registry.FindBundleByName("a"), &a);
        // A scene bundle is found by scene path or scene name but not by its bundle name.
        EXPECT_EQ(registry.FindBundleByName("scenes"), nullptr);
        EXPECT_EQ(registry.FindBundleByName("A"), nullptr);
        EXPECT_EQ(registry.FindBundleByScenePath(core::string("Assets/Level.quelt")), &scenes);
        // The scene name is the path without folder and extension: "Assets/Level.quelt" gives
        // "Level".
        EXPECT_EQ(registry.FindBundleBySceneName(core::string("Level")), &scenes);
    }
    registry.UnregisterAssetBundle(&scenes);
    // Null is accepted and changes nothing.
    registry.UnregisterAssetBundle(nullptr);
    // Held to the end of the test body, and released before TearDown, which unregisters bundles.
    PackedReadLock lock(registry.GetLock());
    EXPECT_EQ(registry.FindBundleByScenePath(core::string("Assets/Level.quelt")), nullptr);
}

TEST_F(RegistryTest, ALaterBundleOfTheSameNameReplacesTheEarlierAndUnregisteringEitherRemovesTheName)
{
    AssetBundleManager& registry = GetAssetBundleManager();
    AssetBundle& first = MakeBundle("same");
    AssetBundle& second = MakeBundle("same");
    LogCapture capture;
    registry.RegisterAssetBundle(first);
    registry.RegisterAssetBundle(second);
    // Replacing a bundle of the same name is silent, unlike registering a scene path twice.
    EXPECT_TRUE(capture.Entries().empty());
    {
        PackedReadLock lock(registry.GetLock());
        EXPECT_EQ(registry.FindBundleByName("same"), &second);
    }
    // Removal goes by name without comparing the bundle, so taking out the replaced one also drops
    // the entry that by now points to the second.
    registry.UnregisterAssetBundle(&first);
    EXPECT_TRUE(ListedNames().empty());
}

TEST_F(RegistryTest, AScenePathRegisteredTwiceWarnsAndStaysWithTheFirstBundle)
{
    AssetBundleManager& registry = GetAssetBundleManager();
    AssetBundle& first = MakeBundle("first", {"Assets/A/Level.quelt"}, true);
    AssetBundle& second = MakeBundle("second", {"Assets/A/Level.quelt"}, true);
    // The two paths differ just in letter case and are both registered, so scene paths are
    // compared exactly.
    AssetBundle& sameName = MakeBundle("third", {"Assets/B/Level.quelt", "Assets/b/level.quelt"}, true);
    registry.RegisterAssetBundle(first);
    {
        LogCapture capture;
        registry.RegisterAssetBundle(second);
        EXPECT_TRUE(capture.Contains("Scene 'Assets/A/Level.quelt' from AssetBundle 'second' is already registered "
                                     "with another AssetBundle 'first'."));
    }
    {
        // Another folder, the same scene name: both paths registered, the name keeps its first bundle.
        LogCapture capture;
        registry.RegisterAssetBundle(sameName);
        EXPECT_TRUE(capture.Entries().empty());
    }
    // For paths the owner does count: the second bundle never got this path, so removing that
    // bundle leaves the first one's entry in place.
    registry.UnregisterAssetBundle(&second);
    PackedReadLock lock(registry.GetLock());
    EXPECT_EQ(registry.FindBundleByScenePath(core::string("Assets/A/Level.quelt")), &first);
    EXPECT_EQ(registry.FindBundleByScenePath(core::string("Assets/B/Level.quelt")), &sameName);
    EXPECT_EQ(registry.FindBundleByScenePath(core::string("Assets/b/level.quelt")), &sameName);
    EXPECT_EQ(registry.FindBundleByScenePath(core::string("assets/a/level.quelt")), nullptr);
    // Another bundle also brought a scene named "Level", but the first to register the name keeps
    // it.
    EXPECT_EQ(registry.FindBundleBySceneName(core::string("Level")), &first);
}

TEST_F(RegistryTest, FinishedRequestsAreSweptOnlyWhenAnyIsLive)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(99);
    // No request is live, so the sweep leaves the list as it was, with 99 still in it.
    GetAssetBundleManager().CollectObjectsOfFinishedRequests(ids);
    EXPECT_EQ(ids.size(), 1u);
    GetAssetBundleManager().RemoveAssetRequest(nullptr);
    // Null is ignored both when adding and when removing, so the count stays at zero.
    GetAssetBundleManager().AddAssetRequest(nullptr);
    EXPECT_EQ(GetAssetBundleManager().GetAssetRequestCount(), 0u);
}

TEST_F(RegistryTest, ExpansionFollowsEachOwnersOwnDependenciesAndVisitsEveryIDOnce)
{
    AssetBundleManager& registry = GetAssetBundleManager();
    // a's asset 101 needs 201 (an asset of b); b's 201 needs 301 (an asset of c); c's 301 needs 401.
    AssetBundle& a = MakeBundle("a");
    AssetBundle& b = MakeBundle("b");
    AssetBundle& c = MakeBundle("c");
    // 201 is listed twice in the slice and must still come out once.
    AddAsset(a, "a1", 101, {101, 201, 201});
    AddAsset(b, "b1", 201, {201, 301});
    AddAsset(c, "c1", 301, {301, 401});
    a.m_Dependencies.emplace_back("b");
    // No bundle of this name is registered, so the expansion has to pass over a dependency it
    // cannot find.
    a.m_Dependencies.emplace_back("missing");
    b.m_Dependencies.emplace_back("c");
    for (AssetBundle* bundle : {&a, &b, &c})
        registry.RegisterAssetBundle(*bundle);

    // 101 belongs to a, whose slice brings 201. That is found in b through a's names and brings
    // 301, which is found in c through b's names and brings 401. No bundle owns 401, so the walk
    // ends there.
    EXPECT_EQ(Expand(&a, a.m_Dependencies, {101}), (std::vector<int32_t>{101, 201, 301, 401}));
    // c is named only by b: starting from a with a's names alone, 301 is found through b's names.
    EXPECT_EQ(Expand(nullptr, a.m_Dependencies, {201}), (std::vector<int32_t>{201, 301, 401}));
    // The owner's own names are followed even when the caller gave none; a bundle that does not
    // own the ID, with no names, finds no owner.
    EXPECT_EQ(Expand(&b, AssetBundleNameList(), {201}), (std::vector<int32_t>{201, 301, 401}));
    // c neither owns 201 nor names a dependency, so the ID stays in the list unexpanded.
    EXPECT_EQ(Expand(&c, AssetBundleNameList(), {201}), (std::vector<int32_t>{201}));
    // An ID given twice, and IDs of no bundle, are listed once.
    EXPECT_EQ(Expand(&a, a.m_Dependencies, {555, 555, 101}), (std::vector<int32_t>{101, 201, 301, 401, 555}));
}

TEST_F(RegistryTest, ExpansionEndsOnBundlesThatDependOnEachOther)
{
    AssetBundleManager& registry = GetAssetBundleManager();
    AssetBundle& a = MakeBundle("a");
    AssetBundle& b = MakeBundle("b");
    // The two slices name each other's asset and not their own, so each leads straight back to the
    // other.
    AddAsset(a, "a1", 101, {201});
    AddAsset(b, "b1", 201, {101});
    a.m_Dependencies.emplace_back("b");
    b.m_Dependencies.emplace_back("a");
    registry.RegisterAssetBundle(a);
    registry.RegisterAssetBundle(b);
    // 101 brings 201, and 201 brings 101 again. That has been visited already, so it is not
    // followed a second time and the walk ends.
    EXPECT_EQ(Expand(&a, a.m_Dependencies, {101}), (std::vector<int32_t>{101, 201}));
}

TEST_F(RegistryTest, ExpansionOfALongChainDoesNotRecurse)
{
    // Each bundle's asset needs the next bundle's asset: a chain far deeper than a recursive walk
    // could take on a loading thread's stack would still be expanded.
    AssetBundleManager& registry = GetAssetBundleManager();
    constexpr int32_t kLength = 2000;
    std::vector<AssetBundle*> chain;
    for (int32_t i = 0; i < kLength; ++i)
    {
        AssetBundle& bundle = MakeBundle(("chain" + std::to_string(i)).c_str());
        // Bundle i owns ID 10001 + 2i and needs the next one: bundle 0 owns 10001 and needs 10003.
        // The last, bundle 1999, owns 13999 and needs 14001, which no bundle owns.
        AddAsset(bundle, "asset", 10001 + 2 * i, {10001 + 2 * (i + 1)});
        // The last bundle names no dependency, as there is no bundle after it.
        if (i + 1 < kLength)
            bundle.m_Dependencies.emplace_back(("chain" + std::to_string(i + 1)).c_str());
        registry.RegisterAssetBundle(bundle);
        chain.push_back(&bundle);
    }
    const std::vector<int32_t> expanded = Expand(chain[0], chain[0]->m_Dependencies, {10001});
    // One ID for each of the 2000 bundles, plus the 14001 that the last one asks for.
    EXPECT_EQ(expanded.size(), size_t(kLength) + 1);
}

TEST_F(RegistryTest, ExpansionOfAnUnloadedBundleWarnsAndKeepsTheList)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(7);
    ids.push_back(3);
    LogCapture capture;
    // The bundle is passed by instance ID and not by pointer, so that one which has gone in the
    // meantime can be noticed. No bundle has this ID.
    GetAssetBundleManager().CollectAndSortPreloadObjectsOfBundle(-424242, ids, false);
    EXPECT_TRUE(capture.Contains("Asset bundle was already unloaded."));
    // 7 before 3 is not ascending, so finding them unchanged shows that the sorting was skipped as
    // well as the expansion.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 3);
}

TEST_F(RegistryTest, SortingWithScriptsOnlyEmptiesAListWithoutScripts)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // This ID belongs to no stored script, so the filter has to drop it.
    ids.push_back(11);
    GetAssetBundleManager().SortObjectsForLoading(ids, true);
    EXPECT_TRUE(ids.empty());
}
