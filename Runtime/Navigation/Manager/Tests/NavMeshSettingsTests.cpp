/*
 * Checks the object that carries a scene's reference to its navigation data, from its class record
 * and stored bytes to the callbacks that act on it. Tests of the callbacks first bring up the
 * module through Initialize, then play scene activation, merging and unloading by invoking the
 * callback registry by hand, and read the outcome from the manager's scene registrations. Teardown
 * order matters: class clean-up, then the global slot, then the objects, and last the comparison
 * of live navigation bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Objects made through Make belong to the fixture. A test that destroys one itself must first take
// it out of m_Objects, and one that runs the class clean-up itself must reset m_Initialized.
class NavMeshSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_AIAtStart = GetMemoryLabelLiveBytes(kMemAI);
    }
    void TearDown() override
    {
        // Runs before the objects are destroyed, because the manager may still have tiles loaded
        // from their blobs.
        if (m_Initialized)
            CleanupNavMeshSettingsClass();
        // The slot may point at one of the objects destroyed next, so it is emptied first.
        SetGlobalManagerByIndex(kGlobalManagerNavMeshSettings, nullptr);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAI), m_AIAtStart);
    }
    // The cast is unchecked and relies on the type record of T creating a T.
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }
    // One sound tile is enough for the manager to accept the data and make a surface of it.
    NavMeshData* MakeData(int32_t tileX)
    {
        NavMeshData* data = Make<NavMeshData>();
        data->GetBuildSettings().cellSize = 0.5f;
        NavTestGrid grid;
        grid.tileX = tileX;
        NavMeshTileData tile;
        tile.m_MeshData = MakeGridTile(grid);
        data->GetTiles().push_back(std::move(tile));
        return data;
    }
    NavMeshSettings* MakeSettings(NavMeshData* data)
    {
        NavMeshSettings* settings = Make<NavMeshSettings>();
        // The reference is kept as an instance ID, with 0 for no data. That is how it can be
        // noticed later that the data was destroyed.
        settings->SetNavMeshDataID(data != nullptr ? data->GetInstanceID() : 0);
        return settings;
    }
    void Initialize()
    {
        // If a manager is left over, the ASSERT leaves this helper before the flag is set, and
        // TearDown does not clean up what was not set up here.
        ASSERT_EQ(GetNavMeshManager(), nullptr);
        InitializeNavMeshSettingsClass();
        m_Initialized = true;
    }
    // The data of each scene registration, in registration order.
    static std::vector<NavMeshData*> SceneData()
    {
        std::vector<NavMeshData*> data;
        for (const SceneDataEntry& entry : GetNavMeshManager()->GetSceneData())
            data.push_back(entry.data);
        return data;
    }

    int64_t m_AIAtStart = 0;
    bool m_Initialized = false;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(NavMeshSettingsTest, TheNavigationModuleRegistersClass196WithTheManagersLife)
{
    const TypeRecord* record = NavMeshSettings::GetClassTypeRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->persistentTypeID, 196);
    EXPECT_STREQ(record->className, "NavMeshSettings");
    EXPECT_EQ(record->factory, &NavMeshSettings::CreateInstance);
    EXPECT_TRUE(record->IsDerivedFrom(*LevelGameManager::GetClassTypeRecord()));

    NavMeshSettings* settings = Make<NavMeshSettings>();
    EXPECT_EQ(settings->GetNavMeshDataID(), 0);
    EXPECT_FALSE(settings->HasContent());
    // The accessor reads the global slot, so it works here although the module's class hooks were
    // not initialized.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerNavMeshSettings, settings));
    EXPECT_EQ(GetNavMeshSettings(), settings);
}

TEST_F(NavMeshSettingsTest, TheStoredFormIsVersionTwoWithTheDataReference)
{
    NavMeshSettings* settings = Make<NavMeshSettings>();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, settings, int32_t(sizeof(*settings)));
    build.TransferRoot(*settings, "NavMeshSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const TypeTreeIterator data = FindTypeTreeNodeByPath(tree.Root(), "m_NavMeshData");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ(data.Type(), "PPtr<NavMeshData>");
    ASSERT_FALSE(FindTypeTreeNodeByPath(tree.Root(), "m_NavMeshData.m_FileID").IsNull());
    EXPECT_STREQ(FindTypeTreeNodeByPath(tree.Root(), "m_NavMeshData.m_PathID").Type(), "SInt64");

    StoredBytes expected(false);
    // An unset reference is stored as a 32-bit file ID followed by a 64-bit path ID, both 0.
    expected.I32(0).Value(int64_t(0));
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*settings), expected.Bytes());
}

TEST_F(NavMeshSettingsTest, TheDataQueryAnswersFalseOnceTheDataIsDestroyed)
{
    NavMeshData* data = MakeData(0);
    NavMeshSettings* settings = MakeSettings(data);
    EXPECT_TRUE(settings->HasContent());
    EXPECT_EQ(settings->GetNavMeshData(), data);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), data));
    // Nothing tells the settings of this, yet their answers change, so the ID has to be resolved
    // at each query.
    DestroyObjectInstance(data);
    EXPECT_FALSE(settings->HasContent());
    EXPECT_EQ(settings->GetNavMeshData(), nullptr);
}

// Modes 1 and 5 take the first settings object found among the scene's loaded objects. Mode 0
// ignores those objects and takes the settings in the global slot.
TEST_F(NavMeshSettingsTest, AnActivatedSceneHandsTheFirstSettingsDataToTheManager)
{
    Initialize();
    ASSERT_NE(GetNavMeshManager(), nullptr);
    EXPECT_NE(GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationUpdate], nullptr);
    NavMeshData* first = MakeData(0);
    NavMeshData* second = MakeData(1);
    NavMeshData* slotData = MakeData(2);
    // The slot is filled for all rows, so the rows with modes 1 and 5 also show that the walk does
    // not fall back to it when it finds nothing.
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerNavMeshSettings, MakeSettings(slotData)));

    struct Row
    {
        const char* name;
        int32_t mode;
        std::vector<NavMeshSettings*> objects;
        std::vector<NavMeshData*> registered;
    };
    NavMeshSettings* firstSettings = MakeSettings(first);
    NavMeshSettings* secondSettings = MakeSettings(second);
    NavMeshSettings* empty = MakeSettings(nullptr);
    // The first settings object decides even if it has no data: with the empty one in front, the
    // sound one behind it is not tried.
    const Row rows[] = {
        {"two settings in one scene: the first", 1, {firstSettings, secondSettings}, {first}},
        {"mode 5 walks the objects too", 5, {secondSettings, firstSettings}, {second}},
        {"no settings among the objects: nothing", 1, {}, {}},
        {"settings without data: null, which is ignored", 1, {empty, firstSettings}, {}},
        {"another mode takes slot 27's", 0, {firstSettings}, {slotData}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ApplyLoadedStateQueue queue(kMemTempAlloc);
        // The walk has to check the class of each object before treating it as settings.
        queue.Add(*MakeData(7)); // an asset of another class first
        for (NavMeshSettings* settings : row.objects)
            queue.Add(*settings);
        GetCallbackRegistry().sceneActivation.Invoke(42, queue, row.mode);
        EXPECT_EQ(SceneData(), row.registered);
        // Unloading under the same key clears the registration, so each row starts without scene
        // data or surfaces.
        GetCallbackRegistry().sceneUnloaded.Invoke(42);
        EXPECT_TRUE(GetNavMeshManager()->GetSceneData().empty());
        EXPECT_EQ(GetNavMeshManager()->GetSurfaceCount(), 0);
    }
}

TEST_F(NavMeshSettingsTest, AfterClassCleanUpNoCallbackReachesTheManagerAndItIsGone)
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // The registry is shared, so others may have callbacks in it. The test compares against these
    // counts and not against fixed numbers.
    const int counts[] = {callbacks.sceneUnloaded.GetCount(), callbacks.sceneActivation.GetCount(),
        callbacks.unloadUnusedAssets.GetCount(), callbacks.scenesMerged.GetCount()};
    Initialize();
    EXPECT_EQ(callbacks.sceneUnloaded.GetCount(), counts[0] + 1);
    EXPECT_EQ(callbacks.sceneActivation.GetCount(), counts[1] + 1);
    EXPECT_EQ(callbacks.unloadUnusedAssets.GetCount(), counts[2] + 1);
    EXPECT_EQ(callbacks.scenesMerged.GetCount(), counts[3] + 1);
    NavMeshData* data = MakeData(0);
    NavMeshSettings* settings = MakeSettings(data);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Add(*settings);
    // Leaves a surface loaded, so the clean-up has to release live tiles and not just an idle
    // manager.
    GetCallbackRegistry().sceneActivation.Invoke(3, queue, 1);
    ASSERT_EQ(GetNavMeshManager()->GetSurfaceCount(), 1);

    CleanupNavMeshSettingsClass();
    // Tells TearDown that the clean-up has been done, so it is not run twice.
    m_Initialized = false;
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_EQ(GetNavMeshDataDestroyHook(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntryNavigationUpdate], nullptr);
    EXPECT_EQ(callbacks.sceneUnloaded.GetCount(), counts[0]);
    EXPECT_EQ(callbacks.sceneActivation.GetCount(), counts[1]);
    EXPECT_EQ(callbacks.unloadUnusedAssets.GetCount(), counts[2]);
    EXPECT_EQ(callbacks.scenesMerged.GetCount(), counts[3]);
}

// The registration must move from handle 7 to handle 8 without loading the data again, so the
// surface count stays at 1 until scene 8 is unloaded.
TEST_F(NavMeshSettingsTest, AMergedSceneHandsItsDataOnToTheSceneItMergedInto)
{
    Initialize();
    NavMeshData* data = MakeData(0);
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Add(*MakeSettings(data));
    GetCallbackRegistry().sceneActivation.Invoke(7, queue, 1);
    ASSERT_EQ(GetNavMeshManager()->GetSurfaceCount(), 1);
    {
        // Both records live only for this block, so the later unloads have to work from the scene
        // handles alone.
        SceneRecord source(7, kMemTempAlloc, core::string("a.scene"), core::string(), GUID(), 0);
        SceneRecord destination(8, kMemTempAlloc, core::string("b.scene"), core::string(), GUID(), 1);
        GetCallbackRegistry().scenesMerged.Invoke(&source, &destination);
    }
    GetCallbackRegistry().sceneUnloaded.Invoke(7);
    EXPECT_EQ(GetNavMeshManager()->GetSurfaceCount(), 1) << "the source scene holds nothing any more";
    GetCallbackRegistry().sceneUnloaded.Invoke(8);
    EXPECT_EQ(GetNavMeshManager()->GetSurfaceCount(), 0);
}
