// The XR calls, called the way the runtime calls them, without a device (every call answers its
// neutral value and leaves what it is handed alone) and over a recording device: the forwarding,
// the one node copy per frame, the node lists' growth and version, and scripts' node ids and
// boundary types that name nothing. (Their registration: ModuleFamilyRegistrationTests.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Graphics/Modules/XRBindings.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Services/QueltVRTrackedObjectInfo.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

namespace
{
// Takes the full registered name, class included, because these calls are spread over several
// classes. The caller's Function must spell out the binding's exact signature, as the result is
// called directly.
template<class Function>
Function* XRBinding(const std::string& name)
{
    Function* binding = FindRegisteredBindingAs<Function>(&RegisterXRInternalCalls, name);
    EXPECT_NE(binding, nullptr) << name;
    return binding;
}

std::string XRSettingsName(const char* member)
{
    return std::string("QueltEngine.XR.XRSettings::") + member;
}
std::string XRDeviceName(const char* member)
{
    return std::string("QueltEngine.XR.XRDevice::") + member;
}
std::string XRTrackingName(const char* member)
{
    return std::string("QueltEngine.XR.InputTracking::") + member;
}
// Unlike the other classes named here, Boundary sits under QueltEngine.Experimental.XR.
std::string XRBoundaryName(const char* member)
{
    return std::string("QueltEngine.Experimental.XR.Boundary::") + member;
}
std::string XRStatsName(const char* member)
{
    return std::string("QueltEngine.XR.XRStats::") + member;
}

// Builds a node whose fields follow from its type, so tests can work out what to expect: type 8
// gives position 8, 8.25, 8.5 and tracked true, type 1 gives tracked false. The rotation is the
// identity, with w last.
QueltVRTrackedObjectInfo XRTestNode(int32_t type, uint64_t id, const char* name)
{
    QueltVRTrackedObjectInfo node = {};
    // Filling the name with 'n' first leaves no stray zero bytes after a short name's terminator,
    // so a reader that runs past the terminator shows up in the text.
    std::memset(node.name, 'n', sizeof(node.name));
    // A short name is copied with its terminator, so "Head" takes 5 bytes. One of 64 characters or
    // more fills the whole field and leaves no terminator, which is the case the name test needs.
    std::memcpy(node.name, name, std::strlen(name) < sizeof(node.name) ? std::strlen(name) + 1 : sizeof(node.name));
    node.uniqueID = id;
    node.nodeType = type;
    node.availableData = 3;
    for (int i = 0; i < 3; ++i)
        node.position[i] = float(type) + 0.25f * float(i);
    node.rotation[3] = 1.0f;
    node.angularAcceleration[2] = -2.5f;
    node.tracked = (type % 2) == 0;
    return node;
}

// A device that answers what the test sets and counts what it is asked.
class RecordingXRDevice : public VRDeviceInterface
{
public:
    // Present but, by default, not active: calls reach this device from the moment it is
    // installed, while those that need an active one still hold back until a test sets active.
    bool IsModulePresent() const override { return true; }
    bool IsActive() const override { return active; }
    bool GetEnabled() const override { return enabled; }
    void GetFamily(core::string& out) const override { out = "split"; }
    void GetModel(core::string& out) const override { out = "Split screen"; }
    float GetEyeTextureResolutionScale() const override { return resolutionScale; }
    void SetEyeTextureResolutionScale(float scale) override { resolutionScale = scale; }
    bool TryGetGPUTimeLastFrame(float& milliseconds) const override
    {
        // Answers whatever the active flag says, so when a script gets false from an inactive
        // device, the refusal came from the binding.
        milliseconds = 11.5f;
        return true;
    }
    void GetNodeLocalPosition(int32_t nodeType, float out[3]) const override
    {
        // Notes the id before handing on to the base class, whose answer is the one returned. Only
        // positions are recorded; rotation queries leave no trace in askedNodes.
        askedNodes.push_back(nodeType);
        VRDeviceInterface::GetNodeLocalPosition(nodeType, out);
    }
    // Writes at most capacity nodes but returns how many there are: with 5 nodes and room for 2 it
    // fills 2 and returns 5. A caller must therefore not take the result as the number written.
    int32_t CopyTrackedNodes(QueltVRTrackedObjectInfo* out, int32_t capacity) const override
    {
        ++copies;
        for (int32_t i = 0; i < int32_t(nodes.size()) && i < capacity; ++i)
            out[i] = nodes[size_t(i)];
        return int32_t(nodes.size());
    }
    void Recenter() override { ++recenters; }
    bool HasBoundaryGeometry() const override { return true; }
    // Returns the number of points written, never more than capacity, unlike CopyTrackedNodes. A
    // full buffer may thus mean that more points exist. Each point takes three floats, and point i
    // holds 3i, 3i + 1, 3i + 2.
    int32_t GetPlayAreaGeometry(float* points, int32_t capacity) const override
    {
        const int32_t count = capacity < boundaryPoints ? capacity : boundaryPoints;
        for (int32_t i = 0; i < count * 3; ++i)
            points[i] = float(i);
        return count;
    }

