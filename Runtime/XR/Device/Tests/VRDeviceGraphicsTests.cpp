#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Context/VREyeTextureServicesGLES.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"
#include "Runtime/XR/Device/VRNativeEyeTextures.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"

namespace
{
// Fences numbered from 1, as a real device numbers them, so a wait names the fence it waits for.
class VRFenceTracingDevice : public TracingGfxDevice
{
public:
    explicit VRFenceTracingDevice(GfxDeviceRenderer renderer) : TracingGfxDevice(renderer) {}
    uint32_t InsertCPUFence() override
    {
        TracingGfxDevice::InsertCPUFence();
        return ++m_LastFence;
    }

private:
    uint32_t m_LastFence = 0;
};

// A published device over the scripted kind on the tracing device, which executes the commands
// itself (no worker), so graphics events come back at once and in order.
class VRDeviceGraphicsTest : public ::testing::Test
{
protected:
    explicit VRDeviceGraphicsTest(GfxDeviceRenderer renderer = kGfxRendererOpenGLCore) : m_Gfx(renderer) {}
    void SetUp() override
    {
        m_PreviousGfx = GetGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Gfx);
        SetExecutingGfxDevice(&m_Gfx);
        EnsureAllClassesRegistered();
        Texture::InitializeClass();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Gfx.SetCaps(caps);
        m_Definition = m_Script.Definition("scripted");
        m_Device = new VRDevice(&m_Definition);
        SetVRDeviceInterface(m_Device);
    }
    void TearDown() override
    {
        m_Device->Shutdown();
        SetVRDeviceInterface(nullptr);
        delete m_Device;
        SetExecutingGfxDevice(m_PreviousExecuting);
        SetGfxDevice(m_PreviousGfx);
    }

    /// The device calls of the XR flow, "Name(arguments)", oldest first.
    std::vector<std::string> FlowCalls()
    {
        return NamedCalls({"IssueVRDeviceEvent", "InsertCPUFence", "WaitOnCPUFence", "FinishRendering", "Flush"}, true);
    }
    /// The calls of the named slots, with their arguments or by name alone.
    std::vector<std::string> NamedCalls(const std::set<std::string>& names, bool withArguments)
    {
        std::vector<std::string> calls;
        for (const TracedGfxCall& call : m_Gfx.GetTrace().GetCalls())
            if (names.count(call.name) != 0)
                calls.push_back(withArguments ? std::string(call.name) + "(" + call.arguments + ")" : std::string(call.name));
        return calls;
    }
    void ClearRecords()
    {
        m_Gfx.GetTrace().Clear();
        m_Script.events.clear();
        m_Script.graphicsEvents.clear();
    }

    VRFenceTracingDevice m_Gfx;
    GfxDevice* m_PreviousGfx = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    ScriptedVRDevice m_Script;
    QueltVRDeviceDefinition m_Definition = {};
    VRDevice* m_Device = nullptr;
};

using GraphicsEvents = std::vector<std::pair<int32_t, uint32_t>>;
} // namespace

TEST_F(VRDeviceGraphicsTest, ActivationSendsItsGraphicsEventThenDrainsTheGraphicsThread)
{
    ASSERT_TRUE(m_Device->Initialise(true));
    EXPECT_EQ(FlowCalls(), (std::vector<std::string>{"IssueVRDeviceEvent(4, 0)", "InsertCPUFence()", "WaitOnCPUFence(1)"}));
    EXPECT_EQ(m_Script.graphicsEvents, (GraphicsEvents{{kVRGraphicsEventActivate, 0u}}));
    // Event 2 tells the device that the graphics thread is idle: after the wait.
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventGraphicsThreadIdle, kVRDeviceEventActivated}));
}

namespace
{
std::vector<int> s_PluginQueries;
bool PluginAnswersTrueToSixteen(int query)
{
    s_PluginQueries.push_back(query);
    return query == 16;
}
bool PluginAnswersFalse(int query)
{
    s_PluginQueries.push_back(query);
    return false;
}
bool PluginAnswersTrueToOthers(int query)
{
    s_PluginQueries.push_back(query);
    return query != 16;
}
} // namespace

