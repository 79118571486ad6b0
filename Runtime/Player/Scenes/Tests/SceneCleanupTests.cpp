#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/Scenes/SceneCleanup.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"
#include "Runtime/Player/Startup/GfxDeviceServices.h"
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"

namespace
{
// Every step the clean-ups took, in order.
std::vector<std::string> g_SceneCleanupSteps;
// Looked up when the device is told that scene objects go: whether it was still alive then.
int32_t g_SceneCleanupWatchedID = 0;

class SceneCleanupDevice : public GfxDeviceServices
{
public:
    void BeforeSceneObjectsDestroyed() override
    {
        // The lookup happens during the call, so the recorded text shows whether destruction had
        // already begun for the watched object. The test sets the ID before it starts the
        // clean-up.
        g_SceneCleanupSteps.push_back(FindRegisteredObject(g_SceneCleanupWatchedID) != nullptr ? "device: watched alive"
                                                                                              : "device: watched gone");
    }
    void InvalidateState() override { g_SceneCleanupSteps.push_back("device: invalidate"); }
};

class SceneCleanupRuntime : public ManagedRuntimeServices
{
public:
    void CollectGarbage(int32_t generation) override
    {
        g_SceneCleanupSteps.push_back("collect " + std::to_string(generation));
    }
    // The clean-up after a load asks for a collection of the highest generation, so this value is
    // what makes the expected step read "collect 2".
    int32_t GetMaxGeneration() const override { return 2; }
};

void SceneCleanupHeardDestroyed()
{
    g_SceneCleanupSteps.push_back("objects destroyed");
}
void SceneCleanupHeardUnloaded(int32_t)
{
    g_SceneCleanupSteps.push_back("scene unloaded");
}
void SceneCleanupHeardAfterLoad()
{
    g_SceneCleanupSteps.push_back("after load");
}
void SceneCleanupReleaseTextures(int32_t frames)
{
    // The argument is recorded too, so the test can tell a release with 0 frames from one that
    // spares recently used textures.
    g_SceneCleanupSteps.push_back("release textures " + std::to_string(frames));
}
void SceneCleanupUpdateCulling()
{
    g_SceneCleanupSteps.push_back("culling");
}

class SceneCleanupTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        g_SceneCleanupSteps.clear();
        g_SceneCleanupWatchedID = 0;
        // The setters get the addresses of fixture members, and the function pointers in
        // m_Services are filled in before that object is installed.
        SetGfxDeviceServices(&m_Device);
        SetManagedRuntimeServices(&m_Runtime);
        m_Services.m_ReleaseUnusedTemporaryRenderTextures = &SceneCleanupReleaseTextures;
        m_Services.m_UpdateCullingSceneAndLights = &SceneCleanupUpdateCulling;
        SetSceneLoadingServices(&m_Services);
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.objectsDestroyed.Register(&SceneCleanupHeardDestroyed);
        callbacks.sceneUnloaded.Register(&SceneCleanupHeardUnloaded);
        callbacks.afterLoad.Register(&SceneCleanupHeardAfterLoad);
    }

    void TearDown() override
    {
        CallbackRegistry& callbacks = GetCallbackRegistry();
        callbacks.objectsDestroyed.Unregister(&SceneCleanupHeardDestroyed);
        callbacks.sceneUnloaded.Unregister(&SceneCleanupHeardUnloaded);
        callbacks.afterLoad.Unregister(&SceneCleanupHeardAfterLoad);
        // The services were given as addresses of this fixture's members, so all three are reset
        // to null while the members still exist.
        SetSceneLoadingServices(nullptr);
        SetManagedRuntimeServices(nullptr);
        SetGfxDeviceServices(nullptr);
        SceneFixture::TearDown();
    }

    static void Keep(GameObject& gameObject)
    {
        // The mask has the bit at its place in the whole flag word, while SetHideFlags takes the
        // hide flags already shifted down, so the mask is shifted by the same amount: with a shift
        // of 4, 0x40 would become 0x4. The OR keeps flags that are already set, and the Object::
        // prefix calls the base version directly.
        gameObject.Object::SetHideFlags(gameObject.GetHideFlags() | (kKeepAcrossSceneUnloadBit >> Object::kHideFlagsShift));
    }

    SceneCleanupDevice m_Device;
    SceneCleanupRuntime m_Runtime;
    SceneLoadingServices m_Services;
};
} // namespace