    bool active = false;
    bool enabled = true;
    float resolutionScale = 1.5f;
    int32_t boundaryPoints = 100;
    std::vector<QueltVRTrackedObjectInfo> nodes;
    // Mutable, like copies, because the queries that record into them are const.
    mutable std::vector<int32_t> askedNodes;
    mutable int copies = 0;
    int recenters = 0;
};

// The 96-byte managed element, read back field by field.
struct XRNodeElementView
{
    // Copies the bytes out instead of casting the pointer, which avoids any trouble with alignment
    // or aliasing.
    int32_t Int(size_t offset) const
    {
        int32_t value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
    float Float(size_t offset) const
    {
        float value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
    uint64_t U64(size_t offset) const
    {
        uint64_t value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
    // Borrowed from the list's backing array and not owned. Take a new view after a call that may
    // have grown the list, since growth replaces that array.
    const unsigned char* bytes;
};

// Each test starts with no device; InstallDevice and InstallTime add what it needs, and TearDown
// undoes just what was added.
class XRBindings : public testing::Test
{
protected:
    void TearDown() override
    {
        // m_Device is a member and dies with the fixture, so the global interface must let go of
        // it first.
        if (m_Installed)
            SetVRDeviceInterface(nullptr);
        // The node cache outlives the fixture. Without a reset, a later test could be answered
        // with this test's nodes.
        ResetXRNodeCache();
        if (m_Time != nullptr)
        {
            // The saved manager goes back into the table before the test's own is destroyed, so
            // the table never holds a dead object.
            SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_SavedTime);
            DestroyObjectInstance(m_Time);
        }
    }
    void InstallDevice()
    {
        SetVRDeviceInterface(&m_Device);
        m_Installed = true;
    }
    // Puts a fresh TimeManager into the global table so that a test can move to the next frame by
    // calling Update on it. The node cache copies once per frame, so frames must change only when
    // the test says so.
    void InstallTime()
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        // Saved before the slot is overwritten; TearDown needs it to restore the table.
        m_SavedTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_NE(m_Time, nullptr);
        m_Time->Reset();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
    }
    // An empty list of 96-byte elements. The capacity is the caller's choice, because a small one
    // forces the fill to grow the list.
    ScriptingObjectPtr NodeList(int32_t capacity)
    {
        return m_Runtime.NewList(m_Runtime.Class("QueltEngine.XR", "XRNodeState"), 96, capacity, 0);
    }
    // Asks the list for its items on each call, since the backing array may have been replaced
    // since the last one.
    XRNodeElementView Element(ScriptingObjectPtr list, int32_t index)
    {
        ScriptingArrayPtr items = m_Runtime.ListItems(list);
        return {static_cast<const unsigned char*>(GetScriptingArrayElementPtr(items, index, 96))};
    }

    FakeScriptingRuntime m_Runtime;
    RecordingXRDevice m_Device;
    bool m_Installed = false;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
};

TEST_F(XRBindings, WithoutADeviceEveryCallAnswersItsNeutralValue)
{
    // The neutral values below mean something only if no device is installed, for instance by an
    // earlier test.
    ASSERT_FALSE(GetVRDeviceInterface().IsModulePresent());
    // Results are widened to double so that bool, int32_t and float calls fit one table; each of
    // those converts exactly, so equality still holds.
    struct Row
    {
        std::string name;
        std::function<double()> call;
        double neutral;
    };
    // All the neutral values are 0 except user presence, which is -1. SetTrackingSpaceType is
    // listed with the getters because it returns whether it succeeded, here false.
    const Row rows[] = {
        {XRSettingsName("get_enabled"), [] { return double(XRBinding<bool()>(XRSettingsName("get_enabled"))()); }, 0},
        {XRSettingsName("get_isDeviceActive"), [] { return double(XRBinding<bool()>(XRSettingsName("get_isDeviceActive"))()); }, 0},
        {XRSettingsName("get_showDeviceView"), [] { return double(XRBinding<bool()>(XRSettingsName("get_showDeviceView"))()); }, 0},
        {XRSettingsName("get_renderScale"), [] { return double(XRBinding<float()>(XRSettingsName("get_renderScale"))()); }, 0},
        {XRSettingsName("get_eyeTextureResolutionScale"), [] { return double(XRBinding<float()>(XRSettingsName("get_eyeTextureResolutionScale"))()); }, 0},
        {XRSettingsName("get_eyeTextureWidth"), [] { return double(XRBinding<int32_t()>(XRSettingsName("get_eyeTextureWidth"))()); }, 0},
        {XRSettingsName("get_eyeTextureHeight"), [] { return double(XRBinding<int32_t()>(XRSettingsName("get_eyeTextureHeight"))()); }, 0},
        {XRSettingsName("get_renderViewportScaleInternal"), [] { return double(XRBinding<float()>(XRSettingsName("get_renderViewportScaleInternal"))()); }, 0},
        {XRSettingsName("get_occlusionMaskScale"), [] { return double(XRBinding<float()>(XRSettingsName("get_occlusionMaskScale"))()); }, 0},
        {XRDeviceName("get_isPresent"), [] { return double(XRBinding<bool()>(XRDeviceName("get_isPresent"))()); }, 0},
        {XRDeviceName("get_userPresence"), [] { return double(XRBinding<int32_t()>(XRDeviceName("get_userPresence"))()); }, -1},
        {XRDeviceName("get_refreshRate"), [] { return double(XRBinding<float()>(XRDeviceName("get_refreshRate"))()); }, 0},
        {XRDeviceName("GetTrackingSpaceType"), [] { return double(XRBinding<int32_t()>(XRDeviceName("GetTrackingSpaceType"))()); }, 0},
        {XRDeviceName("SetTrackingSpaceType"), [] { return double(XRBinding<bool(int32_t)>(XRDeviceName("SetTrackingSpaceType"))(1)); }, 0},
        {XRDeviceName("get_fovZoomFactor"), [] { return double(XRBinding<float()>(XRDeviceName("get_fovZoomFactor"))()); }, 0},
        {XRTrackingName("get_disablePositionalTracking"), [] { return double(XRBinding<bool()>(XRTrackingName("get_disablePositionalTracking"))()); }, 0},
        {XRBoundaryName("get_visible"), [] { return double(XRBinding<bool()>(XRBoundaryName("get_visible"))()); }, 0},
        {XRBoundaryName("get_configured"), [] { return double(XRBinding<bool()>(XRBoundaryName("get_configured"))()); }, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.call(), row.neutral) << row.name;

    // The setters reach nothing, so the getters still answer the neutral values.
    XRBinding<void(float)>(XRSettingsName("set_renderScale"))(2.0f);
    XRBinding<void(bool)>(XRTrackingName("set_disablePositionalTracking"))(true);
    EXPECT_EQ(XRBinding<float()>(XRSettingsName("get_renderScale"))(), 0.0f);
    EXPECT_FALSE(XRBinding<bool()>(XRTrackingName("get_disablePositionalTracking"))());

    for (const char* member : {"get_family", "get_model"})
        EXPECT_EQ(m_Runtime.StringText(XRBinding<ScriptingStringPtr()>(XRDeviceName(member))()), "") << member;
    EXPECT_EQ(m_Runtime.StringText(XRBinding<ScriptingStringPtr()>(XRSettingsName("get_loadedDeviceName"))()), "");

    RenderTextureDescriptor descriptor;
    // Fills the descriptor with a pattern that matches none of the expected values, so a field the
    // call fails to write shows up as a mismatch.
    std::memset(static_cast<void*>(&descriptor), 0x5A, sizeof(descriptor));
    XRBinding<void(RenderTextureDescriptor*)>(XRSettingsName("INTERNAL_get_eyeTextureDesc"))(&descriptor);
    const int32_t expected[] = {0, 0, 1, 1, 0, 2, 2, 2, 0, 130, 0};
    int32_t actual[11];
    // The first 44 bytes are compared as eleven 32-bit integers, which checks the raw layout and
    // not just the named fields.
    std::memcpy(actual, &descriptor, sizeof(actual));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "descriptor field " << i;

    // Starting from 7 shows that the calls really write: zeros for the position and the identity,
    // w = 1, for the rotation.
    float position[3] = {7, 7, 7};
    float rotation[4] = {7, 7, 7, 7};
    XRBinding<void(int32_t, float*)>(XRTrackingName("INTERNAL_CALL_GetLocalPosition"))(3, position);
    XRBinding<void(int32_t, float*)>(XRTrackingName("INTERNAL_CALL_GetLocalRotation"))(3, rotation);
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(rotation, rotation + 4), (std::vector<float>{0, 0, 0, 1}));

    // Both outputs start at 9 because a failed query must still overwrite them with 0, not merely
    // return false.
    float gpu = 9.0f;
    int32_t frames = 9;
    EXPECT_FALSE(XRBinding<bool(float*)>(XRStatsName("TryGetGPUTimeLastFrame"))(&gpu));
    EXPECT_FALSE(XRBinding<bool(int32_t*)>(XRStatsName("TryGetDroppedFrameCount"))(&frames));
    EXPECT_EQ(gpu, 0.0f);
    EXPECT_EQ(frames, 0);

    // Any non-null address will do as a start; the call has to replace it with null.
    void* native = &gpu;
    XRBinding<void(void**)>(XRDeviceName("INTERNAL_CALL_GetNativePtr"))(&native);
    EXPECT_EQ(native, nullptr);

    // An unknown node gives a null string, whereas the family and model getters above give an
    // empty one.
    EXPECT_EQ(XRBinding<ScriptingStringPtr(uint64_t)>(XRTrackingName("GetNodeName"))(5), nullptr);
    // Starts with one element, so an unchanged size and version prove that the list was left alone
    // and not cleared.
    ScriptingObjectPtr nodes = m_Runtime.NewList(m_Runtime.Class("QueltEngine.XR", "XRNodeState"), 96, 2, 1);
    const int32_t version = m_Runtime.ListVersion(nodes);
    XRBinding<void(ScriptingObjectPtr)>(XRTrackingName("GetNodeStatesInternal"))(nodes);
    EXPECT_EQ(m_Runtime.ListSize(nodes), 1);
    EXPECT_EQ(m_Runtime.ListVersion(nodes), version);

    float dimensions[3] = {4, 4, 4};
    EXPECT_FALSE(XRBinding<bool(float*, int32_t)>(XRBoundaryName("TryGetDimensionsInternal"))(dimensions, 0));
    ScriptingObjectPtr points = m_Runtime.NewList(m_Runtime.EngineClass("Vector3"), 12, 4, 0);
    EXPECT_FALSE(XRBinding<bool(ScriptingObjectPtr, int32_t)>(XRBoundaryName("TryGetGeometryInternal"))(points, 0));
    EXPECT_EQ(m_Runtime.ListSize(points), 0);

    // The device manager's calls go to its seam, whose default supports nothing.
    ScriptingArrayPtr supported = XRBinding<ScriptingArrayPtr()>(XRSettingsName("get_supportedDevices"))();
    // With no devices the array is empty rather than null, so a script can read its length without
    // a check.
    ASSERT_NE(supported, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(supported), 0);
}

TEST_F(XRBindings, TheSameQueriesUnderTwoNamesAnswerTheSameAndStatisticsWaitForAnActiveDevice)
{
    InstallDevice();
    EXPECT_EQ(m_Runtime.StringText(XRBinding<ScriptingStringPtr()>(XRDeviceName("get_family"))()), "split");
    EXPECT_EQ(m_Runtime.StringText(XRBinding<ScriptingStringPtr()>(XRSettingsName("get_loadedDeviceName"))()), "split");
    EXPECT_EQ(m_Runtime.StringText(XRBinding<ScriptingStringPtr()>(XRDeviceName("get_model"))()), "Split screen");
    // Written under one name and read under both, which shows that they share the device's single
    // scale. The new 1.25 also differs from the device's initial 1.5.
    XRBinding<void(float)>(XRSettingsName("set_eyeTextureResolutionScale"))(1.25f);
    EXPECT_EQ(XRBinding<float()>(XRSettingsName("get_renderScale"))(), 1.25f);
    EXPECT_EQ(XRBinding<float()>(XRSettingsName("get_eyeTextureResolutionScale"))(), 1.25f);

    // The device would answer 11.5 even now. The binding must return false and clear the 3.0 until
    // the device becomes active.
    float gpu = 3.0f;
    EXPECT_FALSE(XRBinding<bool(float*)>(XRStatsName("TryGetGPUTimeLastFrame"))(&gpu));
    EXPECT_EQ(gpu, 0.0f);
    m_Device.active = true;
    EXPECT_TRUE(XRBinding<bool(float*)>(XRStatsName("TryGetGPUTimeLastFrame"))(&gpu));
    EXPECT_EQ(gpu, 11.5f);

    // Recentring asks only an active device.
    XRBinding<void()>(XRTrackingName("Recenter"))();
    m_Device.active = false;
    XRBinding<void()>(XRTrackingName("Recenter"))();
    // Two calls were made, one with the device active and one without; only the first may arrive.
    EXPECT_EQ(m_Device.recenters, 1);
}

TEST_F(XRBindings, ScriptsNodeIdsThatNameNoNodeAnswerZeroAndIdentity)
{
    InstallDevice();
    // A gap in the ids, one beyond the small ones, a negative and a huge one, 1073741824: the last
    // two would go far out of bounds if an id were used unchecked as an index.
    for (const int32_t node : {7, 9, -1, 1 << 30})
    {
        float position[3] = {5, 5, 5};
        float rotation[4] = {5, 5, 5, 5};
        XRBinding<void(int32_t, float*)>(XRTrackingName("INTERNAL_CALL_GetLocalPosition"))(node, position);
        XRBinding<void(int32_t, float*)>(XRTrackingName("INTERNAL_CALL_GetLocalRotation"))(node, rotation);
        EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{0, 0, 0})) << node;
        EXPECT_EQ(std::vector<float>(rotation, rotation + 4), (std::vector<float>{0, 0, 0, 1})) << node;
    }
    // The ids reach the device unfiltered and in order. There are four entries and not eight,
    // because only the position query is recorded.
    EXPECT_EQ(m_Device.askedNodes, (std::vector<int32_t>{7, 9, -1, 1 << 30}));