// Each activation asks the native plug-ins (any true answer counts) whether double-wide eye
// textures keep their exact width; the device's own request flags stay as they were.
TEST_F(VRDeviceGraphicsTest, ActivationAsksTheNativePluginsWhetherDoubleWideEyeTexturesKeepTheirWidth)
{
    struct Row
    {
        const char* what;
        std::vector<QueltRenderingExtQueryFunction> plugins;
        bool exactWidth;
    };
    const Row rows[] = {
        {"no plug-in", {}, false},
        {"a plug-in that answers false", {&PluginAnswersFalse}, false},
        {"one of two plug-ins answers true", {&PluginAnswersFalse, &PluginAnswersTrueToSixteen}, true},
        {"a plug-in that answers true only to other queries", {&PluginAnswersTrueToOthers}, false},
    };
    ASSERT_TRUE(m_Device->Initialise(false));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ClearPluginCallbacks();
        for (QueltRenderingExtQueryFunction query : row.plugins)
            AddPluginCallbacks(nullptr, nullptr, query);
        s_PluginQueries.clear();
        m_Device->GetCallbacks().eyeTextureRequestFlags = kVREyeTextureDeviceNotSRGB;
        m_Device->SetEnabled(true);
        EXPECT_TRUE(m_Device->GetActive());
        const int32_t flags = m_Device->GetCallbacks().eyeTextureRequestFlags;
        EXPECT_EQ((flags & kVREyeTextureNoDoubleWideRounding) != 0, row.exactWidth);
        EXPECT_EQ(flags & ~kVREyeTextureNoDoubleWideRounding, kVREyeTextureDeviceNotSRGB);
        EXPECT_EQ(s_PluginQueries, std::vector<int>(row.plugins.size(), 16)) << "every plug-in is asked";
        m_Device->SetEnabled(false);
    }
    ClearPluginCallbacks();
}

TEST_F(VRDeviceGraphicsTest, AFrameReachesTheGraphicsThreadInCommandOrder)
{
    m_Script.block.frameSyncMode = 2;
    ASSERT_TRUE(m_Device->Initialise(true));
    ClearRecords();
    m_Device->FrameUpdateBeforeInput();
    m_Device->FrameUpdateAfterLateUpdate();
    m_Device->EndOfFrame();
    m_Device->AfterFrame();
    EXPECT_EQ(FlowCalls(), (std::vector<std::string>{"IssueVRDeviceEvent(0, 0)", "IssueVRDeviceEvent(2, 0)",
                               "IssueVRDeviceEvent(3, 0)", "InsertCPUFence()"}));
    EXPECT_EQ(m_Script.graphicsEvents, (GraphicsEvents{{kVRGraphicsEventAfterLateUpdate, 0u},
                                           {kVRGraphicsEventEndOfFrame, 0u}, {kVRGraphicsEventAfterFrame, 0u}}));
    // The fence of the frame's end is waited for after the next frame's LateUpdate, not earlier,
    // and the next frame's events carry the counted frame.
    ClearRecords();
    m_Device->FrameUpdateBeforeInput();
    EXPECT_TRUE(FlowCalls().empty());
    m_Device->FrameUpdateAfterLateUpdate();
    EXPECT_EQ(FlowCalls(), (std::vector<std::string>{"WaitOnCPUFence(2)", "IssueVRDeviceEvent(0, 1)"}));
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventFrameBegin, kVRDeviceEventGraphicsThreadIdle,
                                         kVRDeviceEventAfterLateUpdate, kVRDeviceEventAfterFrameUpdate}));
}

TEST_F(VRDeviceGraphicsTest, SyncModeOneDrainsBetweenTheEndOfFrameEvents)
{
    m_Script.block.frameSyncMode = 1;
    ASSERT_TRUE(m_Device->Initialise(true));
    ClearRecords();
    m_Device->EndOfFrame();
    EXPECT_EQ(FlowCalls(),
        (std::vector<std::string>{"IssueVRDeviceEvent(2, 0)", "InsertCPUFence()", "WaitOnCPUFence(2)"}));
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventGraphicsThreadIdle, kVRDeviceEventEndOfFrame}));
}

