// The manifest of a set of bundles: names, variants, hashes and dependencies, in memory and read
// back from a written bundle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManifest.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The manifest is filled by writing its tables directly, so a test can also give it orders,
// duplicates and indices that do not fit together. The helpers turn its answers into plain string
// vectors.
class ManifestTest : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        m_Manifest = static_cast<AssetBundleManifest*>(CreateObjectOfType(AssetBundleManifest::GetClassTypeRecord()));
    }

    void TearDown() override
    {
        // The manifest was created by the fixture and belongs to no bundle, so it is destroyed
        // here.
        DestroyObjectInstance(m_Manifest);
        BundleTest::TearDown();
    }

    // Appends a name and an info under the same index. Dependencies are indices of other bundles,
    // not names. Nothing is sorted or checked, so callers may repeat an index or point to one that
    // has no name.
    void AddBundle(int32_t index, const char* name, std::vector<int32_t> dependencies, uint8_t hashByte = 0)
    {
        m_Manifest->m_Names.emplace_back(index, ConstantString(name));
        std::pair<int32_t, AssetBundleInfo> info;
        info.first = index;
        // One byte is enough to recognise the hash later; the others keep their default.
        info.second.hash.hashData.bytes[0] = hashByte;
        info.second.dependencies.assign(dependencies.begin(), dependencies.end());
        m_Manifest->m_Infos.push_back(info);
    }

    static std::vector<std::string> Names(const dynamic_array<core::string>& list)
    {
        std::vector<std::string> names;
        for (const core::string& name : list)
            names.push_back(name.c_str());
        return names;
    }

    std::vector<std::string> Direct(const char* name)
    {
        dynamic_array<core::string> out(kMemTempAlloc);
        m_Manifest->GetDirectDependencies(name, out);
        return Names(out);
    }

    std::vector<std::string> All(const char* name)
    {
        dynamic_array<core::string> out(kMemTempAlloc);
        m_Manifest->GetAllDependencies(name, out);
        return Names(out);
    }

    AssetBundleManifest* m_Manifest = nullptr;
};
} // namespace

