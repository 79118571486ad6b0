// The bundle object: its stored tables, name lookups and preload slices, in memory and loaded from
// fixture bundles written at test time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// A bundle object made in memory with the given container keys (asset i gets instance ID 1001 + 2i).
class InMemoryBundleTest : public BundleTest
{
protected:
    // The fixture owns the bundles in m_Bundles. They are destroyed before the base fixture takes
    // down what they were created in.
    void TearDown() override
    {
        for (AssetBundle* bundle : m_Bundles)
            DestroyObjectInstance(bundle);
        m_Bundles.clear();
        BundleTest::TearDown();
    }

    // Keys go into the container exactly as given, with no lowering, so a test can store a key
    // that no query matches.
    AssetBundle& MakeBundle(const std::vector<std::string>& keys, int32_t pathFlags = 3)
    {
        auto* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
        m_Bundles.push_back(bundle);
        // Set before RebuildLookups, because the flags decide which file name lookups it builds.
        bundle->m_PathFlags = pathFlags;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            AssetInfo info;
            // Keys 0, 1 and 2 get the IDs 1001, 1003 and 1005. The tests below use these numbers
            // to tell which entry was found.
            info.asset.m_InstanceID = int32_t(1001 + 2 * i);
            bundle->m_Container.emplace(core::string(keys[i].c_str(), kMemString), info);
        }
        // The lookups are built from the container, so this must follow the last insertion. A test
        // that adds entries later has to call it again.
        bundle->RebuildLookups();
        return *bundle;
    }

    // The asset IDs of a name's range, in order.
    static std::vector<int32_t> Found(const AssetBundle& bundle, const char* name)
    {
        std::vector<int32_t> ids;
        // The range is half-open, so a name without a match gives an empty list.
        const AssetContainerRange range = bundle.GetPathRange(name);
        for (auto entry = range.first; entry != range.second; ++entry)
            ids.push_back(entry->second.asset.m_InstanceID);
        return ids;
    }

    std::vector<AssetBundle*> m_Bundles;
};
} // namespace

TEST_F(InMemoryBundleTest, NamesFindEntriesByFullKeyInAnyCaseAndSeparatorThenByFileName)
{
    AssetBundle& bundle = MakeBundle({"assets/prefabs/hero.prefab"});
    struct Row
    {
        const char* name;
        bool found;
    };
    // The rows separate the two kinds of match: text with a directory part must equal a whole key,
    // while a bare name may match the file name with or without its extension.
    const Row rows[] = {
        {"Assets/Prefabs/Hero.prefab", true},   // full key, lowered
        {"assets\\prefabs\\hero.prefab", true}, // backslashes read as slashes
        {"hero", true},                         // file name without extension
        {"HERO.PREFAB", true},                  // file name with extension
        {"prefabs/hero.prefab", false},         // a path must be a full key
        {"hero.pre", false},
        {"", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bundle.Contains(row.name), row.found);
    }
}

TEST_F(InMemoryBundleTest, PathFlagsChooseWhichFileNameLookupsExist)
{
    struct Row
    {
        int32_t flags;
        bool byShortName;
        bool byFileName;
    };
    // Bit 1 enables the name without extension and bit 2 the name with it, so 3 enables both and 0
    // neither.
    const Row rows[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.flags);
        AssetBundle& bundle = MakeBundle({"assets/ui/button.png"}, row.flags);
        // The full key is found whatever the flags are.
        EXPECT_TRUE(bundle.Contains("assets/ui/button.png"));
        EXPECT_EQ(bundle.Contains("button"), row.byShortName);
        EXPECT_EQ(bundle.Contains("button.png"), row.byFileName);
    }
}

TEST_F(InMemoryBundleTest, ShortNamesDropOnlyTheLastComponentsExtension)
{
    // In "a/b.c/d" the last component is "d", which has no extension. The dot belongs to a
    // directory, so cutting at the last dot of the whole path would wrongly give "b".
    AssetBundle& bundle = MakeBundle({"assets/.cfg", "a/b.c/d"});
    EXPECT_EQ(Found(bundle, ""), std::vector<int32_t>{1001});  // ".cfg" has the empty short name
    EXPECT_EQ(Found(bundle, "d"), std::vector<int32_t>{1003});
    EXPECT_TRUE(Found(bundle, "b").empty());
}

TEST_F(InMemoryBundleTest, AStoredKeyWithUpperCaseLettersIsNeverFound)
{
    // Queries are lowered but stored keys are not. Both queries become "assets/hero.txt", which
    // differs from the stored "Assets/Hero.txt", so even the exact stored spelling fails.
    AssetBundle& bundle = MakeBundle({"Assets/Hero.txt"});
    EXPECT_FALSE(bundle.Contains("Assets/Hero.txt"));
    EXPECT_FALSE(bundle.Contains("assets/hero.txt"));
}

