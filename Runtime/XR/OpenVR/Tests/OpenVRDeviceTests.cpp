#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <xxhash.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Plugins/PluginGraphicsEvents.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Services/QueltVRTrackedObjectInfo.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/VulkanEyeTextureServices.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Context/VREyeTextureServicesGLES.h"
#include "Runtime/GfxDevice/Services/VulkanExtensionRequestServices.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Device/VRNativeEyeTextures.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/VRControllerState.h"
#include "Runtime/XR/Devices/VROutputChannelRecords.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"
#include "Runtime/XR/OpenVR/SimulatedRuntime/SimulatedVRRuntimeControl.h"
#include "Runtime/XR/Tracking/Tests/VRTrackingTestSupport.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"
#include "Tests/TestPaths.h"

namespace
{
namespace fs = std::filesystem;

// The runtime's name is resolved once per process, so every test of the runner shares one data
// folder holding the player's simulated runtime; the tests of a missing or broken runtime run in a
// child runner whose QUELT_OPENVR_TEST_RUNTIME names its folder's runtime: "none" (no library) or
// "broken" (a library that exports none of the entry points).
const char* OpenVRTestRuntime()
{
    const char* runtime = getenv("QUELT_OPENVR_TEST_RUNTIME");
    return runtime != nullptr ? runtime : "simulated";
}

bool OpenVRTestRuntimeIs(const char* name)
{
    return std::strcmp(OpenVRTestRuntime(), name) == 0;
}

std::string OpenVRTestDataFolder()
{
    return TestProgramPath(std::string("OpenVRTestData-") + OpenVRTestRuntime());
}

core::string OpenVRTestDataFolderPath()
{
    return core::string(OpenVRTestDataFolder().c_str());
}

std::string InstalledRuntimePath()
{
    return OpenVRTestDataFolder() + "/Plugins/x86_64/libopenvr_api.so";
}

uint64_t NameID(const std::string& name)
{
    return XXH32(name.data(), name.size(), 0x8F37154B);
}

// The runtime's pose in the engine's space, composed here from the conversion's definition: the
// runtime's z axis points the other way.
Matrix4x4f EngineMatrix(const VRRuntimeMatrix34& pose)
{
    Matrix4x4f flip;
    flip.SetIdentity();
    flip(2, 2) = -1.0f;
    Matrix4x4f runtime;
    runtime.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            runtime(row, column) = pose.m[row][column];
    return flip * runtime * flip;
}

void ExpectNodePose(const QueltVRTrackedObjectInfo& node, const Matrix4x4f& expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(node.position[0], expected(0, 3), 1e-5f);
    EXPECT_NEAR(node.position[1], expected(1, 3), 1e-5f);
    EXPECT_NEAR(node.position[2], expected(2, 3), 1e-5f);
    const Matrix3x3f rotation =
        QuaternionToMatrix(Quaternionf(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(rotation.Get(row, column), expected(row, column), 1e-5f) << row << "," << column;
}

std::vector<std::string> JournalLines(SimulatedVRRuntimeControl& control)
{
    std::vector<std::string> lines;
    std::string text = control.Journal();
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool JournalHas(SimulatedVRRuntimeControl& control, const std::string& line)
{
    for (const std::string& entry : JournalLines(control))
        if (entry == line)
            return true;
    return false;
}

// The Vulkan back end as the device sees it through its seam: two eye images it knows by their
// descriptions' addresses, every barrier recorded on them, and the queue taken for the runtime.
// The queue's handle is null, so the simulated runtime keeps the record it is handed and stops
// before any Vulkan call.
struct FakeVulkanEyes
{
    static inline VulkanEyeImageDescription images[2];
    static inline bool known[2] = {true, true};
    static inline std::vector<std::string> calls;

    static bool Handles(VulkanQueueHandles& handles)
    {
        handles.instance = reinterpret_cast<void*>(0x1000);
        handles.physicalDevice = reinterpret_cast<void*>(0x2000);
        handles.device = reinterpret_cast<void*>(0x3000);
        handles.queue = nullptr;
        handles.queueFamilyIndex = 3;
        return true;
    }
    static int32_t Index(const void* image) { return image == &images[0] ? 0 : image == &images[1] ? 1 : -1; }
    static bool Describe(const void* image, VulkanEyeImageDescription& description)
    {
        const int32_t index = Index(image);
        if (index < 0 || !known[index])
            return false;
        description = images[index];
        return true;
    }
    static uint32_t Barrier(const void* image, uint32_t sourceAccess, int32_t oldLayout, int32_t newLayout,
        uint32_t destinationAccess, uint32_t sourceStages, uint32_t destinationStages)
    {
        calls.push_back("barrier " + std::to_string(Index(image)) + ": access " + std::to_string(sourceAccess) + " layout " +
                        std::to_string(oldLayout) + " -> access " + std::to_string(destinationAccess) + " layout " +
                        std::to_string(newLayout) + ", stages " + std::to_string(sourceStages) + " -> " +
                        std::to_string(destinationStages));
        return destinationAccess;
    }
    static void Lock() { calls.push_back("lock"); }
    static void Unlock() { calls.push_back("unlock"); }
};
constexpr VulkanEyeHandOffServices kFakeVulkanEyes = {&FakeVulkanEyes::Handles, &FakeVulkanEyes::Describe,
    &FakeVulkanEyes::Barrier, &FakeVulkanEyes::Lock, &FakeVulkanEyes::Unlock};

// The "OpenVR" device loaded by the device manager over the simulated runtime, on the tracing
// device as the GL core renderer.
class OpenVRDeviceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fs::create_directories(fs::path(InstalledRuntimePath()).parent_path());
        if (OpenVRTestRuntimeIs("none"))
            fs::remove(InstalledRuntimePath());
        else
        {
            // The runner's shards run side by side and each installs the runtime: a copy written
            // over the file another shard has loaded would change the code it runs, so the copy is
            // made beside it and renamed over it (the loaded file keeps its own contents).
            const std::string staged = InstalledRuntimePath() + ".staged-" + std::to_string(getpid());
            fs::copy_file(TestProgramPath(OpenVRTestRuntimeIs("broken") ? "libQueltVRTestPlugin.so" : "libopenvr_api.so"),
                staged, fs::copy_options::overwrite_existing);
            fs::rename(staged, InstalledRuntimePath());
        }
    }

    void SetUp() override
    {
        m_FileSystem.Make();
        m_PreviousServices = &GetApplicationServices();
        m_Services = *m_PreviousServices;
        m_Services.m_GetDataFolderPath = &OpenVRTestDataFolderPath;
        SetApplicationServices(&m_Services);
        m_PreviousGfx = GetGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Gfx);
        SetExecutingGfxDevice(&m_Gfx);
        EnsureAllClassesRegistered();
        Texture::InitializeClass();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Gfx.SetCaps(caps);
        SetPluginRendererKind(17);
        RegisterBuiltinDevices();
        if (!OpenVRTestRuntimeIs("simulated"))
            return;
        void* runtime = FindOrLoadDynamicLibrary(InstalledRuntimePath().c_str());
        ASSERT_NE(runtime, nullptr) << dlerror();
        const auto control = reinterpret_cast<SimulatedVRRuntimeControlFunction>(dlsym(runtime, kSimulatedVRRuntimeControlName));
        ASSERT_NE(control, nullptr);
        m_Control = control();
        m_Control->Reset();
    }

    void TearDown() override
    {
        m_Manager.UnloadDevice();
        SetPluginRendererKind(4);
        SetExecutingGfxDevice(m_PreviousExecuting);
        SetGfxDevice(m_PreviousGfx);
        SetApplicationServices(m_PreviousServices);
        m_FileSystem.Release();
    }

    /// The device the manager loads from "OpenVR" then "split".
    VRDevice* Load()
    {
        m_Manager.CreateDevice(VRTestNames({"OpenVR", "split"}), true);
        return m_Manager.GetDevice();
    }

    /// Loads the device and fails the test unless it is the OpenVR one.
    VRDeviceCallbacks& LoadOpenVR()
    {
        VRDevice* device = Load();
        EXPECT_NE(device, nullptr);
        EXPECT_EQ(device != nullptr ? device->GetFamily() : core::string(), core::string("OpenVR"));
        return device->GetCallbacks();
    }

    /// The runtime's system interface, as the device holds it.
    VRRuntimeSystem& System(VRDeviceCallbacks& block) { return *static_cast<VRRuntimeSystem*>(block.nativePointer); }

    /// One tracking update on the graphics side, then the game poses published to the current
    /// nodes; the nodes a script would read.
    std::vector<QueltVRTrackedObjectInfo> TrackAndPublish(VRDeviceCallbacks& block)
    {
        block.graphicsEventFunction(kVRGraphicsEventAfterFrame, 0, 0);
        block.eventFunction(kVRDeviceEventEndOfFrame, 0);
        std::vector<QueltVRTrackedObjectInfo> nodes(20);
        for (QueltVRTrackedObjectInfo& node : nodes)
            node.nodeType = kQueltVRNodeFreeSlot;
        block.copyTrackedNodes(nodes.data(), 20);
        while (!nodes.empty() && nodes.back().nodeType == kQueltVRNodeFreeSlot)
            nodes.pop_back();
        return nodes;
    }

    ScopedEnabledVRDevices m_Enabled {"OpenVR", "split"};
    TestFileSystem m_FileSystem;
    const ApplicationServices* m_PreviousServices = nullptr;
    ApplicationServices m_Services;
    TracingGfxDevice m_Gfx {kGfxRendererOpenGLCore};
    GfxDevice* m_PreviousGfx = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    SimulatedVRRuntimeControl* m_Control = nullptr;
    VRDeviceManager m_Manager;
};
} // namespace

