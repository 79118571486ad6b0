// The joint calls on the test runtime, called as the runtime calls them: each motion and drive
// member reaches its own axis of the configurable joint, the setting records cross in their
// stored layout, an infinite break force reaches the kit as the largest finite float, a joint
// refuses its own body as the connected one and keeps its kit joint, and a joint
// without a kit joint reports no force.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/Tests/PhysicsBindingLookup.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Joints/ConfigurableJoint.h"
#include "Runtime/Physics/Joints/HingeJoint.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
using JointSetIntFunction = void(ScriptingObjectPtr, int32_t);
using JointGetIntFunction = int32_t(ScriptingObjectPtr);
using JointSetFloatFunction = void(ScriptingObjectPtr, float);
using JointGetFloatFunction = float(ScriptingObjectPtr);
using JointSetObjectFunction = void(ScriptingObjectPtr, ScriptingObjectPtr);
using JointGetObjectFunction = ScriptingObjectPtr(ScriptingObjectPtr);
using JointGetVectorFunction = void(ScriptingObjectPtr, Vector3f*);
// Records cross by pointer: a setter reads the caller's struct and a getter fills it in. The
// record type given here must therefore be the one the binding uses, field for field.
template<class Record>
using JointSetRecordFunction = void(ScriptingObjectPtr, const Record*);
template<class Record>
using JointGetRecordFunction = void(ScriptingObjectPtr, Record*);

// The tests build their joints through the base fixture's game objects, so unlike the collider
// fixture this one has nothing of its own to release.
class JointBindingsTest : public PhysicsScriptTest
{
protected:
    // The member is a std::string because several tests join a prefix and a property name. A
    // failed lookup is recorded but still returns null, so callers assert before they call.
    template<class Function>
    static Function* Binding(const char* managedClass, const std::string& member)
    {
        Function* function = PhysicsBindingOf<Function>(managedClass, member.c_str());
        EXPECT_NE(function, nullptr) << managedClass << "::" << member;
        return function;
    }

    // The string picks the component that is created and the template argument the one that is
    // fetched, so both must name the same class. The tests check the result for null. The body is
    // listed along with the joint because a joint acts on the body of its own object.
    template<class JointKind>
    JointKind* MakeJoint(const char* name, const char* kind, const Vector3f& position = Vector3f())
    {
        GameObject& gameObject = MakeGameObject(name, {"Rigidbody", "BoxCollider", kind}, position);
        return Get<JointKind>(gameObject);
    }
};