    // A boundary type outside play area (0) and tracked area (1) names no boundary.
    ScriptingObjectPtr points = m_Runtime.NewList(m_Runtime.EngineClass("Vector3"), 12, 0, 0);
    for (const int32_t type : {2, -1})
        EXPECT_FALSE(XRBinding<bool(ScriptingObjectPtr, int32_t)>(XRBoundaryName("TryGetGeometryInternal"))(points, type)) << type;
    EXPECT_EQ(m_Runtime.ListSize(points), 0);
}

TEST_F(XRBindings, NodeStatesAreCopiedOncePerFrameIntoAListThatGrowsAndBumpsItsVersion)
{
    InstallDevice();
    InstallTime();
    // Five nodes against a list capacity of 2, so the fill must grow the list. The last name is
    // longer than 64 bytes and is therefore stored without a terminator.
    m_Device.nodes = {XRTestNode(0, 10, "Left Eye"), XRTestNode(1, 11, "Right Eye"), XRTestNode(3, 13, "Head"), XRTestNode(4, 14, "Left Hand"),
        XRTestNode(8, 18, "a tracker whose name fills all sixty-four bytes and has no terminator at all")};
    auto getNodeStates = XRBinding<void(ScriptingObjectPtr)>(XRTrackingName("GetNodeStatesInternal"));
    ScriptingObjectPtr list = NodeList(2);
    // Kept to show later that growing swapped in a new backing array.
    ScriptingArrayPtr before = m_Runtime.ListItems(list);
    const int32_t version = m_Runtime.ListVersion(list);

    getNodeStates(list);
    getNodeStates(list);
    EXPECT_EQ(m_Device.copies, 1) << "two calls in one frame copy the device's nodes once";
    EXPECT_NE(m_Runtime.ListItems(list), before);
    // The new array has room for exactly the five nodes.
    EXPECT_EQ(GetScriptingArrayLength(m_Runtime.ListItems(list)), 5);
    EXPECT_EQ(m_Runtime.ListSize(list), 5);
    // Each fill raises the version by one, even the second, which reuses the frame's copy.
    EXPECT_EQ(m_Runtime.ListVersion(list), version + 2);

    // Offsets in the element: type 0, available data 4, position from 8, rotation from 20, angular
    // acceleration ending at 80, tracked 84, id 88. Position z is thus at 8 + 2 * 4 = 16 and holds
    // 8 + 0.25 * 2 = 8.5; rotation w is at 20 + 3 * 4 = 32.
    const XRNodeElementView tracker = Element(list, 4);
    EXPECT_EQ(tracker.Int(0), 8);
    EXPECT_EQ(tracker.Int(4), 3);
    EXPECT_EQ(tracker.Float(8), 8.0f);
    EXPECT_EQ(tracker.Float(16), 8.5f);
    EXPECT_EQ(tracker.Float(32), 1.0f) << "rotation w";
    EXPECT_EQ(tracker.Float(80), -2.5f) << "angular acceleration z";
    EXPECT_EQ(tracker.Int(84), 1);
    EXPECT_EQ(tracker.U64(88), 18u);
    // Element 1 is the node of type 1, which is odd and so untracked.
    EXPECT_EQ(Element(list, 1).Int(84), 0);

    // The names share the frame's copy; an unterminated one is cut at 64 bytes.
    auto nodeName = XRBinding<ScriptingStringPtr(uint64_t)>(XRTrackingName("GetNodeName"));
    EXPECT_EQ(m_Runtime.StringText(nodeName(13)), "Head");
    EXPECT_EQ(m_Runtime.StringText(nodeName(18)).size(), 64u);
    // An id that no node has gives null, even with a device installed and the cache filled.
    EXPECT_EQ(nodeName(99), nullptr);
    EXPECT_EQ(m_Device.copies, 1);

    m_Time->Update();
    // Fewer nodes than before: the list must shrink from 5 to 1 and not keep the old elements in
    // its size.
    m_Device.nodes.resize(1);
    getNodeStates(list);
    EXPECT_EQ(m_Device.copies, 2) << "the next frame copies again";
    EXPECT_EQ(m_Runtime.ListSize(list), 1);
    EXPECT_EQ(GetXRNodeCacheSize(), 1);

    // A domain reload frees the class tables and builds them again: the element class is looked up
    // anew and the list is filled as before.
    ClearCommonScriptingClasses();
    // The fill has to follow the clear at once, as the next call needs the rebuilt tables to find
    // the element class.
    FillCommonScriptingClasses();
    m_Time->Update();
    getNodeStates(list);
    EXPECT_EQ(m_Runtime.ListSize(list), 1);
    EXPECT_EQ(Element(list, 0).U64(88), 10u);
}

