#pragma once
// The fixture of the buoyancy, platform and surface effector tests: a 2D world with helpers for
// the effector's own colliders and for bodies of a box or a circle, a way to pin a body in place
// with no motion and no accumulated force (so that one direct ApplyEffector shows exactly what an
// effector adds), and the check that each test leaves the "Physics2D" label as it found it.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Effectors/SubmergedShapePart2D.h"
#include "Runtime/2D/Physics/Joints/Tests/JointComponentTest.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

class EffectorKindTest : public testing::Test
{
protected:
    void TearDown() override
    {
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
    }

    /// A scope whose colliders hear of the effectors added beside them.
    static std::unique_ptr<Physics2DTestScope> MakeScope()
    {
        return std::make_unique<Physics2DTestScope>(
            [](MessageHandlerTable& table) { RegisterCollider2DTestHandlers(table); });
    }
    /// A fresh world for the next case of a table (the old one goes first: one scope at a time).
    void Restart()
    {
        scope.reset();
        scope = MakeScope();
    }

    GameObject& Node(const char* name, const Vector3f& position, float degrees = 0.0f)
    {
        GameObject& node = *scope->MakeNode(name);
        node.GetTransform()->SetPosition(position);
        node.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 0.017453292f));
        return node;
    }
    /// A box collider used by the GameObject's effector (added after it: the collider finds its
    /// effector when it is built).
    BoxCollider2D& UsedBox(GameObject& node, const Vector2f& size, bool trigger)
    {
        auto& box = *scope->Add<BoxCollider2D>(node);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        box.SetUsedByEffector(true);
        return box;
    }
    /// A dynamic body with a box of density 1.
    Rigidbody2D& BoxBody(const char* name, const Vector3f& position, const Vector2f& size, float degrees = 0.0f)
    {
        GameObject& node = Node(name, position, degrees);
        auto& body = *scope->Add<Rigidbody2D>(node);
        body.SetUseAutoMass(true);
        scope->Add<BoxCollider2D>(node)->SetSize(size);
        return body;
    }
    Rigidbody2D& CircleBody(const char* name, const Vector3f& position, float radius, bool trigger = false)
    {
        GameObject& node = Node(name, position);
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

    // Read before the scope exists: everything it allocates under "Physics2D" must go with it.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    std::unique_ptr<Physics2DTestScope> scope = MakeScope();
};