// Loading opens the runtime and its four interfaces in order, takes a first frame of poses and
// both hidden areas, and fills the block; unloading shuts the runtime down.
TEST_F(OpenVRDeviceTest, LoadingOpensTheRuntimeInOrderAndUnloadingShutsItDown)
{
    LogCapture log;
    VRDeviceCallbacks& block = LoadOpenVR();
    const std::vector<std::string> lines = JournalLines(*m_Control);
    ASSERT_GE(lines.size(), 5u);
    const std::vector<std::string> opening(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(opening, (std::vector<std::string>{"VR_InitInternal 1", "VR_GetGenericInterface IVRSystem_015",
                           "VR_GetGenericInterface IVRChaperone_003", "VR_GetGenericInterface IVRChaperoneSetup_005",
                           "VR_GetGenericInterface IVRCompositor_020"}));
    EXPECT_TRUE(JournalHas(*m_Control, "WaitGetPoses"));
    EXPECT_TRUE(JournalHas(*m_Control, "GetHiddenAreaMesh 0 0"));
    EXPECT_TRUE(JournalHas(*m_Control, "GetHiddenAreaMesh 1 0"));
    EXPECT_TRUE(log.Contains("OpenVR initialized!"));
    EXPECT_TRUE(block.createInputTracking);
    EXPECT_TRUE(block.overridesFieldOfView);
    EXPECT_TRUE(block.suppliesEyeViewportTransform);
    EXPECT_EQ(block.frameSyncMode, 2);
    EXPECT_EQ(block.deviceViewMode, 1);
    EXPECT_EQ(std::string(block.modelName, strnlen(block.modelName, 64)), "Quelt Simulated HMD");
    EXPECT_EQ(block.eyeTextureWidth, 1512);
    EXPECT_EQ(block.eyeTextureHeight, 1680);
    EXPECT_FLOAT_EQ(block.refreshRate, 90.0f);

    // Each eye's hidden area is the runtime's triangles, one index per point.
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const float* vertices = nullptr;
        const int32_t* indices = nullptr;
        int32_t vertexCount = 0, indexCount = 0;
        block.occlusionMesh(eye, &vertices, &vertexCount, &indices, &indexCount);
        const VRRuntimeHiddenAreaMesh area = System(block).GetHiddenAreaMesh(eye, 0);
        ASSERT_EQ(indexCount, int32_t(area.triangleCount * 3));
        ASSERT_EQ(vertexCount, indexCount);
        EXPECT_EQ(std::vector<float>(vertices, vertices + 2 * vertexCount),
            std::vector<float>(area.vertices, area.vertices + 2 * vertexCount));
        EXPECT_EQ(indices[indexCount - 1], indexCount - 1);
    }

    m_Control->ClearJournal();
    m_Manager.UnloadDevice();
    EXPECT_TRUE(JournalHas(*m_Control, "VR_ShutdownInternal"));
    EXPECT_TRUE(log.Contains("OpenVR Shutdown"));
    const QueltVRDeviceDefinition* definition = GetVRDeviceRegistry().FindDeviceDefinition("OpenVR");
    ASSERT_NE(definition, nullptr);
    EXPECT_FALSE(definition->isPresent()) << "the device state went with the device";
}

// A runtime that cannot start, or lacks the system or compositor, leaves the player on the next
// device with the runtime's own error texts; a missing chaperone only warns.
TEST_F(OpenVRDeviceTest, AFailingRuntimeReportsItsErrorAndTheNextDeviceLoads)
{
    struct Row
    {
        const char* what;
        void (*set)(SimulatedVRSettings&);
        const char* message;
        bool shutDown; // the runtime had started and is stopped again
    };
    const Row rows[] = {
        {"no headset", [](SimulatedVRSettings& s) { s.hmdPresent = false; },
            "XR: OpenVR Error! OpenVR failed initialization with error code InitError_NoHeadset: \"No head-mounted display "
            "is connected\"!",
            false},
        {"no system", [](SimulatedVRSettings& s) { s.systemAvailable = false; },
            "XR: OpenVR Error! OpenVR failed initialization with error code InitError_InterfaceNotFound: \"The runtime has no "
            "interface of that version\"!",
            true},
        {"no compositor", [](SimulatedVRSettings& s) { s.compositorAvailable = false; },
            "XR: OpenVR ERROR! Compositor failed initialization with error code InitError_InterfaceNotFound: \"The runtime "
            "has no interface of that version\"!",
            true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Control->Reset();
        row.set(m_Control->Settings());
        LogCapture log;
        VRDevice* device = Load();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetFamily(), core::string("split"));
        EXPECT_TRUE(log.Contains(row.message)) << ::testing::PrintToString(log.Messages());
        EXPECT_FALSE(log.Contains("OpenVR initialized!"));
        EXPECT_EQ(JournalHas(*m_Control, "VR_ShutdownInternal"), row.shutDown);
        m_Manager.UnloadDevice();
    }

    m_Control->Reset();
    m_Control->Settings().chaperoneAvailable = false;
    m_Control->Settings().chaperoneSetupAvailable = false;
    LogCapture log;
    VRDeviceCallbacks& block = LoadOpenVR();
    EXPECT_TRUE(log.Contains("XR: OpenVR Warning! VRChaperone failed initialization with error code "
                             "InitError_InterfaceNotFound: \"The runtime has no interface of that version\"!"));
    EXPECT_TRUE(log.Contains("XR: OpenVR Warning! VRChaperoneSetup failed initialization with error code "
                             "InitError_InterfaceNotFound: \"The runtime has no interface of that version\"!"));
    float dimensions[3] = {0, 0, 0};
    float points[12] = {};
    EXPECT_FALSE(block.boundaryDimensions(dimensions, 0));
    EXPECT_FALSE(block.boundaryConfigured());
    EXPECT_FALSE(block.getBoundaryVisible());
    block.setBoundaryVisible(true);
    EXPECT_EQ(block.boundaryGeometry(points, 4, 0), 0);
    EXPECT_EQ(block.boundaryGeometry(points, 4, 1), 0);
}