// A device's plug-in writes the tracked byte as C code does: any value but 0 means tracked. The
// managed element holds 0 or 1 (scripts compare it with 1).
TEST_F(XRBindings, ANodesTrackedByteOtherThanOneStillReadsAsTrackedOne)
{
    InstallDevice();
    InstallTime();
    // This runtime's classes, not those an earlier test's runtime left cached, as after a reload.
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    QueltVRTrackedObjectInfo node = XRTestNode(3, 13, "Head");
    const unsigned char trackedByte = 2;
    // Written as a raw byte so that the 2 survives; an assignment through a bool would turn it
    // into 1.
    std::memcpy(&node.tracked, &trackedByte, sizeof(trackedByte));
    m_Device.nodes = {node};
    ScriptingObjectPtr list = NodeList(1);
    XRBinding<void(ScriptingObjectPtr)>(XRTrackingName("GetNodeStatesInternal"))(list);
    ASSERT_EQ(m_Runtime.ListSize(list), 1);
    // Reads all four bytes at offset 84, so a 2 passed straight through fails, and so does rubbish
    // in the bytes beside it.
    EXPECT_EQ(Element(list, 0).Int(84), 1);
}

TEST_F(XRBindings, BoundaryGeometryFillsTheListWithEveryPointTheDeviceHas)
{
    InstallDevice();
    // Room for 2 points against the device's 100: the list's capacity must not limit how many are
    // fetched.
    ScriptingObjectPtr points = m_Runtime.NewList(m_Runtime.EngineClass("Vector3"), 12, 2, 0);
    ASSERT_TRUE(XRBinding<bool(ScriptingObjectPtr, int32_t)>(XRBoundaryName("TryGetGeometryInternal"))(points, 0));
    ASSERT_EQ(m_Runtime.ListSize(points), 100);
    // The last point, index 99, starts at value 99 * 3 = 297. Checking it shows that the points
    // stay in order to the very end, with no part repeated or skipped.
    const float* xyz = static_cast<const float*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(points), 99, 12));
    EXPECT_EQ(xyz[0], 297.0f);
    EXPECT_EQ(xyz[2], 299.0f);
}

