#pragma once
// Test helper: archives of any nodes, written by the project's archive writer, for the bundle
// loads that the fixture builder's one-file bundles do not cover (scene bundles with a level file,
// archives without a serialized file, damaged archives), and the fixture world the load tests run
// in. Main thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Bundles/Tests/BundleFixtureBuilder.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectScratchFixture.h"

class AsyncOperation;

/// One node of a written archive.
struct BundleArchiveNode
{
    std::string path;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

/// The nodes in one archive of the kind (a temporary file under `scratchPath`, read back).
std::vector<uint8_t> WriteBundleArchive(const std::string& scratchPath, const std::vector<BundleArchiveNode>& nodes,
    BundleArchiveKind kind);

/// The bundle-load world: a fresh stored-object manager over a scratch folder, the background
/// worker and the preload manager. TearDown unloads every bundle, drains and stops the preload
/// manager and checks that no in-memory bundle folder is left behind.
class BundleLoadTest : public StoredObjectScratchTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs preload frames until the operation is done; false when it never is.
    static bool StepUntilDone(AsyncOperation& operation);
    /// The entries of "mem:/" whose names start with "QueltAssetBundle".
    static std::vector<std::string> ListMemoryBundleFolders();

private:
    bool m_MadeBackgroundWorker = false;
};