TEST_F(VRDeviceGraphicsTest, DeactivationAndShutdownDrainBeforeTheirDeviceEvents)
{
    ASSERT_TRUE(m_Device->Initialise(true));
    ClearRecords();
    m_Device->Shutdown();
    EXPECT_EQ(FlowCalls(), (std::vector<std::string>{"IssueVRDeviceEvent(5, 0)", "InsertCPUFence()",
                               "WaitOnCPUFence(2)", "IssueVRDeviceEvent(9, 0)", "InsertCPUFence()",
                               "WaitOnCPUFence(3)"}));
    EXPECT_EQ(m_Script.EventCodes(), (std::vector<int32_t>{kVRDeviceEventGraphicsThreadIdle, kVRDeviceEventDeactivated,
                                         kVRDeviceEventGraphicsThreadIdle, kVRDeviceEventShutdown}));
    EXPECT_FALSE(m_Device->GetActive());
}

TEST_F(VRDeviceGraphicsTest, EyeTexturesAreMadeAfterActivationsDrainAndReleasedAndMadeAgainBetweenDrains)
{
    m_Script.block.supportedLayouts = 1;
    m_Script.block.eyeTextureSetCount = 1;
    m_Script.block.eyeTextureWidth = 64;
    m_Script.block.eyeTextureHeight = 48;
    ASSERT_TRUE(m_Device->Initialise(true));
    ASSERT_TRUE(m_Device->GetActive());
    RenderTexture* left = m_Device->GetEyeTexture(0);
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->GetName(), "RTDeviceEyeTextureLeft0");
    EXPECT_EQ(left->GetWidth(), 64);
    EXPECT_STREQ(m_Device->GetEyeTexture(1)->GetName(), "RTDeviceEyeTextureRight0");

    const std::set<std::string> kSteps = {"CreateRenderColorSurface", "DestroyRenderSurface", "InsertCPUFence", "WaitOnCPUFence"};
    // Made after the activation's drain, then drained again before anything may draw into them.
    std::vector<std::string> steps = NamedCalls(kSteps, false);
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps.back(), "WaitOnCPUFence");
    EXPECT_EQ(steps[steps.size() - 3], "CreateRenderColorSurface");

    // A rebuild drains before the first surface goes and after the last one is made.
    ClearRecords();
    m_Device->SetEyeTexturesDirty();
    m_Device->FrameUpdateAfterLateUpdate();
    steps = NamedCalls(kSteps, false);
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(steps[0], "InsertCPUFence");
    EXPECT_EQ(steps[1], "WaitOnCPUFence");
    EXPECT_EQ(steps[2], "DestroyRenderSurface");
    EXPECT_EQ(steps.back(), "WaitOnCPUFence");
    EXPECT_FALSE(m_Device->GetEyeTexturesDirty());
    EXPECT_NE(m_Device->GetEyeTexture(0), nullptr);

    // Deactivation drains before it releases them.
    ClearRecords();
    m_Device->SetEnabled(false);
    steps = NamedCalls(kSteps, false);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "InsertCPUFence");
    EXPECT_EQ(steps[1], "WaitOnCPUFence");
    EXPECT_EQ(steps[2], "DestroyRenderSurface");
    EXPECT_EQ(m_Device->GetEyeTexture(0), nullptr);
}

TEST_F(VRDeviceGraphicsTest, AScaleTheTexturesCannotBeMadeAtIsRefusedWithAWarning)
{
    m_Script.block.supportedLayouts = 1;
    m_Script.block.eyeTextureSetCount = 1;
    m_Script.block.eyeTextureWidth = 8192;
    m_Script.block.eyeTextureHeight = 8192;
    ASSERT_TRUE(m_Device->Initialise(true));
    ASSERT_NE(m_Device->GetEyeTexture(0), nullptr);
    LogCapture log;
    m_Device->SetEyeTextureResolutionScale(10.0f); // 81920 a side: more than the device makes
    EXPECT_FLOAT_EQ(m_Device->GetEyeTextureResolutionScale(), 1.0f);
    EXPECT_TRUE(log.Contains("The Requested Render Scale: 10.000000, is too large. Not enough memory to allocate Eye "
                             "Textures. VRSettings.renderScale reverted to 1.000000."));
}

