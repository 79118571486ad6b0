// The Scene bindings against the scene manager: handle 0 and a handle whose scene was unloaded
// answer as no scene, a created scene answers its state, and reading roots through an unknown
// handle or into something that is no list writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"

namespace
{
template<class Function>
Function* SceneBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterSceneBindings,
        std::string("QueltEngine.SceneManagement.Scene::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

class SceneBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        if (GetNativeSceneManager() == nullptr)
        {
            CreateNativeSceneManager();
            m_MadeManager = true;
        }
    }

    void TearDown() override
    {
        if (m_MadeManager)
            DestroyNativeSceneManager();
    }

    bool m_MadeManager = false;
};

TEST_F(SceneBindingsTest, NoSceneAndAnUnloadedScenesHandleAnswerAsNoScene)
{
    auto isValid = SceneBinding<bool(int32_t)>("IsValidInternal");
    auto state = SceneBinding<int32_t(int32_t)>("GetLoadingStateInternal");
    auto isLoaded = SceneBinding<bool(int32_t)>("GetIsLoadedInternal");
    auto buildIndex = SceneBinding<int32_t(int32_t)>("GetBuildIndexInternal");
    auto rootCount = SceneBinding<int32_t(int32_t)>("GetRootCountInternal");
    auto isDirty = SceneBinding<bool(int32_t)>("GetIsDirtyInternal");
    auto roots = SceneBinding<void(int32_t, ScriptingObjectPtr)>("GetRootGameObjectsInternal");

    EXPECT_FALSE(isValid(0));
    EXPECT_EQ(state(0), 0);
    EXPECT_EQ(buildIndex(0), -1);

    NativeSceneManager& manager = *GetNativeSceneManager();
    SceneRecord* kept = manager.CreateScene();
    SceneRecord* created = manager.CreateScene();
    const int32_t handle = created->GetHandle();
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(isValid(handle));
    EXPECT_TRUE(isLoaded(handle));
    EXPECT_EQ(state(handle), 2);
    EXPECT_EQ(buildIndex(handle), -1);
    EXPECT_EQ(rootCount(handle), 0);
    EXPECT_FALSE(isDirty(handle));
    // Something that is no list (here none at all) is left alone, also for a live scene.
    roots(handle, nullptr);

    ASSERT_TRUE(manager.UnloadScene(created));
    EXPECT_FALSE(isValid(handle));
    EXPECT_FALSE(isLoaded(handle));
    EXPECT_EQ(state(handle), 0);
    EXPECT_EQ(rootCount(handle), 0);
    roots(handle, nullptr);
    // The last loaded scene cannot be unloaded: its managers (made when a filled manager table
    // names their classes) are destroyed here and the scene taken off the list.
    kept->DestroyLevelManagers();
    manager.RemoveScene(kept);
}
} // namespace
