// The wheel calls on the test runtime, called as the runtime calls them: the records cross in
// their stored layouts and the getters answer the stored (clamped) values, not the kit's; the
// ground hit is copied into the scripts' 72-byte record with the touched collider's wrapper at
// byte 64 while the wheel stands on the ground, and leaves the caller's record as it was in the air.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bindings/Tests/PhysicsBindingLookup.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"
#include "Runtime/Physics/Vehicles/WheelGroundHit.h"

namespace
{
using WheelGetFloatFunction = float(ScriptingObjectPtr);
using WheelSetFloatFunction = void(ScriptingObjectPtr, float);
template<class Record>
using WheelGetRecordFunction = void(ScriptingObjectPtr, Record*);
template<class Record>
using WheelSetRecordFunction = void(ScriptingObjectPtr, const Record*);
using WheelGroundHitFunction = bool(ScriptingObjectPtr, void*);
using WheelWorldPoseFunction = void(ScriptingObjectPtr, Vector3f*, Quaternionf*);

// The copied values fill bytes 0 to 59, four bytes of padding follow, and the 8-byte reference
// sits at 64, which gives 72.
constexpr size_t kManagedWheelHitBytes = 72;

class WheelColliderBindingsTest : public PhysicsScriptTest
{
protected:
    void SetUp() override
    {
        // The vehicles module has to be there before the base fixture starts, since the wheels a
        // test makes register with a vehicle through it.
        CreateVehiclesModuleInterface();
        PhysicsScriptTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture is torn down while the vehicles module still
        // exists.
        PhysicsScriptTest::TearDown();
        DestroyVehiclesModuleInterface();
    }

    // Looks the call up by its WheelCollider member name, with the signature the caller names in
    // `Function`. A missing name is only an EXPECT here, because gtest's ASSERT macros need a
    // function returning void. The test must therefore check the pointer before calling through
    // it.
    template<class Function>
    static Function* Binding(const char* member)
    {
        Function* function = PhysicsBindingOf<Function>("WheelCollider", member);
        EXPECT_NE(function, nullptr) << member;
        return function;
    }

    // A 100 kg body at `height` with one default wheel at its origin.
    WheelCollider& WheelOnBody(float height)
    {
        GameObject& body = MakeGameObject("body", {"Rigidbody"}, Vector3f(0.0f, height, 0.0f));
        Get<Rigidbody>(body)->SetMass(100.0f);
        // Not one of the fixture's own: it goes with its body.
        GameObject& wheel = CreateGameObject("wheel", {"Transform"});
        EXPECT_TRUE(wheel.GetTransform()->SetParent(body.GetTransform(), Transform::kWorldPositionStays));
        // Parenting with the world position kept gives the wheel a local offset from the body.
        // Clearing that offset puts the wheel at the body's origin, whatever the height.
        wheel.GetTransform()->SetLocalPosition(Vector3f());
        // The collider is added last, when the Rigidbody is already above it in the hierarchy, so
        // it can attach as it is created. The check two lines on depends on this order.
        wheel.AddComponentByName("WheelCollider", nullptr);
        WheelCollider* collider = Get<WheelCollider>(wheel);
        EXPECT_TRUE(collider != nullptr && collider->IsAttached());
        return *collider;
    }
    // Each step is 0.02 s, so three steps simulate 0.06 s.
    void Steps(int count)
    {
        for (int step = 0; step < count; ++step)
            m_Manager->Simulate(0.02f);
    }
};

TEST_F(WheelColliderBindingsTest, TheRecordsCrossInTheirLayoutsAndTheGettersAnswerTheStoredValues)
{
    WheelCollider& wheel = WheelOnBody(5.0f);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&wheel);