TEST_F(JointBindingsTest, EachMotionAndDriveMemberReachesItsOwnAxis)
{
    ConfigurableJoint* joint = MakeJoint<ConfigurableJoint>("Axes", "ConfigurableJoint");
    ASSERT_NE(joint, nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(joint);
    const char* motions[] = {"xMotion", "yMotion", "zMotion", "angularXMotion", "angularYMotion", "angularZMotion"};
    // The place of a name in the array is also the index given to GetMotion, so the order of the
    // names is part of the check.
    for (int32_t axis = 0; axis < 6; ++axis)
    {
        SCOPED_TRACE(motions[axis]);
        auto* set = Binding<JointSetIntFunction>("ConfigurableJoint", std::string("set_") + motions[axis]);
        auto* get = Binding<JointGetIntFunction>("ConfigurableJoint", std::string("get_") + motions[axis]);
        ASSERT_TRUE(set != nullptr && get != nullptr);
        set(wrapper, ConfigurableJoint::kLocked);
        EXPECT_EQ(get(wrapper), ConfigurableJoint::kLocked);
        // The axes are locked one after another and never freed. After zMotion, index 2, axes 0 to
        // 2 must be locked and 3 to 5 still free, so a setter that reached a wrong or an extra
        // axis would show at once.
        for (int32_t other = 0; other < 6; ++other)
            EXPECT_EQ(joint->GetMotion(other), other <= axis ? ConfigurableJoint::kLocked : ConfigurableJoint::kFree) << other;
    }

    // As with the motions, the position of each name is the index that GetDrive takes: 3 is the
    // angular X drive, 4 the shared angular YZ drive and 5 the slerp drive.
    const char* drives[] = {"xDrive", "yDrive", "zDrive", "angularXDrive", "angularYZDrive", "slerpDrive"};
    for (int32_t index = 0; index < 6; ++index)
    {
        SCOPED_TRACE(drives[index]);
        auto* set = Binding<JointSetRecordFunction<JointDrive>>("ConfigurableJoint", std::string("INTERNAL_set_") + drives[index]);
        auto* get = Binding<JointGetRecordFunction<JointDrive>>("ConfigurableJoint", std::string("INTERNAL_get_") + drives[index]);
        ASSERT_TRUE(set != nullptr && get != nullptr);
        // The spring differs for each drive, from 10 to 15, so a value that landed in the wrong
        // drive can be recognised.
        const JointDrive drive{10.0f + static_cast<float>(index), -1.0f, 50.0f};
        set(wrapper, &drive);
        JointDrive read;
        get(wrapper, &read);
        EXPECT_EQ(read.positionSpring, drive.positionSpring);
        EXPECT_EQ(read.positionDamper, 0.0f) << "a negative damper is kept at 0";
        EXPECT_EQ(read.maximumForce, 50.0f);
        EXPECT_EQ(joint->GetDrive(index).positionSpring, drive.positionSpring);
        if (index > 0)
        {
            // The previous pass stored 10 + (index - 1), which is 9 + index: at index 3, drive 2
            // must still hold 12. The first pass has no earlier drive to look at.
            EXPECT_EQ(joint->GetDrive(index - 1).positionSpring, 9.0f + static_cast<float>(index)) << "the previous drive stays";
        }
    }
}

TEST_F(JointBindingsTest, TheAngularLimitsAreKeptInTheirRangesThroughTheRecords)
{
    ConfigurableJoint* joint = MakeJoint<ConfigurableJoint>("Limits", "ConfigurableJoint");
    ASSERT_NE(joint, nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(joint);
    auto* setLow = Binding<JointSetRecordFunction<SoftJointLimit>>("ConfigurableJoint", "INTERNAL_set_lowAngularXLimit");
    auto* setHigh = Binding<JointSetRecordFunction<SoftJointLimit>>("ConfigurableJoint", "INTERNAL_set_highAngularXLimit");
    auto* getLow = Binding<JointGetRecordFunction<SoftJointLimit>>("ConfigurableJoint", "INTERNAL_get_lowAngularXLimit");
    auto* setY = Binding<JointSetRecordFunction<SoftJointLimit>>("ConfigurableJoint", "INTERNAL_set_angularYLimit");
    auto* getY = Binding<JointGetRecordFunction<SoftJointLimit>>("ConfigurableJoint", "INTERNAL_get_angularYLimit");
    auto* setRotation = Binding<JointSetRecordFunction<Quaternionf>>("ConfigurableJoint", "INTERNAL_set_targetRotation");
    auto* getRotation = Binding<JointGetRecordFunction<Quaternionf>>("ConfigurableJoint", "INTERNAL_get_targetRotation");
    ASSERT_TRUE(setLow && setHigh && getLow && setY && getY && setRotation && getRotation);

    const SoftJointLimit high{30.0f, 0.0f, 0.0f};
    // The upper limit goes in first because the lower one is held against it. The case that asks
    // for 50 below comes back as 30 for this reason.
    setHigh(wrapper, &high);
    struct LowCase
    {
        float limit;
        float bounciness;
        float stored;
        float storedBounciness;
    };
    // -200 stops at -177, 50 stops at the upper limit of 30, and -20 is kept. Bounciness is held
    // between 0 and 1, so 2 becomes 1 and -1 becomes 0.
    for (const LowCase& test : {LowCase{-200.0f, 2.0f, -177.0f, 1.0f}, LowCase{50.0f, -1.0f, 30.0f, 0.0f}, LowCase{-20.0f, 0.5f, -20.0f, 0.5f}})
    {
        SCOPED_TRACE(test.limit);
        // The contact distance of -4 is the same in all the cases and must read back as 0.
        const SoftJointLimit low{test.limit, test.bounciness, -4.0f};
        setLow(wrapper, &low);
        SoftJointLimit read;
        getLow(wrapper, &read);
        EXPECT_EQ(read.limit, test.stored);
        EXPECT_EQ(read.bounciness, test.storedBounciness);
        EXPECT_EQ(read.contactDistance, 0.0f);
    }
    struct SwingCase
    {
        float limit;
        float stored;
    };
    // Zero is kept as it is, but a small limit such as 1 is raised to 3. At the top, 200 comes
    // down to 177, and 45 lies in between and is unchanged.
    for (const SwingCase& test : {SwingCase{1.0f, 3.0f}, SwingCase{0.0f, 0.0f}, SwingCase{200.0f, 177.0f}, SwingCase{45.0f, 45.0f}})
    {
        SCOPED_TRACE(test.limit);
        const SoftJointLimit swing{test.limit, 0.0f, 0.0f};
        setY(wrapper, &swing);
        SoftJointLimit read;
        getY(wrapper, &read);
        EXPECT_EQ(read.limit, test.stored);
    }

    // A single NaN component is enough for the whole rotation to be replaced by the identity.
    const Quaternionf bad(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f);
    setRotation(wrapper, &bad);
    Quaternionf read;
    getRotation(wrapper, &read);
    // NaN compares unequal to everything, so these equalities also prove that no NaN was kept.
    EXPECT_TRUE(read.x == 0.0f && read.y == 0.0f && read.z == 0.0f && read.w == 1.0f);
}

TEST_F(JointBindingsTest, AnInfiniteBreakForceIsStoredAndTheKitGetsTheLargestFiniteFloat)
{
    HingeJoint* joint = MakeJoint<HingeJoint>("Breakable", "HingeJoint");
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(joint->GetKitJoint(), nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(joint);
    auto* setForce = Binding<JointSetFloatFunction>("Joint", "set_breakForce");
    auto* getForce = Binding<JointGetFloatFunction>("Joint", "get_breakForce");
    auto* setTorque = Binding<JointSetFloatFunction>("Joint", "set_breakTorque");
    ASSERT_TRUE(setForce != nullptr && getForce != nullptr && setTorque != nullptr);
    // The torque is set before the force, so the last check shows that the later force call left
    // the kit's torque at 25.
    setTorque(wrapper, 25.0f);
    setForce(wrapper, std::numeric_limits<float>::infinity());
    EXPECT_EQ(getForce(wrapper), std::numeric_limits<float>::infinity());
    float force = 0.0f;
    float torque = 0.0f;
    // The kit returns both limits through references. The getter above still gives infinity, so
    // the limit to a finite value applies to what the kit receives and not to what the joint
    // stores.
    joint->GetKitJoint()->GetBreakForce(force, torque);
    EXPECT_EQ(force, FLT_MAX);
    EXPECT_EQ(torque, 25.0f);
}

TEST_F(JointBindingsTest, TheOwnBodyIsRefusedAsTheConnectedOneAndTheJointKeepsItsKitJoint)
{
    HingeJoint* joint = MakeJoint<HingeJoint>("Hinged", "HingeJoint");
    GameObject& other = MakeGameObject("Other", {"Rigidbody", "BoxCollider"}, Vector3f(0.0f, 2.0f, 0.0f));
    ASSERT_NE(joint, nullptr);
    auto* setBody = Binding<JointSetObjectFunction>("Joint", "set_connectedBody");
    auto* getBody = Binding<JointGetObjectFunction>("Joint", "get_connectedBody");
    ASSERT_TRUE(setBody != nullptr && getBody != nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(joint);
    const ScriptingObjectPtr otherBody = GetOrCreateManagedWrapper(Get<Rigidbody>(other));
    // A valid connection is made first, so the refusal below has a previous body to keep.
    setBody(wrapper, otherBody);
    EXPECT_EQ(getBody(wrapper), otherBody);
    ASSERT_NE(joint->GetKitJoint(), nullptr);
    {
        LogCapture capture;
        // The joint's own body is logged as an error and ignored, and neither the connected body
        // nor the kit joint changes.
        setBody(wrapper, GetOrCreateManagedWrapper(joint->GetOwnBody()));
        EXPECT_EQ(capture.CountContaining("A joint can't connect the body to itself."), 1u);
    }
    EXPECT_EQ(getBody(wrapper), otherBody) << "the previous body stays";
    EXPECT_NE(joint->GetKitJoint(), nullptr) << "the refusal keeps the joint";
    // Null is a valid argument, unlike the joint's own body: it clears the connection, and the
    // getter then returns null.
    setBody(wrapper, nullptr);
    EXPECT_EQ(getBody(wrapper), nullptr);
}

TEST_F(JointBindingsTest, AJointWithoutAKitJointReportsNoForceAndTheHingeMotorKeepsItsLayout)
{
    GameObject& gameObject = MakeGameObject("Idle", {"Rigidbody", "BoxCollider", "HingeJoint"});
    HingeJoint* joint = Get<HingeJoint>(gameObject);
    ASSERT_NE(joint, nullptr);
    auto* force = Binding<JointGetVectorFunction>("Joint", "INTERNAL_get_currentForce");
    auto* torque = Binding<JointGetVectorFunction>("Joint", "INTERNAL_get_currentTorque");
    auto* setMotor = Binding<JointSetRecordFunction<JointMotor>>("HingeJoint", "INTERNAL_set_motor");
    auto* getMotor = Binding<JointGetRecordFunction<JointMotor>>("HingeJoint", "INTERNAL_get_motor");
    ASSERT_TRUE(force != nullptr && torque != nullptr && setMotor != nullptr && getMotor != nullptr);
    const ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(joint);
    // Deactivating the object is what removes the kit joint. The assertion after it makes sure
    // that the force calls really run without one.
    gameObject.SetActive(false);
    ASSERT_EQ(joint->GetKitJoint(), nullptr);
    // The vector starts at 9 so that zeros can only come from the binding. It is filled again
    // before the torque call because the force call has already zeroed it.
    Vector3f value(9.0f, 9.0f, 9.0f);
    force(wrapper, &value);
    EXPECT_TRUE(value.x == 0.0f && value.y == 0.0f && value.z == 0.0f);
    value = Vector3f(9.0f, 9.0f, 9.0f);
    torque(wrapper, &value);
    EXPECT_TRUE(value.x == 0.0f && value.y == 0.0f && value.z == 0.0f);

    // The three fields hold different values, so two fields swapped in the layout would be
    // noticed. The object is still inactive here, so the motor must be kept by the joint itself,
    // without a kit joint to hold it.
    const JointMotor motor{90.0f, 12.0f, 1};
    setMotor(wrapper, &motor);
    JointMotor read;
    getMotor(wrapper, &read);
    EXPECT_EQ(read.targetVelocity, 90.0f);
    EXPECT_EQ(read.force, 12.0f);
    EXPECT_EQ(read.freeSpin, 1);
    EXPECT_EQ(joint->GetMotor().force, 12.0f);
}
} // namespace
