// The asset reference storage and its handles: counts per ID, growth at two thirds, the handle's
// copy and assignment rules, the refused registration of a full unload-roots list, and an asset
// that only a handle keeps through an unload.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"
#include "Runtime/Player/Unloading/AssetReferenceHandle.h"
#include "Runtime/Player/Unloading/AssetReferenceStorage.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestClasses.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestFixture.h"

namespace
{
// IDs no real object has, so the global storage holds nothing else under them.
constexpr int32_t kAssetReferenceTestFirstID = -900000;

int32_t AssetReferenceTestID(int index)
{
    return kAssetReferenceTestFirstID - 2 * index;
}

TEST(AssetReferenceStorage, StartsWithTheSharedEmptyTableAndGrowsAtTwoThirds)
{
    AssetReferenceStorage storage;
    EXPECT_EQ(storage.GetEntryCount(), 0u);
    EXPECT_EQ(storage.GetReferenceCount(AssetReferenceTestID(0)), 0u);
    // Releasing what the empty table does not hold changes nothing (and writes nothing to it).
    storage.Release(AssetReferenceTestID(0));
    EXPECT_EQ(storage.GetCount(), 0u);

    struct Row
    {
        int distinctIDs;
        uint32_t entries;
    };
    // 64 entries hold 42 IDs; the 43rd doubles the table; 85 IDs fit into 128, the 86th doubles.
    const Row rows[] = {{1, 64}, {42, 64}, {43, 128}, {85, 128}, {86, 256}};
    int stored = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.distinctIDs);
        for (; stored < row.distinctIDs; ++stored)
        {
            // Every third ID is held twice.
            storage.Retain(AssetReferenceTestID(stored));
            if (stored % 3 == 0)
                storage.Retain(AssetReferenceTestID(stored));
        }
        EXPECT_EQ(storage.GetEntryCount(), row.entries);
        EXPECT_EQ(storage.GetCount(), uint32_t(row.distinctIDs));
        for (int index = 0; index < stored; ++index)
            ASSERT_EQ(storage.GetReferenceCount(AssetReferenceTestID(index)), index % 3 == 0 ? 2u : 1u) << index;
    }
}

TEST(AssetReferenceStorage, AnIDLeavesWhenItsLastHolderReleasesIt)
{
    AssetReferenceStorage storage;
    const int32_t id = AssetReferenceTestID(1);
    storage.Retain(id);
    storage.Retain(id);
    EXPECT_EQ(storage.GetCount(), 1u);
    storage.Release(id);
    EXPECT_EQ(storage.GetReferenceCount(id), 1u);
    EXPECT_EQ(storage.GetCount(), 1u);
    storage.Release(id);
    EXPECT_EQ(storage.GetReferenceCount(id), 0u);
    EXPECT_EQ(storage.GetCount(), 0u);
    // A released ID is not stored: releasing it again changes nothing.
    storage.Release(id);
    EXPECT_EQ(storage.GetCount(), 0u);
    // Stored again, it reuses the deleted entry and counts from 1.
    storage.Retain(id);
    EXPECT_EQ(storage.GetReferenceCount(id), 1u);
}

// IDs whose probing starts at one entry in every table of up to `entries` entries, so each one
// stored continues the same chain of steps.
std::vector<int32_t> AssetReferenceCollidingIDs(size_t count, uint32_t entries)
{
    std::vector<int32_t> ids;
    const uint32_t wanted = (JenkinsHash32(uint32_t(kAssetReferenceTestFirstID)) >> 2) & (entries - 1);
    for (int32_t id = kAssetReferenceTestFirstID; ids.size() < count; id -= 2)
    {
        if (((JenkinsHash32(uint32_t(id)) >> 2) & (entries - 1)) == wanted)
            ids.push_back(id);
    }
    return ids;
}

TEST(AssetReferenceStorage, IDsThatShareTheirStartEntryStayFoundThroughGrowthReleaseAndReuse)
{
    struct Row
    {
        size_t ids;
        uint32_t entries;
    };
    // Each table filled up to the last ID it holds before it grows.
    const Row rows[] = {{42, 64}, {85, 128}, {170, 256}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.entries);
        const std::vector<int32_t> ids = AssetReferenceCollidingIDs(row.ids, row.entries);
        AssetReferenceStorage storage;
        for (size_t stored = 0; stored < ids.size(); ++stored)
        {
            storage.Retain(ids[stored]);
            for (size_t index = 0; index <= stored; ++index)
                ASSERT_EQ(storage.GetReferenceCount(ids[index]), 1u) << stored << " " << index;
        }
        EXPECT_EQ(storage.GetEntryCount(), row.entries);

        // Releasing every other ID leaves holes in the chain that must not end the search.
        for (size_t index = 0; index < ids.size(); index += 2)
            storage.Release(ids[index]);
        for (size_t index = 0; index < ids.size(); ++index)
            ASSERT_EQ(storage.GetReferenceCount(ids[index]), index % 2 == 0 ? 0u : 1u) << index;
        EXPECT_EQ(storage.GetCount(), uint32_t(ids.size() / 2));

        // Stored again, they take the deleted entries: the table keeps its size.
        for (size_t index = 0; index < ids.size(); index += 2)
            storage.Retain(ids[index]);
        for (size_t index = 0; index < ids.size(); ++index)
            ASSERT_EQ(storage.GetReferenceCount(ids[index]), 1u) << index;
        EXPECT_EQ(storage.GetEntryCount(), row.entries);
        EXPECT_EQ(storage.GetCount(), uint32_t(ids.size()));
    }
}