TEST_F(VRDeviceGraphicsTest, EndingAnEyeRunsTheDevicesEndOfEyeHookThenItsGraphicsEvent)
{
    ASSERT_TRUE(m_Device->Initialise(true));
    ClearRecords();
    m_Device->EndEyeRendering(1);
    EXPECT_EQ(NamedCalls({"EndStereoEye", "IssueVRDeviceEvent"}, true),
        (std::vector<std::string>{"EndStereoEye(1)", "IssueVRDeviceEvent(1, 1)"}));
    EXPECT_EQ(m_Device->GetCurrentEye(), -1);
}

// Shutting down drops the pooled temporaries earlier frames left waiting; this frame's stay.
TEST_F(VRDeviceGraphicsTest, ShutdownReleasesThePooledTemporariesThisFrameDidNotUse)
{
    const bool hadPool = GetTempRenderTexturePool() != nullptr;
    CreateTempRenderTexturePool();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    ASSERT_TRUE(m_Device->Initialise(true));
    RenderTextureDescriptor desc;
    desc.width = 16;
    desc.height = 16;
    desc.colorFormat = 0;
    desc.depthFormat = 0;
    RenderTexture* earlier = pool.GetTempBuffer(desc);
    ASSERT_NE(earlier, nullptr);
    const int32_t earlierID = earlier->GetInstanceID();
    pool.ReleaseTempBuffer(earlier);
    pool.ReleaseUnused(15);
    desc.width = 32;
    RenderTexture* current = pool.GetTempBuffer(desc);
    const int32_t currentID = current->GetInstanceID();
    pool.ReleaseTempBuffer(current);
    m_Device->Shutdown();
    EXPECT_EQ(FindRegisteredObject(earlierID), nullptr);
    EXPECT_NE(FindRegisteredObject(currentID), nullptr);
    pool.DestroyAll();
    if (!hadPool)
        DestroyTempRenderTexturePool();
}

TEST_F(VRDeviceGraphicsTest, PauseReachesBothThreads)
{
    ASSERT_TRUE(m_Device->Initialise(true));
    ClearRecords();
    m_Device->SetPaused(true);
    EXPECT_EQ(m_Script.graphicsEvents, (GraphicsEvents{{kVRGraphicsEventPaused, 1u}}));
    EXPECT_EQ(m_Script.events, (GraphicsEvents{{kVRDeviceEventPaused, 1u}}));
}

namespace
{
class VRDeviceVulkanGraphicsTest : public VRDeviceGraphicsTest
{
protected:
    VRDeviceVulkanGraphicsTest() : VRDeviceGraphicsTest(kGfxRendererVulkan) {}
};
} // namespace