// Renderers the submission cannot hand over keep the runtime unloaded and untouched.
TEST_F(OpenVRDeviceTest, AnUnsupportedRendererFailsSilentlyWithoutCallingTheRuntime)
{
    SetPluginRendererKind(11);
    LogCapture log;
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFamily(), core::string("split"));
    EXPECT_EQ(std::string(m_Control->Journal()), "");
    EXPECT_FALSE(log.Contains("OpenVR"));
}

// The published nodes are the runtime's game poses in the engine's space: the eyes through the
// runtime's eye-to-head transforms, the centre between them, both hands, the tracking reference
// and the tracker by their names; the controller without a hand is left out. The devices move, and
// every frame's nodes follow them.
TEST_F(OpenVRDeviceTest, TheNodesAreTheRuntimesMovingPosesInTheEnginesSpace)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    QueltVRTrackedObjectInfo previousHead = {};
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        const std::vector<QueltVRTrackedObjectInfo> nodes = TrackAndPublish(block);
        VRRuntimeTrackedPose game[kSimulatedVRDeviceCount];
        ASSERT_TRUE(m_Control->LastPoses(nullptr, game));
        ASSERT_EQ(nodes.size(), 8u);
        const int32_t types[8] = {0, 1, 2, 3, 4, 5, 7, 8};
        for (size_t index = 0; index < nodes.size(); ++index)
        {
            EXPECT_EQ(nodes[index].nodeType, types[index]) << index;
            EXPECT_TRUE(nodes[index].tracked) << index;
        }

        const Matrix4x4f head = EngineMatrix(game[kSimulatedVRHead].deviceToAbsoluteTracking);
        ExpectNodePose(nodes[3], head, "head");
        const Matrix4x4f leftEye = head * EngineMatrix(System(block).GetEyeToHeadTransform(0));
        const Matrix4x4f rightEye = head * EngineMatrix(System(block).GetEyeToHeadTransform(1));
        ExpectNodePose(nodes[0], leftEye, "left eye");
        ExpectNodePose(nodes[1], rightEye, "right eye");
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(nodes[2].position[axis], (leftEye(axis, 3) + rightEye(axis, 3)) * 0.5f, 1e-5f);
        EXPECT_NEAR(nodes[3].velocity[2], -game[kSimulatedVRHead].velocity[2], 1e-6f);
        EXPECT_NEAR(nodes[3].angularVelocity[0], -game[kSimulatedVRHead].angularVelocity[0], 1e-6f);
        EXPECT_NEAR(nodes[3].angularVelocity[2], game[kSimulatedVRHead].angularVelocity[2], 1e-6f);
        EXPECT_EQ(std::string(nodes[3].name), "Head");
        EXPECT_EQ(nodes[3].uniqueID, block.deviceID);

        ExpectNodePose(nodes[4], EngineMatrix(game[kSimulatedVRLeftController].deviceToAbsoluteTracking), "left hand");
        ExpectNodePose(nodes[5], EngineMatrix(game[kSimulatedVRRightController].deviceToAbsoluteTracking), "right hand");
        EXPECT_EQ(nodes[4].uniqueID, NameID("OpenVR Controller - Left"));
        EXPECT_EQ(nodes[5].uniqueID, NameID("OpenVR Controller - Right"));
        EXPECT_EQ(nodes[4].availableData, 15);
        ExpectNodePose(nodes[6], EngineMatrix(game[kSimulatedVRTrackingReference].deviceToAbsoluteTracking), "reference");
        EXPECT_EQ(std::string(nodes[6].name), "Quelt Simulated Beacon S/N SIM-1003");
        EXPECT_EQ(nodes[6].uniqueID, NameID("Quelt Simulated Beacon S/N SIM-1003"));
        EXPECT_EQ(nodes[6].availableData, 3);
        ExpectNodePose(nodes[7], EngineMatrix(game[kSimulatedVRTracker].deviceToAbsoluteTracking), "tracker");
        EXPECT_EQ(nodes[7].availableData, 15);

        if (frame > 0)
        {
            EXPECT_NE(nodes[3].position[0], previousHead.position[0]) << "the head moved";
        }
        previousHead = nodes[3];
    }

    // The render poses reach the current nodes at main-thread event 3.
    block.graphicsEventFunction(kVRGraphicsEventAfterFrame, 0, 0);
    block.eventFunction(kVRDeviceEventAfterLateUpdate, 0);
    VRRuntimeTrackedPose render[kSimulatedVRDeviceCount];
    ASSERT_TRUE(m_Control->LastPoses(render, nullptr));
    QueltVRTrackedObjectInfo nodes[20] = {};
    block.copyTrackedNodes(nodes, 20);
    ExpectNodePose(nodes[3], EngineMatrix(render[kSimulatedVRHead].deviceToAbsoluteTracking), "render head");
    QueltVRTrackedObjectInfo few[2] = {};
    block.copyTrackedNodes(few, 2);
    EXPECT_EQ(few[1].nodeType, kQueltVRNodeRightEye) << "a short array takes the leading nodes";
}

// Poses the device must not take as they come.
TEST_F(OpenVRDeviceTest, ADisconnectedHeadAHandlessControllerAndASkewedPoseAreHandled)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    m_Control->Settings().headPoseConnected = false;
    m_Control->Settings().leftControllerScale = std::cbrt(0.99f);
    std::vector<QueltVRTrackedObjectInfo> nodes = TrackAndPublish(block);
    ASSERT_GE(nodes.size(), 5u);
    Matrix4x4f head;
    head.SetTranslate(Vector3f(0.0f, 1.75f, 0.0f));
    ExpectNodePose(nodes[3], head, "a disconnected head stands at 1.75 m");
    ExpectNodePose(nodes[0], head * EngineMatrix(System(block).GetEyeToHeadTransform(0)), "its left eye");
    EXPECT_EQ(nodes[4].nodeType, kQueltVRNodeRightHand) << "a rotation of determinant 0.99 gives no node";

    m_Control->Settings().leftControllerScale = 1.0f;
    m_Control->Settings().leftControllerRole = kVRRuntimeRoleInvalid;
    nodes = TrackAndPublish(block);
    ASSERT_GE(nodes.size(), 5u);
    EXPECT_EQ(nodes[4].nodeType, kQueltVRNodeRightHand) << "a controller of role 0 gives no node";
    VRControllerState records[2];
    std::memset(records, 0, sizeof(records));
    block.controllerStates(records, 2);
    EXPECT_EQ(std::string(records[0].name), "OpenVR Controller - Right");
    EXPECT_EQ(records[1].name[0], '\0');

    // A head pose that is not a number gives no head nodes that frame; the hands stay.
    m_Control->Settings().leftControllerRole = kVRRuntimeRoleLeftHand;
    m_Control->Settings().headPoseConnected = true;
    m_Control->Settings().headPoseNotANumber = true;
    nodes = TrackAndPublish(block);
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes[0].nodeType, kQueltVRNodeLeftHand);
    EXPECT_EQ(nodes.size(), 4u);
}