TEST(AssetReferenceStorage, HoldingAndDroppingManyIDsKeepsTheTableSizedToTheIDsHeld)
{
    AssetReferenceStorage storage;
    // Ten IDs held at a time, a thousand held over the storage's life.
    for (int index = 0; index < 1000; ++index)
    {
        storage.Retain(AssetReferenceTestID(index));
        if (index >= 10)
            storage.Release(AssetReferenceTestID(index - 10));
    }
    EXPECT_EQ(storage.GetCount(), 10u);
    EXPECT_EQ(storage.GetEntryCount(), 64u);
    for (int index = 990; index < 1000; ++index)
        EXPECT_EQ(storage.GetReferenceCount(AssetReferenceTestID(index)), 1u);
}

void AssetReferenceTestNoRoots(const void*, UnloadMarker&)
{
}

TEST(AssetReferenceStorage, AFullUnloadRootsListRefusesItsHookAndSaysSo)
{
    auto& list = GetCallbackRegistry().unloadUnusedAssets;
    std::vector<int> fillers(CallbackArray<UnloadMarker&>::kMaxCallback);
    int added = 0;
    while (list.GetCount() < CallbackArray<UnloadMarker&>::kMaxCallback)
        list.Register(&AssetReferenceTestNoRoots, &fillers[size_t(added++)]);
    {
        LogCapture log;
        AssetReferenceStorage storage;
        EXPECT_FALSE(storage.IsUnloadRootRegistered());
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    for (int index = 0; index < added; ++index)
        list.Unregister(&AssetReferenceTestNoRoots, &fillers[size_t(index)]);

    const int before = list.GetCount();
    {
        AssetReferenceStorage storage;
        EXPECT_TRUE(storage.IsUnloadRootRegistered());
        EXPECT_EQ(list.GetCount(), before + 1);
    }
    EXPECT_EQ(list.GetCount(), before) << "destruction withdraws its hook";
}

TEST(AssetReferenceHandle, HandlesCountTheirHoldersInTheGlobalStorage)
{
    AssetReferenceStorage& storage = *GetAssetReferenceStorage();
    const int32_t first = AssetReferenceTestID(500);
    const int32_t second = AssetReferenceTestID(501);
    {
        AssetReferenceHandle a(first);
        {
            AssetReferenceHandle b(a);
            EXPECT_EQ(storage.GetReferenceCount(first), 2u);
        }
        EXPECT_EQ(storage.GetReferenceCount(first), 1u);

        AssetReferenceHandle same(first);
        AssetReferenceHandle other(second);
        AssetReferenceHandle none;
        AssetReferenceHandle zero(0);
        EXPECT_EQ(storage.GetReferenceCount(0), 0u);

        struct Row
        {
            const char* assignment;
            AssetReferenceHandle* target;
            const AssetReferenceHandle* source;
            uint32_t firstCount;
            uint32_t secondCount;
        };
        const Row rows[] = {
            // Counts before: first 2 (a, same), second 1 (other).
            {"a handle to itself", &a, &a, 2, 1},
            {"a handle to one of the same ID", &a, &same, 2, 1},
            {"a handle to another ID releases the old one", &same, &other, 1, 2},
            {"a handle to a null handle releases and holds nothing", &other, &none, 1, 1},
            {"a null handle to a handle holds its ID", &zero, &a, 2, 1},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.assignment);
            *row.target = *row.source;
            EXPECT_EQ(row.target->GetInstanceID(), row.source->GetInstanceID());
            EXPECT_EQ(storage.GetReferenceCount(first), row.firstCount);
            EXPECT_EQ(storage.GetReferenceCount(second), row.secondCount);
        }
    }
    EXPECT_EQ(storage.GetReferenceCount(first), 0u);
    EXPECT_EQ(storage.GetReferenceCount(second), 0u);
}

using AssetReferenceUnloadTest = UnloadUnusedAssetsTest;

TEST_F(AssetReferenceUnloadTest, AnAssetHeldOnlyByAHandleSurvivesUntilTheHandleGoes)
{
    Asset("leaf");
    Asset("held").Refer(ID("leaf"));
    {
        AssetReferenceHandle handle(ID("held"));
        Unload();
        EXPECT_TRUE(Alive("held"));
        EXPECT_TRUE(Alive("leaf")) << "what the held asset refers to is scanned";
    }
    Unload();
    EXPECT_FALSE(Alive("held"));
    EXPECT_FALSE(Alive("leaf"));
}
} // namespace
