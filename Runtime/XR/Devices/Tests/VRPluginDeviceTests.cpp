#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <string>

#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Tests/TestPaths.h"

namespace
{
using VRTestPluginSetAnswers = void (*)(bool initialize, bool present);
using VRTestPluginRegisterAgain = void (*)(PluginInterfaceRegistry* registry);

const std::string kHostileName(64, 'G');

// The test plug-in opened and registered as the plug-in loader does; its definitions go into the
// registry of enabled names.
class VRPluginDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Library = FindOrLoadDynamicLibrary(TestProgramPath("libQueltVRTestPlugin.so").c_str());
        ASSERT_NE(m_Library, nullptr) << dlerror();
        m_SetAnswers = reinterpret_cast<VRTestPluginSetAnswers>(dlsym(m_Library, "QueltVRTestPluginSetAnswers"));
        m_RegisterAgain = reinterpret_cast<VRTestPluginRegisterAgain>(dlsym(m_Library, "QueltVRTestPluginRegisterAgain"));
        ASSERT_NE(m_SetAnswers, nullptr);
        ASSERT_NE(m_RegisterAgain, nullptr);
        m_SetAnswers(true, true);
        // The loader calls QueltPluginLoad once per library; later tests register again.
        RegisterNativePluginEntryPoints(m_Library);
        m_RegisterAgain(GetPluginInterfaceRegistry());
        RegisterBuiltinDevices();
    }
    void TearDown() override
    {
        m_Manager.UnloadDevice();
        if (m_SetAnswers != nullptr)
            m_SetAnswers(true, true);
    }

    ScopedEnabledVRDevices m_Enabled {"PluginHMD", "split", kHostileName.c_str()};
    void* m_Library = nullptr;
    VRTestPluginSetAnswers m_SetAnswers = nullptr;
    VRTestPluginRegisterAgain m_RegisterAgain = nullptr;
    VRDeviceManager m_Manager;
};
} // namespace

TEST_F(VRPluginDeviceTest, APluginsDevicesRegisterThroughTheInterfaceRegistry)
{
    const QueltVRDeviceDefinition* hmd = GetVRDeviceRegistry().FindDeviceDefinition("PluginHMD");
    ASSERT_NE(hmd, nullptr);
    EXPECT_EQ(QueltVRDefinitionText(hmd->displayName), "Plug-in HMD");
    // The hostile name fills its 64 bytes; it is its own key, not run on into the display name.
    EXPECT_NE(GetVRDeviceRegistry().FindDeviceDefinition(kHostileName), nullptr);

    m_Manager.CreateDevice(VRTestNames({"PluginHMD"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(m_Manager.GetDevice()->GetModel(), core::string("Plugin HMD"));
    EXPECT_FLOAT_EQ(m_Manager.GetDevice()->GetFieldOfView(), 100.0f);
}

TEST_F(VRPluginDeviceTest, APluginDeviceThatFailsToInitialiseFallsThroughToTheNextName)
{
    m_SetAnswers(false, true);
    m_Manager.CreateDevice(VRTestNames({"PluginHMD", "split"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(m_Manager.GetDevice()->GetFamily(), core::string("split"));
}

TEST_F(VRPluginDeviceTest, AnAbsentPluginDeviceStaysInactive)
{
    m_SetAnswers(true, false);
    m_Manager.CreateDevice(VRTestNames({"PluginHMD"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_FALSE(m_Manager.GetDevice()->GetActive());
    EXPECT_FALSE(m_Manager.GetDevice()->GetPresent());
    EXPECT_FLOAT_EQ(m_Manager.GetDevice()->GetRefreshRate(), 0.0f);
}

TEST_F(VRPluginDeviceTest, AHostileDeviceLeavesAValidDevice)
{
    m_Manager.CreateDevice(VRTestNames({kHostileName.c_str()}), true);
    VRDevice* device = m_Manager.GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::string(device->GetFamily().c_str()), kHostileName);
    EXPECT_EQ(std::string(device->GetModel().c_str()), std::string(64, 'M'));
    // A NaN scale increment gives the smallest scale, not NaN.
    EXPECT_FLOAT_EQ(device->GetEyeTextureResolutionScale(), 0.01f);
    // A negative height and a count of 100000 sets make no eye textures: the device is inactive.
    EXPECT_FALSE(device->GetActive());
    EXPECT_EQ(device->GetEyeTexture(0), nullptr);
    EXPECT_GE(device->GetEyeTextureWidth(), 0);
    EXPECT_GE(device->GetEyeTextureHeight(), 0);

    // Its frame steps and settings still run without harm.
    device->FrameUpdateBeforeInput();
    device->FrameUpdateAfterLateUpdate();
    device->EndOfFrame();
    device->AfterFrame();
    device->SetRenderViewportScale(std::nanf(""));
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 0.0f);
    device->SetOcclusionMaskScale(std::nanf(""));
    EXPECT_FLOAT_EQ(device->GetOcclusionMaskScale(), 1.0f);
}
