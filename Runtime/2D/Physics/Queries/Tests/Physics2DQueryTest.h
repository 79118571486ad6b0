/*
 * Gives each test its own world and a set of placing helpers that return references to the new
 * components. Each collider helper goes through Node, which makes the object and sets its position
 * and layer, and then adds the component and sets its shape. The two byte counts are taken while
 * the fixture is constructed, before the world exists, and TearDown compares them again once the
 * world is gone.
 */
#pragma once
// The fixture of the 2D query tests: a 2D physics scope with the collider classes' handlers,
// helpers that place colliders at a given position and depth, and the check that each test leaves
// the "Physics2D" label and the temporary allocator as it found them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/Tests/TestMultiBoxCollider2D.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

class Physics2DQueryTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The world must go first; its own live allocations would otherwise count as a difference.
        scope.reset();
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemPhysics2D), m_Physics2DBytes);
        // Equality also fails when fewer bytes are in use than before, not just on a leak.
        EXPECT_EQ(Physics2DTempAllocatedBytes(), m_TempBytes);
    }

    GameObject& Node(const char* name, const Vector3f& position, int32_t layer = 0)
    {
        GameObject& node = *scope->MakeNode(name);
        node.GetTransform()->SetPosition(position);
        node.SetLayer(uint32_t(layer));
        return node;
    }
    BoxCollider2D& Box(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1.0f, 1.0f),
        int32_t layer = 0)
    {
        // Node runs as the argument, so the object already has its position and layer when the
        // collider is added.
        auto& box = *scope->Add<BoxCollider2D>(Node(name, position, layer));
        box.SetSize(size);
        return box;
    }
    CircleCollider2D& Circle(const char* name, const Vector3f& position, float radius, bool trigger = false)
    {
        auto& circle = *scope->Add<CircleCollider2D>(Node(name, position));
        circle.SetRadius(radius);
        circle.SetIsTrigger(trigger);
        return circle;
    }
    EdgeCollider2D& Edge(const char* name, const Vector3f& position, std::initializer_list<Vector2f> points)
    {
        auto& edge = *scope->Add<EdgeCollider2D>(Node(name, position));
        // A contiguous copy that supplies the pointer and count for SetPoints; it lives only until
        // this helper returns.
        const std::vector<Vector2f> list(points);
        edge.SetPoints(list.data(), list.size());
        return edge;
    }
    CapsuleCollider2D& Capsule(const char* name, const Vector3f& position, const Vector2f& size, int32_t direction)
    {
        auto& capsule = *scope->Add<CapsuleCollider2D>(Node(name, position));
        capsule.SetSize(size);
        capsule.SetDirection(direction);
        return capsule;
    }
    TestMultiBoxCollider2D& MultiBox(const char* name, const Vector3f& position,
        const std::vector<TestMultiBoxCollider2D::Box>& boxes)
    {
        auto& collider = *scope->Add<TestMultiBoxCollider2D>(Node(name, position));
        collider.SetBoxes(boxes);
        return collider;
    }
    Physics2DSettings& Settings() { return scope->Settings(); }

    // Read before the scope exists: everything it allocates under "Physics2D" must go with it.
    size_t m_Physics2DBytes = GetMemoryManager().GetLiveBytes(kMemPhysics2D);
    size_t m_TempBytes = Physics2DTempAllocatedBytes();
    // Kept last, because members are initialised in declaration order. Placed above the counts,
    // the world would be part of the baseline, and destroying it in TearDown would leave the
    // totals below that baseline.
    std::unique_ptr<Physics2DTestScope> scope =
        std::make_unique<Physics2DTestScope>([](MessageHandlerTable& table) { RegisterCollider2DTestHandlers(table); });
};
