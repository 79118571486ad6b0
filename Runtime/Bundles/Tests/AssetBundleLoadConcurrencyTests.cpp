#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromFileOperation.h"
#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/Loading/PreloadManager.h"

namespace
{
// Loads in flight together: memory loads convert on their converters' threads and finish on
// background workers, file loads open on background workers, and the main thread integrates them
// as they come, while one more load is cancelled from the main thread as its job runs.
class AssetBundleLoadConcurrency : public BundleLoadTest
{
};

TEST_F(AssetBundleLoadConcurrency, LoadsInFlightTogetherEachFinishWithTheirOwnBundle)
{
    constexpr int kLoads = 6;
    std::vector<AssetBundleLoadOperation*> loads;
    std::vector<std::vector<uint8_t>> archives;
    for (int i = 0; i < kLoads; ++i)
    {
        const std::string name = "bundle" + std::to_string(i);
        BundleFixtureBuilder builder(name);
        const int64_t text = builder.AddTextAsset(name, "text of " + name);
        builder.AddEntry("assets/" + name + ".txt", text, {builder.Local(text)});
        // Uncompressed bundles go through the converter from memory; chunked ones are copied.
        archives.push_back(builder.WriteArchive(i % 3 == 0 ? BundleArchiveKind::kUncompressed : BundleArchiveKind::kLz4Chunks));
    }
    for (int i = 0; i < kLoads; ++i)
    {
        if (i % 2 == 0)
        {
            AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemDefault);
            load->StartAsync(archives[size_t(i)].data(), archives[size_t(i)].size());
            loads.push_back(load);
        }
        else
        {
            AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemDefault);
            load->SetPath(core::string(WriteScratchFile("bundle" + std::to_string(i), archives[size_t(i)]).c_str()));
            load->StartAsync();
            loads.push_back(load);
        }
    }
    AssetBundleLoadFromMemoryOperation* cancelled = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemDefault);
    BundleFixtureBuilder other("cancelled");
    const std::vector<uint8_t> otherArchive = other.WriteArchive(BundleArchiveKind::kUncompressed);
    cancelled->StartAsync(otherArchive.data(), otherArchive.size());
    cancelled->Cancel();

    for (AssetBundleLoadOperation* load : loads)
        ASSERT_TRUE(StepUntilDone(*load));
    ASSERT_TRUE(StepUntilDone(*cancelled));
    for (int i = 0; i < kLoads; ++i)
    {
        SCOPED_TRACE(i);
        AssetBundle* bundle = loads[size_t(i)]->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        const std::string name = "bundle" + std::to_string(i);
        Object* asset = bundle->LoadAsset(name.c_str(), BundleTestTextAsset::GetClassTypeRecord());
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(static_cast<BundleTestTextAsset*>(asset)->m_Script.c_str(), ("text of " + name).c_str());
        loads[size_t(i)]->Release();
    }
    EXPECT_EQ(cancelled->GetResult(), kAssetBundleLoadCancelled);
    EXPECT_EQ(cancelled->GetAssetBundle(), nullptr);
    cancelled->Release();
}
// The main thread changes a memory load's priority while the load's converter is made, fed and
// freed on other threads; the priority set last is the one the load keeps.
TEST_F(AssetBundleLoadConcurrency, ThePriorityChangesWhileTheConversionRuns)
{
    BundleFixtureBuilder builder("prioritised");
    const int64_t text = builder.AddTextAsset("prioritised", "text");
    builder.AddEntry("assets/prioritised.txt", text, {builder.Local(text)});
    const std::vector<uint8_t> archive = builder.WriteArchive(BundleArchiveKind::kUncompressed);
    const int32_t priorities[] = {kLowPriority, kBelowNormalPriority, kNormalPriority, kHighPriority};
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemDefault);
        load->StartAsync(archive.data(), archive.size());
        int32_t last = kNormalPriority;
        for (int i = 0; !load->IsDone() && i < 100000; ++i)
        {
            last = priorities[i % 4];
            load->SetPriority(last);
        }
        ASSERT_TRUE(StepUntilDone(*load));
        EXPECT_EQ(load->GetPriority(), last);
        AssetBundle* bundle = load->GetAssetBundle();
        load->Release();
        // Unloaded again, so the next round's load of the same files is not refused.
        ASSERT_NE(bundle, nullptr);
        UnloadAssetBundle(*bundle, true);
    }
}
} // namespace
