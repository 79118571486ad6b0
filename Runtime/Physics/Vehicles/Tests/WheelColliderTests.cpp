// The wheel collider on the physics module as the engine starts it, with the vehicles module
// published: its clamps (setters and stored form), its attachment to the body above it, the slot
// limit and slot reuse, the sprung-mass solve, and a car dropped on a floor that settles on its
// springs at the compression the test works out from the weight each wheel carries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Kit/KitVehicle.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Fed to the setters and the stored fields. Every ordinary comparison with NaN is false, so a
// clamp made of comparisons can let it through, which is why NaN gets cases of its own beside
// values out of range.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Runs each test with the vehicles module published around the physics module's lifetime. The
// helpers build up from a body, through a child with a wheel, to a complete car on a floor.
class WheelColliderTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        CreateVehiclesModuleInterface();
        PhysicsModuleTest::SetUp();
    }
    void TearDown() override
    {
        // The base TearDown comes first, so the vehicles module is still there while the wheels
        // and bodies of the test go.
        PhysicsModuleTest::TearDown();
        DestroyVehiclesModuleInterface();
    }

    GameObject& Body(const Vector3f& position, float mass)
    {
        GameObject& car = MakeGameObject("car", {"Rigidbody"}, position);
        Get<Rigidbody>(car)->SetMass(mass);
        return car;
    }
    // A GameObject under `parent` at `local` (it goes with its parent).
    static GameObject& Child(GameObject& parent, const char* name, const Vector3f& local, const Vector3f& scale)
    {
        GameObject& child = CreateGameObject(name, {"Transform"});
        // The position is set last, because SetParent keeps the world position and so rewrites the
        // local one. The scale comes through unchanged as long as the parent is neither scaled nor
        // turned, as in these tests.
        child.GetTransform()->SetLocalScale(scale);
        EXPECT_TRUE(child.GetTransform()->SetParent(parent.GetTransform(), Transform::kWorldPositionStays));
        child.GetTransform()->SetLocalPosition(local);
        return child;
    }
    // A wheel GameObject under `parent` at `local`, then its WheelCollider (so it finds the body).
    WheelCollider& Wheel(GameObject* parent, const Vector3f& local, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        // Without a parent the fixture makes the object itself, giving a wheel with no body above
        // it.
        GameObject& wheel = parent != nullptr ? Child(*parent, "wheel", local, scale) : MakeGameObject("wheel", {}, local, scale);
        wheel.AddComponentByName("WheelCollider", nullptr);
        return *Get<WheelCollider>(wheel);
    }
    // A 1500 kg car over a floor: a chassis box, its centre of mass between the axles nearer the
    // front, four default wheels (front pair first).
    std::vector<WheelCollider*> Car(GameObject*& car)
    {
        // One unit high and centred at -0.5, so the top of the floor is at y = 0 and heights in
        // the tests are heights above ground.
        MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(200.0f, 1.0f, 200.0f));
        car = &Body(Vector3f(0.0f, 1.2f, 0.0f), kCarMass);
        GameObject& chassis = Child(*car, "chassis", Vector3f(0.0f, 0.5f, 0.0f), Vector3f(1.6f, 0.4f, 4.0f));
        chassis.AddComponentByName("BoxCollider", nullptr);
        // Set before the wheels are added, so they attach with the final centre of mass.
        Get<Rigidbody>(*car)->SetCenterOfMass(kCarCentre);
        std::vector<WheelCollider*> wheels;
        // The tests rely on this order: indices 0 and 1 are the front wheels and 2 and 3 the rear
        // ones, with the +X wheel first in each pair.
        for (const float z : {kAxleFront, kAxleRear})
            for (const float x : {0.8f, -0.8f})
                wheels.push_back(&Wheel(car, Vector3f(x, 0.0f, z)));
        for (WheelCollider* wheel : wheels)
            EXPECT_TRUE(wheel->IsAttached());
        return wheels;
    }
    void Steps(int count)
    {
        // Each step is 0.02 s, so 50 steps make one second.
        for (int step = 0; step < count; ++step)
            m_Manager->Simulate(0.02f);
    }

    static constexpr float kCarMass = 1500.0f;
    static constexpr float kAxleFront = 1.3f;
    static constexpr float kAxleRear = -1.3f;
    // At z = 0.3 the centre is 1.0 from the front axle and 1.6 from the rear one, so the front
    // wheels carry more.
    static constexpr Vector3f kCarCentre = Vector3f(0.0f, 0.5f, 0.3f);

    // The kit's settings for a wheel. The wheel must be attached: one without a slot has index -1,
    // which the cast would turn into a huge slot number.
    static const KitWheelSimData& Slot(const WheelCollider& wheel)
    {
        return wheel.GetAttachedRigidbody()->GetVehicle()->SimData(static_cast<uint32_t>(wheel.GetWheelIndex()));
    }
};