// A model number longer than the property buffer comes back unterminated: the device keeps what
// fits and the block's 64-byte name is read within its bytes.
TEST_F(OpenVRDeviceTest, ARuntimesOverlongTextIsReadWithinItsBuffer)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    m_Control->Settings().modelNameLength = 300;
    block.updateDeviceInfo(&block, block.aspect);
    EXPECT_EQ(std::string(block.modelName, strnlen(block.modelName, sizeof(block.modelName))), std::string(64, 'M'));
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(m_Manager.GetDevice()->GetModel(), core::string(std::string(64, 'M').c_str()));
}

// Projections, the field of view, the eye size and the refresh rate come from the runtime's optics
// and properties.
TEST_F(OpenVRDeviceTest, ProjectionsAndDeviceInformationFollowTheRuntime)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    float tangents[2][4];
    for (int32_t eye = 0; eye < 2; ++eye)
        System(block).GetProjectionRaw(eye, &tangents[eye][0], &tangents[eye][1], &tangents[eye][2], &tangents[eye][3]);
    const float centre[4] = {tangents[0][0], tangents[1][1], tangents[0][2], tangents[0][3]};
    for (int32_t eye = 0; eye < 3; ++eye)
    {
        const float* t = eye < 2 ? tangents[eye] : centre;
        Matrix4x4f expected;
        expected.SetFrustum(t[0] * 0.1f, t[1] * 0.1f, t[2] * 0.1f, t[3] * 0.1f, 0.1f, 100.0f);
        float matrix[16];
        ASSERT_TRUE(block.projectionOverride(eye, matrix, 0.1f, 100.0f)) << eye;
        EXPECT_EQ(std::vector<float>(matrix, matrix + 16), std::vector<float>(expected.GetPtr(), expected.GetPtr() + 16)) << eye;
    }
    float matrix[16];
    EXPECT_FALSE(block.projectionOverride(3, matrix, 0.1f, 100.0f));

    const float degrees = 180.0f / 3.14159265f;
    const float vertical = 2.0f * std::atan(std::max({std::fabs(tangents[0][2]), std::fabs(tangents[0][3]),
                                      std::fabs(tangents[1][2]), std::fabs(tangents[1][3])})) * degrees;
    EXPECT_NEAR(block.fieldOfView, vertical, 1e-4f);
    const float horizontal = (std::atan(std::fabs(tangents[0][0])) + std::atan(std::fabs(tangents[1][1]))) * 0.5f;
    EXPECT_NEAR(block.aspect, std::tan(horizontal) / std::tan(vertical * 0.5f / degrees), 1e-5f);

    struct Row
    {
        const char* what;
        void (*set)(SimulatedVRSettings&);
        int32_t width, height;
        float refresh;
    };
    const Row rows[] = {
        {"defaults", [](SimulatedVRSettings&) {}, 1512, 1680, 90.0f},
        {"low resources", [](SimulatedVRSettings& s) { s.lowResources = true; }, 756, 840, 90.0f},
        {"a larger panel at 120 Hz", [](SimulatedVRSettings& s) { s.recommendedWidth = 2016; s.recommendedHeight = 2240; s.displayFrequency = 120.0f; }, 2016, 2240, 120.0f},
        {"a size the engine cannot make", [](SimulatedVRSettings& s) { s.recommendedWidth = 0x7FFFFFFF; }, 1512, 1680, 90.0f},
        {"a frequency of 0", [](SimulatedVRSettings& s) { s.displayFrequency = 0.0f; }, 1512, 1680, 90.0f},
        {"a frequency not a number", [](SimulatedVRSettings& s) { s.displayFrequency = std::nanf(""); }, 1512, 1680, 90.0f},
        {"a frequency with an error", [](SimulatedVRSettings& s) { s.displayFrequency = 75.0f; s.displayFrequencyError = 1; }, 1512, 1680, 90.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Control->Settings() = SimulatedVRSettings();
        row.set(m_Control->Settings());
        block.updateDeviceInfo(&block, block.aspect);
        EXPECT_EQ(block.eyeTextureWidth, row.width);
        EXPECT_EQ(block.eyeTextureHeight, row.height);
        EXPECT_EQ(block.supportedLayouts, 3);
        EXPECT_EQ(block.eyeTextureSetCount, 1);
        EXPECT_FLOAT_EQ(block.refreshRate, row.refresh);
        EXPECT_FLOAT_EQ(block.eyeViewportOffset[0], 0.15f);
        EXPECT_FLOAT_EQ(block.eyeViewportScale[1], 0.7f);
    }

    // User presence from the head's activity level.
    const std::pair<int32_t, int32_t> presence[] = {{-1, 2}, {0, 0}, {1, 1}, {2, 0}, {3, 0}};
    for (const auto& [level, answer] : presence)
    {
        m_Control->Settings().activityLevel = level;
        EXPECT_EQ(block.userPresence(), answer) << level;
    }
}

// Optics a runtime answers that make no frustum: no projection matrix holds a division by zero,
// and the field of view and aspect stay those of the 45-degree default where theirs would not be
// numbers above 0.
TEST_F(OpenVRDeviceTest, DegenerateOpticsGiveNoProjectionAndNoFieldOfViewThatIsNotANumber)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    struct Row
    {
        const char* what;
        float tangents[4]; // left, right, top, bottom
        float fieldOfView, aspect;
    };
    const Row rows[] = {
        {"all zero", {0.0f, 0.0f, 0.0f, 0.0f}, 90.0f, 1.0f},
        {"left equals right", {-1.0f, -1.0f, -1.0f, 1.0f}, 90.0f, 1.0f},
        {"top equals bottom", {-1.0f, 1.0f, 0.0f, 0.0f}, 90.0f, 1.0f},
        {"no width", {0.0f, 0.0f, -1.0f, 1.0f}, 90.0f, 1.0f},
        {"one side only", {-0.5f, 0.5f, 0.5f, 0.5f}, 2.0f * std::atan(0.5f) * 180.0f / 3.14159265f, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Control->Settings().customTangents = true;
        std::memcpy(m_Control->Settings().tangents, row.tangents, sizeof(row.tangents));
        for (int32_t eye = 0; eye < 3; ++eye)
        {
            float matrix[16];
            std::fill(matrix, matrix + 16, 0.0f);
            if (!block.projectionOverride(eye, matrix, 0.1f, 100.0f))
                continue;
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(std::isfinite(matrix[i])) << "eye " << eye << " element " << i;
        }
        float matrix[16];
        EXPECT_FALSE(block.projectionOverride(0, matrix, 0.1f, 100.0f));
        block.updateDeviceInfo(&block, block.aspect);
        EXPECT_NEAR(block.fieldOfView, row.fieldOfView, 1e-3f);
        EXPECT_NEAR(block.aspect, row.aspect, 1e-5f);
    }
}