    auto* setCenter = Binding<WheelSetRecordFunction<Vector3f>>("INTERNAL_set_center");
    auto* getCenter = Binding<WheelGetRecordFunction<Vector3f>>("INTERNAL_get_center");
    auto* setSpring = Binding<WheelSetRecordFunction<JointSpring>>("INTERNAL_set_suspensionSpring");
    auto* getSpring = Binding<WheelGetRecordFunction<JointSpring>>("INTERNAL_get_suspensionSpring");
    auto* setForward = Binding<WheelSetRecordFunction<WheelFrictionCurve>>("INTERNAL_set_forwardFriction");
    auto* getForward = Binding<WheelGetRecordFunction<WheelFrictionCurve>>("INTERNAL_get_forwardFriction");
    auto* setSideways = Binding<WheelSetRecordFunction<WheelFrictionCurve>>("INTERNAL_set_sidewaysFriction");
    auto* getSideways = Binding<WheelGetRecordFunction<WheelFrictionCurve>>("INTERNAL_get_sidewaysFriction");
    ASSERT_TRUE(setCenter && getCenter && setSpring && getSpring && setForward && getForward && setSideways && getSideways);

    const Vector3f center(0.1f, -0.2f, 0.3f);
    setCenter(wrapper, &center);
    Vector3f readCenter;
    getCenter(wrapper, &readCenter);
    EXPECT_EQ(readCenter, center);

    // A target past 1 is stored as 1.
    const JointSpring spring{35000.0f, 4500.0f, 1.5f};
    setSpring(wrapper, &spring);
    JointSpring readSpring;
    getSpring(wrapper, &readSpring);
    EXPECT_EQ(readSpring.spring, 35000.0f);
    EXPECT_EQ(readSpring.damper, 4500.0f);
    EXPECT_EQ(readSpring.targetPosition, 1.0f);

    // Each curve reaches its own side, field by field.
    const WheelFrictionCurve forward{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    const WheelFrictionCurve sideways{0.2f, 1.5f, 0.5f, 0.75f, 2.0f};
    setForward(wrapper, &forward);
    setSideways(wrapper, &sideways);
    WheelFrictionCurve readForward;
    WheelFrictionCurve readSideways;
    getForward(wrapper, &readForward);
    getSideways(wrapper, &readSideways);
    // Five floats leave no padding in the curve's 20 bytes, so comparing raw memory compares
    // exactly the fields.
    EXPECT_EQ(std::memcmp(&readForward, &forward, sizeof(forward)), 0);
    EXPECT_EQ(std::memcmp(&readSideways, &sideways, sizeof(sideways)), 0);
    // Read from the native side as well: if both sideways calls went to the forward curve by
    // mistake, a round trip through the bindings alone could still agree with itself.
    EXPECT_EQ(wheel.GetSidewaysFriction().m_Stiffness, 2.0f);

    // One set and get round: `value` goes in through the setter and `stored` is what the getter
    // must answer. The two differ where the wheel clamps, as with a steer angle of 400 that is
    // stored as 360.
    struct FloatCase
    {
        const char* setter;
        const char* getter;
        float value;
        float stored;
    };
    // The rows run in order on the same wheel. A clamped row is followed by an ordinary one where
    // a property has both, so a setter that ignored its argument would fail on one of them. The
    // floats are compared exactly because a value that is not clamped must come back unchanged.
    const FloatCase floats[] = {
        {"set_radius", "get_radius", -1.0f, 0.0f},
        {"set_radius", "get_radius", 0.4f, 0.4f},
        {"set_suspensionDistance", "get_suspensionDistance", -2.0f, 0.0f},
        {"set_suspensionDistance", "get_suspensionDistance", 0.3f, 0.3f},
        {"set_forceAppPointDistance", "get_forceAppPointDistance", 0.1f, 0.1f},
        {"set_mass", "get_mass", 0.0f, 0.00001f},
        {"set_mass", "get_mass", 20.0f, 20.0f},
        {"set_wheelDampingRate", "get_wheelDampingRate", 0.0f, 0.001f},
        {"set_motorTorque", "get_motorTorque", 400.0f, 400.0f},
        {"set_brakeTorque", "get_brakeTorque", 50.0f, 50.0f},
        {"set_steerAngle", "get_steerAngle", 400.0f, 360.0f},
        {"set_steerAngle", "get_steerAngle", 1e-6f, 0.0f},
        {"set_steerAngle", "get_steerAngle", 30.0f, 30.0f},
    };
    for (const FloatCase& test : floats)
    {
        SCOPED_TRACE(testing::Message() << test.setter << " " << test.value);
        auto* set = Binding<WheelSetFloatFunction>(test.setter);
        auto* get = Binding<WheelGetFloatFunction>(test.getter);
        ASSERT_TRUE(set != nullptr && get != nullptr);
        set(wrapper, test.value);
        EXPECT_EQ(get(wrapper), test.stored);
    }
    // The stored radius, not the kit's smallest one.
    auto* setRadius = Binding<WheelSetFloatFunction>("set_radius");
    auto* getRadius = Binding<WheelGetFloatFunction>("get_radius");
    setRadius(wrapper, -1.0f);
    EXPECT_EQ(getRadius(wrapper), 0.0f);
    // The scaled radius has its own lower bound of 0.00001, so the wheel still has a positive size
    // while scripts read back 0.
    EXPECT_EQ(wheel.GetScaledRadius(), 0.00001f);
}

TEST_F(WheelColliderBindingsTest, TheGroundHitFillsTheScriptsRecordOnTheGroundAndLeavesItInTheAir)
{
    // A unit box scaled to 20 by 1 by 20 and centred at y = -0.5 has its top face at y = 0, the
    // height the pose check below relies on.
    GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(20.0f, 1.0f, 20.0f));
    WheelCollider& standing = WheelOnBody(0.6f);
    // From 50 up, 0.06 s of falling cannot bring the wheel within reach of the floor, so it stays
    // the case without a hit.
    WheelCollider& flying = WheelOnBody(50.0f);
    Steps(3);
    auto* groundHit = Binding<WheelGroundHitFunction>("GetGroundHit");
    auto* isGrounded = Binding<bool(ScriptingObjectPtr)>("get_isGrounded");
    ASSERT_TRUE(groundHit != nullptr && isGrounded != nullptr);

