/*
 * Checks the device registry and the built-in kinds at two levels. The first tests feed hand-made
 * definitions to a local registry and look at which names it keeps, in what order, and how the
 * 64-byte texts are read. The next ones run RegisterBuiltinDevices against the shared registry;
 * ScopedEnabledVRDevices has to name the enabled kinds first, because other names are dropped on
 * registration. The fixture tests initialise the mock display on their own block and reach its
 * functions through the block's pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Devices/VRDeviceRegistry.h"

namespace
{
// Zeroed apart from name and value, so its callbacks are null: enough for registry tests, not for
// initialising a device. The value tells two records of the same name apart.
QueltVRDeviceDefinition NamedDefinition(const char* name, int32_t value = 0)
{
    QueltVRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    SetQueltVRDefinitionText(definition.name, name);
    definition.deviceValue = value;
    return definition;
}

// Copies the names in registry order, so one comparison covers both content and order. They are
// read through QueltVRDefinitionText because a full field has no terminator.
std::vector<std::string> RegisteredNames(const VRDeviceRegistry& registry)
{
    std::vector<std::string> names;
    for (const QueltVRDeviceDefinition& definition : registry.GetDefinitions())
        names.emplace_back(QueltVRDefinitionText(definition.name));
    return names;
}
} // namespace

TEST(VRDeviceRegistry, KeepsOnlyEnabledNamesComparedExactly)
{
    struct Row
    {
        const char* name;
        bool kept;
    };
    const Row rows[] = {
        {"OpenVR", true},   // enabled
        {"openvr", false},  // the comparison is case-sensitive
        {"split", true},    // enabled
        {"splitx", false},  // a longer name is another name
        {"", false},        // an empty name matches nothing
    };
    VRDeviceRegistry registry;
    const dynamic_array<core::string> enabled = VRTestNames({"OpenVR", "split"});
    // The answer and the lookup must agree for each row; the list after the loop shows that
    // refused rows left no entry.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(registry.RegisterDevice(NamedDefinition(row.name), enabled), row.kept);
        EXPECT_EQ(registry.FindDeviceDefinition(row.name) != nullptr, row.kept);
    }
    EXPECT_EQ(RegisteredNames(registry), (std::vector<std::string>{"OpenVR", "split"}));
}

TEST(VRDeviceRegistry, RegisteringANameAgainReplacesItAtTheEnd)
{
    VRDeviceRegistry registry;
    const dynamic_array<core::string> enabled = VRTestNames({"OpenVR", "stereo"});
    registry.RegisterDevice(NamedDefinition("OpenVR", 1), enabled);
    registry.RegisterDevice(NamedDefinition("stereo"), enabled);
    // The list goes from OpenVR(1), stereo to stereo, OpenVR(2): the old record is removed and the
    // new one appended. An update in place would keep OpenVR first and fail the order check.
    registry.RegisterDevice(NamedDefinition("OpenVR", 2), enabled);
    EXPECT_EQ(RegisteredNames(registry), (std::vector<std::string>{"stereo", "OpenVR"}));
    ASSERT_NE(registry.FindDeviceDefinition("OpenVR"), nullptr);
    EXPECT_EQ(registry.FindDeviceDefinition("OpenVR")->deviceValue, 2);
}

TEST(VRDeviceRegistry, AnEmptyEnabledListRegistersNothing)
{
    VRDeviceRegistry registry;
    // An empty list means that no name is enabled, not that there is no filter.
    EXPECT_FALSE(registry.RegisterDevice(NamedDefinition("split"), VRTestNames({})));
    EXPECT_EQ(registry.FindDeviceDefinition("split"), nullptr);
}

TEST(VRDeviceRegistry, ANameFillingAllSixtyFourBytesIsReadWithinThem)
{
    // Device code may leave the name unterminated; the bytes after it (the display name here) are
    // not part of it.
    const std::string full(64, 'N');
    QueltVRDeviceDefinition definition = NamedDefinition("");
    std::memset(definition.name, 'N', sizeof(definition.name));
    SetQueltVRDefinitionText(definition.displayName, "display");
    EXPECT_EQ(QueltVRDefinitionText(definition.name), full);

    VRDeviceRegistry registry;
    EXPECT_TRUE(registry.RegisterDevice(definition, VRTestNames({full.c_str()})));
    EXPECT_NE(registry.FindDeviceDefinition(full), nullptr);
    // Reading on past the 64 bytes would give the 64 letters followed by "display", so that longer
    // key must find nothing.
    EXPECT_EQ(registry.FindDeviceDefinition(full + "display"), nullptr);
}

TEST(VRDeviceRegistry, ALongTextIsCutAndTerminatedWhenWritten)
{
    QueltVRDeviceDefinition definition = NamedDefinition("");
    SetQueltVRDefinitionText(definition.name, std::string(80, 'x'));
    // Of the 80 characters 63 are kept, which leaves index 63 for the terminator.
    EXPECT_EQ(QueltVRDefinitionText(definition.name), std::string(63, 'x'));
    EXPECT_EQ(definition.name[63], '\0');
}

TEST(VRDeviceRegistry, BuiltinDevicesRegisterThroughThePluginInterfaceThenNone)
{
    ScopedEnabledVRDevices enabled({"OpenVR", "None", "split", "stereo"});
    // The built-in register functions answer their name even when the hand-over fails, so a
    // missing interface is caught here rather than as an empty list below.
    ASSERT_NE(GetPluginInterface(kQueltVRDeviceRegistrationIDHigh, kQueltVRDeviceRegistrationIDLow), nullptr);
    RegisterBuiltinDevices();
    // The order is that of the registration calls, not of the enabled list above.
    EXPECT_EQ(RegisteredNames(GetVRDeviceRegistry()), (std::vector<std::string>{"OpenVR", "stereo", "split", "None"}));

    const QueltVRDeviceDefinition* openVR = GetVRDeviceRegistry().FindDeviceDefinition("OpenVR");
    ASSERT_NE(openVR, nullptr);
    EXPECT_EQ(QueltVRDefinitionText(openVR->displayName), "OpenVR");
    EXPECT_EQ(QueltVRDefinitionText(openVR->libraryName), "openvr_api");
    EXPECT_EQ(openVR->deviceValue, 1);
    EXPECT_EQ(openVR->deviceFlag, 1);
    EXPECT_EQ(openVR->flagB, 1);

    const QueltVRDeviceDefinition* stereo = GetVRDeviceRegistry().FindDeviceDefinition("stereo");
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(QueltVRDefinitionText(stereo->displayName), "Stereo Display (non head-mounted)");
    EXPECT_EQ(stereo->stereoscopicWindow, 1);
    const QueltVRDeviceDefinition* split = GetVRDeviceRegistry().FindDeviceDefinition("split");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(QueltVRDefinitionText(split->displayName), "Mock HMD - Vive");
    EXPECT_EQ(split->deviceFlag, 1);
    // Not set by the mock display: the zero comes from the cleared definition.
    EXPECT_EQ(split->stereoscopicWindow, 0);
    const QueltVRDeviceDefinition* none = GetVRDeviceRegistry().FindDeviceDefinition("None");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(QueltVRDefinitionText(none->displayName), "None");
    EXPECT_EQ(none->initialize, nullptr);
}

TEST(VRDeviceRegistry, BuiltinDevicesOutsideTheEnabledListAreDropped)
{
    ScopedEnabledVRDevices enabled({"split"});
    RegisterBuiltinDevices();
    // "None" is filtered like the other kinds. The exact comparison would also fail on entries
    // left over from an earlier test.
    EXPECT_EQ(RegisteredNames(GetVRDeviceRegistry()), (std::vector<std::string>{"split"}));
}

TEST(VRDeviceRegistry, StereoDisplayInitialiseMarksTheBlockNotHeadMountedAndSwapped)
{
    ScopedEnabledVRDevices enabled({"stereo"});
    RegisterBuiltinDevices();
    const QueltVRDeviceDefinition* stereo = GetVRDeviceRegistry().FindDeviceDefinition("stereo");
    ASSERT_NE(stereo, nullptr);
    // Starts zeroed, so the two flags can only be true because initialize set them.
    VRDeviceCallbacks block = {};
    EXPECT_TRUE(stereo->initialize(&block, true));
    EXPECT_TRUE(block.notHeadMounted);
    EXPECT_TRUE(block.swapEyeOffset);
    EXPECT_TRUE(stereo->isPresent());
}

// The mock display, initialised on a block of its own.
class MockHMDDeviceTest : public ::testing::Test
{
protected:
    // Runs after the members are constructed, so m_Enabled already allows "split" when the devices
    // register.
    void SetUp() override
    {
        RegisterBuiltinDevices();
        m_Definition = GetVRDeviceRegistry().FindDeviceDefinition("split");
        ASSERT_NE(m_Definition, nullptr);
        ASSERT_TRUE(m_Definition->initialize(&m_Block, true));
    }
    void TearDown() override
    {
        // Event 15 frees the display's static state, which also holds a pointer to m_Block and
        // would otherwise outlive it. GoogleTest calls TearDown even after a fatal failure in
        // SetUp, when the function may still be null.
        if (m_Block.eventFunction != nullptr)
            m_Block.eventFunction(15, 0);
    }

    ScopedEnabledVRDevices m_Enabled {"split"};
    const QueltVRDeviceDefinition* m_Definition = nullptr;
    VRDeviceCallbacks m_Block = {};
};

TEST_F(MockHMDDeviceTest, InitialiseFillsTheBlockWithTheMockOptics)
{
    EXPECT_EQ(m_Block.supportedLayouts, 3);
    EXPECT_EQ(m_Block.eyeTextureSetCount, 1);
    EXPECT_EQ(m_Block.deviceViewMode, 3);
    EXPECT_TRUE(m_Block.controlsVSync);
    EXPECT_EQ(m_Block.frameSyncMode, 2);
    EXPECT_EQ(m_Block.vulkanHandOffMode, 2);
    EXPECT_FALSE(m_Block.createInputTracking);
    EXPECT_TRUE(m_Block.overridesFieldOfView);
    EXPECT_TRUE(m_Block.useDeviceAspect);
    EXPECT_FALSE(m_Block.overridesStereoSeparation);
    EXPECT_TRUE(m_Block.suppliesEyeViewportTransform);
    // The largest vertical tangent is the right eye's top, 1.48146: its arctangent is about 55.98
    // degrees, and twice that is 111.96.
    EXPECT_NEAR(m_Block.fieldOfView, 111.96f, 0.01f);
    // The outer tangents 1.391102 and 1.40482 give half-angles of about 54.29 and 54.56 degrees;
    // the tangent of their mean, about 1.398, divided by 1.48146 is 0.9436.
    EXPECT_NEAR(m_Block.aspect, 0.9436f, 0.0005f);
    // The sizes come with the device information, at activation.
    EXPECT_EQ(m_Block.eyeTextureWidth, 0);
    ASSERT_NE(m_Block.updateDeviceInfo, nullptr);
    m_Block.updateDeviceInfo(&m_Block, m_Block.aspect);
    EXPECT_EQ(m_Block.eyeTextureWidth, kMockHMDEyeTextureWidth);
    EXPECT_EQ(m_Block.eyeTextureHeight, kMockHMDEyeTextureHeight);
    // An offset of 0.15 and a scale of 0.7 centre the viewport, leaving 0.15 on the far side as
    // well.
    EXPECT_FLOAT_EQ(m_Block.eyeViewportOffset[0], 0.15f);
    EXPECT_FLOAT_EQ(m_Block.eyeViewportScale[1], 0.7f);
}

TEST_F(MockHMDDeviceTest, TheCentreEyeProjectionTakesTheOuterTangentsOfBothEyes)
{
    ASSERT_NE(m_Block.projectionOverride, nullptr);
    const float nearClip = 0.3f;
    const float farClip = 1000.0f;
    float matrix[16];
    ASSERT_TRUE(m_Block.projectionOverride(2, matrix, nearClip, farClip));
    // The left eye's left, top and bottom tangents and the right eye's right one.
    Matrix4x4f expected;
    // Tangents hold at unit distance, so they are scaled by the near plane: the left edge lies at
    // -1.391102 * 0.3, about -0.417.
    expected.SetFrustum(-1.3911020f * nearClip, 1.4048200f * nearClip, -1.4636310f * nearClip, 1.4622051f * nearClip,
        nearClip, farClip);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(matrix[i], expected.GetPtr()[i]) << i;

    float left[16];
    float right[16];
    ASSERT_TRUE(m_Block.projectionOverride(0, left, nearClip, farClip));
    ASSERT_TRUE(m_Block.projectionOverride(1, right, nearClip, farClip));
    EXPECT_NE(std::memcmp(left, right, sizeof(left)), 0);
    // Valid eyes are 0 to 2, so the values just outside both ends are refused.
    EXPECT_FALSE(m_Block.projectionOverride(3, matrix, nearClip, farClip));
    EXPECT_FALSE(m_Block.projectionOverride(-1, matrix, nearClip, farClip));
}

TEST_F(MockHMDDeviceTest, HiddenAreaMeshesAreBandsAlongTheOuterEdges)
{
    ASSERT_NE(m_Block.occlusionMesh, nullptr);
    for (int32_t eye = 0; eye < 3; ++eye)
    {
        SCOPED_TRACE(eye);
        const float* vertices = nullptr;
        const int32_t* indices = nullptr;
        int32_t vertexCount = 0;
        int32_t indexCount = 0;
        m_Block.occlusionMesh(eye, &vertices, &vertexCount, &indices, &indexCount);
        ASSERT_NE(vertices, nullptr);
        ASSERT_EQ(vertexCount, kMockHMDOcclusionVertexCount);
        ASSERT_EQ(indexCount, kMockHMDOcclusionVertexCount);
        // Each starts at the opposite end of the range, so the first vertices replace them.
        float lowestY = 1.0f;
        float highestY = 0.0f;
        for (int32_t i = 0; i < indexCount; ++i)
        {
            // Triangles share no vertices: 13 strips of 6 make the 78, and each index equals its
            // position.
            ASSERT_EQ(indices[i], i);
            const float x = vertices[i * 2];
            const float y = vertices[i * 2 + 1];
            // The left eye's band hugs x = 1, the right eye's (also the centre's) x = 0.
            if (eye == 0)
                EXPECT_GE(x, 0.8f);
            else
                EXPECT_LE(x, 0.2f);
            lowestY = std::fmin(lowestY, y);
            highestY = std::fmax(highestY, y);
        }
        EXPECT_FLOAT_EQ(lowestY, 0.0f);
        EXPECT_FLOAT_EQ(highestY, 1.0f);
    }
}

TEST_F(MockHMDDeviceTest, TheHiddenAreaQueryWritesNothingForBadArguments)
{
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    m_Block.occlusionMesh(3, &vertices, &vertexCount, &indices, &indexCount);
    EXPECT_EQ(vertices, nullptr);
    // The eye is valid here, but one null output is enough: all arguments are checked before the
    // first write, so the other outputs stay untouched too.
    m_Block.occlusionMesh(0, &vertices, &vertexCount, nullptr, &indexCount);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indexCount, 0);
}

TEST_F(MockHMDDeviceTest, EventFifteenFreesTheStateAndASecondInitialiseBuildsItAgain)
{
    // The block keeps its function pointers after the event, so the query can still be called; it
    // finds no state and writes nothing.
    m_Block.eventFunction(15, 0);
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    m_Block.occlusionMesh(0, &vertices, &vertexCount, &indices, &indexCount);
    EXPECT_EQ(vertices, nullptr);

    // Only a missing state is allocated and its meshes built, so this call takes that path again.
    // TearDown then frees the second state.
    ASSERT_TRUE(m_Definition->initialize(&m_Block, true));
    m_Block.occlusionMesh(0, &vertices, &vertexCount, &indices, &indexCount);
    EXPECT_NE(vertices, nullptr);
}