TEST_F(ManifestTest, DependencyWalksListEachBundleOnceAndEndOnCycles)
{
    // a depends on b and c, b on c and a.
    AddBundle(0, "a", {1, 2});
    // Stored as c, a, so the answers below, a before c, are not in stored order.
    AddBundle(1, "b", {2, 0});
    AddBundle(2, "c", {});
    // The walk from a reaches b, and b leads back to a. The bundle that was asked about is not
    // listed among its own dependencies.
    EXPECT_EQ(All("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(All("b"), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Direct("b"), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(All("c").empty());

    LogCapture capture;
    EXPECT_TRUE(All("missing").empty());
    EXPECT_TRUE(Direct("missing").empty());
    // An unknown name gives an empty list without a message, whereas GetAssetBundleHash warns
    // about one.
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ManifestTest, ALongDependencyChainIsWalkedWithoutRecursion)
{
    // A recursive walk would nest about 100000 calls on this chain. The last bundle gets no
    // dependency, so b0 depends on the 99999 others.
    constexpr int32_t kLength = 100000;
    for (int32_t i = 0; i < kLength; ++i)
        AddBundle(i, ("b" + std::to_string(i)).c_str(), i + 1 < kLength ? std::vector<int32_t>{i + 1} : std::vector<int32_t>{});
    EXPECT_EQ(All("b0").size(), size_t(kLength - 1));
}

TEST_F(ManifestTest, NamesAreFoundLoweredWithSlashesAndListedInByteOrder)
{
    AddBundle(0, "textures/ui", {}, 7);
    AddBundle(1, "Upper", {});
    AddBundle(2, "ab2", {});
    AddBundle(3, "ab", {});
    // The asked name is lowered and its backslash turned into a slash, which makes it
    // "textures/ui".
    EXPECT_EQ(m_Manifest->GetAssetBundleHash("Textures\\UI").hashData.bytes[0], 7);
    EXPECT_EQ(m_Manifest->FindBundleIndex("Upper"), -1);  // stored upper case is never found
    dynamic_array<core::string> all(kMemTempAlloc);
    m_Manifest->GetAllAssetBundles(all);
    // In byte order capital letters come before small ones, so "Upper" leads, and "ab" precedes
    // the longer "ab2". "Upper" is listed even though a lookup cannot find it.
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Upper", "ab", "ab2", "textures/ui"}));

    LogCapture capture;
    EXPECT_EQ(m_Manifest->GetAssetBundleHash("Nope"), Hash128());
    // The message quotes the name as it was asked for, not the lowered form, and the returned hash
    // is the default one.
    EXPECT_TRUE(capture.Contains("AssetBundle with name \"Nope\" doesn't exist in the AssetBundleManifest."));
}

TEST_F(ManifestTest, VariantsAndDanglingIndicesNameBundlesByTheirIndex)
{
    AddBundle(0, "a", {5});
    dynamic_array<core::string> variants(kMemTempAlloc);
    m_Manifest->GetAllAssetBundlesWithVariant(variants);
    EXPECT_TRUE(variants.empty());
    // The variants table holds bundle indices, so 0 stands for "a".
    m_Manifest->m_Variants.push_back(0);
    m_Manifest->GetAllAssetBundlesWithVariant(variants);
    EXPECT_EQ(Names(variants), std::vector<std::string>{"a"});

    // Index 5 has no name: an empty one, which is then also among all the names.
    EXPECT_EQ(Direct("a"), std::vector<std::string>{""});
    dynamic_array<core::string> all(kMemTempAlloc);
    m_Manifest->GetAllAssetBundles(all);
    // The empty name sorts before every other, so it comes first.
    EXPECT_EQ(Names(all), (std::vector<std::string>{"", "a"}));
}

TEST_F(ManifestTest, TablesOutOfIndexOrderAreStillAnsweredFromWhatTheyHold)
{
    // A stored file may break the writer's index order; lookups must not trust a binary search then.
    AddBundle(9, "z", {1});
    AddBundle(1, "m", {});
    AddBundle(4, "a", {9});
    AddBundle(4, "dup", {});
    BundleFixtureBuilder builder("manifest");
    // The manifest is written into a bundle and loaded again, so the lookups below run on the
    // stored tables and not on the object filled in above.
    builder.AddEntry("manifest", builder.AddObject(*m_Manifest), {});
    AssetBundle* bundle = Load(builder);
    ASSERT_NE(bundle, nullptr);
    auto* read = static_cast<AssetBundleManifest*>(bundle->LoadAsset("manifest", AssetBundleManifest::GetClassTypeRecord()));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->m_Names.size(), 4u);
    EXPECT_EQ(read->m_Names[0].first, 9);  // stored order kept
    dynamic_array<core::string> out(kMemTempAlloc);
    // Index 4 is held by both "a" and "dup", and the first info counts: it leads to 9 (z), and z
    // leads to 1 (m). The info of "dup" has no dependencies and would give an empty list.
    read->GetAllDependencies("a", out);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"m", "z"}));
    // The list still holds the earlier answer and comes back with "m" alone, so the call replaces
    // its content instead of appending.
    read->GetDirectDependencies("z", out);
    EXPECT_EQ(Names(out), std::vector<std::string>{"m"});
}

TEST_F(ManifestTest, AManifestReadBackFromABundleAnswersAsWritten)
{
    AddBundle(0, "a", {1}, 3);
    AddBundle(1, "b", {});
    m_Manifest->m_Variants.push_back(1);
    BundleFixtureBuilder builder("manifest");
    builder.AddEntry("assetbundlemanifest", builder.AddObject(*m_Manifest), {});
    AssetBundle* bundle = Load(builder, BundleArchiveKind::kLz4Chunks);
    ASSERT_NE(bundle, nullptr);
    // The key was stored in small letters, so the mixed case of the asked name does not matter
    // here either.
    auto* read = static_cast<AssetBundleManifest*>(
        bundle->LoadAsset("AssetBundleManifest", AssetBundleManifest::GetClassTypeRecord()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetAssetBundleHash("a").hashData.bytes[0], 3);
    dynamic_array<core::string> out(kMemTempAlloc);
    read->GetDirectDependencies("A", out);
    EXPECT_EQ(Names(out), std::vector<std::string>{"b"});
    read->GetAllAssetBundlesWithVariant(out);
    // The stored variant index 1 still resolves to "b" after the round trip.
    EXPECT_EQ(Names(out), std::vector<std::string>{"b"});
    EXPECT_EQ(read->GetHideFlags(), 61u);
}