// Values are checked in two places: what the component stores and returns, and what the kit
// receives after the Transform's scale and a positive minimum have been applied.
TEST_F(WheelColliderTest, SettersStoreClampedValuesAndTheKitGetsTheScaledLengths)
{
    GameObject& car = Body(Vector3f(0.0f, 5.0f, 0.0f), 100.0f);
    WheelCollider& wheel = Wheel(&car, Vector3f());
    ASSERT_TRUE(wheel.IsAttached());
    struct Case
    {
        const char* name;
        std::function<void(WheelCollider&)> set;
        std::function<float(const WheelCollider&)> stored;
        float expected;
    };
    const auto radius = [](const WheelCollider& w) { return w.GetRadius(); };
    const auto distance = [](const WheelCollider& w) { return w.GetSuspensionDistance(); };
    const auto target = [](const WheelCollider& w) { return w.GetSuspensionSpring().targetPosition; };
    // Only the target position varies between the spring cases; spring and damper keep usable
    // values.
    const auto spring = [](float t) { return JointSpring{35000.0f, 4500.0f, t}; };
    // Each row sets one value on the same wheel and reads it back. Radius, distance and target
    // fall back to 0 for NaN, while mass and damping fall back to their small positive minimum.
    const std::vector<Case> cases = {
        {"radius -1", [](WheelCollider& w) { w.SetRadius(-1.0f); }, radius, 0.0f},
        {"radius NaN", [](WheelCollider& w) { w.SetRadius(kNaN); }, radius, 0.0f},
        {"radius infinite", [](WheelCollider& w) { w.SetRadius(kInfinity); }, radius, 0.0f},
        {"radius 0.4", [](WheelCollider& w) { w.SetRadius(0.4f); }, radius, 0.4f},
        {"distance -2", [](WheelCollider& w) { w.SetSuspensionDistance(-2.0f); }, distance, 0.0f},
        {"distance NaN", [](WheelCollider& w) { w.SetSuspensionDistance(kNaN); }, distance, 0.0f},
        {"target 1.5", [&](WheelCollider& w) { w.SetSuspensionSpring(spring(1.5f)); }, target, 1.0f},
        {"target -0.5", [&](WheelCollider& w) { w.SetSuspensionSpring(spring(-0.5f)); }, target, 0.0f},
        {"target NaN", [&](WheelCollider& w) { w.SetSuspensionSpring(spring(kNaN)); }, target, 0.0f},
        {"mass 0", [](WheelCollider& w) { w.SetMass(0.0f); }, [](const WheelCollider& w) { return w.GetMass(); }, 0.00001f},
        {"mass NaN", [](WheelCollider& w) { w.SetMass(kNaN); }, [](const WheelCollider& w) { return w.GetMass(); }, 0.00001f},
        {"damping 0", [](WheelCollider& w) { w.SetWheelDampingRate(0.0f); },
            [](const WheelCollider& w) { return w.GetWheelDampingRate(); }, 0.001f},
        {"damping NaN", [](WheelCollider& w) { w.SetWheelDampingRate(kNaN); },
            [](const WheelCollider& w) { return w.GetWheelDampingRate(); }, 0.001f},
        {"steer 400", [](WheelCollider& w) { w.SetSteerAngle(400.0f); }, [](const WheelCollider& w) { return w.GetSteerAngle(); }, 360.0f},
        {"steer 1e-6", [](WheelCollider& w) { w.SetSteerAngle(1e-6f); }, [](const WheelCollider& w) { return w.GetSteerAngle(); }, 0.0f},
        {"steer NaN", [](WheelCollider& w) { w.SetSteerAngle(kNaN); }, [](const WheelCollider& w) { return w.GetSteerAngle(); }, 0.0f},
        {"steer 30", [](WheelCollider& w) { w.SetSteerAngle(30.0f); }, [](const WheelCollider& w) { return w.GetSteerAngle(); }, 30.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set(wheel);
        EXPECT_NEAR(c.stored(wheel), c.expected, 1e-4f);
    }
    // Whatever is stored, the kit's lengths stay positive.
    wheel.SetRadius(-1.0f);
    // The component stores 0 here, yet the kit gets 0.00001, so a radius of zero never reaches the
    // vehicle code.
    EXPECT_EQ(Slot(wheel).wheel.radius, 0.00001f);
    wheel.SetSuspensionDistance(kNaN);
    // Compression and droop together make up the suspension's travel, so this is the kit's form of
    // a stored distance of 0.
    EXPECT_GT(Slot(wheel).suspension.maxCompression + Slot(wheel).suspension.maxDroop, 0.0f);

    // Twice the Y scale (or its negative) doubles radius and travel in the kit; X and Z do nothing.
    for (const Vector3f scale : {Vector3f(1.0f, 2.0f, 1.0f), Vector3f(1.0f, -2.0f, 1.0f), Vector3f(3.0f, 2.0f, 0.5f)})
    {
        SCOPED_TRACE(testing::Message() << "scale " << scale.x << ", " << scale.y << ", " << scale.z);
        // Every pass adds one more wheel to the same car; Slot finds each through its own index.
        WheelCollider& scaled = Wheel(&car, Vector3f(1.0f, 0.0f, 0.0f), scale);
        ASSERT_TRUE(scaled.IsAttached());
        // The default radius 0.5 times 2 is 1.0, and the default travel 0.3 times 2 is 0.6. A Y
        // scale of -2 must give the same, so its absolute value counts.
        EXPECT_NEAR(Slot(scaled).wheel.radius, 1.0f, 1e-6f);
        EXPECT_NEAR(Slot(scaled).suspension.maxCompression + Slot(scaled).suspension.maxDroop, 0.6f, 1e-6f);
        // The stored radius stays unscaled; the scale is applied only on the way to the kit.
        EXPECT_EQ(scaled.GetRadius(), 0.5f);
    }
}

// A wheel's fields as a file stores them, every one the wheel cannot use.
struct StoredWheelFields
{
    // Only x is unusable, yet the test expects y to read 0 as well: one bad component resets the
    // whole centre.
    Vector3f center = Vector3f(kNaN, 1.0f, 2.0f);
    float radius = kNaN;
    JointSpring spring{kInfinity, kNaN, 7.0f};
    float distance = -1.0f;
    float forceAppPointDistance = kInfinity;
    float mass = kNaN;
    float damping = -3.0f;
    WheelFrictionCurve forward{kNaN, 1.0f, 0.8f, 0.5f, kInfinity};
    // Unlike the forward curve, this one is valid throughout and must come through the read
    // unchanged.
    WheelFrictionCurve sideways{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    bool enabled = true;
    // Names the real class, so that the stored fields are read as a WheelCollider's.
    static const char* GetTypeString() { return "WheelCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(spring, "m_SuspensionSpring");
        transfer.Transfer(distance, "m_SuspensionDistance");
        transfer.Transfer(forceAppPointDistance, "m_ForceAppPointDistance");
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(damping, "m_WheelDampingRate");
        transfer.Transfer(forward, "m_ForwardFriction");
        transfer.Transfer(sideways, "m_SidewaysFriction");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

// Loading does not go through the setters, so the read needs checks of its own. The wheel is
// already attached, which means the values also have to reach a live vehicle.
TEST_F(WheelColliderTest, AStoredWheelIsReadWithEveryUnusableValueMadeSafe)
{
    StoredWheelFields fields;
    StoredObject stored = StoreObject(fields);
    GameObject& car = Body(Vector3f(0.0f, 5.0f, 0.0f), 100.0f);
    WheelCollider& wheel = Wheel(&car, Vector3f());
    ReadTypeChecked(stored.tree, stored.bytes, wheel, 0, GetFieldRenameRegistry(), "WheelCollider");
    // Called by the test after the read, to put the loaded fields into effect on the attached
    // wheel.
    wheel.ApplyLoadedState(0);
    EXPECT_EQ(wheel.GetCenter().x, 0.0f);
    EXPECT_EQ(wheel.GetCenter().y, 0.0f);
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    EXPECT_EQ(wheel.GetSuspensionSpring().spring, 0.0f);
    EXPECT_EQ(wheel.GetSuspensionSpring().damper, 0.0f);
    // The stored 7 is a finite number, so it is clamped to the upper end of the range; infinity
    // and NaN above turn into 0 instead.
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);
    EXPECT_EQ(wheel.GetSuspensionDistance(), 0.0f);
    EXPECT_EQ(wheel.GetForceAppPointDistance(), 0.0f);
    EXPECT_EQ(wheel.GetMass(), 0.00001f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    EXPECT_EQ(wheel.GetForwardFriction().m_ExtremumSlip, 0.0f);
    EXPECT_EQ(wheel.GetForwardFriction().m_Stiffness, 0.0f);
    // The valid curve is untouched, so the read does not simply reset every curve.
    EXPECT_EQ(wheel.GetSidewaysFriction().m_AsymptoteValue, 0.75f);
    ASSERT_TRUE(wheel.IsAttached());
    // A NaN or infinity left in the slot would spread through the wheel's forces into the body's
    // pose within these steps, which the finite height rules out.
    for (int step = 0; step < 10; ++step)
        m_Manager->Simulate(0.02f);
    const KitTransform pose = wheel.GetAttachedRigidbody()->GetActor()->GetGlobalPose();
    EXPECT_TRUE(std::isfinite(pose.p.y));
}

// The first wheel finds its Rigidbody on the parent and takes slot 0 of the first vehicle. The
// second has no body, so it logs a message and stays usable but idle.
TEST_F(WheelColliderTest, AWheelAttachesToTheBodyAboveItOrWarnsOncePerCreate)
{
    GameObject& car = Body(Vector3f(0.0f, 5.0f, 0.0f), 100.0f);
    WheelCollider& under = Wheel(&car, Vector3f(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(under.GetAttachedRigidbody(), Get<Rigidbody>(car));
    EXPECT_EQ(under.GetWheelIndex(), 0);
    EXPECT_EQ(Get<Rigidbody>(car)->GetVehicleIndex(), 0);

    LogCapture capture;
    WheelCollider& alone = Wheel(nullptr, Vector3f());
    // Adding the component may log the message more than once, so the count so far serves as the
    // base and the direct Create call must add exactly one.
    const size_t added = capture.CountContaining("WheelCollider requires an attached Rigidbody to function.");
    EXPECT_GE(added, 1u);
    alone.Create(nullptr);
    EXPECT_EQ(capture.CountContaining("WheelCollider requires an attached Rigidbody to function."), added + 1);
    EXPECT_FALSE(alone.IsAttached());
    // The getters that read from a vehicle slot must answer with zero or false when there is no
    // slot.
    EXPECT_EQ(alone.GetMotorTorque(), 0.0f);
    EXPECT_FALSE(alone.IsGrounded());
}

// Follows one vehicle through its slots: a freed one is filled again in place, a fifth wheel makes
// the vehicle larger, the limit of 20 is met, and the last wheel to go removes the vehicle.
TEST_F(WheelColliderTest, AFreedSlotIsReusedWithItsTorquesAndAFullerVehicleStartsThemAgain)
{
    GameObject& car = Body(Vector3f(0.0f, 5.0f, 0.0f), 100.0f);
    Rigidbody& body = *Get<Rigidbody>(car);
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 4; ++i)
        wheels.push_back(&Wheel(&car, Vector3f(static_cast<float>(i), 0.0f, 0.0f)));
    for (WheelCollider* wheel : wheels)
        wheel->SetMotorTorque(50.0f);
    KitVehicle* vehicle = body.GetVehicle();
    // Frees slot 1 in the middle while the vehicle keeps its four slots, so the next wheel fits
    // without a rebuild.
    DestroyObject(wheels[1]);
    WheelCollider& again = Wheel(&car, Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(body.GetVehicle(), vehicle);
    EXPECT_EQ(again.GetWheelIndex(), 1);
    // The new wheel never had its torque set: the 50 comes from the slot, where the torque is
    // kept, and not from the component.
    EXPECT_EQ(again.GetMotorTorque(), 50.0f);

    // 2π radians a second is one turn a second, or 60 turns a minute, the value that GetRpm must
    // still give after the rebuild.
    vehicle->DynData(static_cast<uint32_t>(wheels[0]->GetWheelIndex())).rotationSpeed = 6.2831853f;
    vehicle->DynData(static_cast<uint32_t>(wheels[0]->GetWheelIndex())).rotationAngle = 1.5f;
    // Four slots cannot take a fifth wheel, so the vehicle is built anew. The old pointer in
    // `vehicle` is not used from here on; the test asks the body each time.
    WheelCollider& fifth = Wheel(&car, Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(fifth.GetWheelIndex(), 4);
    EXPECT_EQ(body.GetVehicle()->GetNbSlots(), 5u);
    // The rebuild carries over how each wheel turns but not its torque, so torques have to be set
    // again afterwards.
    EXPECT_EQ(wheels[0]->GetMotorTorque(), 0.0f);
    EXPECT_EQ(again.GetMotorTorque(), 0.0f);
    // The rebuilt vehicle's wheels go on turning as they were.
    EXPECT_NEAR(wheels[0]->GetRpm(), 60.0f, 1e-4f);
    EXPECT_EQ(body.GetVehicle()->DynData(static_cast<uint32_t>(wheels[0]->GetWheelIndex())).rotationAngle, 1.5f);
    EXPECT_EQ(body.GetVehicleIndex(), 0);

    LogCapture capture;
    // Fifteen more wheels bring the five to exactly 20, which must still pass without a message.
    for (int i = 5; i < 20; ++i)
        wheels.push_back(&Wheel(&car, Vector3f(static_cast<float>(i), 0.0f, 0.0f)));
    EXPECT_EQ(capture.CountContaining("Maximum number of wheels per actor"), 0u);
    const KitVehicle* full = body.GetVehicle();
    WheelCollider& extra = Wheel(&car, Vector3f(21.0f, 0.0f, 0.0f));
    EXPECT_GE(capture.CountContaining("Could not create wheel collider.  Maximum number of wheels per actor is 20."), 1u);
    EXPECT_EQ(body.GetVehicle(), full);
    EXPECT_EQ(full->GetNbSlots(), 20u);
    // The wheel that was refused still knows its body but has no slot, so having an attached
    // Rigidbody is not the same as being attached.
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    EXPECT_EQ(extra.GetAttachedRigidbody(), &body);
    EXPECT_FALSE(extra.IsAttached());

    // The last wheel to go takes the vehicle with it.
    wheels[1] = &again;
    // Entry 1 was the wheel destroyed earlier and now holds its replacement. With the fifth and
    // the refused wheel added, the list names each of the 21 living wheels once.
    wheels.push_back(&fifth);
    wheels.push_back(&extra);
    for (WheelCollider* wheel : wheels)
        DestroyObject(wheel);
    // Once its last slot is free, the body has neither a vehicle nor an index and the module
    // counts none.
    EXPECT_EQ(body.GetVehicle(), nullptr);
    EXPECT_EQ(body.GetVehicleIndex(), -1);
    EXPECT_EQ(GetVehiclesModule()->GetVehicleCount(), 0u);
}

// Calls the solver directly, with positions relative to the centre of mass. The shares must add up
// to the whole mass, and their moments about the centre must cancel out along x and z.
TEST(WheelSprungMasses, TheSharesCarryTheWholeMassAndBalanceAboutTheCentre)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> positions;
        // A wheel beside the centre carries the whole mass and cannot balance it.
        bool balances = true;
    };
    // With wheels at z = 1 and z = -2 the shares are 1000 and 500, since 1000 × 1 = 500 × 2. For
    // six wheels many splits would balance, so the test checks the sums and not single shares.
    const std::vector<Case> cases = {
        {"one wheel", {Vector3f(0.3f, -0.5f, 0.2f)}, false},
        {"two in a line", {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, -2.0f)}},
        {"three in a line", {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(-3.0f, 0.0f, 0.0f)}},
        {"a tricycle", {Vector3f(0.0f, 0.0f, 1.5f), Vector3f(0.7f, 0.0f, -1.0f), Vector3f(-0.7f, 0.0f, -1.0f)}},
        {"a car, centre forward", {Vector3f(0.8f, -0.3f, 1.0f), Vector3f(-0.8f, -0.3f, 1.0f), Vector3f(0.8f, -0.3f, -1.6f),
                                      Vector3f(-0.8f, -0.3f, -1.6f)}},
        {"six uneven", {Vector3f(1.0f, 0.0f, 2.0f), Vector3f(-1.2f, 0.0f, 2.1f), Vector3f(0.9f, 0.0f, 0.1f), Vector3f(-1.0f, 0.0f, 0.0f),
                           Vector3f(1.1f, 0.0f, -1.9f), Vector3f(-1.0f, 0.0f, -2.2f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at -1, so an entry that the solver fails to write spoils the total.
        std::vector<float> masses(c.positions.size(), -1.0f);
        KitComputeSprungMasses(static_cast<uint32_t>(c.positions.size()), c.positions.data(), 1500.0f, 1, masses.data());
        double total = 0.0, momentX = 0.0, momentZ = 0.0;
        for (size_t i = 0; i < masses.size(); ++i)
        {
            total += masses[i];
            momentX += masses[i] * c.positions[i].x;
            momentZ += masses[i] * c.positions[i].z;
        }
        EXPECT_NEAR(total, 1500.0, 0.01);
        // The whole mass on one wheel beside the centre leaves a moment that nothing can cancel,
        // so only the total is checked.
        if (!c.balances)
            continue;
        EXPECT_NEAR(momentX, 0.0, 0.05);
        EXPECT_NEAR(momentZ, 0.0, 0.05);
    }
}

// Compares the settled car with statics worked out by hand: the mass on each wheel, the
// compression of its spring and the height of the body.
TEST_F(WheelColliderTest, ACarDroppedOnAFloorRestsOnItsSpringsAtItsWeightShares)
{
    GameObject* car = nullptr;
    const std::vector<WheelCollider*> wheels = Car(car);
    Rigidbody& body = *Get<Rigidbody>(*car);
    // Five seconds, enough for the bounce of the drop to die out.
    Steps(250);

    // Each axle carries the weight in the ratio of the other axle's distance from the centre.
    const float g = -GetPhysicsScene()->GetGravity().y;
    // With the centre at 0.3 these are 1.0 and 1.6. Each front wheel then carries 750 × 1.6 / 2.6,
    // about 461.5 kg, and each rear wheel 750 × 1.0 / 2.6, about 288.5 kg.
    const float front = kAxleFront - kCarCentre.z, rear = kCarCentre.z - kAxleRear;
    const float frontShare = 0.5f * kCarMass * rear / (front + rear);
    const float rearShare = 0.5f * kCarMass * front / (front + rear);
    const float spring = wheels[0]->GetSuspensionSpring().spring;
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        SCOPED_TRACE(i);
        const float share = i < 2 ? frontShare : rearShare;
        EXPECT_NEAR(wheels[i]->GetSprungMass(), share, share * 1e-3f);
        ASSERT_TRUE(wheels[i]->IsGrounded());
        // At rest the spring force equals the weight on the wheel, so the compression is weight
        // over stiffness.
        const float expected = share * g / spring;
        EXPECT_NEAR(wheels[i]->GetSuspensionCompression(), expected, expected * 0.05f);
    }
    // Resting, not sinking or creeping: the body's origin (halfway between the axles) sits the
    // mean compression below the fully extended height.
    EXPECT_LT(std::fabs(body.GetActor()->GetLinearVelocity().y), 0.01f);
    EXPECT_LT(std::fabs(body.GetActor()->GetLinearVelocity().z), 0.01f);
    // The wheels are mounted at the height of the body's origin, so with the springs fully
    // extended the origin would be a radius plus the whole travel above the floor at 0.
    const float height = body.GetActor()->GetGlobalPose().p.y;
    const float radius = wheels[0]->GetRadius(), travel = wheels[0]->GetSuspensionDistance();
    // The front springs give more than the rear ones, so the car leans forward a little. The
    // origin is midway between the axles and therefore drops by the mean of the two.
    const float meanCompression = 0.5f * (frontShare + rearShare) * g / spring;
    EXPECT_NEAR(height, radius + travel - meanCompression, 0.01f);
}

// A script sets the centre of mass after the wheels have attached (they attach as the scene
// loads): the shares follow the centre it sets, and the one it resets to.
TEST_F(WheelColliderTest, TheWheelSharesFollowTheCentreOfMassSetAfterTheWheelsAttach)
{
    GameObject* car = nullptr;
    const std::vector<WheelCollider*> wheels = Car(car);
    Rigidbody& body = *Get<Rigidbody>(*car);
    struct Case
    {
        const char* name;
        bool reset;
        float centreZ;
    };
    // Reset: the chassis box's own centre, halfway between the axles.
    for (const Case& c : {Case{"set behind", false, -0.4f}, Case{"reset", true, 0.0f}, Case{"set forward", false, 0.6f}})
    {
        SCOPED_TRACE(c.name);
        if (c.reset)
            body.ResetCenterOfMass();
        else
            body.SetCenterOfMass(Vector3f(0.0f, 0.5f, c.centreZ));
        // For a centre at -0.4 the distances are 1.7 and 0.9: about 259.6 kg on each front wheel
        // and 490.4 kg on each rear one. After the reset all four carry 375 kg.
        const float front = kAxleFront - c.centreZ, rear = c.centreZ - kAxleRear;
        for (size_t i = 0; i < wheels.size(); ++i)
        {
            const float share = 0.5f * kCarMass * (i < 2 ? rear : front) / (front + rear);
            // No step is simulated in between, so the shares must change within the call that
            // moves the centre.
            EXPECT_NEAR(wheels[i]->GetSprungMass(), share, share * 1e-3f) << i;
        }
    }
}

// Checks that motor torque becomes the push that the wheel's radius implies, without the tyres
// breaking loose and without the car pulling to one side.
TEST_F(WheelColliderTest, RearWheelTorqueAcceleratesTheCarAtTheTorqueOverRadiusAndMass)
{
    GameObject* car = nullptr;
    const std::vector<WheelCollider*> wheels = Car(car);
    Rigidbody& body = *Get<Rigidbody>(*car);
    // Three seconds to settle first, so the bounce of the drop does not mix with the measured
    // speed.
    Steps(150);
    const float before = body.GetActor()->GetLinearVelocity().z;
    wheels[2]->SetMotorTorque(400.0f);
    wheels[3]->SetMotorTorque(400.0f);
    // Every tyre grips: no wheel, driven or not, slips past its curve's extremum either way.
    std::vector<float> largestForward(wheels.size(), 0.0f), largestSideways(wheels.size(), 0.0f);
    for (int step = 0; step < 25; ++step)
    {
        Steps(1);
        for (size_t i = 0; i < wheels.size(); ++i)
        {
            const KitWheelQueryResult& result = body.GetVehicle()->GetQueryResult(static_cast<uint32_t>(wheels[i]->GetWheelIndex()));
            // The largest value over all steps is kept, since looking only at the last step would
            // miss a short slide. The sign is dropped because slip in either direction counts.
            largestForward[i] = std::max(largestForward[i], std::fabs(result.longitudinalSlip));
            largestSideways[i] = std::max(largestSideways[i], std::fabs(result.lateralSlip));
        }
    }
    // 25 steps of 0.02 s make the 0.5 s that the change in speed is divided by.
    const float acceleration = (body.GetActor()->GetLinearVelocity().z - before) / 0.5f;
    // Each driven wheel pushes with torque over radius: 2 × 400 / 0.5 = 1600 N on 1500 kg gives
    // about 1.07 m/s². The tolerance of a tenth leaves room for losses such as wheel damping.
    const float expected = 2.0f * 400.0f / (wheels[2]->GetRadius() * kCarMass);
    EXPECT_NEAR(acceleration, expected, expected * 0.1f);
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Up to the extremum slip a tyre's force grows with slip, so staying below it means that
        // the tyre still grips.
        EXPECT_LT(largestForward[i], wheels[i]->GetForwardFriction().m_ExtremumSlip);
        EXPECT_LT(largestSideways[i], wheels[i]->GetSidewaysFriction().m_ExtremumSlip);
    }
    // A driven tyre needs some slip to push at all, so a zero here would mean that the torque
    // never reached the ground.
    EXPECT_GT(largestForward[2], 0.0f);
    EXPECT_GT(wheels[2]->GetRpm(), 0.0f);
    // It goes straight: no sideways drift and no yaw.
    EXPECT_LT(std::fabs(body.GetActor()->GetLinearVelocity().x), 0.01f);
    EXPECT_LT(std::fabs(body.GetActor()->GetAngularVelocity().y), 0.01f);
}

// Speeds the car up, lets it coast, steers, and compares its yaw rate with the turn that the
// geometry of its axles calls for.
TEST_F(WheelColliderTest, SteeredFrontWheelsTurnTheCarTheirWayAtTheRateOfItsWheelbase)
{
    GameObject* car = nullptr;
    const std::vector<WheelCollider*> wheels = Car(car);
    Rigidbody& body = *Get<Rigidbody>(*car);
    KitRigidDynamic& actor = *body.GetActor();
    Steps(100);
    // Rolled up to a few metres a second, then coasting with the front wheels at 30 degrees: slow
    // enough that the tyres hold the car on the path its wheels point along.
    wheels[2]->SetMotorTorque(400.0f);
    wheels[3]->SetMotorTorque(400.0f);
    // Ends at 3 m/s, or at z = 50 if the car is too slow, in which case the check below fails the
    // test before any steering is judged.
    while (actor.GetLinearVelocity().z < 3.0f && actor.GetGlobalPose().p.z < 50.0f)
        Steps(1);
    ASSERT_GE(actor.GetLinearVelocity().z, 3.0f);
    // The drive is taken off before steering, so the tyres only have to hold the turn.
    wheels[2]->SetMotorTorque(0.0f);
    wheels[3]->SetMotorTorque(0.0f);
    wheels[0]->SetSteerAngle(30.0f);
    wheels[1]->SetSteerAngle(30.0f);
    Steps(25);

    // The wheels turned by +30 degrees about +Y point towards +X, and so does the car's yaw.
    const Vector3f heading = RotateVectorByQuat(actor.GetGlobalPose().q, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_GT(heading.x, 0.0f);
    // Speed along the car's own heading, since by now it no longer moves along the world's z axis.
    const float speed = Dot(actor.GetLinearVelocity(), heading);
    ASSERT_GT(speed, 1.0f);
    const float wheelbase = kAxleFront - kAxleRear;
    // The yaw rate of a car whose wheels roll without sliding is speed × tan(steer) / wheelbase.
    // At 3 m/s that is 3 × 0.577 / 2.6, about 0.67 radians a second.
    const float expected = speed * std::tan(30.0f * 3.14159265f / 180.0f) / wheelbase;
    const Vector3f spin = actor.GetAngularVelocity();
    EXPECT_GT(spin.y, 0.0f);
    // A quarter either way, because real tyres slip a little and the simple formula leaves that
    // out.
    EXPECT_NEAR(spin.y, expected, expected * 0.25f);
    // A turn, not a roll-over: the body leans on its springs and no further.
    EXPECT_GT(RotateVectorByQuat(actor.GetGlobalPose().q, Vector3f(0.0f, 1.0f, 0.0f)).y, 0.98f);
    for (WheelCollider* wheel : wheels)
        EXPECT_TRUE(wheel->IsGrounded());
}

// Uses a damping rate so large that a plain forward step, speed minus rate × speed × time, would
// overshoot zero and grow with each step until the numbers overflow.
TEST_F(WheelColliderTest, ADampingRateTheStepCannotFollowStopsTheWheelInsteadOfTurningItsSpinRound)
{
    GameObject* car = nullptr;
    const std::vector<WheelCollider*> wheels = Car(car);
    Rigidbody& body = *Get<Rigidbody>(*car);
    Steps(150);
    for (WheelCollider* wheel : wheels)
    {
        wheel->SetWheelDampingRate(1.8e28f);
        // Torque is applied as well, so the wheel is driven against the damping in every step and
        // does not merely stand still.
        wheel->SetMotorTorque(400.0f);
    }
    for (int step = 0; step < 25; ++step)
    {
        Steps(1);
        for (WheelCollider* wheel : wheels)
        {
            const KitWheelQueryResult result = body.GetVehicle()->GetQueryResult(static_cast<uint32_t>(wheel->GetWheelIndex()));
            // Asserted and not just expected, so the test ends at the first bad step and names it.
            ASSERT_TRUE(std::isfinite(result.longitudinalSlip) && std::isfinite(result.lateralSlip)) << "step " << step;
            // The damping holds the wheel: it turns no faster than one sub-step of drive gives it.
            ASSERT_LT(std::fabs(wheel->GetRpm()), 60.0f) << "step " << step;
        }
    }
    // Finite wheels are not enough: a bad tyre force would show up in the body's velocity.
    EXPECT_TRUE(std::isfinite(body.GetActor()->GetLinearVelocity().z));
}
} // namespace

namespace
{
// The module keeps its vehicles without gaps: removing one moves the last into its place. Whatever
// stores a vehicle's index, the body as well as the filter tags of wheels and shapes, has to
// follow.
TEST_F(WheelColliderTest, RemovingTheFirstVehicleMovesTheLastIntoItsPlaceAndRetagsIt)
{
    GameObject& first = Body(Vector3f(0.0f, 5.0f, 0.0f), 100.0f);
    GameObject& second = Body(Vector3f(10.0f, 5.0f, 0.0f), 100.0f);
    // Gives the second body a shape, so the loop at the end has a tag to check.
    Child(second, "hull", Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)).AddComponentByName("BoxCollider", nullptr);
    WheelCollider& gone = Wheel(&first, Vector3f());
    WheelCollider& kept = Wheel(&second, Vector3f());
    Rigidbody& body = *Get<Rigidbody>(second);
    ASSERT_EQ(body.GetVehicleIndex(), 1);
    Steps(1);
    // The upper 16 bits of word2 hold the vehicle's index plus one, so index 1 reads as 2 here and
    // index 0 reads as 1 after the move.
    EXPECT_EQ(Slot(kept).queryFilter.word2 >> 16, 2u);

    // The only wheel of the first body, so its vehicle goes with it.
    DestroyObject(&gone);
    EXPECT_EQ(GetVehiclesModule()->GetVehicleCount(), 1u);
    EXPECT_EQ(body.GetVehicleIndex(), 0);
    EXPECT_TRUE(GetVehiclesModule()->HasVehicles());
    Steps(1);
    EXPECT_EQ(Slot(kept).queryFilter.word2 >> 16, 1u);
    // The body's own shapes must carry the same tag as its wheels, since the tag shows which
    // shapes belong to the wheel's own vehicle.
    for (uint32_t i = 0; i < body.GetActor()->GetNbShapes(); ++i)
        EXPECT_EQ(body.GetActor()->GetShape(i)->GetQueryFilterData().word2 >> 16, 1u);
}

// Checks how the slots are counted, when the ray buffer grows and that it does not shrink, and
// that rays beyond its first size are cast too.
TEST_F(WheelColliderTest, TheRayBufferGrowsToTheRoundedSlotsOfEveryVehicleAndCastsThemAll)
{
    VehiclesModule& module = *GetVehiclesModule();
    EXPECT_EQ(module.GetRayCapacity(), 128u);
    MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(400.0f, 1.0f, 400.0f));
    // Five wheels take eight entries.
    GameObject& five = Body(Vector3f(-10.0f, 0.6f, -10.0f), 100.0f);
    std::vector<WheelCollider*> fiveWheels;
    for (int i = 0; i < 5; ++i)
        fiveWheels.push_back(&Wheel(&five, Vector3f(static_cast<float>(i) * 0.2f, 0.0f, 0.0f)));
    EXPECT_EQ(module.GetTotalWheelSlots(), 8u);
    for (WheelCollider* wheel : fiveWheels)
        DestroyObject(wheel);
    // The rounded entries are all given back along with the vehicle, so the count of the cars
    // below starts from zero.
    EXPECT_EQ(module.GetTotalWheelSlots(), 0u);

    std::vector<WheelCollider*> wheels;
    for (int car = 0; car < 33; ++car)
    {
        // Six cars to a row, 5 units apart, so their wheels do not touch one another: car 32
        // stands at (10, 25).
        GameObject& body = Body(Vector3f(static_cast<float>(car % 6) * 5.0f, 0.6f, static_cast<float>(car / 6) * 5.0f), 100.0f);
        for (const float x : {-0.5f, 0.5f})
            for (const float z : {-0.5f, 0.5f})
                wheels.push_back(&Wheel(&body, Vector3f(x, 0.0f, z)));
    }
    EXPECT_EQ(module.GetVehicleCount(), 33u);
    EXPECT_EQ(module.GetTotalWheelSlots(), 132u);
    // 33 cars with 4 wheels need 132 entries, more than the buffer holds. Adding wheels does not
    // enlarge it; the next step does.
    EXPECT_EQ(module.GetRayCapacity(), 128u);
    Steps(1);
    EXPECT_EQ(module.GetRayCapacity(), 164u);
    // The wheels whose rays lie past the first 128 entries find the floor as the first ones do.
    for (size_t i = 0; i < wheels.size(); ++i)
        EXPECT_TRUE(wheels[i]->IsGrounded()) << "wheel " << i;
    // Never shrunk.
    for (size_t i = 0; i < 8; ++i)
        DestroyObject(wheels[i]);
    // The eight destroyed wheels are all those of the first two cars, so 132 - 8 leaves 124.
    EXPECT_EQ(module.GetTotalWheelSlots(), 124u);
    Steps(1);
    EXPECT_EQ(module.GetRayCapacity(), 164u);
}

// Puts two things that must not count as ground, a trigger and the car's own box, between the
// wheel and the floor, and then follows the contact until the floor is gone.
TEST_F(WheelColliderTest, AWheelsRayPassesItsOwnBodyAndTriggersAndStopsOnTheGround)
{
    GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(0.0f, 0.45f, 0.0f), Vector3f(10.0f, 0.1f, 10.0f));
    // The slab reaches from 0.4 to 0.5, right in the ray's way, so the wheel would rest on it if
    // triggers counted.
    Get<Collider>(slab)->SetIsTrigger(true);
    GameObject& car = Body(Vector3f(0.0f, 0.7f, 0.0f), 100.0f);
    // The body's own box lies right across the wheel's travel.
    Child(car, "hull", Vector3f(0.0f, -0.3f, 0.0f), Vector3f(1.0f, 0.2f, 1.0f)).AddComponentByName("BoxCollider", nullptr);
    WheelCollider& wheel = Wheel(&car, Vector3f());
    Steps(1);
    ASSERT_TRUE(wheel.IsGrounded());
    // The car's only wheel has slot 0. The kit's result names the shape that was touched, while
    // GetGroundHit below gives the collider.
    const KitWheelQueryResult& result = wheel.GetAttachedRigidbody()->GetVehicle()->GetQueryResult(0);
    EXPECT_EQ(result.touchedShape, Get<Collider>(floor)->GetShape());
    EXPECT_NEAR(result.contactPoint.y, 0.0f, 1e-3f);

    WheelGroundHit hit;
    ASSERT_TRUE(wheel.GetGroundHit(hit));
    EXPECT_EQ(hit.hitCollider, Get<Collider>(floor));
    EXPECT_NEAR(hit.contactNormal.y, 1.0f, 1e-5f);
    EXPECT_GT(hit.suspensionForce, 0.0f);
    // The pose is the wheel's centre on its compressed suspension: a radius above the ground.
    Vector3f position;
    Quaternionf rotation;
    wheel.GetWorldPose(position, rotation);
    // The floor's top is at 0, so the height of the wheel's centre equals its radius.
    EXPECT_NEAR(position.y, wheel.GetRadius(), 0.02f);

    // The ground going clears the contact at once, and a later query leaves the record alone.
    DestroyObject(Get<Collider>(floor));
    EXPECT_FALSE(wheel.IsGrounded());
    // A marker value: if the failed query wrote to the record, the -7 would be gone.
    hit.suspensionForce = -7.0f;
    EXPECT_FALSE(wheel.GetGroundHit(hit));
    EXPECT_EQ(hit.suspensionForce, -7.0f);
}

// Each case lays the same slab across the ray in a different role. The wheel must report either
// the slab or, if the slab does not count, the floor below it.
TEST_F(WheelColliderTest, AWheelsRayHitsOtherVehiclesAndStaticGroundButNotItsOwnBodyTriggersOrIgnoredLayers)
{
    enum class Obstacle { OwnBody, OtherVehicle, Static, Trigger, IgnoredLayer };
    struct Case
    {
        const char* name;
        Obstacle obstacle;
        bool hit;
    };
    const std::vector<Case> cases = {
        {"its own body's box", Obstacle::OwnBody, false},
        {"another vehicle's box", Obstacle::OtherVehicle, true},
        {"a static box", Obstacle::Static, true},
        {"a trigger", Obstacle::Trigger, false},
        {"a box on a layer the wheel's ignores", Obstacle::IgnoredLayer, false},
    };
    constexpr int kIgnoredLayer = 8;
    // Set once for the whole loop: the wheels are on layer 0, and only the last case puts its slab
    // on layer 8.
    m_Manager->IgnoreLayerCollision(0, kIgnoredLayer, true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case's index times 10. The floors are 4 wide, so the cases do not touch although
        // nothing is removed between them.
        const float x = 10.0f * static_cast<float>(&c - cases.data());
        // The wheel's ray runs from 0.75 down to -0.05: the floor's top at 0 and, across it, a
        // slab whose top is at 0.3.
        GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(x, -0.5f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f));
        GameObject& car = Body(Vector3f(x, 0.6f, 0.0f), 100.0f);
        Child(car, "chassis", Vector3f(0.0f, 0.6f, 0.0f), Vector3f(1.0f, 0.2f, 1.0f)).AddComponentByName("BoxCollider", nullptr);
        const Vector3f slabAt(x, 0.25f, 0.0f), slabSize(1.0f, 0.1f, 1.0f);
        GameObject* slab = nullptr;
        switch (c.obstacle)
        {
            case Obstacle::OwnBody:
                // As a child of the car at 0.6 the slab ends up at 0.25, the same place as in the
                // other cases.
                slab = &Child(car, "slab", Vector3f(0.0f, -0.35f, 0.0f), slabSize);
                slab->AddComponentByName("BoxCollider", nullptr);
                break;
            case Obstacle::OtherVehicle:
            {
                GameObject& other = Body(slabAt, 100.0f);
                // Kinematic, so the other body does not fall and its slab is still at 0.25 when
                // the ray is cast.
                Get<Rigidbody>(other)->SetIsKinematic(true);
                slab = &Child(other, "slab", Vector3f(), slabSize);
                slab->AddComponentByName("BoxCollider", nullptr);
                // Makes the other body a vehicle with a tag of its own. The wheel is 3 units to
                // the side, away from the slab and the tested wheel.
                Wheel(&other, Vector3f(0.0f, 0.0f, 3.0f));
                break;
            }
            case Obstacle::Static:
            case Obstacle::Trigger:
                slab = &MakeGameObject("slab", {"BoxCollider"}, slabAt, slabSize);
                Get<Collider>(*slab)->SetIsTrigger(c.obstacle == Obstacle::Trigger);
                break;
            case Obstacle::IgnoredLayer:
                slab = &MakeGameObject("slab", {}, slabAt, slabSize);
                // The layer is set before the collider is added, so the collider is created on
                // that layer.
                slab->SetLayer(kIgnoredLayer);
                slab->AddComponentByName("BoxCollider", nullptr);
                break;
        }
        WheelCollider& wheel = Wheel(&car, Vector3f());
        // Guards the numbers that the cases rest on: radius 0.5 plus travel 0.3 × target 0.5 is
        // 0.65, so from a body at 0.6 the ray ends at -0.05, just below the floor's top.
        ASSERT_NEAR(wheel.GetRadius() + wheel.GetSuspensionDistance() * wheel.GetSuspensionSpring().targetPosition, 0.65f, 1e-5f);
        Steps(1);
        WheelGroundHit hit;
        ASSERT_TRUE(wheel.GetGroundHit(hit));
        EXPECT_EQ(hit.hitCollider, Get<Collider>(c.hit ? *slab : floor));
        // The height confirms which of the two was hit: 0.3 is the slab's top and 0 the floor's.
        EXPECT_NEAR(hit.contactPoint.y, c.hit ? 0.3f : 0.0f, 1e-3f);
    }
}

// A contact must not outlive its collider. After the slab goes, the wheel reports no ground, even
// though the floor lies within reach, until a step casts its ray again.
TEST_F(WheelColliderTest, ADestroyedGroundLeavesTheWheelInTheAirUntilTheNextUpdateFindsWhatLiesBelow)
{
    GameObject& floor = MakeGameObject("floor", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(4.0f, 1.0f, 4.0f));
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(0.0f, 0.25f, 0.0f), Vector3f(1.0f, 0.1f, 1.0f));
    GameObject& car = Body(Vector3f(0.0f, 0.6f, 0.0f), 100.0f);
    Child(car, "chassis", Vector3f(0.0f, 0.6f, 0.0f), Vector3f(1.0f, 0.2f, 1.0f)).AddComponentByName("BoxCollider", nullptr);
    WheelCollider& wheel = Wheel(&car, Vector3f());
    Steps(1);
    WheelGroundHit hit;
    ASSERT_TRUE(wheel.GetGroundHit(hit));
    EXPECT_EQ(hit.hitCollider, Get<Collider>(slab));

    // Only the collider is destroyed, and no step follows, so the next two checks see the stored
    // contact being cleared and not a new ray.
    DestroyObject(Get<Collider>(slab));
    EXPECT_FALSE(wheel.IsGrounded());
    EXPECT_FALSE(wheel.GetGroundHit(hit));
    Steps(1);
    ASSERT_TRUE(wheel.GetGroundHit(hit));
    EXPECT_EQ(hit.hitCollider, Get<Collider>(floor));
    EXPECT_TRUE(wheel.IsGrounded());
}

// Checks that values set from outside arrive in the kit's vehicle: the object's layer, the turning
// speed and the sub-steps.
TEST_F(WheelColliderTest, LayerRpmAndSubStepsReachTheSlot)
{
    GameObject& car = Body(Vector3f(0.0f, 5.0f, 0.0f), 100.0f);
    WheelCollider& wheel = Wheel(&car, Vector3f());
    KitVehicle& vehicle = *wheel.GetAttachedRigidbody()->GetVehicle();
    // The layer reaches the slot through the colliders' message.
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The table is built just for the layer change and cleared right after it. Initialising,
    // adding the class's handlers and building must come in this order, or the message finds no
    // handler.
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    Collider::InitializeClass();
    table.Build();
    wheel.GetGameObjectPtr()->SetLayer(5);
    table.Clear();
    EXPECT_EQ(Slot(wheel).queryFilter.word0, 5u);
    // 2π radians a second, one turn a second, which is 60 turns a minute.
    vehicle.DynData(0).rotationSpeed = 6.2831853f;
    EXPECT_NEAR(wheel.GetRpm(), 60.0f, 1e-4f);

    wheel.ConfigureVehicleSubsteps(10.0f, 8, 2);
    // The arguments are a speed threshold, the steps below it and the steps above it, so 8 is the
    // count for slow driving.
    EXPECT_EQ(vehicle.GetSubSteps().stepsBelow, 8u);
    LogCapture capture;
    // A count of zero is refused with a message, and the earlier setting of 8 stays in force.
    wheel.ConfigureVehicleSubsteps(10.0f, 0, 2);
    EXPECT_EQ(capture.CountContaining("Invalid configuration of vehicle substeps."), 1u);
    EXPECT_EQ(vehicle.GetSubSteps().stepsBelow, 8u);
    // Another wheel sets the vehicle up again with the default sub-steps.
    Wheel(&car, Vector3f(1.0f, 0.0f, 0.0f));
    // The vehicle is fetched again through the wheel, because setting it up for another wheel can
    // replace the object that `vehicle` refers to.
    const KitVehicleSubSteps steps = wheel.GetAttachedRigidbody()->GetVehicle()->GetSubSteps();
    // The threshold of 10 and the 8 steps set above are gone, so sub-steps have to be configured
    // again after a wheel is added.
    EXPECT_EQ(steps.speedThreshold, 5.0f);
    EXPECT_EQ(steps.stepsBelow, 5u);
    EXPECT_EQ(steps.stepsAbove, 1u);
}
} // namespace