TEST_F(VRDeviceVulkanGraphicsTest, TheHandOffModeFinishesOrFlushesBeforeTheDeviceSubmits)
{
    struct Row
    {
        int32_t handOff;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {1, {"IssueVRDeviceEvent(2, 0)", "FinishRendering()", "IssueVRDeviceEvent(3, 0)", "Flush()"}},
        {2, {"IssueVRDeviceEvent(2, 0)", "IssueVRDeviceEvent(3, 0)", "Flush()"}},
        {0, {"IssueVRDeviceEvent(2, 0)", "IssueVRDeviceEvent(3, 0)"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.handOff);
        m_Script.block.vulkanHandOffMode = row.handOff;
        ASSERT_TRUE(m_Device->Initialise(true));
        ClearRecords();
        m_Device->EndOfFrame();
        m_Device->AfterFrame();
        EXPECT_EQ(FlowCalls(), row.calls);
        m_Device->SetEnabled(false);
    }
}

TEST_F(VRDeviceGraphicsTest, AStereoCameraDrawsInsideTheDevicesEyeViewport)
{
    m_Script.block.supportedLayouts = 1;
    m_Script.block.eyeTextureSetCount = 1;
    m_Script.block.eyeTextureWidth = 64;
    m_Script.block.eyeTextureHeight = 32;
    // The device reads nothing of the camera itself: any object stands for it.
    Object* camera = CreateObjectOfType(Material::GetClassTypeRecord());
    ASSERT_NE(camera, nullptr);
    Rectf viewport;
    float aspect = 0.0f;
    // Without eye textures the camera keeps its own rect.
    EXPECT_FALSE(m_Device->GetEyeViewportAndAspect(*camera, Rectf(0, 0, 1, 1), false, viewport, aspect));
    ASSERT_TRUE(m_Device->Initialise(true));
    m_Device->SetRenderViewportScale(0.5f);
    ASSERT_TRUE(m_Device->GetEyeViewportAndAspect(*camera, Rectf(0.5f, 0, 0.5f, 1), false, viewport, aspect));
    EXPECT_FLOAT_EQ(viewport.x, 0.25f);
    EXPECT_FLOAT_EQ(viewport.width, 0.25f);
    EXPECT_FLOAT_EQ(viewport.height, 0.5f);
    EXPECT_FLOAT_EQ(aspect, 64.0f * 0.25f / (32.0f * 0.5f));
    DestroyObjectInstance(camera);
}

namespace
{
// The window the display gave, stereoscopic or not, for the time of one test.
class VRTestWindowStereo : public FrameScreenServices
{
public:
    VRTestWindowStereo() { SetFrameScreenServices(this); }
    ~VRTestWindowStereo() override { SetFrameScreenServices(nullptr); }
    bool IsStereoscopic() const override { return stereoscopic; }
    bool stereoscopic = true;
};
} // namespace

// The stereo display needs a stereo visual, which the frame tests' displays lack, so its frames
// are checked here: no eye textures, each eye in the whole window (its own back buffer), the
// device's active eye following the eyes, and nothing drawn as a device view. On a display that
// gave a mono window instead, the eyes share it side by side and no eye asks for a right back
// buffer the window does not have.
TEST_F(VRDeviceGraphicsTest, TheStereoDisplayRunsItsFramesAndEyesOnTheWindowItAsksToBeStereoscopic)
{
    VRTestWindowStereo window;
    ScopedEnabledVRDevices enabled({"stereo"});
    RegisterBuiltinDevices();
    const QueltVRDeviceDefinition* definition = GetVRDeviceRegistry().FindDeviceDefinition("stereo");
    ASSERT_NE(definition, nullptr);
    VRDevice stereo(definition);
    SetVRDeviceInterface(&stereo);
    // Asked before the device is initialised, when the window is made.
    EXPECT_TRUE(stereo.RequiresStereoscopicWindow());
    ASSERT_TRUE(stereo.Initialise(true));
    ASSERT_TRUE(stereo.GetActive());
    EXPECT_FALSE(stereo.IsHeadMounted());
    EXPECT_EQ(stereo.GetEyeTextureLayout(), 0);
    EXPECT_EQ(stereo.GetEyeTexture(0), nullptr);
    EXPECT_EQ(stereo.GetEyeTexture(1), nullptr);
    // Without eye textures a device without a stereoscopic window puts the eyes side by side; the
    // stereo display gives each eye the whole window.
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const Rectf viewport = stereo.GetEyeViewport(Rectf(0, 0, 1, 1), eye, false, stereo.GetEyeTextureLayout());
        EXPECT_FLOAT_EQ(viewport.x, 0.0f) << eye;
        EXPECT_FLOAT_EQ(viewport.width, 1.0f) << eye;
        EXPECT_FLOAT_EQ(m_Device->GetEyeViewport(Rectf(0, 0, 1, 1), eye, false, 0).width, 0.5f) << eye;
    }

    // Without a camera (its stack has no eye textures to choose) each eye selects its back buffer.
    const std::set<std::string> kSteps = {"IssueVRDeviceEvent", "InsertCPUFence", "WaitOnCPUFence", "SetStereoActiveEye",
        "SetStereoTarget", "EndStereoEye", "CreateRenderColorSurface"};
    const std::string scale = std::to_string(VRDeviceFloatBits(1.0f));
    for (uint32_t frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        ClearRecords();
        stereo.FrameUpdateBeforeInput();
        stereo.FrameUpdateAfterLateUpdate();
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            stereo.BeginEyeRendering(nullptr, eye, false);
            EXPECT_EQ(stereo.GetCurrentEye(), eye);
            stereo.EndEyeRendering(eye);
        }
        stereo.DrawDeviceView();
        stereo.EndOfFrame();
        stereo.AfterFrame();
        const std::string f = std::to_string(frame);
        EXPECT_EQ(NamedCalls(kSteps, true),
            (std::vector<std::string>{"IssueVRDeviceEvent(0, " + f + ")", "IssueVRDeviceEvent(7, " + scale + ")",
                "IssueVRDeviceEvent(8, " + f + ")", "SetStereoActiveEye(0)", "SetStereoTarget(0)", "EndStereoEye(0)",
                "SetStereoActiveEye(0)", "IssueVRDeviceEvent(1, 0)", "SetStereoActiveEye(1)", "SetStereoTarget(1)",
                "EndStereoEye(1)", "SetStereoActiveEye(0)",
                "IssueVRDeviceEvent(1, 1)", "IssueVRDeviceEvent(2, " + f + ")", "IssueVRDeviceEvent(3, " + f + ")"}));
    }

    window.stereoscopic = false;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE("a mono window, eye " + std::to_string(eye));
        const Rectf viewport = stereo.GetEyeViewport(Rectf(0, 0, 1, 1), eye, false, stereo.GetEyeTextureLayout());
        EXPECT_FLOAT_EQ(viewport.x, 0.5f * float(eye));
        EXPECT_FLOAT_EQ(viewport.width, 0.5f);
        ClearRecords();
        stereo.BeginEyeRendering(nullptr, eye, false);
        stereo.EndEyeRendering(eye);
        const std::vector<std::string> calls = NamedCalls(kSteps, true);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("SetStereoTarget", 0) == 0; }), 0)
            << ::testing::PrintToString(calls);
    }
    stereo.Shutdown();
    EXPECT_FALSE(stereo.GetActive());
    SetVRDeviceInterface(m_Device);
}

