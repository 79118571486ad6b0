// The bundle object: its stored tables, name lookups and preload slices, loaded from fixture
// bundles written at test time.
#include <gtest/gtest.h>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"

using AssetBundleObjectTest = BundleTest;

TEST_F(AssetBundleObjectTest, ATextAssetLoadsFromABundleAndAnswersItsText)
{
    BundleFixtureBuilder builder("texts");
    const int64_t hero = builder.AddTextAsset("hero", "Hello from a bundle");
    builder.AddEntry("assets/texts/hero.txt", hero, {builder.Local(hero)});
    AssetBundle* bundle = Load(builder);
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "texts");
    EXPECT_TRUE(bundle->Contains("Assets/Texts/Hero.txt"));
    Object* asset = bundle->LoadAsset("hero", BundleTestTextAsset::GetClassTypeRecord());
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(static_cast<BundleTestTextAsset*>(asset)->m_Script.c_str(), "Hello from a bundle");
}
