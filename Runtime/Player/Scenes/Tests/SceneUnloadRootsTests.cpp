// The scene manager's unload-roots hook against the real unloading of unused assets.
#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

using SceneUnloadRoots = SceneFixture;

TEST_F(SceneUnloadRoots, ALoadedScenesManagersSurviveTheUnloadAndOnesNoSceneNamesDoNot)
{
    SceneRecord* active = Scenes().CreateScene();
    SceneRecord* loaded = Scenes().CreateScene();
    SceneRecord* merged = Scenes().CreateScene();
    ASSERT_TRUE(Scenes().SetActiveScene(active));
    // The merged-away scene lets go of one manager before it goes, so only the unload can take it.
    const int32_t orphanID = merged->GetLevelManagerID(kGlobalManagerNavMeshSettings);
    ASSERT_NE(orphanID, 0);
    merged->SetLevelManagerID(kGlobalManagerNavMeshSettings, 0);
    Scenes().MergeScenes(merged, active);
    ASSERT_EQ(Scenes().GetSceneCount(), 2);
    ASSERT_NE(FindRegisteredObject(orphanID), nullptr);
    // The loaded scene is not active, so its managers are in no global manager slot (the lightmap
    // settings' share of this runs where rendering is linked).
    const int32_t keptIDs[] = {loaded->GetLevelManagerID(kGlobalManagerOcclusionCullingSettings),
        loaded->GetLevelManagerID(kGlobalManagerNavMeshSettings)};

    UnloadUnusedAssets(false);
    for (const int32_t id : keptIDs)
    {
        SCOPED_TRACE(id);
        EXPECT_NE(FindRegisteredObject(id), nullptr);
    }
    EXPECT_EQ(FindRegisteredObject(orphanID), nullptr);
}