TEST_F(InMemoryBundleTest, EqualKeysKeepInsertionOrderAndTheFirstEntryOfAnAssetIsItsInfo)
{
    AssetBundle& bundle = MakeBundle({"assets/a.txt", "assets/a.txt"});
    // Both entries match the short name, and the IDs show that they come back in the order they
    // were added.
    EXPECT_EQ(Found(bundle, "a"), (std::vector<int32_t>{1001, 1003}));

    // Two entries naming one asset: the first in key order gives its preload slice.
    auto* twice = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    // Handed to the fixture at once, so it is destroyed even if an assertion ends the test early.
    m_Bundles.push_back(twice);
    for (int32_t id : {7, 8, 9})
    {
        ObjectReference reference;
        reference.m_InstanceID = id;
        twice->m_PreloadTable.push_back(reference);
    }
    // Index 2 and size 1 select {9}; the other entry, with index 0 and size 2, selects {7, 8}. The
    // result therefore tells which entry was used.
    AssetInfo second{2, 1, {}};
    second.asset.m_InstanceID = 1001;
    AssetInfo first{0, 2, {}};
    first.asset.m_InstanceID = 1001;
    // "b" goes in before "a" so that insertion order and key order disagree. Key order has to win.
    twice->m_Container.emplace(core::string("b", kMemString), second);
    twice->m_Container.emplace(core::string("a", kMemString), first);
    twice->RebuildLookups();
    dynamic_array<int32_t> preload(kMemTempAlloc);
    ASSERT_TRUE(twice->GetPreloadData(1001, preload));
    EXPECT_EQ(std::vector<int32_t>(preload.begin(), preload.end()), (std::vector<int32_t>{7, 8}));
}

TEST_F(InMemoryBundleTest, PreloadSlicesOutsideTheTableAreRefusedWhole)
{
    AssetBundle& bundle = MakeBundle({});
    for (int32_t id : {11, 12, 13})
    {
        ObjectReference reference;
        reference.m_InstanceID = id;
        // Filled after MakeBundle without a rebuild, as AppendPreloadSlice is given its index and
        // size directly and needs no name lookup.
        bundle.m_PreloadTable.push_back(reference);
    }
    struct Row
    {
        int32_t index;
        int32_t count;
        bool accepted;
        std::vector<int32_t> appended;
    };
    // The table has 3 entries, so index plus size may reach 3 but not pass it: 1 + 2 is accepted,
    // 2 + 2 is refused.
    const Row rows[] = {
        {0, 3, true, {11, 12, 13}},
        {1, 2, true, {12, 13}},
        {3, 0, true, {}},          // an empty slice, even at the end
        {2, 2, false, {}},         // one past the end
        {-1, 1, false, {}},        // before the start
        {0, -1, false, {}},        // a negative size
        {0x7fffffff, 2, false, {}} // the sum would overflow 32 bits
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.index) + " " + std::to_string(row.count));
        dynamic_array<int32_t> out(kMemTempAlloc);
        EXPECT_EQ(bundle.AppendPreloadSlice(row.index, row.count, out), row.accepted);
        // A refused slice must leave the output empty, with no part of it appended. For index 2
        // and size 2, the valid entry 13 must not appear.
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), row.appended);
    }

    // The refusal reaches the asset's own preload data.
    AssetInfo info{2, 5, {}};
    info.asset.m_InstanceID = 2001;
    bundle.m_Container.emplace(core::string("bad", kMemString), info);
    AssetInfo empty{0, 0, {}};
    empty.asset.m_InstanceID = 2003;
    bundle.m_Container.emplace(core::string("empty", kMemString), empty);
    // The lookups made by MakeBundle predate these two entries, so they have to be rebuilt before
    // the assets can be found by ID.
    bundle.RebuildLookups();
    dynamic_array<int32_t> out(kMemTempAlloc);
    EXPECT_FALSE(bundle.GetPreloadData(2001, out));
    // An asset with an empty slice succeeds and adds nothing, unlike asset 4242 below, which is in
    // no entry and gives false.
    EXPECT_TRUE(bundle.GetPreloadData(2003, out));
    EXPECT_FALSE(bundle.GetPreloadData(4242, out));
    // The same array went through all three calls, so this covers both refusals and the empty
    // slice.
    EXPECT_TRUE(out.empty());
}