TEST_F(SceneCleanupTest, SceneObjectsGoExceptKeptOnesAndTheTimeIsPrinted)
{
    Scenes().EnsureInitialScene();
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", &root);
    GameObject& loose = MakeGameObject("Loose");
    GameObject& kept = MakeGameObject("Kept");
    Keep(kept);
    const int32_t rootID = root.GetInstanceID();
    const int32_t childID = child.GetInstanceID();
    const int32_t looseID = loose.GetInstanceID();
    const int32_t keptID = kept.GetInstanceID();
    // The transform's ID is followed as well, to show that components go together with their
    // GameObject.
    const int32_t transformID = root.GetTransform()->GetInstanceID();
    g_SceneCleanupWatchedID = rootID;

    ConsoleCapture console;
    UnloadSceneObjects();
    for (const int32_t id : {rootID, childID, looseID, transformID})
        EXPECT_EQ(FindRegisteredObject(id), nullptr);
    EXPECT_NE(FindRegisteredObject(keptID), nullptr);
    // The device first, the scenes after the objects, the listeners last.
    EXPECT_EQ(g_SceneCleanupSteps,
        (std::vector<std::string>{"device: watched alive", "scene unloaded", "objects destroyed"}));
    // Even the only loaded scene goes here, whereas the manager's UnloadScene refuses to remove
    // the last one.
    EXPECT_EQ(Scenes().GetSceneCount(), 0);
    EXPECT_EQ(Scenes().GetActiveScene(), nullptr);
    const std::string text = console.Text();
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(text.rfind("UnloadTime: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 4), " ms\n");
}

TEST_F(SceneCleanupTest, AListOfObjectsIsDestroyedWithoutTimingOrTouchingTheScenes)
{
    Scenes().EnsureInitialScene();
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", &root);
    GameObject& other = MakeGameObject("Other");
    const int32_t childID = child.GetInstanceID();
    dynamic_array<int32_t> list(kMemTempAlloc);
    list.push_back(childID);
    // Neither 0 nor an ID without an object may stop the run or count as an error; the child ahead
    // of them is the one real entry.
    list.push_back(0);
    list.push_back(-123456);

    ConsoleCapture console;
    DestroyObjectList(list);
    EXPECT_EQ(FindRegisteredObject(childID), nullptr);
    EXPECT_NE(FindGameObject("Root"), nullptr);
    EXPECT_NE(FindGameObject("Other"), nullptr);
    // The parent stays alive, so its child list must have dropped the destroyed child.
    EXPECT_TRUE(root.GetTransform()->GetChildren().empty());
    // The listeners are called once for the whole list, and there is no device or scene step.
    EXPECT_EQ(g_SceneCleanupSteps, (std::vector<std::string>{"objects destroyed"}));
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(Scenes().GetSceneCount(), 1);
    (void)other;
}

TEST_F(SceneCleanupTest, TheAfterLoadCleanUpRunsItsStepsInOrderAndForgetsLoggedOnceMessages)
{
    // A text of its own on every run: a repeated run must not find the last run's remembered one.
    static int s_SceneCleanupLogOnceRun = 0;
    const core::string message((std::string("scene clean-up once ") + std::to_string(++s_SceneCleanupLogOnceRun)).c_str());
    {
        LogCapture capture;
        LogOnce(message, 0, 0);
        // The second call with the same arguments must be swallowed, which shows that the message
        // is remembered before the clean-up runs.
        LogOnce(message, 0, 0);
        EXPECT_EQ(capture.CountContaining("scene clean-up once"), 1u);
    }
    CleanupAfterSceneLoad();
    EXPECT_EQ(g_SceneCleanupSteps, (std::vector<std::string>{"after load", "release textures 0", "device: invalidate",
                                       "collect 2", "culling"}));
    // A new capture starts empty, so the count of 1 comes from the call below alone: the clean-up
    // has forgotten the message and it is logged again.
    LogCapture capture;
    LogOnce(message, 0, 0);
    EXPECT_EQ(capture.CountContaining("scene clean-up once"), 1u);
}