// The play area, the room's walls, the bounds' visibility, the tracking space and recentring.
TEST_F(OpenVRDeviceTest, TheChaperoneAndTheTrackingSpaceReachTheRuntime)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    float dimensions[3] = {7, 7, 7};
    ASSERT_TRUE(block.boundaryDimensions(dimensions, 0));
    EXPECT_EQ(std::vector<float>(dimensions, dimensions + 3), (std::vector<float>{3.0f, 7.0f, 2.25f}));
    EXPECT_FALSE(block.boundaryDimensions(dimensions, 1));

    float points[3 * 8] = {};
    ASSERT_EQ(block.boundaryGeometry(points, 8, 0), 4);
    EXPECT_EQ(std::vector<float>(points, points + 6), (std::vector<float>{-1.5f, 0, -1.125f, 1.5f, 0, -1.125f}));
    ASSERT_EQ(block.boundaryGeometry(points, 8, 1), 6);
    EXPECT_NEAR(points[0], 2.0f, 1e-6f) << "the first corner of the first wall";
    EXPECT_NEAR(points[15], 2.0f * std::cos(5 * 1.0471976f), 1e-5f);
    float two[6] = {};
    EXPECT_EQ(block.boundaryGeometry(two, 2, 1), 6) << "the count of all points, two written";
    EXPECT_EQ(block.boundaryGeometry(points, 8, 2), 0);

    EXPECT_TRUE(block.boundaryConfigured());
    m_Control->Settings().calibrationState = 101;
    EXPECT_FALSE(block.boundaryConfigured());
    EXPECT_FALSE(block.getBoundaryVisible());
    block.setBoundaryVisible(true);
    EXPECT_TRUE(block.getBoundaryVisible());

    EXPECT_EQ(block.getTrackingSpace(&block), 1);
    m_Control->ClearJournal();
    block.eventFunction(kVRDeviceEventRecenter, 0);
    EXPECT_FALSE(JournalHas(*m_Control, "ResetSeatedZeroPose")) << "standing: nothing to recentre";
    EXPECT_TRUE(block.setTrackingSpace(0));
    EXPECT_TRUE(JournalHas(*m_Control, "SetTrackingSpace 0"));
    EXPECT_EQ(block.getTrackingSpace(&block), 0);
    block.eventFunction(kVRDeviceEventRecenter, 0);
    EXPECT_TRUE(JournalHas(*m_Control, "ResetSeatedZeroPose"));
}

// Both hands as controller records from the runtime's states through each hand's axis map, and
// haptic pulses on the hand's controller.
TEST_F(OpenVRDeviceTest, ControllersReadTheRuntimesStatesAndHapticsPulseTheirHand)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    for (int frame = 0; frame < 40; frame += 13)
    {
        SCOPED_TRACE(frame);
        TrackAndPublish(block);
        VRControllerState records[3];
        std::memset(records, 0, sizeof(records));
        block.controllerStates(records, 3);
        VRRuntimeControllerState left = {}, right = {};
        ASSERT_TRUE(System(block).GetControllerState(kSimulatedVRLeftController, &left, sizeof(left)));
        ASSERT_TRUE(System(block).GetControllerState(kSimulatedVRRightController, &right, sizeof(right)));
        EXPECT_EQ(std::string(records[0].name), "OpenVR Controller - Left");
        EXPECT_EQ(records[0].uniqueID, NameID("OpenVR Controller - Left"));
        EXPECT_EQ(std::string(records[1].name), "OpenVR Controller - Right");
        // Left: a track pad (axis 0), a trigger (1) and a grip trigger (2).
        EXPECT_FLOAT_EQ(records[0].axes[0], left.axis[0].x);
        EXPECT_FLOAT_EQ(records[0].axes[1], -left.axis[0].y);
        EXPECT_FLOAT_EQ(records[0].axes[8], left.axis[1].x);
        EXPECT_FLOAT_EQ(records[0].axes[10], left.axis[2].x);
        // Right: a joystick and a trigger; its grip is the grip button.
        EXPECT_FLOAT_EQ(records[1].axes[3], right.axis[0].x);
        EXPECT_FLOAT_EQ(records[1].axes[4], -right.axis[0].y);
        EXPECT_FLOAT_EQ(records[1].axes[9], right.axis[1].x);
        EXPECT_FLOAT_EQ(records[1].axes[11], (right.buttonPressed & 4) != 0 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(records[0].axes[2], right.axis[1].x - left.axis[1].x);
        EXPECT_FLOAT_EQ(records[1].axes[2], records[0].axes[2]);
        EXPECT_EQ(records[0].buttons[2], (left.buttonPressed & 2) != 0 ? 1 : 0);
        EXPECT_EQ(records[1].buttons[9], (right.buttonPressed >> 32) & 1);
        EXPECT_EQ(records[1].buttons[17], (right.buttonTouched >> 32) & 1);
        EXPECT_EQ(records[1].buttons[15], (right.buttonTouched >> 33) & 1);
        EXPECT_EQ(records[2].name[0], '\0');
    }

    const uint64_t leftID = NameID("OpenVR Controller - Left");
    const uint64_t rightID = NameID("OpenVR Controller - Right");
    QueltVROutputChannelDescription description;
    ASSERT_TRUE(block.describeOutputChannels(rightID, &description));
    EXPECT_EQ(description.channelCount, 1);
    EXPECT_EQ(description.queueLimit, 1);
    EXPECT_TRUE(description.hasOutputs);
    EXPECT_FALSE(block.describeOutputChannels(block.deviceID, &description));
    QueltVROutputChannelCapacity capacity = {9, 9};
    block.outputChannelCapacity(leftID, 0, &capacity);
    EXPECT_EQ(capacity.sampleCount, 1);
    EXPECT_EQ(capacity.queuedSamples, 0);

    struct Row
    {
        uint64_t id;
        float sample;
        const char* pulse; // null: none
    };
    const Row rows[] = {{leftID, 2.0f, "TriggerHapticPulse 1 0 3999"}, {rightID, 0.5f, "TriggerHapticPulse 2 0 1999"},
        {leftID, -1.0f, "TriggerHapticPulse 1 0 0"}, {leftID, std::nanf(""), "TriggerHapticPulse 1 0 0"},
        {block.deviceID, 1.0f, nullptr}};
    for (const Row& row : rows)
    {
        m_Control->ClearJournal();
        block.sendOutputSamples(row.id, 0, &row.sample, 1);
        const std::vector<std::string> lines = JournalLines(*m_Control);
        EXPECT_EQ(lines, row.pulse != nullptr ? std::vector<std::string>{row.pulse} : std::vector<std::string>{}) << row.sample;
    }
}

