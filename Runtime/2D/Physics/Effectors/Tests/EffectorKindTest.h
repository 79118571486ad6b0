#pragma once
// The fixture of the buoyancy, platform and surface effector tests, on the effector tests' one:
// the world keeps the default gravity (fluids and belts need it), with helpers for solid or
// trigger colliders an effector serves and for bodies of a box or a circle, a way to pin a body
// in place with no motion and no accumulated force (so that one direct ApplyEffector shows exactly
// what an effector adds), and the check that each test leaves the "Physics2D" label as it found
// it.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <span>

#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Effectors/SubmergedShapePart2D.h"
#include "Runtime/2D/Physics/Effectors/Tests/EffectorTest.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/Memory/MemoryManager.h"

/// Read before the test's world exists (a base constructed before the fixture's scope):
/// everything the world allocates under "Physics2D" must go with it.
struct Physics2DLabelAtStart
{
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
};

class EffectorKindTest : private Physics2DLabelAtStart, public EffectorTest
{
protected:
    void SetUp() override
    {
        EffectorTest::SetUp();
        scope->Settings().SetGravity(Vector2f(0.0f, -9.81f));
    }
    void TearDown() override
    {
        EffectorTest::TearDown();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
    }

    /// A fresh world with default gravity for the next case of a table (the old one goes first:
    /// one scope at a time).
    void Restart()
    {
        scope.reset();
        scope = std::make_unique<Physics2DTestScope>(
            [](MessageHandlerTable& table) { Physics2DMessageRecorder::RegisterHandlers(table); });
    }

    /// A GameObject at `position` turned by `degrees`.
    GameObject& Place(const char* name, const Vector3f& position, float degrees = 0.0f)
    {
        GameObject& node = *Node(name, position);
        node.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 0.017453292f));
        return node;
    }
    /// A box collider used by the GameObject's effector, which must be there already.
    BoxCollider2D& UsedBox(GameObject& node, const Vector2f& size, bool trigger)
    {
        auto& box = *scope->Add<BoxCollider2D>(node);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        box.SetUsedByEffector(true);
        return box;
    }
    Rigidbody2D& BoxBody(const char* name, const Vector3f& position, const Vector2f& size, float degrees = 0.0f)
    {
        return *Probe(name, position, size, degrees);
    }
    Rigidbody2D& CircleBody(const char* name, const Vector3f& position, float radius, bool trigger = false)
    {
        GameObject& node = Place(name, position);
        auto& body = *scope->Add<Rigidbody2D>(node);
        body.SetUseAutoMass(true);
        auto& circle = *scope->Add<CircleCollider2D>(node);
        circle.SetRadius(radius);
        circle.SetIsTrigger(trigger);
        return body;
    }
    /// Puts the solver body at `position` and `radians`, still and with nothing accumulated.
    static void Hold(solver2d::b2Body& body, const solver2d::b2Vec2& position, float radians = 0.0f)
    {
        body.PlaceAt(position, radians);
        body.m_LinearVelocity = {0.0f, 0.0f};
        body.m_AngularVelocity = 0.0f;
        body.m_Force = {0.0f, 0.0f};
        body.m_Torque = 0.0f;
    }
};

/// A float setting of an effector kind: its setter and getter and the range the setter clamps to.
template <class Kind>
struct EffectorFloatSetting
{
    const char* name;
    void (Kind::*set)(float);
    float (Kind::*get)() const;
    float low;
    float high;
};

/// Each setting keeps `inRange` (a value inside every range) when given NaN or infinity, and clamps
/// values far below and above its range to its ends.
template <class Kind>
void ExpectSettersClampAndKeepTheOldValueWhenNotFinite(Kind& effector, std::span<const EffectorFloatSetting<Kind>> settings,
    float inRange)
{
    for (const EffectorFloatSetting<Kind>& setting : settings)
    {
        SCOPED_TRACE(setting.name);
        (effector.*setting.set)(inRange);
        (effector.*setting.set)(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ((effector.*setting.get)(), inRange);
        (effector.*setting.set)(std::numeric_limits<float>::infinity());
        EXPECT_EQ((effector.*setting.get)(), inRange);
        (effector.*setting.set)(-std::numeric_limits<float>::infinity());
        EXPECT_EQ((effector.*setting.get)(), inRange);
        (effector.*setting.set)(-2e7f);
        EXPECT_EQ((effector.*setting.get)(), setting.low);
        (effector.*setting.set)(2e7f);
        EXPECT_EQ((effector.*setting.get)(), setting.high);
    }
}
