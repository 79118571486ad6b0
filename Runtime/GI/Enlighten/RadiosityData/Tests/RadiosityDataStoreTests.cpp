/*
 * Checks the store and its entries against files written to a test folder. The fixture writes the
 * files of a system or probe set, LoadSystem runs the four loaders, and the tests then look at the
 * entries, the loaded and committed hash sets and the counts. The store is a fixture member, so
 * every test using the fixture begins with an empty one. The last test needs no files and works on
 * a bare RadiosityData.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Enlighten/DataFiles/Tests/GIDataFolder.h"
#include "Runtime/GI/Enlighten/DataFiles/Tests/GIEngineFileBytes.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/GI/Enlighten/ProbeSets/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/Tests/KitDataFixtures.h"

namespace
{
class RadiosityDataStoreTest : public GIDataFolderTest
{
protected:
    // Writes every file of a system, leaving out the extension given.
    void WriteSystem(const Hash128& hash, const char* without = "")
    {
        // The arguments go with what the first test expects, 3 clusters and 8 texels of albedo.
        const KitSystemFixture system(3, 4, 2, GuidFromHash(hash));
        const struct
        {
            const char* extension;
            std::vector<uint8_t> bytes;
        } files[] = {
            {"iws.sse", system.InputWorkspaceBytes()},
            {"vis", system.VisibilityBytes()},
            {"rsc.sse", system.CoreBytes()},
            {"caw", system.AlbedoWorkspaceBytes()},
            {"rgb", system.RGBXTextureBytes()},
            {"ecm", GIChartMapBytes(8, 4, 32)},
        };
        for (const auto& file : files)
        {
            // The whole extension has to match: leaving out the core takes "rsc.sse", not "rsc".
            if (std::strcmp(file.extension, without) != 0)
                WriteFile(hash, file.extension, file.bytes);
        }
    }

    void WriteProbeSet(const Hash128& hash, bool withPositions = true)
    {
        WriteFile(hash, "rpc.sse", KitProbeSetFixture(GuidFromHash(hash)).CoreBytes());
        // Leaving the positions out gives a probe set whose core can be read and whose second file
        // fails.
        if (withPositions)
            WriteFile(hash, "pos", GIProbePositionBytes(2, 2));
    }

    // The four loaders in the runtime manager's order: whether all succeeded.
    bool LoadSystem(const Hash128& hash)
    {
        // The results are kept in locals so that a failure does not stop the later loaders: after
        // a failed core, the albedo workspace is still loaded and creates a new entry.
        const bool workspace = m_Store.LoadSystemInputWorkspace(m_Folder, hash);
        const bool visibility = m_Store.LoadSystemVisibility(m_Folder, hash);
        const bool core = m_Store.LoadSystemCore(m_Folder, hash);
        const bool albedo = m_Store.LoadSystemAlbedoWorkspace(m_Folder, hash);
        return workspace && visibility && core && albedo;
    }

    void TearDown() override
    {
        // Without this the store would release its objects only in its destructor, which runs
        // after the base class's TearDown.
        m_Store.Clear();
        GIDataFolderTest::TearDown();
    }

    RadiosityDataStore m_Store;
};

SortedHashSet SetOf(std::initializer_list<Hash128> hashes)
{
    SortedHashSet set;
    for (const Hash128& hash : hashes)
        set.Add(hash);
    return set;
}
} // namespace

TEST_F(RadiosityDataStoreTest, ALoadedSystemHoldsItsSixObjectsAndMakesItsBuffersOnDemand)
{
    const Hash128 hash = MakeTestGIHash(0x10);
    WriteSystem(hash);
    ASSERT_TRUE(LoadSystem(hash));
    RadiosityData* data = m_Store.FindSystem(hash);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->inputWorkspace, nullptr);
    EXPECT_NE(data->visibilityData, nullptr);
    EXPECT_NE(data->system, nullptr);
    EXPECT_NE(data->materialData, nullptr);
    EXPECT_NE(data->rgbxTexture, nullptr);
    ASSERT_NE(data->chartMap, nullptr);
    EXPECT_TRUE(data->chartMap->Matches(8, 4));
    EXPECT_EQ(data->PeekAlbedoTextureData(), nullptr) << "the buffers come only when asked for";

    // One getter makes all five buffers together, so the getters after it return what is already
    // there.
    uint8_t* albedo = data->GetAlbedoTextureData();
    ASSERT_NE(albedo, nullptr);
    EXPECT_NE(data->GetEmissiveTextureData(), nullptr);
    ASSERT_NE(data->GetAlbedoBuffer(), nullptr);
    EXPECT_EQ(data->GetAlbedoBuffer()->m_ClusterCount, 3u);
    EXPECT_NE(data->GetEmissiveBuffer(), nullptr);
    EXPECT_NE(data->GetDynamicMaterialWorkspace(), nullptr);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(data->GetTextureSize(width, height));
    EXPECT_EQ(width * height, 8);
    EXPECT_EQ(std::vector<uint8_t>(albedo, albedo + 32), std::vector<uint8_t>(32, 0));
    // Fills the 8 texels x 4 bytes with a non-zero pattern, so that zeros found after the next
    // allocation must come from clearing, even if the same memory is handed out again.
    std::memset(albedo, 0xEE, 32);
    data->FreeBuffers();
    // Read with Peek, as the getter would allocate the buffers again.
    EXPECT_EQ(data->PeekEmissiveTextureData(), nullptr);
    albedo = data->GetAlbedoTextureData();
    EXPECT_EQ(std::vector<uint8_t>(albedo, albedo + 32), std::vector<uint8_t>(32, 0)) << "fresh, zeroed data";

    m_Store.CommitLoaded();
    EXPECT_NE(m_Store.GetCommittedSystems().Find(GuidFromHash(hash)), nullptr);
    EXPECT_TRUE(m_Store.GetLoadedSystems().Empty());
}

TEST_F(RadiosityDataStoreTest, AMissingTextureOrChartMapRemovesTheWholeSystem)
{
    for (const char* missing : {"ecm", "rgb"})
    {
        SCOPED_TRACE(missing);
        // A hash per round, so that the "rgb" file written in the first cannot stand in for the
        // one missing in the second.
        const Hash128 hash = MakeTestGIHash(missing[0] == 'e' ? 0x20 : 0x21);
        WriteSystem(hash, missing);
        LogCapture log;
        EXPECT_FALSE(LoadSystem(hash));
        EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: '" +
            std::string(GetGIFileRelativePath(hash, missing).c_str()) + "'"));
        // The albedo workspace loaded after the core made an entry of its own again: take that away
        // and the system leaves nothing behind, not even the input workspace loaded before the core.
        RadiosityData* data = m_Store.FindSystem(hash);
        ASSERT_NE(data, nullptr);
        // The workspace was loaded before the core, so null here shows that the old entry was
        // removed and this is a new one, holding only material data.
        EXPECT_EQ(data->inputWorkspace, nullptr);
        EXPECT_EQ(data->system, nullptr);
        m_Store.UnloadSystem(hash);
        EXPECT_EQ(m_Store.FindSystem(hash), nullptr);
        EXPECT_EQ(m_Store.GetLoadedSystems().Find(GuidFromHash(hash)), nullptr);
    }
    // The core step alone: no entry, no hash.
    const Hash128 hash = MakeTestGIHash(0x22);
    WriteSystem(hash, "ecm");
    LogCapture log;
    EXPECT_TRUE(m_Store.LoadSystemInputWorkspace(m_Folder, hash));
    // No albedo loader follows here, so what the failed core step leaves can be seen directly.
    EXPECT_FALSE(m_Store.LoadSystemCore(m_Folder, hash));
    EXPECT_EQ(m_Store.FindSystem(hash), nullptr);
    EXPECT_TRUE(m_Store.GetLoadedSystems().Empty());
}

TEST_F(RadiosityDataStoreTest, LoadingTwiceKeepsOneHashAndOneOfEachObject)
{
    const Hash128 hash = MakeTestGIHash(0x30);
    WriteSystem(hash);
    ASSERT_TRUE(LoadSystem(hash));
    // The second round finds the entry and replaces its objects; the hash is added again but must
    // be held once.
    ASSERT_TRUE(LoadSystem(hash));
    EXPECT_EQ(m_Store.GetLoadedSystems().Size(), 1u);
    EXPECT_EQ(m_Store.GetSystemCount(), 1u);
}

TEST_F(RadiosityDataStoreTest, SyncUnloadsWhatIsNoLongerRequested)
{
    const Hash128 a = MakeTestGIHash(0x41);
    const Hash128 b = MakeTestGIHash(0x42);
    const Hash128 c = MakeTestGIHash(0x43);
    for (const Hash128& hash : {a, b, c})
    {
        WriteSystem(hash);
        ASSERT_TRUE(LoadSystem(hash));
    }
    m_Store.CommitLoaded();
    // The same set in another order: equal hashes, nothing happens.
    SortedHashSet same = SetOf({c, a, b});
    m_Store.SyncSystems(same);
    EXPECT_EQ(m_Store.GetSystemCount(), 3u);

    // One hash of the three is kept, and one that was never loaded is requested too: it must be
    // neither loaded nor committed, so both sizes end at 1.
    SortedHashSet fewer = SetOf({b, MakeTestGIHash(0x77)});
    m_Store.SyncSystems(fewer);
    EXPECT_EQ(m_Store.GetSystemCount(), 1u);
    EXPECT_NE(m_Store.FindSystem(b), nullptr);
    EXPECT_EQ(m_Store.GetCommittedSystems().Size(), 1u);

    SortedHashSet none;
    m_Store.SyncSystems(none);
    EXPECT_EQ(m_Store.GetSystemCount(), 0u);
    EXPECT_TRUE(m_Store.GetCommittedSystems().Empty());

    // Unloading a hash that is not held changes nothing.
    m_Store.UnloadSystem(a);
    m_Store.UnloadProbeSet(a);
}

TEST_F(RadiosityDataStoreTest, UnusedSystemsAreThoseTheManagerDoesNotReport)
{
    const Hash128 kept = MakeTestGIHash(0x51);
    const Hash128 dropped = MakeTestGIHash(0x52);
    for (const Hash128& hash : {kept, dropped})
    {
        WriteSystem(hash);
        ASSERT_TRUE(LoadSystem(hash));
    }
    // These systems were never committed: the function walks the entries, not the committed set.
    // The query is a plain function pointer, so the lambda cannot capture and gets the hash
    // through the user data.
    Hash128 inUse = kept;
    m_Store.UnloadUnusedSystems([](const Hash128& hash, void* data) { return hash == *static_cast<Hash128*>(data); }, &inUse);
    EXPECT_NE(m_Store.FindSystem(kept), nullptr);
    EXPECT_EQ(m_Store.FindSystem(dropped), nullptr);
}

TEST_F(RadiosityDataStoreTest, AProbeSetNeedsItsCoreAndItsPositions)
{
    const Hash128 complete = MakeTestGIHash(0x61);
    const Hash128 noPositions = MakeTestGIHash(0x62);
    WriteProbeSet(complete);
    WriteProbeSet(noPositions, false);
    ASSERT_TRUE(m_Store.LoadProbeSet(m_Folder, complete));
    ProbeSetData* data = m_Store.FindProbeSet(complete);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->core, nullptr);
    ASSERT_NE(data->positions, nullptr);
    EXPECT_EQ(data->positions->m_Positions.size(), 2u);
    {
        LogCapture log;
        // The first call reads the core, fails on the positions and must take its entry away
        // again; the second has no files at all and fails before an entry is made.
        EXPECT_FALSE(m_Store.LoadProbeSet(m_Folder, noPositions));
        EXPECT_FALSE(m_Store.LoadProbeSet(m_Folder, MakeTestGIHash(0x63)));
    }
    EXPECT_EQ(m_Store.FindProbeSet(noPositions), nullptr);
    EXPECT_EQ(m_Store.GetProbeSetCount(), 1u);
    m_Store.CommitLoaded();
    SortedHashSet none;
    m_Store.SyncProbeSets(none);
    EXPECT_EQ(m_Store.GetProbeSetCount(), 0u);
}

TEST(RadiosityData, WithoutItsWorkspaceCoreAndMaterialsNoBufferIsMade)
{
    // The getters run without the three inputs; the count of 0 shows that they gave up before
    // asking for memory, not after a failed request.
    CountingGeoAllocator allocator;
    RadiosityData data;
    EXPECT_EQ(data.GetAlbedoTextureData(), nullptr);
    EXPECT_EQ(data.GetAlbedoBuffer(), nullptr);
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_FALSE(data.GetTextureSize(width, height));
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    // Releasing an entry with nothing loaded must be harmless, although every pointer is null.
    data.Release();
}
