/*
 * Casts one ray straight down through the physics query service at a trigger slab above a solid
 * ground box, and checks which of them answers under each layer mask and trigger mode. All rows
 * share one scene, and a row's expected distance also decides which object the hit must name.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
using PhysicsQueryServiceTest = PhysicsModuleTest;

TEST_F(PhysicsQueryServiceTest, ARayFindsTheNearestColliderOnItsLayersAndTriggersByItsMode)
{
    PhysicsQueryInterface& query = GetPhysicsQueryInterface();
    ASSERT_TRUE(query.HasPhysics3D());
    // The ground's top is at -0.5 + 0.5 = 0 and the slab's at 3 + 0.1 = 3.1, so from y = 10 they
    // lie 10 and 6.9 away.
    GameObject& ground = MakeGameObject("ground", {"BoxCollider"}, Vector3f(0.0f, -0.5f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    GameObject& slab = MakeGameObject("slab", {"BoxCollider"}, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(2.0f, 0.2f, 2.0f));
    Get<BoxCollider>(slab)->SetIsTrigger(true);
    const float origin[3] = {0.0f, 10.0f, 0.0f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    struct Case
    {
        uint32_t layerMask;
        int32_t triggerMode;
        bool hits;
        float distance;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 1, true, 10.0f},   // triggers ignored: the ground
        {0xFFFFFFFFu, 2, true, 6.9f},    // triggers hit: the slab's top
        {0xFFFFFFFFu, 0, true, 6.9f},    // the settings hit triggers
        {0xFFFFFFFEu, 2, false, 0.0f},   // layer 0 left out
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.triggerMode * 10 + (c.layerMask & 1));
        PhysicsRayHit hit{};
        EXPECT_EQ(query.Raycast(origin, down, c.layerMask, c.triggerMode, &hit, 100.0f), c.hits);
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        // 8 lies between the two possible distances, 6.9 and 10, so it tells slab from ground.
        const GameObject& expected = c.distance < 8.0f ? slab : ground;
        EXPECT_EQ(hit.gameObjectInstanceID, expected.GetInstanceID());
        EXPECT_EQ(hit.colliderInstanceID, Get<BoxCollider>(const_cast<GameObject&>(expected))->GetInstanceID());
    }
    PhysicsRayHit hit{};
    // The ray ends at y = 5, short of the ground that the same mask and mode hit at 10.
    EXPECT_FALSE(query.Raycast(origin, down, 0xFFFFFFFFu, 1, &hit, 5.0f));
}
} // namespace