// A device is installed on purpose, so that a mock call which did reach it would show in the
// counters at the end.
TEST_F(XRBindings, TheTestMockCallsAcceptTheirArgumentsAndDoNothing)
{
    InstallDevice();
    const std::string mock = "QueltEngine.Internal.VR.VRTestMock::";
    float position[3] = {1, 2, 3};
    float rotation[4] = {0, 0, 0, 1};
    XRBinding<void()>(mock + "Reset")();
    XRBinding<void(int32_t)>(mock + "AddTrackedDevice")(99);
    XRBinding<void(int32_t, float*, float*)>(mock + "INTERNAL_CALL_UpdateTrackedDevice")(-4, position, rotation);
    // Null pointers in place of position and rotation: a call that read or wrote through them
    // would crash, so coming back at all is the check.
    for (const char* eye : {"INTERNAL_CALL_UpdateLeftEye", "INTERNAL_CALL_UpdateRightEye", "INTERNAL_CALL_UpdateCenterEye",
             "INTERNAL_CALL_UpdateHead", "INTERNAL_CALL_UpdateLeftHand", "INTERNAL_CALL_UpdateRightHand"})
        XRBinding<void(float*, float*)>(mock + eye)(nullptr, nullptr);
    XRBinding<void(ScriptingStringPtr)>(mock + "AddController")(nullptr);
    XRBinding<void(ScriptingStringPtr, int32_t, float)>(mock + "UpdateControllerAxis")(m_Runtime.NewString("Left"), 99, 1.0f);
    XRBinding<void(ScriptingStringPtr, int32_t, bool)>(mock + "UpdateControllerButton")(nullptr, -1, true);
    // The arrays handed to UpdateTrackedDevice must come back unchanged, here checked on the first
    // position value.
    EXPECT_EQ(position[0], 1.0f);
    EXPECT_EQ(m_Device.copies, 0);
    EXPECT_EQ(m_Device.recenters, 0);
}
} // namespace