// The submission hands the runtime the graphics device's eye textures with the region each eye
// shows: side by side the halves at the render viewport scale, per eye each texture whole; GL
// rows run bottom first.
TEST_F(OpenVRDeviceTest, SubmittingHandsTheEyeTexturesWithTheirBounds)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    EXPECT_EQ(std::string(m_Control->Journal()), "") << "no eye texture: nothing submitted";

    struct Row
    {
        int32_t layout;
        uint64_t textures[2];
        float scale;
        VRRuntimeTextureBounds bounds[2];
        uint64_t submitted[2];
    };
    const Row rows[] = {
        {kVRNativeEyeSideBySide, {41, 0}, 0.5f, {{0.0f, 0.25f, 0.0f, 0.5f}, {0.5f, 0.75f, 0.0f, 0.5f}}, {41, 41}},
        {kVRNativeEyeRightEyeOwnTexture, {51, 52}, 0.75f, {{0.0f, 0.75f, 0.0f, 0.75f}, {0.0f, 0.75f, 0.0f, 0.75f}}, {51, 52}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.layout);
        for (int32_t eye = 0; eye < (row.textures[1] != 0 ? 2 : 1); ++eye)
        {
            uint64_t native = row.textures[eye];
            EXPECT_FALSE(block.createNativeEyeTexture(eye, 0, 64, 32, 0, row.layout, &native))
                << "the engine makes the texture";
            EXPECT_EQ(native, row.textures[eye]);
        }
        block.graphicsEventFunction(kVRGraphicsEventViewportScale, VRDeviceFloatBits(row.scale), 0);
        m_Control->ClearJournal();
        block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
        EXPECT_EQ(JournalLines(*m_Control), (std::vector<std::string>{"Submit 0 type 1 flags 0", "Submit 1 type 1 flags 0"}));
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            SimulatedVRSubmittedFrame frame;
            ASSERT_TRUE(m_Control->SubmittedFrame(eye, &frame));
            EXPECT_EQ(frame.texture.handle, row.submitted[eye]) << eye;
            EXPECT_EQ(frame.texture.type, kVRRuntimeTextureOpenGL);
            EXPECT_FLOAT_EQ(frame.bounds.uMin, row.bounds[eye].uMin) << eye;
            EXPECT_FLOAT_EQ(frame.bounds.uMax, row.bounds[eye].uMax) << eye;
            EXPECT_FLOAT_EQ(frame.bounds.vMin, row.bounds[eye].vMin) << eye;
            EXPECT_FLOAT_EQ(frame.bounds.vMax, row.bounds[eye].vMax) << eye;
            EXPECT_EQ(frame.pixels, nullptr) << "the tracing device has no GL texture to read";
        }
        for (int32_t eye = 0; eye < 2; ++eye)
            EXPECT_FALSE(block.destroyNativeEyeTexture(eye, 0, 0));
    }
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    EXPECT_EQ(std::string(m_Control->Journal()), "") << "released: nothing submitted";
}

// Under Vulkan each eye's texture is the engine image the Vulkan device told of: the runtime is
// handed a 64-byte record of it (format 37, or 43 for an sRGB surface), and around its Submit the
// image goes to the transfer-source layout and back to the layout it had, waited for at the stage
// that layout's next use starts; an image already in that layout gets no barrier. The frame is
// flushed before every Submit. An image the back end no longer knows is not submitted.
TEST_F(OpenVRDeviceTest, AVulkanEyeGoesToTheRuntimeAsARecordInTheTransferLayoutAndBack)
{
    SetPluginRendererKind(21);
    SetVulkanEyeHandOffServices(&kFakeVulkanEyes);
    VRDeviceCallbacks& block = LoadOpenVR();
    EXPECT_TRUE(JournalHas(*m_Control, "SetVulkanQueueGuard 1"));

    struct Row
    {
        uint32_t flags;
        int32_t layout;
        uint32_t access;
        uint32_t format;
        std::vector<std::string> barriers; // of each eye, "E" standing for it
    };
    const Row rows[] = {
        {0, 2, 384, 37,
            {"barrier E: access 384 layout 2 -> access 32768 layout 6, stages 65536 -> 4096",
                "barrier E: access 32768 layout 6 -> access 384 layout 2, stages 4096 -> 1024"}},
        {0x04, 5, 32, 43,
            {"barrier E: access 32 layout 5 -> access 32768 layout 6, stages 65536 -> 4096",
                "barrier E: access 32768 layout 6 -> access 32 layout 5, stages 4096 -> 8"}},
        {0x04, 6, 2048, 43, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.layout);
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            FakeVulkanEyes::images[eye] = {uint64_t(0xA0 + eye), 64, 32, 1, row.layout, row.access};
            FakeVulkanEyes::known[eye] = true;
            uint64_t native = reinterpret_cast<uint64_t>(&FakeVulkanEyes::images[eye]);
            EXPECT_FALSE(block.createNativeEyeTexture(eye, 0, 64, 32, row.flags, kVRNativeEyeRightEyeOwnTexture, &native))
                << "the engine makes the texture";
        }
        FakeVulkanEyes::calls.clear();
        m_Gfx.GetTrace().Clear();
        m_Control->ClearJournal();
        block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
        std::vector<std::string> expected;
        for (int32_t eye = 0; eye < 2; ++eye)
            for (std::string line : row.barriers)
                expected.push_back(line.replace(line.find('E'), 1, std::to_string(eye)));
        EXPECT_EQ(FakeVulkanEyes::calls, expected);
        EXPECT_EQ(m_Gfx.GetTrace().CountCalls(152), 2) << "Flush before each eye's Submit";
        const std::string format = std::to_string(row.format);
        EXPECT_EQ(JournalLines(*m_Control), (std::vector<std::string>{"Submit 0 type 2 flags 0", "Submit 0 format " + format + " samples 1",
                                                "Submit 1 type 2 flags 0", "Submit 1 format " + format + " samples 1"}));
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            SimulatedVRSubmittedFrame frame;
            ASSERT_TRUE(m_Control->SubmittedFrame(eye, &frame));
            EXPECT_EQ(frame.texture.type, kVRRuntimeTextureVulkan);
            EXPECT_FLOAT_EQ(frame.bounds.vMin, 1.0f) << "Vulkan rows run top first";
            EXPECT_FLOAT_EQ(frame.bounds.vMax, 0.0f);
            EXPECT_EQ(frame.vulkan.image, uint64_t(0xA0 + eye));
            EXPECT_EQ(frame.vulkan.instance, reinterpret_cast<void*>(0x1000));
            EXPECT_EQ(frame.vulkan.physicalDevice, reinterpret_cast<void*>(0x2000));
            EXPECT_EQ(frame.vulkan.device, reinterpret_cast<void*>(0x3000));
            EXPECT_EQ(frame.vulkan.queueFamilyIndex, 3u);
            EXPECT_EQ(frame.vulkan.width, 64u);
            EXPECT_EQ(frame.vulkan.height, 32u);
            EXPECT_EQ(frame.vulkan.format, row.format);
            EXPECT_EQ(frame.vulkan.sampleCount, 1u);
            EXPECT_EQ(frame.pixels, nullptr) << "a record without a queue is not read";
        }
    }

    // Both eyes side by side in the left eye's image at a viewport scale of 0.5: the halves of the
    // scaled region, rows top first.
    for (int32_t eye = 0; eye < 2; ++eye)
        EXPECT_FALSE(block.destroyNativeEyeTexture(eye, 0, 0));
    uint64_t shared = reinterpret_cast<uint64_t>(&FakeVulkanEyes::images[0]);
    block.createNativeEyeTexture(0, 0, 64, 32, 0, kVRNativeEyeSideBySide, &shared);
    block.graphicsEventFunction(kVRGraphicsEventViewportScale, VRDeviceFloatBits(0.5f), 0);
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    const VRRuntimeTextureBounds sideBySide[2] = {{0.0f, 0.25f, 0.5f, 0.0f}, {0.5f, 0.75f, 0.5f, 0.0f}};
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        SimulatedVRSubmittedFrame frame;
        ASSERT_TRUE(m_Control->SubmittedFrame(eye, &frame));
        EXPECT_EQ(frame.vulkan.image, 0xA0u) << eye;
        EXPECT_FLOAT_EQ(frame.bounds.uMin, sideBySide[eye].uMin) << eye;
        EXPECT_FLOAT_EQ(frame.bounds.uMax, sideBySide[eye].uMax) << eye;
        EXPECT_FLOAT_EQ(frame.bounds.vMin, sideBySide[eye].vMin) << eye;
        EXPECT_FLOAT_EQ(frame.bounds.vMax, sideBySide[eye].vMax) << eye;
    }
    block.graphicsEventFunction(kVRGraphicsEventViewportScale, VRDeviceFloatBits(1.0f), 0);

    // The right eye's surface is gone: its image is refused and only the left eye is submitted.
    FakeVulkanEyes::known[1] = false;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        uint64_t native = reinterpret_cast<uint64_t>(&FakeVulkanEyes::images[eye]);
        block.createNativeEyeTexture(eye, 0, 64, 32, 0, kVRNativeEyeRightEyeOwnTexture, &native);
    }
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    EXPECT_EQ(JournalLines(*m_Control), (std::vector<std::string>{"Submit 0 type 2 flags 0", "Submit 0 format 37 samples 1"}));
    for (int32_t eye = 0; eye < 2; ++eye)
        EXPECT_FALSE(block.destroyNativeEyeTexture(eye, 0, 0));
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    EXPECT_EQ(std::string(m_Control->Journal()), "") << "released: nothing submitted";
    SetVulkanEyeHandOffServices(nullptr);
}