namespace
{
// What the scripted device's native eye-texture functions heard, and what they answer.
std::vector<std::string> s_NativeEyeCalls;
bool s_NativeEyeAnswer = true;

bool CreateScriptedNativeEyeTexture(int32_t eye, int32_t setIndex, int32_t width, int32_t height, uint32_t,
    int32_t layoutFlags, uint64_t* nativeTexture)
{
    s_NativeEyeCalls.push_back("create " + std::to_string(eye) + " " + std::to_string(setIndex) + " "
        + std::to_string(width) + "x" + std::to_string(height) + " layout " + std::to_string(layoutFlags) + " over "
        + std::to_string(*nativeTexture));
    *nativeTexture = 700u + uint64_t(eye);
    return s_NativeEyeAnswer;
}

bool DestroyScriptedNativeEyeTexture(int32_t eye, int32_t setIndex, uint32_t)
{
    s_NativeEyeCalls.push_back("destroy " + std::to_string(eye) + " " + std::to_string(setIndex));
    return true;
}
} // namespace

// The GL device's surfaces of the device's eye textures, through the answers the device manager
// installs: the device makes and releases the textures of its own sets, no other surface's, and
// a surface it refused to make is the graphics device's to release.
TEST_F(VRDeviceGraphicsTest, TheDeviceMakesAndReleasesTheTexturesOfItsOwnEyeSurfaces)
{
    m_Script.block.supportedLayouts = 1;
    m_Script.block.eyeTextureWidth = 64;
    m_Script.block.eyeTextureHeight = 32;
    m_Script.block.eyeTextureSetCount = 2;
    m_Script.block.createNativeEyeTexture = &CreateScriptedNativeEyeTexture;
    m_Script.block.destroyNativeEyeTexture = &DestroyScriptedNativeEyeTexture;
    ASSERT_TRUE(m_Device->Initialise(true));
    ASSERT_NE(m_Device->GetEyeTextureManager(), nullptr);
    const VREyeTextureSet& second = m_Device->GetEyeTextureManager()->GetDeviceSets()[1];
    ASSERT_NE(second.textures[1], nullptr);
    InstallVRNativeEyeTextureServices(true);
    s_NativeEyeCalls.clear();
    s_NativeEyeAnswer = true;

    RenderSurface right = {};
    right.m_TextureID = second.textures[1]->GetTextureID();
    right.m_Width = 64;
    right.m_Height = 32;
    uint32_t name = 5;
    EXPECT_TRUE(ProvideVREyeTextureGLES(name, &right, nullptr));
    EXPECT_EQ(name, 701u) << "the device's texture stands for the surface";
    RenderSurface foreign = {};
    foreign.m_TextureID = 999999;
    name = 6;
    EXPECT_FALSE(ProvideVREyeTextureGLES(name, &foreign, nullptr));
    EXPECT_EQ(name, 6u);
    EXPECT_FALSE(ReleaseVREyeTextureGLES(&foreign));
    EXPECT_TRUE(ReleaseVREyeTextureGLES(&right));

    // Refused: the graphics device makes the texture and deletes it, though the device, which
    // may have kept its name, hears it go and claims it.
    s_NativeEyeAnswer = false;
    RenderSurface left = {};
    left.m_TextureID = second.textures[0]->GetTextureID();
    EXPECT_FALSE(ProvideVREyeTextureGLES(name, &left, nullptr));
    EXPECT_FALSE(ReleaseVREyeTextureGLES(&left));
    EXPECT_FALSE(ReleaseVREyeTextureGLES(&left)) << "told once";
    // The device hears the graphics device's own texture and that each eye has a texture of its own.
    EXPECT_EQ(s_NativeEyeCalls, (std::vector<std::string>{"create 1 1 64x32 layout 1 over 5", "destroy 1 1",
                                    "create 0 1 0x0 layout 1 over 6", "destroy 0 1"}));
    InstallVRNativeEyeTextureServices(false);
    name = 8;
    EXPECT_FALSE(ProvideVREyeTextureGLES(name, &right, nullptr)) << "withdrawn: no XR device is asked";
}

