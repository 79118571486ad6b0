// A camera's notifications reach a compiled script component on its GameObject through the real
// scripting runtime: "OnPreCull" before culling, "OnPreRender", and "OnPostRender" unless the
// render flags leave it out; a disabled script hears none of them. A script's image effect joins
// the camera's effects while the script is enabled. A script with "OnRenderObject" hears it from
// the render manager while it is enabled, in the order the scripts were enabled.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"

namespace
{
class CameraScriptMessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        InstallScriptMessageHandlers();
        Camera::InitializeClass();
        m_GameObject = &m_Scene.MakeGameObject("Camera");
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        ASSERT_NE(m_Camera, nullptr);
        m_Camera->Reset();
        m_GameObject->AppendComponent(*m_Camera);
        m_Probe = &m_Scene.AddScript(*m_GameObject, "CameraNotificationProbe");
        TakeBehaviourLog();
    }

    void TearDown() override { Camera::CleanupClass(); }

    BehaviourTestScene m_Scene;
    GameObject* m_GameObject = nullptr;
    Camera* m_Camera = nullptr;
    MonoBehaviour* m_Probe = nullptr;
};
} // namespace

TEST_F(CameraScriptMessageTest, TheCameraNotificationsReachTheScriptOfItsGameObject)
{
    EXPECT_TRUE(m_Camera->SendPreCull(0));
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull");
    EXPECT_TRUE(m_Camera->SendPreRender());
    m_Camera->SendPostRender(0);
    EXPECT_EQ(TakeBehaviourLog(), "OnPreRender OnPostRender");
    m_Camera->SendPostRender(Camera::kRenderFlagNoPostRenderMessage);
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(CameraScriptMessageTest, ADisabledScriptHearsNothingAndADisabledCameraIsStillAskedOnce)
{
    m_Probe->SetEnabled(false);
    EXPECT_TRUE(m_Camera->SendPreCull(0));
    EXPECT_EQ(TakeBehaviourLog(), "");

    m_Probe->SetEnabled(true);
    m_Camera->SetEnabled(false);
    // The script hears OnPreCull before the camera is found disabled.
    EXPECT_FALSE(m_Camera->SendPreCull(0));
    EXPECT_EQ(TakeBehaviourLog(), "OnPreCull");
}

TEST_F(CameraScriptMessageTest, AScriptWithAnImageEffectJoinsTheCamerasEffectsWhileItIsEnabled)
{
    EXPECT_FALSE(m_Camera->HasImageFilters());
    MonoBehaviour& effect = m_Scene.AddScript(*m_GameObject, "RenderHookProbe");
    EXPECT_TRUE(m_Camera->HasImageFilters());
    effect.SetEnabled(false);
    EXPECT_FALSE(m_Camera->HasImageFilters());
    effect.SetEnabled(true);
    EXPECT_TRUE(m_Camera->HasImageFilters());
    TakeBehaviourLog();
}

TEST_F(CameraScriptMessageTest, ReRegisteringImageEffectsOnLoadKeepsOneEntryPerScript)
{
    MonoBehaviour& effect = m_Scene.AddScript(*m_GameObject, "RenderHookProbe");
    ASSERT_TRUE(m_Camera->HasImageFilters());
    // A load that asks the scripts to register their effects again, twice over.
    m_Camera->ApplyLoadedState(4);
    m_Camera->ApplyLoadedState(5);
    // One removal takes the script's effect out: no second copy is left behind for a script
    // that no longer renders.
    effect.SetEnabled(false);
    EXPECT_FALSE(m_Camera->HasImageFilters());
    TakeBehaviourLog();
}

TEST_F(CameraScriptMessageTest, ScriptsWithOnRenderObjectHearItFromTheRenderManagerWhileEnabled)
{
    CreateRenderManager();
    RenderManager& manager = *GetRenderManager();
    // The camera notification probe has no OnRenderObject: it never joins the list.
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeBehaviourLog(), "");

    GameObject& other = m_Scene.MakeGameObject("Other");
    MonoBehaviour& echo = m_Scene.AddScript(other, "RenderObjectEchoProbe");
    MonoBehaviour& hook = m_Scene.AddScript(*m_GameObject, "RenderHookProbe");
    TakeBehaviourLog();
    // In the order the scripts were enabled; the Start step comes before a script's first call.
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeBehaviourLog(), "OnRenderObject echo Start OnRenderObject");
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeBehaviourLog(), "OnRenderObject echo OnRenderObject");

    echo.SetEnabled(false);
    hook.SetEnabled(false);
    TakeBehaviourLog();
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeBehaviourLog(), "");
    // Enabled again in the other order: the walk follows it.
    hook.SetEnabled(true);
    echo.SetEnabled(true);
    TakeBehaviourLog();
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeBehaviourLog(), "OnRenderObject OnRenderObject echo");

    // A destroyed script leaves the list with its node.
    DestroyObject(&other);
    TakeBehaviourLog();
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeBehaviourLog(), "OnRenderObject");
}
