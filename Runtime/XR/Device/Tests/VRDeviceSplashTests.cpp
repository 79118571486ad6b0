/*
 * Drives a VRDevice through the life of its splash screen with a clock the test sets by hand and a
 * first-scene load that merely counts its calls. The fixture puts those free functions into an
 * XRSplashServices; they share their state with the tests through two globals that SetUp resets. A
 * test starts the splash, notes the IDs of its objects with Keep, then lets it end through updates
 * or through Shutdown. Keep has to run while the splash still exists, because TearDown finds the
 * objects by those IDs alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Splash/XRSplashScreen.h"

namespace
{
double g_VRSplashTestNow = 0.0;
int g_VRSplashTestLoads = 0;

double VRSplashTestNow()
{
    return g_VRSplashTestNow;
}

AsyncOperation* VRSplashTestLoad(bool)
{
    ++g_VRSplashTestLoads;
    // No operation is handed back, so the splash has to finish without one to wait on.
    return nullptr;
}

void VRSplashTestUnload() {}

// A device over the scripted kind whose pause query answers true, on the object model (the splash
// makes its scene objects there); the objects the splash made are destroyed at the end.
class VRDeviceSplashTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        g_VRSplashTestNow = 0.0;
        g_VRSplashTestLoads = 0;
        m_Services.now = &VRSplashTestNow;
        m_Services.loadFirstScene = &VRSplashTestLoad;
        m_Services.unloadUnusedAssets = &VRSplashTestUnload;
        m_Script.hasPauseQuery = true;
        m_Script.pauseAnswer = true;
        m_Definition = m_Script.Definition("scripted");
        m_Device = std::make_unique<VRDevice>(&m_Definition);
        ASSERT_TRUE(m_Device->Initialise(false));
    }
    void TearDown() override
    {
        // A test may already have shut the device down, so this can be a second Shutdown on the
        // same device.
        m_Device->Shutdown();
        m_Device.reset();
        // By ID: a child goes with its parent.
        for (int32_t id : m_Made)
            if (Object* made = FindRegisteredObject(id))
                DestroyGameObject(*static_cast<GameObject*>(made));
        CameraTest::TearDown();
    }
    void Keep(const XRSplashScreen& splash)
    {
        m_Made.push_back(splash.GetCamera()->GetInstanceID());
        m_Made.push_back(splash.GetRoot()->GetInstanceID());
    }

    XRSplashServices m_Services;
    ScriptedVRDevice m_Script;
    QueltVRDeviceDefinition m_Definition = {};
    std::unique_ptr<VRDevice> m_Device;
    std::vector<int32_t> m_Made;
};
} // namespace

TEST_F(VRDeviceSplashTest, TheSplashIsMadeOnceHoldsThePauseBackAndGoesWhenItFinishes)
{
    EXPECT_TRUE(m_Device->GetShouldPause());
    m_Device->StartSplash(&m_Services);
    XRSplashScreen* splash = m_Device->GetSplash();
    ASSERT_NE(splash, nullptr);
    Keep(*splash);
    m_Device->StartSplash(&m_Services);
    EXPECT_EQ(m_Device->GetSplash(), splash) << "made once";
    EXPECT_FALSE(m_Device->GetShouldPause()) << "no pause while the splash shows";

    // The default splash: 4.5 s without a fade, waiting for the first scene it loads.
    m_Device->UpdateSplash();
    EXPECT_EQ(g_VRSplashTestLoads, 1);
    g_VRSplashTestNow = 4.5;
    // Reaching 4.5 s does not remove the splash in the same update: this call leaves it in place
    // and the next one takes it away.
    m_Device->UpdateSplash();
    EXPECT_NE(m_Device->GetSplash(), nullptr);
    m_Device->UpdateSplash();
    EXPECT_EQ(m_Device->GetSplash(), nullptr);
    EXPECT_TRUE(m_Device->GetShouldPause());
}

TEST_F(VRDeviceSplashTest, ShutdownTakesTheSplashWithIt)
{
    m_Device->StartSplash(&m_Services);
    ASSERT_NE(m_Device->GetSplash(), nullptr);
    Keep(*m_Device->GetSplash());
    m_Device->Shutdown();
    EXPECT_EQ(m_Device->GetSplash(), nullptr);
}