namespace
{
class VRReapplyCountingScreen : public FrameScreenServices
{
public:
    void ReapplyResolution() override { ++reapplied; }
    int reapplied = 0;
};
} // namespace

// A Vulkan swap chain made with vertical sync is made again when the device activates; without
// vertical sync, or on GL, the resolution is left alone.
TEST_F(VRDeviceVulkanGraphicsTest, ActivationWithVerticalSyncAppliesTheResolutionAgainOnVulkanOnly)
{
    FillGlobalManagerTableTypes();
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
    auto* quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    quality->Reset();
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, quality);
    VRReapplyCountingScreen screen;
    SetFrameScreenServices(&screen);
    struct Row
    {
        GfxDeviceRenderer renderer;
        int32_t vSyncCount;
        int reapplied;
    };
    const Row rows[] = {{kGfxRendererVulkan, 1, 1}, {kGfxRendererVulkan, 0, 0}, {kGfxRendererOpenGLCore, 1, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.renderer << " vsync " << row.vSyncCount);
        TracingGfxDevice gfx(row.renderer);
        SetGfxDevice(&gfx);
        quality->SetVSyncCount(row.vSyncCount);
        screen.reapplied = 0;
        VRDevice device(&m_Definition);
        ASSERT_TRUE(device.Initialise(true));
        EXPECT_EQ(screen.reapplied, row.reapplied);
        device.Shutdown();
        SetGfxDevice(&m_Gfx);
    }
    SetFrameScreenServices(nullptr);
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, previous);
    DestroyObjectInstance(quality);
}
