#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"
#include "Runtime/XR/Tracking/Tests/VRTrackingTestSupport.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"

namespace
{
// A device over the scripted kind whose block asks for input tracking (the tracking functions of
// the scripted tracking device), and a stereo camera on a GameObject.
class VRDeviceInputTrackingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Camera = MakeCameraObject();
        m_Tracking.FillBlock(m_Script.block);
        m_Tracking.nodes = {VRTestNode(kQueltVRNodeLeftEye, 1, true, -0.035f, 1.7f, 0.0f),
            VRTestNode(kQueltVRNodeRightEye, 2, true, 0.035f, 1.7f, 0.0f),
            VRTestNode(kQueltVRNodeCenterEye, 3, true, 0.0f, 1.7f, 0.0f)};
        m_Definition = m_Script.Definition("scripted");
        m_Device = std::make_unique<VRDevice>(&m_Definition);
    }
    void TearDown() override
    {
        m_Device->Shutdown();
        m_Device.reset();
        CameraTest::TearDown();
    }
    bool HeardEvent(int32_t code) const
    {
        const std::vector<int32_t> codes = m_Script.EventCodes();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }

    Camera* m_Camera = nullptr;
    ScriptedTrackingDevice m_Tracking;
    ScriptedVRDevice m_Script;
    QueltVRDeviceDefinition m_Definition = {};
    std::unique_ptr<VRDevice> m_Device;
};
} // namespace

TEST_F(VRDeviceInputTrackingTest, TheBlocksFlagGivesTheDeviceInputTrackingUntilShutdown)
{
    ASSERT_TRUE(m_Device->Initialise(false));
    ASSERT_TRUE(m_Device->HasInputTracking());
    EXPECT_EQ(m_Tracking.trackingResets, 1);
    m_Script.events.clear();

    // Inactive, the frame still begins for input tracking, which takes the device's nodes.
    m_Device->FrameUpdateBeforeInput();
    EXPECT_TRUE(HeardEvent(kVRDeviceEventFrameBegin));
    EXPECT_NEAR(m_Device->GetStereoSeparation(), 0.07f, 1e-6f);
    EXPECT_EQ(m_Device->GetInputTracking()->GetNodes()[2].uniqueID, 3u);

    // Activation and deactivation reset tracking.
    m_Device->SetEnabled(true);
    EXPECT_EQ(m_Tracking.trackingResets, 2);
    m_Device->SetEnabled(false);
    EXPECT_EQ(m_Tracking.trackingResets, 3);

    m_Device->Shutdown();
    EXPECT_FALSE(m_Device->HasInputTracking());
    EXPECT_FLOAT_EQ(m_Device->GetStereoSeparation(), 0.064f);
}

// What scripts read through the service: the frame's nodes (a short buffer still learns the
// count), and zero and identity for a node id that names no posed node.
TEST_F(VRDeviceInputTrackingTest, ScriptsReadTheFramesNodesAndNeutralPosesForUnknownNodeIds)
{
    ASSERT_TRUE(m_Device->Initialise(false));
    m_Device->FrameUpdateBeforeInput();
    QueltVRTrackedObjectInfo nodes[2] = {};
    EXPECT_EQ(m_Device->CopyTrackedNodes(nodes, 2), 3);
    EXPECT_EQ(nodes[1].uniqueID, 2u);
    EXPECT_EQ(m_Device->CopyTrackedNodes(nullptr, 0), 3);

    float position[3];
    m_Device->GetNodeLocalPosition(kQueltVRNodeCenterEye, position);
    EXPECT_FLOAT_EQ(position[1], 1.7f);
    for (const int32_t node : {7, 9, -1, 1 << 30})
    {
        float rotation[4] = {5, 5, 5, 5};
        m_Device->GetNodeLocalPosition(node, position);
        m_Device->GetNodeLocalRotation(node, rotation);
        EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{0, 0, 0})) << node;
        EXPECT_EQ(std::vector<float>(rotation, rotation + 4), (std::vector<float>{0, 0, 0, 1})) << node;
    }
    m_Device->SetPositionalTrackingDisabled(true);
    EXPECT_TRUE(m_Device->GetPositionalTrackingDisabled());
}

