/*
 * Writes archives from arbitrary node lists and gives bundle-load tests the world they run in. An
 * archive goes through a file at the scratch path and comes back as bytes. During a test nothing
 * else here advances the preload manager, so a load moves on as StepUntilDone pumps it. TearDown
 * finishes pending work, unloads the bundles and then uses the mem:/ listing to check that none of
 * their folders remain.
 */
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"

#include <chrono>
#include <thread>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/PreloadManager.h"

std::vector<uint8_t> WriteBundleArchive(const std::string& scratchPath, const std::vector<BundleArchiveNode>& nodes,
    BundleArchiveKind kind)
{
    ArchiveWriter writer;
    // A block is begun only once Create has succeeded. A failed expectation does not stop the
    // function, so later steps still run.
    const bool begun = writer.Create(scratchPath.c_str(), false) &&
        (kind == BundleArchiveKind::kUncompressed ? writer.BeginChunkedBlock(kCompressionNone, 1, 131072)
                : kind == BundleArchiveKind::kLz4Chunks ? writer.BeginChunkedBlock(kCompressionLz4, 1, 131072)
                                                         : writer.BeginStreamedBlock(kCompressionLz4, 1));
    EXPECT_TRUE(begun);
    for (const BundleArchiveNode& node : nodes)
        EXPECT_TRUE(writer.AddData(node.path.c_str(), node.flags, node.bytes.data(), node.bytes.size()));
    EXPECT_TRUE(writer.Finish(nullptr));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(ReadBytesFromFile(bytes, core::string(scratchPath.c_str())));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void BundleLoadTest::SetUp()
{
    StoredObjectScratchTest::SetUp();
    // A worker that already exists is reused, and the flag makes TearDown destroy only one created
    // here.
    if (GetBackgroundWorker() == nullptr)
    {
        CreateBackgroundWorker();
        m_MadeBackgroundWorker = true;
    }
}

void BundleLoadTest::TearDown()
{
    // A load that is already done (a cancelled one) may still have its background job on the way
    // to queueing it with the manager: that job must have run before the wait below can see the
    // operation, and before the manager goes.
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->WaitForAllJobs();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    UnloadAllFixtureBundles();
    DestroyPreloadManager();
    EXPECT_EQ(ListMemoryBundleFolders(), std::vector<std::string>());
    if (m_MadeBackgroundWorker)
        DestroyBackgroundWorker();
    StoredObjectScratchTest::TearDown();
}

bool BundleLoadTest::StepUntilDone(AsyncOperation& operation)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A finished operation is not enough while the manager is still loading a level. The steady
    // clock keeps the 30-second limit independent of changes to the wall clock.
    while (!operation.IsDone() || GetPreloadManager().IsLoadingLevel())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> BundleLoadTest::ListMemoryBundleFolders()
{
    std::vector<std::string> names;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return names;
    FileListing listing(kMemTempAlloc);
    fileSystem->EnumerateFolder("mem:/", listing, 0);
    for (const FileListingEntry& entry : listing)
    {
        const std::string path = entry.m_Path;
        // Matches the text anywhere in the entry's path, not only at its start.
        if (path.find("QueltAssetBundle") != std::string::npos)
            names.push_back(path);
    }
    return names;
}