TEST_F(InMemoryBundleTest, AssetNamesAreListedOnceAndScenePathsOnlyForSceneBundles)
{
    AssetBundle& assets = MakeBundle({"assets/a.txt", "assets/a.txt", "assets/b.txt"});
    dynamic_array<core::string> names(kMemTempAlloc);
    assets.GetAllAssetNames(names);
    // Three entries but two distinct keys: the repeated assets/a.txt is listed once.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].c_str(), "assets/a.txt");
    EXPECT_STREQ(names[1].c_str(), "assets/b.txt");
    dynamic_array<core::string> scenes(kMemTempAlloc);
    assets.GetAllScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());

    AssetBundle& sceneBundle = MakeBundle({"Assets/Scenes/One.quelt"});
    // Set after the lookups were built, which is enough here because the two listings depend on
    // the flag as it stands when they are called.
    sceneBundle.m_IsStreamedSceneAssetBundle = true;
    // Cleared so that names left from the first bundle cannot hide what this call does.
    names.clear();
    sceneBundle.GetAllAssetNames(names);
    EXPECT_TRUE(names.empty());
    sceneBundle.GetAllScenePaths(scenes);
    ASSERT_EQ(scenes.size(), 1u);
    // Scene paths come back as stored, upper case included.
    EXPECT_STREQ(scenes[0].c_str(), "Assets/Scenes/One.quelt");
}

TEST_F(InMemoryBundleTest, ContainerNamesPrintInKeyOrder)
{
    // Added as b, then a, so the output shows the container's key order and not the order of
    // insertion.
    AssetBundle& bundle = MakeBundle({"b", "a"});
    ConsoleCapture console;
    bundle.PrintContainerNames();
    EXPECT_EQ(console.Text(), "- a\n- b\n");
}

TEST_F(BundleTest, ABundleLoadedFromItsFileHasItsStoredTablesAndTheClassesOfItsAssets)
{
    // The same bundle is built once per archive kind, and the expectations do not depend on how
    // the data is packed.
    for (BundleArchiveKind kind : {BundleArchiveKind::kUncompressed, BundleArchiveKind::kLz4Chunks})
    {
        SCOPED_TRACE(int(kind));
        BundleFixtureBuilder builder("texts");
        const int64_t hero = builder.AddTextAsset("hero", "Hello from a bundle");
        const int64_t other = builder.AddTextAsset("other", "second");
        // This slice has two references and the main asset's slice has one, which makes the 3
        // entries expected in the preload table. The hero appears in both slices and is not
        // merged.
        builder.AddEntry("assets/texts/hero.txt", hero, {builder.Local(hero), builder.Local(other)});
        builder.SetMainAsset(hero, {builder.Local(hero)});
        builder.AddDependency("shared");
        // With 1 only the name without extension is looked up, so "hero" is found below and
        // "hero.txt" is not.
        builder.SetPathFlags(1);
        AssetBundle* bundle = Load(builder, kind);
        ASSERT_NE(bundle, nullptr);
        EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "texts");
        ASSERT_EQ(bundle->m_Dependencies.size(), 1u);
        EXPECT_STREQ(bundle->m_Dependencies[0].c_str(), "shared");
        EXPECT_EQ(bundle->m_PathFlags, 1);
        EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
        EXPECT_FALSE(bundle->m_IsStreamedSceneAssetBundle);
        EXPECT_EQ(bundle->m_PreloadTable.size(), 3u);
        EXPECT_EQ(bundle->GetHideFlags(), 61u);

        // The asset's class comes from its file, before anything is loaded.
        const int32_t heroID = bundle->m_Container.begin()->second.asset.m_InstanceID;
        EXPECT_EQ(bundle->GetAssetType(heroID), BundleTestTextAsset::GetClassTypeRecord());
        // Must come before LoadAsset. It shows that neither loading the bundle nor asking for the
        // asset's class has created the asset.
        EXPECT_EQ(FindRegisteredObject(heroID), nullptr);

        EXPECT_TRUE(bundle->Contains("Assets/Texts/Hero.txt"));
        EXPECT_TRUE(bundle->Contains("hero"));
        EXPECT_FALSE(bundle->Contains("hero.txt"));
        Object* asset = bundle->LoadAsset("hero", BundleTestTextAsset::GetClassTypeRecord());
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(static_cast<BundleTestTextAsset*>(asset)->m_Script.c_str(), "Hello from a bundle");
        // The asset is loaded by now, and the search returns that same object, not a second copy.
        EXPECT_EQ(bundle->FindAssetOfType("hero", *BundleTestTextAsset::GetClassTypeRecord()), asset);
        // The name matches but the class does not, so nothing is returned.
        EXPECT_EQ(bundle->FindAssetOfType("hero", *AssetBundle::GetClassTypeRecord()), nullptr);
        // Both rounds use the bundle name "texts", so the first one has to be unloaded before the
        // next is built and loaded.
        UnloadAllFixtureBundles();
    }
}