// A runtime that will not share the engine's queue is told so at initialisation and is handed no
// Vulkan eye: its reads would race the engine's submission thread.
TEST_F(OpenVRDeviceTest, ARuntimeRefusingTheVulkanQueueGuardIsHandedNoEye)
{
    SetPluginRendererKind(21);
    SetVulkanEyeHandOffServices(&kFakeVulkanEyes);
    m_Control->Settings().refuseQueueGuard = true;
    LogCapture log;
    VRDeviceCallbacks& block = LoadOpenVR();
    EXPECT_TRUE(log.Contains(
        "XR: OpenVR ERROR! The compositor refused the Vulkan queue guard with error 101: no eye is submitted!"));
    FakeVulkanEyes::images[0] = {0xA0, 64, 32, 1, 2, 384};
    FakeVulkanEyes::known[0] = true;
    uint64_t native = reinterpret_cast<uint64_t>(&FakeVulkanEyes::images[0]);
    block.createNativeEyeTexture(0, 0, 64, 32, 0, kVRNativeEyeSideBySide, &native);
    FakeVulkanEyes::calls.clear();
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    EXPECT_EQ(std::string(m_Control->Journal()), "");
    EXPECT_TRUE(FakeVulkanEyes::calls.empty());
    block.destroyNativeEyeTexture(0, 0, 0);
    SetVulkanEyeHandOffServices(nullptr);
}

// The eye textures the graphics device makes for the device's sets, as the GL device hands them
// over: the runtime is handed each while it exists and never once the graphics device has deleted
// it (its name may by then be another texture's).
TEST_F(OpenVRDeviceTest, AnEyeTextureTheGraphicsDeviceDeletedIsNeverSubmitted)
{
    VRDeviceCallbacks& block = LoadOpenVR();
    VRDevice* device = m_Manager.GetDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetEyeTextureManager(), nullptr);
    ASSERT_FALSE(device->GetEyeTextureManager()->GetDeviceSets().empty());
    const VREyeTextureSet& set = device->GetEyeTextureManager()->GetDeviceSets()[0];
    ASSERT_NE(set.textures[0], nullptr);
    // What the device manager installs when the XR module starts.
    InstallVRNativeEyeTextureServices(true);
    RenderSurface surfaces[2] = {};
    const int32_t eyes = set.textures[1] != nullptr ? 2 : 1;
    for (int32_t eye = 0; eye < eyes; ++eye)
    {
        surfaces[eye].m_TextureID = set.textures[eye]->GetTextureID();
        surfaces[eye].m_Width = 64;
        surfaces[eye].m_Height = 32;
        uint32_t name = 41 + static_cast<uint32_t>(eye);
        EXPECT_FALSE(ProvideVREyeTextureGLES(name, &surfaces[eye], nullptr)) << "the graphics device makes the texture";
        EXPECT_EQ(name, 41u + static_cast<uint32_t>(eye));
    }
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    SimulatedVRSubmittedFrame frame;
    ASSERT_TRUE(m_Control->SubmittedFrame(0, &frame));
    EXPECT_EQ(frame.texture.handle, 41u);

    for (int32_t eye = 0; eye < eyes; ++eye)
        EXPECT_FALSE(ReleaseVREyeTextureGLES(&surfaces[eye])) << "the graphics device deletes what it made";
    m_Control->ClearJournal();
    block.graphicsEventFunction(kVRGraphicsEventEndOfFrame, 0, 0);
    EXPECT_EQ(std::string(m_Control->Journal()), "") << "deleted: nothing submitted";
    InstallVRNativeEyeTextureServices(false);
}

// The device's own frame: the VRDevice's steps drive the tracking update, the publication and
// the submission in the runtime's order.
TEST_F(OpenVRDeviceTest, TheDevicesFrameStepsDriveTheRuntimeEachFrame)
{
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetFamily(), core::string("OpenVR"));
    m_Control->ClearJournal();
    device->FrameUpdateBeforeInput();
    device->FrameUpdateAfterLateUpdate();
    device->EndOfFrame();
    device->AfterFrame();
    const std::vector<std::string> lines = JournalLines(*m_Control);
    std::vector<std::string> calls;
    for (const std::string& line : lines)
        if (line == "WaitGetPoses" || line.rfind("Submit", 0) == 0)
            calls.push_back(line);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "WaitGetPoses") << "the poses of the next frame are fetched after this one's";
    QueltVRTrackedObjectInfo nodes[20] = {};
    EXPECT_GE(device->CopyTrackedNodes(nodes, 20), 8);

    // The runtime asks for low resources: the end of the frame hears the halved size and the next
    // frame makes the eye textures again at it.
    ASSERT_NE(device->GetEyeTexture(0), nullptr);
    EXPECT_EQ(device->GetEyeTexture(0)->GetWidth(), 1512);
    m_Control->Settings().lowResources = true;
    device->FrameUpdateBeforeInput();
    device->FrameUpdateAfterLateUpdate();
    device->EndOfFrame();
    device->AfterFrame();
    device->FrameUpdateBeforeInput();
    device->FrameUpdateAfterLateUpdate();
    ASSERT_NE(device->GetEyeTexture(0), nullptr);
    EXPECT_EQ(device->GetEyeTexture(0)->GetWidth(), 756);
    EXPECT_EQ(device->GetEyeTexture(0)->GetHeight(), 840);
}

