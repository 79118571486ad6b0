/*
 * Checks scene records directly, without loading a level: each test creates a record with a
 * negative handle, inspects it and gives it back with Release. The tests go from the name taken
 * out of the path, through the state and reference count of a new record, to its level managers.
 * Those start as instance IDs in the record's slots, reach the global manager table when made
 * current, and leave both places when destroyed.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/Tests/SceneTestClasses.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"

using SceneRecordTest = SceneFixture;

TEST_F(SceneRecordTest, TheNameIsThePathsLastComponentWithoutItsExtension)
{
    struct Row
    {
        const char* path;
        const char* name;
    };
    // Only the last extension of the last component goes: "Assets/My.Levels/Boss.fight.quelt"
    // gives "Boss.fight", and the dot in the folder name does not count. An empty path gives an
    // empty name.
    const Row rows[] = {
        {"Assets/Scenes/Level1.quelt", "Level1"},
        {"Level1.quelt", "Level1"},
        {"Assets/Scenes/Menu", "Menu"},
        {"Assets/My.Levels/Boss.fight.quelt", "Boss.fight"},
        {"", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        SceneRecord* scene = SceneRecord::Create(-100, kMemSceneManager, core::string(row.path), core::string(), GUID(), 3);
        ASSERT_NE(scene, nullptr);
        EXPECT_STREQ(scene->GetName().c_str(), row.name);
        EXPECT_STREQ(scene->GetPath().c_str(), row.path);
        scene->Release();
    }
}

TEST_F(SceneRecordTest, ANewRecordHasOneReferenceNoStateNoManagersAndSetNameKeepsThePath)
{
    GUID guid;
    // One non-zero element makes this GUID differ from a default one, so the comparison below
    // would notice a record that dropped the argument.
    guid.data[2] = 7;
    SceneRecord* scene = SceneRecord::Create(-200, kMemSceneManager, core::string("Assets/A.quelt"),
        core::string("sharedassets4.assets"), guid, 4);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetReferenceCount(), 1);
    EXPECT_EQ(scene->GetHandle(), -200);
    EXPECT_EQ(scene->GetLoadingState(), kSceneNotLoaded);
    EXPECT_FALSE(scene->IsLoaded());
    EXPECT_EQ(scene->GetBuildIndex(), 4);
    EXPECT_EQ(scene->GetGUID(), guid);
    EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets4.assets");
    EXPECT_EQ(scene->GetRootCount(), 0);
    // Its cameras cull the nodes of renderers that belong to no particular scene.
    EXPECT_EQ(scene->GetSceneCullingMask(), 0x8000000000000000ull);
    for (int slot = 24; slot < 28; ++slot)
        EXPECT_EQ(scene->GetLevelGameManager(slot), nullptr);
    // No manager: only null counts as one of them.
    EXPECT_TRUE(scene->IsLevelManager(nullptr));

    scene->SetName(core::string("Renamed"));
    EXPECT_STREQ(scene->GetName().c_str(), "Renamed");
    EXPECT_STREQ(scene->GetPath().c_str(), "Assets/A.quelt");
    // Create already gave one reference, so two Release calls must follow. The count can be read
    // after the first because a reference is still held; after the second the record must not be
    // touched.
    scene->AddReference();
    EXPECT_EQ(scene->GetReferenceCount(), 2);
    scene->Release();
    EXPECT_EQ(scene->GetReferenceCount(), 1);
    scene->Release();
}

TEST_F(SceneRecordTest, MakingManagersCurrentLeavesTheSlotsOfMissingManagersAlone)
{
    SceneRecord* scene = SceneRecord::Create(-300, kMemSceneManager, core::string(), core::string(), GUID(), -1);
    Object* occlusion = CreateObjectOfType(SceneTestOcclusionSettings::GetClassTypeRecord());
    Object* earlier = CreateObjectOfType(SceneTestNavMeshSettings::GetClassTypeRecord());
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerNavMeshSettings, earlier));
    // The record gets an instance ID, not a pointer. Its NavMesh slot stays unset while the global
    // table already holds `earlier` there, which is the case under test.
    scene->SetLevelManagerID(kGlobalManagerOcclusionCullingSettings, occlusion->GetInstanceID());

    scene->MakeLevelManagersCurrent();
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings), occlusion);
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerNavMeshSettings), earlier);
    EXPECT_TRUE(scene->IsLevelManager(occlusion));
    EXPECT_FALSE(scene->IsLevelManager(earlier));
    // Slots without a manager still match null.
    EXPECT_TRUE(scene->IsLevelManager(nullptr));

    // The ID is read while the object lives, because the pointer is no longer usable after the
    // destruction; a lookup by ID can then show that the object is gone.
    const int32_t occlusionID = occlusion->GetInstanceID();
    scene->DestroyLevelManagers();
    EXPECT_EQ(FindRegisteredObject(occlusionID), nullptr);
    EXPECT_EQ(scene->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings), 0);
    EXPECT_EQ(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings), nullptr);
    scene->Release();
}
