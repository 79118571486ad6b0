/*
 * Feeds scripted node lists into VRInputTracking and checks what comes out: tracking events, node
 * states, eye separation, node poses and eye view matrices, as well as the saving and restoring of
 * camera poses. A test sets m_Device.nodes, calls UpdateNodes for one frame and then queries the
 * tracking object or takes the recorded events. Events come from comparing a frame with what was
 * known before, so some tests run a first frame whose events they discard. Rotations with two
 * components of sqrt(0.5) are quarter turns, which keeps the expected coordinates easy to work out
 * by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/XR/Tracking/Tests/VRTrackingTestSupport.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"

namespace
{
using Event = ScopedTrackingEventRecorder::Event;

class VRInputTrackingTest : public ::testing::Test
{
protected:
    void SetUp() override { SetUpObjectModelForTest().Build(); }
    void TearDown() override
    {
        // The objects go before the object model is torn down. A test that destroys one of its
        // objects itself has to take it out of m_Objects first.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
    }
    // Notes the Transform in m_Objects for TearDown. The pose is set after Reset, so it is what
    // the Transform ends up with.
    Transform* MakeTransform(const Vector3f& position, const Quaternionf& rotation)
    {
        Transform* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        transform->SetLocalPosition(position);
        transform->SetLocalRotation(rotation);
        return transform;
    }

    ScriptedTrackingDevice m_Device;
    std::vector<Object*> m_Objects;
};

// A failure names these lines and not the calling one. The tolerance leaves room for the rounding
// that sqrt(0.5) brings in.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
} // namespace

TEST_F(VRInputTrackingTest, NodesAreAnnouncedOnlyAfterTheFirstSceneActivation)
{
    // The argument starts this test with events off; the tests that expect events from their first
    // frame build the recorder without it.
    ScopedTrackingEventRecorder recorder(false);
    VRInputTracking tracking(&m_Device.block);
    m_Device.nodes = {VRTestNode(kQueltVRNodeHead, 11, true), VRTestNode(kQueltVRNodeLeftHand, 12, false)};
    tracking.UpdateNodes();
    EXPECT_TRUE(recorder.Take().empty());

    // The tracking object listens for the activation of a scene's objects.
    ApplyLoadedStateQueue objects(kMemTempAlloc);
    // The queue is empty: the activation itself is what turns the events on, whatever objects it
    // brings.
    GetCallbackRegistry().sceneActivated.Invoke(1, objects, 0);
    EXPECT_TRUE(GetVRTrackingEventsEnabled());
    // Both nodes were already reported in the silent frame, yet they are announced now, so a node
    // that could not be announced is not taken as known. The tracked head is added and then
    // acquired; the untracked hand is just added.
    tracking.UpdateNodes();
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{kVRTrackingNodeAdded, kQueltVRNodeHead, 11, true},
                                   {kVRTrackingAcquired, kQueltVRNodeHead, 11, true},
                                   {kVRTrackingNodeAdded, kQueltVRNodeLeftHand, 12, false}}));
    tracking.UpdateNodes();
    EXPECT_TRUE(recorder.Take().empty());
}

// A lost event for a node still reported carries its new state, false. For a node that is gone
// there is no new state, so lost and removed both carry the last known one, true.
TEST_F(VRInputTrackingTest, TheDiffOfTwoFramesRaisesItsEvents)
{
    struct Case
    {
        const char* name;
        std::vector<QueltVRTrackedObjectInfo> before;
        std::vector<QueltVRTrackedObjectInfo> after;
        std::vector<Event> expected;
    };
    const QueltVRTrackedObjectInfo free = VRTestNode(kQueltVRNodeFreeSlot, 0, false);
    // A free slot ends the list for this comparison. In the case with a node behind one, ID 2 is
    // still in the array but the frame counts as empty, so ID 1 is lost and removed and ID 2
    // removed. Removals are sorted by ID, so 2 goes before 8 although 8 was reported first.
    const std::vector<Case> cases = {
        {"a tracked node that goes is lost, then removed, both tracked", {VRTestNode(3, 1, true)}, {},
            {{kVRTrackingLost, 3, 1, true}, {kVRTrackingNodeRemoved, 3, 1, true}}},
        {"an untracked node that goes is only removed", {VRTestNode(4, 2, false)}, {}, {{kVRTrackingNodeRemoved, 4, 2, false}}},
        {"tracking lost", {VRTestNode(5, 3, true)}, {VRTestNode(5, 3, false)}, {{kVRTrackingLost, 5, 3, false}}},
        {"tracking acquired", {VRTestNode(5, 3, false)}, {VRTestNode(5, 3, true)}, {{kVRTrackingAcquired, 5, 3, true}}},
        {"a node after a free slot is never announced", {VRTestNode(3, 1, true)}, {VRTestNode(3, 1, true), free, VRTestNode(6, 9, true)},
            {}},
        {"a node behind a free slot counts as gone", {VRTestNode(3, 1, true), VRTestNode(4, 2, false)}, {free, VRTestNode(4, 2, false)},
            {{kVRTrackingLost, 3, 1, true}, {kVRTrackingNodeRemoved, 3, 1, true}, {kVRTrackingNodeRemoved, 4, 2, false}}},
        {"removals go in ascending ID order", {VRTestNode(3, 8, false), VRTestNode(4, 2, false)}, {},
            {{kVRTrackingNodeRemoved, 4, 2, false}, {kVRTrackingNodeRemoved, 3, 8, false}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ScopedTrackingEventRecorder recorder;
        // A new tracking object for each case, so that no node from the case before is known to
        // it.
        VRInputTracking tracking(&m_Device.block);
        m_Device.nodes = test.before;
        tracking.UpdateNodes();
        // Drops the events that announce the first frame's nodes, so that what is taken below
        // belongs to the change alone.
        recorder.Take();
        m_Device.nodes = test.after;
        tracking.UpdateNodes();
        EXPECT_EQ(recorder.Take(), test.expected);
    }
}

TEST_F(VRInputTrackingTest, NodeStatesListEveryReportedSlotByNodeType)
{
    VRInputTracking tracking(&m_Device.block);
    m_Device.nodes = {VRTestNode(5, 1, true), VRTestNode(3, 2, true), VRTestNode(kQueltVRNodeFreeSlot, 0, false),
        VRTestNode(0, 3, true)};
    tracking.UpdateNodes();
    dynamic_array<QueltVRTrackedObjectInfo> states;
    states.push_back(VRTestNode(8, 99, false)); // emptied first
    // Sorting by node type, 0, 3, 5, puts the IDs in the order 3, 2, 1. Unlike in the event
    // comparison, the node behind the free slot is listed here; the free slot itself is left out.
    tracking.GetNodeStates(states);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].uniqueID, 3u);
    EXPECT_EQ(states[1].uniqueID, 2u);
    EXPECT_EQ(states[2].uniqueID, 1u);

    // A device without the fetch function leaves the slots as they were.
    VRDeviceCallbacks silent = {};
    // The slots of this new object are still free, so its list is empty, and the three entries
    // left in the array by the query above must not survive.
    VRInputTracking none(&silent);
    none.UpdateNodes();
    none.GetNodeStates(states);
    EXPECT_TRUE(states.empty());
}

TEST_F(VRInputTrackingTest, EyeSeparationIsMeasuredAlongEachEyesOwnAxis)
{
    struct Case
    {
        const char* name;
        QueltVRTrackedObjectInfo left;
        QueltVRTrackedObjectInfo right;
        float expected;
    };
    // These eyes are 0.06 apart in z alone, so measuring along the world's x axis would give 0.
    QueltVRTrackedObjectInfo turnedLeft = VRTestNode(0, 1, true, 0.0f, 0.0f, -0.03f);
    QueltVRTrackedObjectInfo turnedRight = VRTestNode(1, 2, true, 0.0f, 0.0f, 0.03f);
    // 90 degrees about y: the eye's own x axis points along world -z.
    for (QueltVRTrackedObjectInfo* eye : {&turnedLeft, &turnedRight})
    {
        eye->rotation[1] = std::sqrt(0.5f);
        eye->rotation[3] = std::sqrt(0.5f);
    }
    // Swapped eyes are -0.064 apart when signed and still have to give 0.064, so the size counts
    // and not the sign. In the third case the x difference, 0.03 + 0.03, is what remains; the 0.5
    // in y and 2 in z drop out.
    const std::vector<Case> cases = {
        {"identity eyes", VRTestNode(0, 1, true, -0.032f, 0.0f, 0.0f), VRTestNode(1, 2, true, 0.032f, 0.0f, 0.0f), 0.064f},
        {"swapped eyes", VRTestNode(0, 1, true, 0.032f, 0.0f, 0.0f), VRTestNode(1, 2, true, -0.032f, 0.0f, 0.0f), 0.064f},
        {"offsets in y and z do not count", VRTestNode(0, 1, true, -0.03f, 1.0f, 2.0f), VRTestNode(1, 2, true, 0.03f, 1.5f, 0.0f), 0.06f},
        {"turned eyes", turnedLeft, turnedRight, 0.06f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        VRInputTracking tracking(&m_Device.block);
        // Slots 0 and 1 are the eyes whatever their types.
        m_Device.nodes = {test.left, test.right};
        m_Device.nodes[0].nodeType = kQueltVRNodeHead;
        tracking.UpdateNodes();
        EXPECT_NEAR(tracking.GetEyeSeparation(), test.expected, 1e-6f);
    }
}

TEST_F(VRInputTrackingTest, NodePosesAnswerOnlyForPosedTypesAndFollowTheSavedCameraPose)
{
    VRInputTracking tracking(&m_Device.block);
    QueltVRTrackedObjectInfo head = VRTestNode(kQueltVRNodeHead, 1, true, 1.0f, 2.0f, 3.0f);
    head.rotation[2] = std::sqrt(0.5f); // 90 degrees about z
    head.rotation[3] = std::sqrt(0.5f);
    m_Device.nodes = {head, VRTestNode(kQueltVRNodeTrackingReference, 2, true, 5.0f, 5.0f, 5.0f)};
    tracking.UpdateNodes();

    // The tracking reference is reported and tracked at (5, 5, 5) but is not a type that answers
    // with its pose. It gives zero and identity, as do a hand that is not reported and the type
    // -1.
    ExpectNear(tracking.GetNodeLocalPosition(kQueltVRNodeTrackingReference, 0), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(tracking.GetNodeLocalRotation(kQueltVRNodeTrackingReference, 0), Quaternionf::kIdentity);
    ExpectNear(tracking.GetNodeLocalPosition(kQueltVRNodeLeftHand, 0), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(tracking.GetNodeLocalRotation(-1, 0), Quaternionf::kIdentity);
    ExpectNear(tracking.GetNodeLocalPosition(kQueltVRNodeHead, 0), Vector3f(1.0f, 2.0f, 3.0f));

    // The saved pose: 90 degrees about y, at (10, 0, 0). A Transform without one counts as identity.
    const Quaternionf aboutY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    Transform* camera = MakeTransform(Vector3f(10.0f, 0.0f, 0.0f), aboutY);
    Transform* other = MakeTransform(Vector3f(-4.0f, 0.0f, 0.0f), Quaternionf::kIdentity);
    // Registering is what saves the pose, and the node's pose is then taken relative to it. The
    // quarter turn about y takes (1, 2, 3) to (3, 2, -1), and adding (10, 0, 0) gives (13, 2, -1).
    tracking.RegisterTransform(camera->GetInstanceID());
    ExpectNear(tracking.GetNodeLocalPosition(kQueltVRNodeHead, camera->GetInstanceID()), Vector3f(13.0f, 2.0f, -1.0f));
    // The saved rotation stands on the left, so the node's own turn applies first and the camera's
    // second. Quarter turns about z and y do not commute, so a swapped order would fail here.
    const Quaternionf combined = tracking.GetNodeLocalRotation(kQueltVRNodeHead, camera->GetInstanceID());
    EXPECT_TRUE(CompareApproximately(combined, aboutY * Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)), 1e-5f));
    ExpectNear(tracking.GetNodeLocalPosition(kQueltVRNodeHead, other->GetInstanceID()), Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(VRInputTrackingTest, CameraPosesAreSavedOnceAndPutBack)
{
    VRInputTracking tracking(&m_Device.block);
    // Construction already resets the device's tracking once; the count of 2 further down is this
    // one plus the one from RestoreAndReset.
    EXPECT_EQ(m_Device.trackingResets, 1);
    const Quaternionf turned(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    Transform* camera = MakeTransform(Vector3f(1.0f, 2.0f, 3.0f), turned);
    const int32_t id = camera->GetInstanceID();

    tracking.RegisterTransform(id);
    ASSERT_EQ(m_Device.registeredTransforms.size(), 1u);
    EXPECT_EQ(std::get<0>(m_Device.registeredTransforms[0]), id);
    // The pose arrives as a run of floats, the position first and the rotation after it: index 1
    // is the position's y, index 4 the rotation's y.
    EXPECT_NEAR(std::get<1>(m_Device.registeredTransforms[0])[1], 2.0f, 1e-6f);
    EXPECT_NEAR(std::get<1>(m_Device.registeredTransforms[0])[4], std::sqrt(0.5f), 1e-6f);

    // Head tracking moves it; registering again keeps the first pose.
    camera->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    camera->SetLocalRotation(Quaternionf::kIdentity);
    // Were the pose saved again here, the moved (7, 7, 7) would replace the original, and
    // unregistering could no longer bring that back.
    tracking.RegisterTransform(id);
    EXPECT_EQ(m_Device.registeredTransforms.size(), 1u);
    tracking.UnregisterTransform(id);
    ExpectNear(camera->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(CompareApproximately(camera->GetLocalRotation(), turned, 1e-5f));
    EXPECT_FALSE(tracking.HasSavedPose(id));

    // IDs that are no Transform, or none, are ignored.
    tracking.RegisterTransform(0);
    tracking.RegisterTransform(123456789);
    EXPECT_EQ(m_Device.registeredTransforms.size(), 1u);

    // A reset puts every pose back, skips destroyed Transforms and frees every slot.
    Transform* doomed = MakeTransform(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::kIdentity);
    // Unregistering dropped the saved pose, so this call saves a new one: the restored (1, 2, 3),
    // which the reset has to bring back from (9, 9, 9).
    tracking.RegisterTransform(id);
    tracking.RegisterTransform(doomed->GetInstanceID());
    const int32_t doomedID = doomed->GetInstanceID();
    // The Transform made last is the last entry, so taking it off the list keeps TearDown from
    // destroying it a second time.
    m_Objects.pop_back();
    DestroyObjectInstance(doomed);
    camera->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    m_Device.nodes = {VRTestNode(kQueltVRNodeHead, 1, true)};
    tracking.UpdateNodes();
    tracking.RestoreAndReset();
    ExpectNear(camera->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(tracking.HasSavedPose(id));
    EXPECT_FALSE(tracking.HasSavedPose(doomedID));
    EXPECT_EQ(m_Device.trackingResets, 2);
    for (const QueltVRTrackedObjectInfo& slot : tracking.GetNodes())
        EXPECT_EQ(slot.nodeType, kQueltVRNodeFreeSlot);
}

TEST_F(VRInputTrackingTest, ANodeStillReportedAfterAResetIsNotAnnouncedAgain)
{
    ScopedTrackingEventRecorder recorder;
    VRInputTracking tracking(&m_Device.block);
    m_Device.nodes = {VRTestNode(kQueltVRNodeHead, 1, true)};
    tracking.UpdateNodes();
    recorder.Take();
    // The reset frees the slots but keeps the record of announced nodes, so ID 1 is not new when
    // the next frame reports it. Otherwise listeners would get a second added event with no
    // removal in between.
    tracking.RestoreAndReset();
    tracking.UpdateNodes();
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(VRInputTrackingTest, TheTrackedEyeViewPlacesTheEyeRelativeToTheCentreEye)
{
    VRInputTracking tracking(&m_Device.block);
    const Quaternionf aboutY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    Transform* camera = MakeTransform(Vector3f(1.0f, 2.0f, 3.0f), aboutY);

    // Without a centre eye: the Transform's own inverse pose, z negated.
    m_Device.nodes = {VRTestNode(0, 1, true, -0.032f, 0.0f, 0.0f)};
    tracking.UpdateNodes();
    Matrix4x4f expected;
    // The inverse pose takes world space to the camera's own space, where forward is +z. Negating
    // the third row turns that into view space, where forward is -z.
    expected.SetTRInverse(Vector3f(1.0f, 2.0f, 3.0f), aboutY);
    for (int column = 0; column < 4; ++column)
        expected.Get(2, column) = -expected.Get(2, column);
    // With no centre eye to measure from, the left eye's own -0.032 has no effect on the result.
    const Matrix4x4f alone = tracking.GetEyeViewMatrix(0, camera->GetInstanceID());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(alone[i], expected[i], 1e-5f) << i;

    // With a centre eye (moved and turned like the eye, so only the offset between them counts),
    // the left eye sits 0.032 along the camera's own -x: turned 90 degrees about y, world +z.
    QueltVRTrackedObjectInfo left = VRTestNode(0, 1, true, 4.968f, 0.0f, 0.0f);
    QueltVRTrackedObjectInfo centre = VRTestNode(kQueltVRNodeCenterEye, 3, true, 5.0f, 0.0f, 0.0f);
    m_Device.nodes = {left, VRTestNode(1, 2, true, 5.032f, 0.0f, 0.0f), centre};
    tracking.UpdateNodes();
    const Matrix4x4f view = tracking.GetEyeViewMatrix(0, camera->GetInstanceID());
    const Vector3f eyeWorld(1.0f, 2.0f, 3.0f + 0.032f);
    // The eye's world position maps to the origin of view space.
    const Vector3f origin = view.MultiplyPoint3(eyeWorld);
    // A point is moved by the matrix's translation and a direction is not, so this check covers
    // the eye's position, and the next one the rotation and the negated z.
    ExpectNear(origin, Vector3f(0.0f, 0.0f, 0.0f));
    // The camera's forward (world +x after the turn) is -z in view space.
    ExpectNear(view.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(0.0f, 0.0f, -1.0f));
}