    // The caller's record: recognisable bytes that a false answer must leave.
    alignas(8) unsigned char record[kManagedWheelHitBytes];
    std::memset(record, 0xA5, sizeof(record));
    unsigned char before[kManagedWheelHitBytes];
    std::memcpy(before, record, sizeof(record));
    // The flying wheel goes first, while the record still holds nothing but the fill pattern. The
    // successful call further down overwrites it.
    EXPECT_FALSE(groundHit(GetOrCreateManagedWrapper(&flying), record));
    EXPECT_FALSE(isGrounded(GetOrCreateManagedWrapper(&flying)));
    EXPECT_EQ(std::memcmp(record, before, sizeof(record)), 0) << "a wheel in the air wrote the caller's record";

    WheelGroundHit expected;
    // Taken natively with no step in between, so the binding's copy must match it bit for bit.
    ASSERT_TRUE(standing.GetGroundHit(expected));
    ASSERT_TRUE(groundHit(GetOrCreateManagedWrapper(&standing), record));
    EXPECT_TRUE(isGrounded(GetOrCreateManagedWrapper(&standing)));
    // The comparison stops at byte 60. After that come padding, which the binding does not write,
    // and the collider slot, where the native record has a native pointer and the managed one a
    // wrapper.
    EXPECT_EQ(std::memcmp(record, &expected, 60), 0) << "the seven values";
    ScriptingObjectPtr collider = nullptr;
    std::memcpy(&collider, record + 64, sizeof(collider));
    EXPECT_EQ(collider, GetOrCreateManagedWrapper(Get<BoxCollider>(floor)));

    // The pose of a wheel whose ground was found: where its suspension holds it, above the floor.
    auto* worldPose = Binding<WheelWorldPoseFunction>("GetWorldPose");
    ASSERT_NE(worldPose, nullptr);
    // Start values that cannot pass the checks: if the call wrote nothing, y would stay at -7 and
    // the quaternion's squared length at 0.
    Vector3f position(-7.0f, -7.0f, -7.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 0.0f);
    worldPose(GetOrCreateManagedWrapper(&standing), &position, &rotation);
    EXPECT_GT(position.y, 0.0f);
    EXPECT_NEAR(position.x, 0.0f, 1e-3f);
    // The squared length of a unit quaternion is 1, so this tests for a valid rotation without
    // expecting a particular one.
    EXPECT_NEAR(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w, 1.0f, 1e-4f);
}
} // namespace