// Asked before the Vulkan instance exists (the device created, not yet initialised), the device
// starts a runtime of its own, hands the runtime's instance and device extensions to the Vulkan back
// end and stops the runtime again; a runtime that cannot start has its error reported and nothing
// is asked for.
TEST_F(OpenVRDeviceTest, VulkanHearsTheRuntimesExtensionsFromARuntimeStartedForTheQuestion)
{
    static std::vector<std::string> s_Instance, s_Device;
    s_Instance.clear();
    s_Device.clear();
    const VulkanExtensionRequestServices recording = {[](const char* name) { s_Instance.push_back(name); },
        [](const char* name) { s_Device.push_back(name); }};
    SetVulkanExtensionRequestServices(&recording);
    const QueltVRDeviceDefinition* definition = GetVRDeviceRegistry().FindDeviceDefinition("OpenVR");
    ASSERT_NE(definition, nullptr);
    {
        VRDevice device(definition);
        EXPECT_EQ(device.GetGraphicsExtensions(17), nullptr);
        EXPECT_EQ(std::string(m_Control->Journal()), "") << "only Vulkan asks";
        EXPECT_EQ(device.GetGraphicsExtensions(21), nullptr);
    }
    EXPECT_EQ(s_Instance, (std::vector<std::string>{"VK_KHR_get_physical_device_properties2", "VK_KHR_external_memory_capabilities"}));
    EXPECT_EQ(s_Device, (std::vector<std::string>{"VK_KHR_external_memory", "VK_KHR_get_memory_requirements2", "VK_KHR_dedicated_allocation"}));
    const std::vector<std::string> lines = JournalLines(*m_Control);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
        (std::vector<std::string>{"VR_InitInternal 1", "VR_GetGenericInterface IVRSystem_015", "VR_GetGenericInterface IVRCompositor_020"}));
    EXPECT_EQ(lines.back(), "VR_ShutdownInternal");

    s_Instance.clear();
    s_Device.clear();
    m_Control->Reset();
    m_Control->Settings().hmdPresent = false;
    LogCapture log;
    {
        VRDevice device(definition);
        EXPECT_EQ(device.GetGraphicsExtensions(21), nullptr);
    }
    EXPECT_TRUE(log.Contains("XR: OpenVR Error! OpenVR failed initialization with error code InitError_NoHeadset"));
    EXPECT_TRUE(s_Instance.empty());
    EXPECT_TRUE(s_Device.empty());
    SetVulkanExtensionRequestServices(nullptr);
}

// Input tracking on the two head-mounted displays: the mock one tracks nothing, the OpenVR one
// lists the runtime's devices and announces them to scripts once a scene is active, then a tracker
// that loses its pose and one that goes away.
TEST_F(OpenVRDeviceTest, InputTrackingListsAndAnnouncesTheRuntimesDevicesWhereTheMockDisplayTracksNone)
{
    {
        m_Manager.CreateDevice(VRTestNames({"split"}), true);
        VRDevice* split = m_Manager.GetDevice();
        ASSERT_NE(split, nullptr);
        split->FrameUpdateBeforeInput();
        EXPECT_FALSE(split->HasInputTracking());
        EXPECT_EQ(split->CopyTrackedNodes(nullptr, 0), 0);
        m_Manager.UnloadDevice();
    }

    ScopedTrackingEventRecorder recorder(false);
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->HasInputTracking());
    device->FrameUpdateBeforeInput();
    EXPECT_EQ(device->CopyTrackedNodes(nullptr, 0), 8);
    EXPECT_TRUE(recorder.Take().empty()) << "no events before a scene is active";

    using Event = ScopedTrackingEventRecorder::Event;
    const uint64_t head = device->GetCallbacks().deviceID;
    const uint64_t left = NameID("OpenVR Controller - Left");
    const uint64_t right = NameID("OpenVR Controller - Right");
    const uint64_t reference = NameID("Quelt Simulated Beacon S/N SIM-1003");
    const uint64_t tracker = NameID("Quelt Simulated Puck S/N SIM-1004");
    SetVRTrackingEventsEnabled(true);
    VRDeviceCallbacks& block = device->GetCallbacks();
    auto frame = [&] {
        TrackAndPublish(block);
        device->FrameUpdateBeforeInput();
        return recorder.Take();
    };
    // The head's four nodes share its identifier: it is announced once.
    EXPECT_EQ(frame(), (std::vector<Event>{{0, kQueltVRNodeLeftEye, head, true}, {2, kQueltVRNodeLeftEye, head, true},
                           {0, kQueltVRNodeLeftHand, left, true}, {2, kQueltVRNodeLeftHand, left, true},
                           {0, kQueltVRNodeRightHand, right, true}, {2, kQueltVRNodeRightHand, right, true},
                           {0, kQueltVRNodeTrackingReference, reference, true}, {2, kQueltVRNodeTrackingReference, reference, true},
                           {0, kQueltVRNodeHardwareTracker, tracker, true}, {2, kQueltVRNodeHardwareTracker, tracker, true}}));
    EXPECT_TRUE(frame().empty()) << "moving devices are no news";

    m_Control->Settings().trackerPoseValid = false;
    EXPECT_EQ(frame(), (std::vector<Event>{{3, kQueltVRNodeHardwareTracker, tracker, false}}));
    QueltVRTrackedObjectInfo nodes[8] = {};
    ASSERT_EQ(device->CopyTrackedNodes(nodes, 8), 8);
    EXPECT_FALSE(nodes[7].tracked) << "a tracker without a pose is still listed";

    m_Control->Settings().trackerConnected = false;
    const std::vector<Event> gone = frame();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].type, 1);
    EXPECT_EQ(gone[0].uniqueID, tracker);
    EXPECT_EQ(device->CopyTrackedNodes(nullptr, 0), 7);
}

// Without the runtime's library the device does not load and the next name does, with no message
// of the device's own; a library without the entry points is reported name by name. Each runs in
// a child runner whose data folder holds that runtime.
TEST_F(OpenVRDeviceTest, DISABLED_WithoutTheRuntimeLibraryTheNextDeviceLoads)
{
    LogCapture log;
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFamily(), core::string("split"));
    EXPECT_FALSE(log.Contains("OpenVR"));
}

TEST_F(OpenVRDeviceTest, DISABLED_ARuntimeWithoutItsEntryPointsIsReportedNameByName)
{
    LogCapture log;
    VRDevice* device = Load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFamily(), core::string("split"));
    for (const char* name : {"VR_InitInternal", "VR_ShutdownInternal", "VR_IsHmdPresent", "VR_GetGenericInterface",
             "VR_GetVRInitErrorAsSymbol", "VR_GetVRInitErrorAsEnglishDescription"})
        EXPECT_TRUE(log.Contains(std::string("XR: OpenVR could not be loaded: Failed to load symbol ") + name +
                                 ". This is likely due to an old version of the SteamVR package that contains "
                                 "openvr_api.dll. You should update to the latest SteamVR package from the Quelt Asset Store."))
            << name;
    EXPECT_FALSE(log.Contains("OpenVR initialized!"));
}

TEST(OpenVRRuntimeMissing, AMissingOrBrokenRuntimeLeavesThePlayerOnTheNextDevice)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::pair<const char*, const char*> runs[] = {
        {"none", "DISABLED_WithoutTheRuntimeLibraryTheNextDeviceLoads"},
        {"broken", "DISABLED_ARuntimeWithoutItsEntryPointsIsReportedNameByName"},
    };
    for (const auto& [runtime, test] : runs)
    {
        SCOPED_TRACE(runtime);
        const std::string command = std::string("QUELT_OPENVR_TEST_RUNTIME=") + runtime + " '" + self +
            "' --gtest_also_run_disabled_tests --gtest_filter=OpenVRDeviceTest." + test + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, got);
        EXPECT_EQ(pclose(pipe), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}
