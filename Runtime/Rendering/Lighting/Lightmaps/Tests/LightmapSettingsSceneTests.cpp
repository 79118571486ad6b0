// The real lightmap settings as a scene's level manager: every new scene makes its own, the active
// scene's answers GetLightmapSettings, a loaded level brings the one it stores, and the unload of
// unused assets keeps the settings of a scene that is loaded but not active.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using LightmapSettingsScene = SceneFixture;

TEST_F(LightmapSettingsScene, EveryNewSceneMakesItsOwnAndTheActiveOnesAnswers)
{
    SceneRecord* active = Scenes().CreateScene();
    SceneRecord* other = Scenes().CreateScene();
    ASSERT_TRUE(Scenes().SetActiveScene(active));
    Object* mine = active->GetLevelGameManager(kGlobalManagerLightmapSettings);
    Object* theirs = other->GetLevelGameManager(kGlobalManagerLightmapSettings);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(mine->IsDerivedFrom(*LightmapSettings::GetClassTypeRecord()));
    EXPECT_STREQ(mine->GetName(), "LightmapSettings");
    EXPECT_EQ(GetLightmapSettings(), mine);
    ASSERT_TRUE(Scenes().SetActiveScene(other));
    EXPECT_EQ(GetLightmapSettings(), theirs);

    // The scene that is not active keeps its settings through the unload of unused assets.
    const int32_t kept = active->GetLevelManagerID(kGlobalManagerLightmapSettings);
    UnloadUnusedAssets(false);
    EXPECT_NE(FindRegisteredObject(kept), nullptr);
}

TEST_F(LightmapSettingsScene, ALoadedLevelBringsTheSettingsItStores)
{
    // A level holding only its lightmap settings: the non-directional mode and two entries, which a
    // default made for the scene would not have.
    SerializedFileFixture fixture;
    auto* stored = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    stored->Reset();
    stored->SetLightmapsMode(kLightmapsModeNonDirectional);
    const LightmapData entries[2] = {{0, 0, 0}, {0, 0, 0}};
    stored->SetLightmaps(entries, 2);
    fixture.MapReference(stored->GetInstanceID(), 0, 1);
    fixture.AddObject(*stored, 1);
    const std::string level = WriteScratchFile("lit", WriteSerializedFile(fixture));
    DestroyObjectInstance(stored);

    LoadScene(core::string("Assets/Lit.quelt"), core::string(level.c_str()), core::string(), GUID(), 0, kSceneLoadFirstScene);
    SceneRecord* scene = Scenes().GetActiveScene();
    ASSERT_NE(scene, nullptr);
    const LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(scene->GetLevelGameManager(kGlobalManagerLightmapSettings), settings);
    EXPECT_EQ(settings->GetLightmapsMode(), kLightmapsModeNonDirectional);
    EXPECT_EQ(settings->GetLightmaps().size(), 2u);
}
