/*
 * Drives a VRDevice built from a scripted definition through twenty frames over a threaded
 * recording graphics device, then checks the graphics events the script heard. The scripted
 * callbacks append to one vector, which the test reads only after the device is shut down, the
 * graphics client is finished and both objects are gone. The graphics capabilities are global
 * state, so they are replaced before the devices exist and put back after them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"

// The device's frame steps on the main thread while the worker replays what they recorded: the
// graphics events, the eye textures made again every frame and the fences of the drains. The
// worker's events come in the order they were sent, and every drain waits for the worker.
TEST(XRGraphicsEventsConcurrency, GraphicsEventsArriveInCommandOrderWhileEyeTexturesAreMadeAgain)
{
    EnsureAllClassesRegistered();
    Texture::InitializeClass();
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    GpuCapabilities previousCaps = GetGpuCapabilities();
    GetGpuCapabilities() = caps;

    ScriptedVRDevice script;
    script.block.supportedLayouts = 1;
    script.block.eyeTextureSetCount = 2;
    script.block.eyeTextureWidth = 16;
    script.block.eyeTextureHeight = 16;
    script.block.frameSyncMode = 2;
    // Definition also makes this script the current one for the plain C callbacks, so the script
    // is declared outside the block and outlives the device. The block's fields are set first
    // because initialisation copies them.
    QueltVRDeviceDefinition definition = script.Definition("scripted");
    constexpr int kFrames = 20;
    {
        ClientOverTracingDevice gfx(kRecordingGfxDeviceThreadedFlag);
        VRDevice device(&definition);
        SetVRDeviceInterface(&device);
        ASSERT_TRUE(device.Initialise(true));
        for (int frame = 0; frame < kFrames; ++frame)
        {
            device.FrameUpdateBeforeInput();
            device.SetEyeTexturesDirty();
            device.FrameUpdateAfterLateUpdate();
            device.EndOfFrame();
            device.AfterFrame();
        }
        EXPECT_TRUE(device.GetActive());
        device.Shutdown();
        SetVRDeviceInterface(nullptr);
        gfx.Finish();
    }
    GetGpuCapabilities() = previousCaps;

    // One activation, three events for each of 20 frames and two closing events make 63 entries.
    // The three events of a frame carry the same number, counted from 0.
    std::vector<std::pair<int32_t, uint32_t>> expected = {{kVRGraphicsEventActivate, 0u}};
    for (uint32_t frame = 0; frame < kFrames; ++frame)
    {
        expected.emplace_back(kVRGraphicsEventAfterLateUpdate, frame);
        expected.emplace_back(kVRGraphicsEventEndOfFrame, frame);
        expected.emplace_back(kVRGraphicsEventAfterFrame, frame);
    }
    expected.emplace_back(kVRGraphicsEventDeactivate, 0u);
    expected.emplace_back(kVRGraphicsEventShutdown, 0u);
    // A differing count ends the test here, so the loop never indexes past the recorded events.
    ASSERT_EQ(script.graphicsEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(script.graphicsEvents[i], expected[i]) << "event " << i;
}
