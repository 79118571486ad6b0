#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"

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
        static const std::set<std::string> kFlow = {
            "IssueVRDeviceEvent", "InsertCPUFence", "WaitOnCPUFence", "FinishRendering", "Flush"};
        std::vector<std::string> calls;
        for (const TracedGfxCall& call : m_Gfx.GetTrace().GetCalls())
            if (kFlow.count(call.name) != 0)
                calls.push_back(std::string(call.name) + "(" + call.arguments + ")");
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