TEST_F(VRDeviceInputTrackingTest, ADeviceThatAsksNoneHasNone)
{
    m_Script.block.createInputTracking = false;
    ASSERT_TRUE(m_Device->Initialise(false));
    EXPECT_FALSE(m_Device->HasInputTracking());
    m_Script.events.clear();
    m_Device->FrameUpdateBeforeInput();
    EXPECT_FALSE(HeardEvent(kVRDeviceEventFrameBegin));
    EXPECT_FLOAT_EQ(m_Device->GetStereoSeparation(), 0.064f);
    EXPECT_EQ(m_Tracking.trackingResets, 0);
}

TEST_F(VRDeviceInputTrackingTest, AStereoCameraJoinsHeadTrackingAndSeesThroughTheTrackedEyes)
{
    ASSERT_TRUE(m_Device->Initialise(false));
    m_Device->FrameUpdateBeforeInput();
    Transform& transform = *GetTransformOfObject(m_Camera);
    transform.SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));

    m_Device->AddCamera(*m_Camera);
    ASSERT_EQ(m_Tracking.registeredTransforms.size(), 1u);
    EXPECT_EQ(std::get<0>(m_Tracking.registeredTransforms[0]), transform.GetInstanceID());

    // The left eye sits 0.035 to the left of the centre eye, placed at the camera.
    Matrix4x4f left;
    ASSERT_TRUE(m_Device->GetEyeViewMatrix(*m_Camera, 0, left));
    const Vector3f origin = left.MultiplyPoint3(Vector3f(2.0f - 0.035f, 0.0f, 0.0f));
    EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-5f);

    // Head tracking moved the camera; leaving puts its pose back.
    transform.SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    m_Device->RemoveCamera(*m_Camera);
    EXPECT_NEAR(transform.GetLocalPosition().x, 2.0f, 1e-6f);
    EXPECT_NEAR(transform.GetLocalPosition().y, 0.0f, 1e-6f);
}

TEST_F(VRDeviceInputTrackingTest, HeadTrackingMovesEachStereoCameraToTheTrackedCentreEye)
{
    // The centre eye 1.7 up, turned 90 degrees about y.
    QueltVRTrackedObjectInfo& centre = m_Tracking.nodes[2];
    centre.rotation[1] = std::sqrt(0.5f);
    centre.rotation[3] = std::sqrt(0.5f);
    ASSERT_TRUE(m_Device->Initialise(true));
    ASSERT_TRUE(m_Device->GetActive());
    Transform& transform = *GetTransformOfObject(m_Camera);
    transform.SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    struct Case
    {
        const char* name;
        bool explicitViews;
        bool disabled;
        bool positionalOff;
        Vector3f position;
        bool turned;
    };
    const std::vector<Case> cases = {
        {"tracked: the saved pose moved by the centre eye's", false, false, false, Vector3f(2.0f, 1.7f, 0.0f), true},
        {"explicit eye views: left alone", true, false, false, Vector3f(2.0f, 0.0f, 0.0f), false},
        {"automatic tracking disabled: left alone", false, true, false, Vector3f(2.0f, 0.0f, 0.0f), false},
        {"positional tracking off: turned only", false, false, true, Vector3f(2.0f, 0.0f, 0.0f), true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case starts from the camera's own pose, saved afresh.
        m_Device->GetInputTracking()->RestoreAndReset();
        m_Tracking.registeredTransforms.clear();
        if (test.explicitViews)
            m_Camera->SetStereoViewMatrix(0, Matrix4x4f::identity);
        else
            m_Camera->ResetStereoViewMatrices();
        m_Device->DisableAutoCameraTracking(m_Camera->GetInstanceID(), test.disabled);
        m_Device->GetInputTracking()->SetPositionalTrackingDisabled(test.positionalOff);
        m_Device->FrameUpdateBeforeInput();
        const Vector3f position = transform.GetLocalPosition();
        EXPECT_NEAR(position.x, test.position.x, 1e-5f);
        EXPECT_NEAR(position.y, test.position.y, 1e-5f);
        EXPECT_NEAR(position.z, test.position.z, 1e-5f);
        EXPECT_NEAR(transform.GetLocalRotation().y, test.turned ? std::sqrt(0.5f) : 0.0f, 1e-5f);
        // A camera left alone is still known to tracking, unless its views are the script's.
        EXPECT_EQ(m_Tracking.registeredTransforms.size(), test.explicitViews ? 0u : 1u);
    }
    // An ID that resolves to nothing is not kept.
    m_Device->DisableAutoCameraTracking(987654321, true);
    EXPECT_FALSE(m_Device->IsAutoCameraTrackingDisabled(987654321));
}
